// The end of a campaign level on the play field, a part of the desktop. A
// won level runs its won callback and saves the profiles at once, then
// waits until no effect is running (action 27), adds the level prize and the
// bonuses to the score, records the result and shows the level-complete
// dialog, whose continuation goes on with the campaign. A lost level waits
// for the last ghost, then shows the failure dialog and puts the player's
// restart copy back.
//
// The profiles are saved again once the result is in and once the restart
// copy is back: a program stopped between two saves then never keeps a done
// level without its earnings, or a failed attempt without its restart copy.
#pragma once

#include "gui/play_field/game_desktop.h"

namespace tovik::game::gui {

class LevelEnd {
public:
    explicit LevelEnd(GameDesktop::Impl_& desktop) : d(desktop) {}

    // The mission left play: complete (won) or failed (lost); asked again
    // at every step until the end is handled.
    void on_mission_state(int state);
    // A new attempt at the level: nothing of its end handled yet.
    void reset() { m_complete_shown = m_failure_handled = m_won_handled = false; }

private:
    void on_level_won();
    void on_level_lost();
    bool effects_finished();
    void on_continue();
    void save_profiles();

    GameDesktop::Impl_& d;
    bool m_complete_shown = false, m_failure_handled = false, m_won_handled = false;
};

}  // namespace tovik::game::gui
