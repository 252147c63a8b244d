#include "gui/screens/session_controller.h"

#include "gui/screens/basic_screen.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/loading_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/log.h"


namespace tovik::game::gui {

namespace {

// Declared for the controllers; nothing here writes to them yet.
LogChannel g_session_controller_channel("Quorl.SessionController", log_info);
LogChannel g_single_session_controller_channel("Quorl.SingleSessionController", log_info);

}  // namespace

// --- SessionControllerBase ------------------------------------------------------

SessionControllerBase::SessionControllerBase(ScreenSystem& system, core::ProfileList& profiles)
    : m_screen_system(system), m_profiles(profiles) {}

SessionControllerBase::~SessionControllerBase() {
    m_kept_screens.clear();
    for (int slot = slot_count - 1; slot >= 0; --slot) m_screens[static_cast<std::size_t>(slot)].reset();
}

template <class T, class... Args>
T* SessionControllerBase::fill_slot(Slot slot, Args&&... args) {
    // The old screen goes before the new one is made, as a screen of each
    // kind exists once.
    m_screens[slot].reset();
    auto screen = std::make_unique<T>(m_screen_system, std::forward<Args>(args)...);
    T* made = screen.get();
    m_screens[slot] = std::move(screen);
    return made;
}

LoadingScreen* SessionControllerBase::create_loading_screen(const std::string& skin_path) {
    return fill_slot<LoadingScreen>(loading, skin_path);
}

MainMenuScreen* SessionControllerBase::create_main_menu_screen() { return fill_slot<MainMenuScreen>(main_menu); }

ConfirmCloseGameScreen* SessionControllerBase::create_confirm_close_game_screen() {
    return fill_slot<ConfirmCloseGameScreen>(confirm_close_game);
}

ConfirmRemovePlayerScreen* SessionControllerBase::create_confirm_remove_player_screen(const std::string& name) {
    return fill_slot<ConfirmRemovePlayerScreen>(confirm_remove_player, name);
}

ConfirmRemoveResultsScreen* SessionControllerBase::create_confirm_remove_results_screen() {
    return fill_slot<ConfirmRemoveResultsScreen>(confirm_remove_results);
}

ContinueSavedGameScreen* SessionControllerBase::create_continue_saved_game_screen() {
    return fill_slot<ContinueSavedGameScreen>(continue_saved_game);
}

BestResultsScreen* SessionControllerBase::create_best_results_screen() {
    return fill_slot<BestResultsScreen>(best_results);
}

GameBreakScreen* SessionControllerBase::create_game_break_screen() { return fill_slot<GameBreakScreen>(game_break); }

LoseLifeScreen* SessionControllerBase::create_lose_life_screen() { return fill_slot<LoseLifeScreen>(lose_life); }

MissionFailedScreen* SessionControllerBase::create_mission_failed_screen() {
    return fill_slot<MissionFailedScreen>(mission_failed);
}

GamePauseScreen* SessionControllerBase::create_game_pause_screen() { return fill_slot<GamePauseScreen>(game_pause); }

NewPlayerScreen* SessionControllerBase::create_new_player_screen(bool cancel_allowed) {
    return fill_slot<NewPlayerScreen>(new_player, cancel_allowed);
}

SelectPlayerScreen* SessionControllerBase::create_select_player_screen() {
    return fill_slot<SelectPlayerScreen>(select_player);
}

SelectGameModeScreen* SessionControllerBase::create_select_game_mode_screen() {
    return fill_slot<SelectGameModeScreen>(select_game_mode);
}

OptionsScreen* SessionControllerBase::create_options_screen() { return fill_slot<OptionsScreen>(options); }

CampaignScreen* SessionControllerBase::create_campaign_screen(bool resume) {
    return fill_slot<CampaignScreen>(campaign, resume);
}

void SessionControllerBase::push_screen(const std::shared_ptr<kiln::BasicScreen>& screen) {
    m_kept_screens.push_back(screen);
    m_screen_system.queue_push_screen(screen.get());
}

void SessionControllerBase::push_modal_screen(const std::shared_ptr<kiln::BasicScreen>& screen) {
    m_kept_screens.push_back(screen);
    m_screen_system.queue_push_modal_screen(screen.get());
}

void SessionControllerBase::calculate(std::uint64_t step_microseconds) {
    (void)step_microseconds;
    on_step();
    m_kept_screens.remove_if([](const std::shared_ptr<kiln::BasicScreen>& screen) {
        const auto* game_screen = dynamic_cast<const BasicScreen*>(screen.get());
        return game_screen && game_screen->removed();
    });
}

void SessionControllerBase::release_screens() { m_kept_screens.clear(); }

// --- SingleSessionController ----------------------------------------------------

SingleSessionController::SingleSessionController(ScreenSystem& system, core::ProfileList& profiles)
    : SessionControllerBase(system, profiles), m_single_session(std::make_unique<core::SingleSession>(profiles)) {
    set_session(m_single_session.get());
}

SingleSessionController::~SingleSessionController() {
    // The logos this controller showed go with it (the program may end
    // before the loading is over).
    if (kiln::BasicScreen* logos = logo_screen(); logos && &logos->kiln_system() == &screen_system())
        delete_logo_screen();
    set_session(nullptr);
    m_single_session.reset();
}

void SingleSessionController::start() {
    show_logos(screen_system(), [this] { on_logos_done(); });
}

void SingleSessionController::on_logos_done() {
    LoadingScreen* loading = create_loading_screen("menu/loading");
    loading->set_on_done([this] { on_loading_done(); });
    screen_system().queue_push_screen(loading);
}

void SingleSessionController::on_loading_done() {
    delete_logo_screen();
    MainMenuScreen* menu = create_main_menu_screen();
    screen_system().queue_push_screen(menu);
}

}  // namespace tovik::game::gui
