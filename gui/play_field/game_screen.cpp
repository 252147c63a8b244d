/*
 * Ties one level's play field to the screen stack. The constructor gives the desktop handlers that
 * call back into the screen; the first on_calculate() prepares the game and later ones step it. A
 * request pauses the desktop, takes a dialog from the session controller and queues its push, and
 * the dialog's answer returns to a handler here that resumes, stops or leaves the level. Pushes
 * and pops are queued, so one handler can ask for several and they follow in that order. Teardown
 * notifies the session first and destroys the desktop, after its save, last.
 */
#include "gui/play_field/interface.h"
#include "gui/play_field/game_screen.h"

#include "Core/session.h"
#include "gui/screens/accessors.h"
#include "gui/base/game_app_services.h"
#include "gui/play_field/game_desktop.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/game_screen_factory.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/sound.h"

namespace tovik::game::gui {

struct GameScreen::Impl_ {
    // The session is null when the system has no session controller, so its users must check it.
    // The desktop receives the raw level pointer, which may be null too; GameDesktop::Impl_ then
    // falls back to an empty LevelInfo.
    Impl_(GameScreen& screen, ScreenSystem& system, const LevelInfoPtr& level)
        : m_screen(screen),
          m_session(system.session_controller() ? system.session_controller()->session() : nullptr),
          m_desktop(screen.control(), system, system.session_controller(), level.get()) {}

    // The save runs in the destructor's body because m_desktop is still whole there; members are
    // destroyed after it. The exception must be caught here, since one that leaves a destructor
    // ends the program.
    ~Impl_() {
        try {
            if (m_desktop.has_level_progress()) m_desktop.save_level_progress();
        } catch (const std::exception& e) {
            unnamed_error_channel().begin() << e.what() << std::endl;
        }
        m_on_level_failed = nullptr;
    }

    GameScreen& m_screen;
    core::Session* m_session;
    GameDesktop m_desktop;
    bool m_started = false;
    bool m_app_active = true;
    Callback m_on_level_failed;
};

// The handlers capture this without a guard. That holds because the screen owns the desktop
// through m_impl, so the desktop cannot outlive it.
GameScreen::GameScreen(ScreenSystem& system, const LevelInfoPtr& level)
    : BasicScreen(system, skin_path), m_impl(std::make_unique<Impl_>(*this, system, level)) {
    GameDesktop& desktop = m_impl->m_desktop;
    desktop.set_position({0, 0});
    desktop.set_dimensions(size());
    desktop.set_on_menu([this] { show_game_break_screen(); });
    desktop.set_on_pause([this] { show_pause_screen(); });
    desktop.set_on_level_failed([this] { on_level_failed(); });
}

// The order matters. The update pause is lifted first, or it would outlast a level that is left
// while paused. The leaving action goes out while the desktop still exists, and a failure to send
// it is caught so that the reset below still runs. The reset then saves and destroys the desktop
// while the base screen, whose control the desktop was built on, is intact.
GameScreen::~GameScreen() {
    if (GameAppServices* app = game_app()) app->set_update_paused(false);
    try {
        if (core::Session* s = m_impl->m_session) {
            logic::GameAction leaving(logic::action_id::leaving);
            s->action_dispatcher().send(leaving);
        }
    } catch (const std::exception& e) {
        unnamed_error_channel().begin() << e.what() << std::endl;
    }
    m_impl.reset();
}

void GameScreen::set_on_level_won(Callback callback) { m_impl->m_desktop.set_on_level_won(std::move(callback)); }
void GameScreen::set_on_continue(Callback callback) { m_impl->m_desktop.set_on_continue(std::move(callback)); }
void GameScreen::set_on_leave_level(Callback callback) {
    m_impl->m_desktop.interface().set_leave_level_handler(std::move(callback));
}
void GameScreen::set_on_level_failed(Callback callback) { m_impl->m_on_level_failed = std::move(callback); }

GameDesktop& GameScreen::desktop() const { return m_impl->m_desktop; }
bool GameScreen::started() const { return m_impl->m_started; }

// A level that is already paused gets no second notice, so repeated requests are harmless. The
// game resumes when the notice calls its notify handler.
void GameScreen::show_pause_screen() {
    GameDesktop& desktop = m_impl->m_desktop;
    if (desktop.is_game_paused()) return;
    desktop.pause_game();
    SessionControllerBase* controller = screen_system().session_controller();
    if (!controller) return;
    // The notice idles the application itself while it is shown.
    GamePauseScreen* pause = controller->create_game_pause_screen();
    pause->set_notify([this] { m_impl->m_desktop.resume_game(); });
    screen_system().queue_push_modal_screen(pause);
}

void GameScreen::show_game_break_screen() {
    SessionControllerBase* controller = screen_system().session_controller();
    if (!controller) return;
    // Also while its push is still queued: making the kind again would
    // delete the queued screen.
    BasicScreen* shown = controller->screen(SessionControllerBase::game_break);
    if (shown && screen_system().top_screen() == shown) return;
    for (const auto& action : screen_system().actions())
        if (shown && action.screen == shown) return;
    // Paused only after both checks have passed, so a repeated request leaves the game's state
    // alone.
    m_impl->m_desktop.pause_game();
    GameBreakScreen* dialog = controller->create_game_break_screen();
    dialog->set_on_button([this](GameBreakScreen::ButtonId id) { on_game_break_button(id); });
    screen_system().queue_push_modal_screen(dialog);
}

// The break menu leaves its pop to its opener: it goes first.
void GameScreen::on_game_break_button(int id) {
    GameDesktop& desktop = m_impl->m_desktop;
    screen_system().queue_pop_screen();
    switch (id) {
    case 0:
        // The save comes before stop_game(), while the level's progress is still that of a running
        // game.
        if (desktop.has_level_progress()) desktop.save_level_progress();
        desktop.stop_game();
        screen_system().queue_pop_screen();
        // The screen below goes too, but never the last one: the main menu
        // may lie right below the level, and an empty stack ends the
        // program.
        if (screen_system().stack().size() > 3) screen_system().queue_pop_screen();
        break;
    case 1:
        desktop.resume_game();
        break;
    case 2:
        // The game stays paused while the options are open; on_options_button() resumes it. The
        // break menu's pop was queued earlier, so the options take its place on the stack.
        if (SessionControllerBase* controller = screen_system().session_controller()) {
            OptionsScreen* options = controller->create_options_screen();
            options->set_on_button([this](OptionsScreen::ButtonId button) { on_options_button(button); });
            screen_system().queue_push_modal_screen(options);
        }
        break;
    default:
        break;
    }
}

// The options leave their pop to their opener.
void GameScreen::on_options_button(int) {
    screen_system().queue_pop_screen();
    m_impl->m_desktop.resume_game();
}

// The campaign's callback and the sound do not depend on the dialog: they follow even when there
// is no controller to make one.
void GameScreen::on_level_failed() {
    m_impl->m_desktop.pause_game();
    if (SessionControllerBase* controller = screen_system().session_controller()) {
        MissionFailedScreen* failed = controller->create_mission_failed_screen();
        failed->set_on_button([this](MissionFailedScreen::ButtonId id) { on_mission_failed_button(id); });
        screen_system().queue_push_modal_screen(failed);
    }
    if (m_impl->m_on_level_failed) m_impl->m_on_level_failed();
    kiln::play_sound("data//sound//game//game_level_failed", false);
}

// The dialog leaves its pop to this handler; restarting leaves the level for
// the screen below, where it starts again.
void GameScreen::on_mission_failed_button(int id) {
    screen_system().queue_pop_screen();
    m_impl->m_desktop.stop_game();
    // For id 0 two pops are queued in this handler, the dialog's and then the level's own.
    if (id == 0) screen_system().queue_pop_screen();
}

void GameScreen::on_activated() {
    BasicScreen::on_activated();
    m_impl->m_desktop.on_screen_activated();
}

void GameScreen::on_deactivated() {
    BasicScreen::on_deactivated();
    m_impl->m_desktop.on_screen_deactivated();
}

// One step of the screen. The first call prepares the game and does not step it; m_started is set
// after prepare_game() returns, so an exception there leaves the level unstarted and the next call
// prepares it again.
void GameScreen::on_calculate() {
    ProfileScope scope("GameScreen::on_calculate()");
    BasicScreen::on_calculate();
    Impl_& d = *m_impl;
    // The level's music is set while the playlist is empty, so a playlist that is already filled
    // is not replaced on later steps.
    if (d.m_started && d.m_desktop.enabled() && playlist().empty())
        set_playlist(d.m_desktop.game().level_marking().music());
    if (d.m_started) {
        const bool active = screen_system().is_app_active();
        // Acts on the change and not on the state, so one loss of the window gives one pause
        // request. The new state is stored even when another screen is on top; a switch made under
        // a dialog is therefore used up and does not pause the level later.
        if (active != d.m_app_active) {
            d.m_app_active = active;
            if (!active && is_top()) show_pause_screen();
        }
        d.m_desktop.calculate();
    } else {
        d.m_desktop.prepare_game();
        d.m_started = true;
    }
    d.m_desktop.mark_dirty();
}

// The callbacks are set before the screen is returned, so they are in place before its first step.
// They are moved out of the by-value parameter, and an empty one leaves its handler empty.
std::shared_ptr<kiln::BasicScreen> create_game_screen(ScreenSystem& system, const LevelInfoPtr& level,
                                                      GameScreenCallbacks callbacks) {
    auto screen = std::make_shared<GameScreen>(system, level);
    screen->set_on_level_won(std::move(callbacks.on_level_won));
    screen->set_on_level_failed(std::move(callbacks.on_level_failed));
    screen->set_on_continue(std::move(callbacks.on_continue));
    screen->set_on_leave_level(std::move(callbacks.on_leave_level));
    return screen;
}

}  // namespace tovik::game::gui
