// The screen of one hidden-object level ("menu/game"). It embeds the play
// field, prepares the level at its first step and steps the play field at
// every later one, opens the pause, break, options and mission-failed
// dialogs on the play field's requests, and hands the level's outcome to
// the callbacks the campaign manager sets. Switching to another window
// pauses the level once.
#pragma once

#include <functional>
#include <memory>

#include "gui/screens/basic_screen.h"
#include "gui/base/level_info.h"

namespace tovik::game::gui {

class GameDesktop;

class GameScreen : public BasicScreen {
public:
    using Callback = std::function<void()>;
    static constexpr const char* skin_path = "menu/game";

    GameScreen(ScreenSystem& system, const LevelInfoPtr& level);
    // Sends game action 36 (a level loading still running stops), then
    // writes the level save of an unfinished level.
    ~GameScreen() override;

    void set_on_level_won(Callback callback);
    void set_on_continue(Callback callback);
    void set_on_leave_level(Callback callback);
    void set_on_level_failed(Callback callback);

    GameDesktop& desktop() const;
    bool started() const;

    void on_activated() override;
    void on_deactivated() override;
    void on_calculate() override;

    // The play field's requests and the dialogs' answers.
    void show_pause_screen();
    void show_game_break_screen();
    // 0 exit (the level save, the game stops, the screen and the one below
    // go; the bottom screen of the stack stays), 1 continue, 2 options.
    void on_game_break_button(int id);
    void on_options_button(int id);
    void on_level_failed();
    // 0 leaves the level; any other id keeps the screen, the game stopped.
    void on_mission_failed_button(int id);

    struct Impl_;

private:
    std::unique_ptr<Impl_> m_impl;
};

}  // namespace tovik::game::gui
