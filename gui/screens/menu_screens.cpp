#include "gui/screens/menu_screens.h"

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/screens/accessors.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/base/campaign_manager_interface.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/config_value.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

// --- Logos ----------------------------------------------------------------------

namespace {

kiln::ConfigValueReadOnly<bool> g_skip_logo("debug/@skip_logo", false);

constexpr const char* logo_paths[] = {"data//logo//publisher", "data//logo//publisher2", "data//logo//developer"};

std::unique_ptr<LogoScreen>& kept_logo_screen() {
    static std::unique_ptr<LogoScreen> screen;
    return screen;
}

}  // namespace

LogoScreen::LogoScreen(ScreenSystem& system, std::function<void()> on_done)
    : kiln::LogoFaderScreen(system), m_system(system), m_on_done(std::move(on_done)) {
    set_step_seconds(static_cast<float>(system.frame_time()) * 0.001f);
    set_finished_callback([this] { m_done = true; });
    kiln::Skin& language = kiln::skin();
    for (std::size_t i = 0; i < m_logos.size(); ++i) {
        m_logos[i] = language.load_image(logo_paths[i], true);
        if (m_logos[i]) add_logo(m_logos[i]);
    }
    // Skipped: the queue empties at once (so that no logo starts fading
    // in) and the finished callback sets m_done.
    if (g_skip_logo.value()) skip();
    system.hide_system_cursor();
}

LogoScreen::~LogoScreen() = default;

void LogoScreen::on_calculate() {
    kiln::LogoFaderScreen::on_calculate();
    if (!m_done || m_completed || m_system.top_screen() != this) return;
    // The screen stays until delete_logo_screen: the completion runs once.
    m_completed = true;
    m_system.queue_pop_screen();
    if (const std::function<void()> on_done = m_on_done) on_done();
}

void show_logos(ScreenSystem& system, std::function<void()> done) {
    delete_logo_screen();
    kept_logo_screen() = std::make_unique<LogoScreen>(system, std::move(done));
    system.queue_push_screen(kept_logo_screen().get());
}

void delete_logo_screen() { kept_logo_screen().reset(); }

LogoScreen* logo_screen() { return kept_logo_screen().get(); }

// --- Main menu ------------------------------------------------------------------

MainMenuScreen::MainMenuScreen(ScreenSystem& system)
    : BasicScreen(system, skin_path),
      m_play(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/play")),
      m_exit(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/exit")) {
    m_play->set_on_click([this] { play(); });
    m_exit->set_on_click([] {
        if (GameAppServices* app = game_app()) app->do_exit();
    });
}

MainMenuScreen::~MainMenuScreen() = default;

void MainMenuScreen::on_activated() {
    BasicScreen::on_activated();
    ensure_player();
}

void MainMenuScreen::ensure_player() {
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    if (!expect(current != nullptr, "session") || current->has_current_profile()) return;
    core::ProfileList& profiles = current->profiles();
    if (profiles.size() == 0) {
        NewPlayerScreen* dialog = controller->create_new_player_screen(false);
        dialog->set_on_name([this](const std::string& name) { on_new_player_name(name); });
        screen_system().queue_push_modal_screen(dialog);
        return;
    }
    const std::string last = current->last_logged_name();
    if (!last.empty() && profiles.contains(last)) {
        current->set_current_profile(profiles.find(last));
        return;
    }
    screen_system().queue_push_modal_screen(controller->create_select_player_screen());
}

void MainMenuScreen::on_new_player_name(const std::string& name) {
    screen_system().queue_pop_screen();
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    if (!current || name.empty()) return;
    core::ProfileList& profiles = current->profiles();
    profiles.add(boost::make_shared<core::Profile>(name));
    current->set_current_profile(profiles.find(name));
}

void MainMenuScreen::play() {
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    if (!expect(current != nullptr, "session")) return;
    if (!current->has_current_profile()) {
        ensure_player();
        return;
    }
    GameAppServices* app = game_app();
    if (!app) return;
    if (!m_campaign_manager) m_campaign_manager = app->create_campaign_manager(*controller);
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(screen_system());
    if (!expect(campaign_player && campaign_player->progress(), "player")) return;
    const std::vector<core::LevelId> open = campaign_player->progress()->open_levels();
    if (!open.empty()) m_campaign_manager->start_level(open.front());
}

// --- Dialogs --------------------------------------------------------------------

DialogScreen::DialogScreen(ScreenSystem& system, const std::string& skin_path, std::vector<ButtonDef> buttons,
                           int back_id, int forward_id)
    : ModalScreenWithText(system, skin_path),
      m_effect(create_screen_push_effect(*this, skin_path)),
      m_back_id(back_id),
      m_forward_id(forward_id) {
    for (const ButtonDef& entry : buttons) {
        auto button = std::make_unique<kiln::ImageTextPushButton>(control(), skin_path + "/" + entry.name);
        const int id = entry.id;
        button->set_on_click([this, id] { press(id); });
        m_buttons.emplace_back(id, std::move(button));
    }
}

DialogScreen::~DialogScreen() = default;

kiln::PushScreenEffect* DialogScreen::push_screen_effect() { return m_effect.get(); }

void DialogScreen::press(int id) {
    if (is_top()) screen_system().queue_pop_screen();
    if (m_on_button) m_on_button(id);
}

void DialogScreen::on_back() {
    if (m_back_id >= 0) press(m_back_id);
}

void DialogScreen::on_forward() {
    if (m_forward_id >= 0) press(m_forward_id);
}

kiln::ImageTextPushButton* DialogScreen::button(int id) const {
    for (const auto& [button_id, button] : m_buttons)
        if (button_id == id) return button.get();
    return nullptr;
}

}  // namespace tovik::game::gui
