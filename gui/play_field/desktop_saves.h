// The play field's saving, a part of the desktop: the level save of the
// player's running level and the restart copy of the level's start
// (level_save.h has the files). A level left unfinished writes its save; a
// save read back puts the level as it was, paused, with the editor in the
// mode the save holds; a restart puts the restart copy back.
#pragma once

#include "gui/play_field/game_desktop.h"

namespace tovik::game::gui {

class DesktopSaves {
public:
    explicit DesktopSaves(GameDesktop::Impl_& desktop) : d(desktop) {}

    // The level save, written when the level is started and its mission in
    // progress.
    void save_progress();
    // The level save, unconditionally (false without a session or when it
    // cannot be written).
    bool write();
    // The level save read into the running game: false when there is none
    // or it does not read (the level then has no game).
    bool load();
    // The restart copy of the desktop's level: stored, and put back.
    bool store_restart_point();
    bool restore_for_restart();

private:
    GameDesktop::Impl_& d;
};

}  // namespace tovik::game::gui
