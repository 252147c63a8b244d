// The top of the game's screen flow. SessionControllerBase owns one screen
// of each menu and dialog kind (made on demand; making a kind again deletes
// the previous one) and keeps the screens that other code pushes through it
// alive until the first step after they left the stack.
// SingleSessionController adds the session and the start sequence: the
// logos, the start-up loading screen over the resource group "Common", then
// the main menu.
//
// This is the narrow side of the screens: it needs no screen. Each owned
// kind's create operation is defined beside its screen (the screen's own
// .cpp, through fill_slot), the start sequence in
// single_session_controller.cpp, and the controller reaches the stack and
// its kept screens only through tovik::kiln::ScreenSystem and KeptScreen
// (kept_screen.h).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "Core/session.h"

namespace tovik::kiln {
class BasicScreen;
class ScreenSystem;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class BasicScreen;
class BestResultsScreen;
class CampaignScreen;
class ConfirmCloseGameScreen;
class ConfirmRemovePlayerScreen;
class ConfirmRemoveResultsScreen;
class ContinueSavedGameScreen;
class GameBreakScreen;
class GamePauseScreen;
class LoseLifeScreen;
class MissionFailedScreen;
class LoadingScreen;
class MainMenuScreen;
class NewPlayerScreen;
class OptionsScreen;
class ScreenSystem;
class SelectGameModeScreen;
class SelectPlayerScreen;

class SessionControllerBase {
public:
    // The owned screens, one slot per kind.
    enum Slot : int {
        loading = 0,
        main_menu,
        new_player,
        select_player,
        options,
        confirm_remove_player,
        game_break,
        game_pause,
        mission_failed,
        lose_life,
        best_results,
        campaign,
        continue_saved_game,
        confirm_remove_results,
        confirm_close_game,
        select_game_mode,
        slot_count
    };

    // system: the game's screen system; stack: the same object as the
    // stack the controller queues its pushes on.
    SessionControllerBase(ScreenSystem& system, kiln::ScreenSystem& stack, core::ProfileList& profiles);
    // The kept screens first, then the owned ones from the last slot to the
    // first.
    virtual ~SessionControllerBase();
    SessionControllerBase(const SessionControllerBase&) = delete;
    SessionControllerBase& operator=(const SessionControllerBase&) = delete;

    virtual void start() = 0;
    // Called first by calculate.
    virtual void on_step() {}

    ScreenSystem& screen_system() const { return m_screen_system; }
    core::ProfileList& profiles() const { return m_profiles; }
    core::Session* session() const { return m_session; }
    const std::list<std::shared_ptr<kiln::BasicScreen>>& kept_screens() const { return m_kept_screens; }
    // The screen in a slot, or null.
    BasicScreen* screen(Slot slot) const { return m_slot_screens[slot]; }

    // Each defined in its screen's own .cpp.
    LoadingScreen* create_loading_screen(const std::string& skin_path);
    MainMenuScreen* create_main_menu_screen();
    ConfirmCloseGameScreen* create_confirm_close_game_screen();
    ConfirmRemovePlayerScreen* create_confirm_remove_player_screen(const std::string& name);
    ConfirmRemoveResultsScreen* create_confirm_remove_results_screen();
    ContinueSavedGameScreen* create_continue_saved_game_screen();
    BestResultsScreen* create_best_results_screen();
    GameBreakScreen* create_game_break_screen();
    LoseLifeScreen* create_lose_life_screen();
    MissionFailedScreen* create_mission_failed_screen();
    GamePauseScreen* create_game_pause_screen();
    NewPlayerScreen* create_new_player_screen(bool cancel_allowed);
    SelectPlayerScreen* create_select_player_screen();
    SelectGameModeScreen* create_select_game_mode_screen();
    OptionsScreen* create_options_screen();
    // The campaign map; resume: it stays hidden and starts the player's
    // current level at its first activation.
    CampaignScreen* create_campaign_screen(bool resume);

    // Keeps the screen until it has left the stack, then queues its push.
    void push_screen(const std::shared_ptr<kiln::BasicScreen>& screen);
    void push_modal_screen(const std::shared_ptr<kiln::BasicScreen>& screen);
    // Once per fixed step: on_step, then the kept screens that were removed
    // are released.
    void calculate(std::uint64_t step_microseconds);
    void release_screens();

protected:
    void set_session(core::Session* session) { m_session = session; }

private:
    // A new screen of kind T (made with the screen system and the given
    // arguments) in the slot. The old screen goes before the new one is
    // made, as a screen of each kind exists once.
    template <class T, class... Args>
    T* fill_slot(Slot slot, Args&&... args) {
        clear_slot(slot);
        auto screen = std::make_unique<T>(m_screen_system, std::forward<Args>(args)...);
        T* made = screen.get();
        m_slot_screens[slot] = made;
        m_screens[slot] = std::move(screen);
        return made;
    }
    void clear_slot(Slot slot);

    ScreenSystem& m_screen_system;
    kiln::ScreenSystem& m_stack;
    core::ProfileList& m_profiles;
    core::Session* m_session = nullptr;
    // The owned screens, and the same screens as game screens.
    std::array<std::unique_ptr<kiln::BasicScreen>, slot_count> m_screens;
    std::array<BasicScreen*, slot_count> m_slot_screens{};
    std::list<std::shared_ptr<kiln::BasicScreen>> m_kept_screens;
};

// Defined in single_session_controller.cpp.
class SingleSessionController : public SessionControllerBase {
public:
    SingleSessionController(ScreenSystem& system, core::ProfileList& profiles);
    // The session first, then the screens.
    ~SingleSessionController() override;

    // The logos, queued for pushing.
    void start() override;
    // The start-up loading screen, queued for pushing.
    void on_logos_done();
    // The logos go and the main menu is queued (after the loading screen's
    // own pop).
    void on_loading_done();

    core::SingleSession& single_session() { return *m_single_session; }

private:
    std::unique_ptr<core::SingleSession> m_single_session;
};

}  // namespace tovik::game::gui
