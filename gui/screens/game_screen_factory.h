// The one place where the screen of a hidden-object level is made: the
// campaign manager asks here for the screen of a level's game action and for
// the still level behind a story dialog (no callbacks then). The play field
// implements create_game_screen (gui/play_field/game_screen.cpp).
#pragma once

#include <functional>
#include <memory>

#include "gui/base/level_info.h"

namespace tovik::kiln {
class BasicScreen;
}

namespace tovik::game::gui {

class ScreenSystem;

// What the screen of a level reports. Every callback may be empty.
struct GameScreenCallbacks {
    // The level was won (before the level-complete dialog).
    std::function<void()> on_level_won;
    // The level was lost.
    std::function<void()> on_level_failed;
    // The player continued after the level-complete dialog; the screen has
    // queued its own pop.
    std::function<void()> on_continue;
    // The player left the level; the screen stays on the stack (the caller
    // pops it).
    std::function<void()> on_leave_level;
};

// A new screen for the level; the caller pushes it (a plain push for a game,
// a modal push for the level behind a dialog).
std::shared_ptr<kiln::BasicScreen> create_game_screen(ScreenSystem& system, const LevelInfoPtr& level,
                                                      GameScreenCallbacks callbacks);

}  // namespace tovik::game::gui
