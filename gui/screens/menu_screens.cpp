#include "gui/screens/menu_screens.h"

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/screens/accessors.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/base/campaign_manager_interface.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/logo_fader_screen.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

// --- Logos ----------------------------------------------------------------------

namespace {

std::unique_ptr<kiln::LogoFaderScreen>& kept_logo_screen() {
    static std::unique_ptr<kiln::LogoFaderScreen> screen;
    return screen;
}

}  // namespace

void show_logos(ScreenSystem& system, std::function<void()> done) {
    auto screen = std::make_unique<kiln::LogoFaderScreen>(system);
    screen->set_step_seconds(static_cast<float>(system.frame_time()) * 0.001f);
    kiln::Skin& language = kiln::skin();
    for (int i = 0;; ++i) {
        const std::string node = "menu/logos/logo" + std::to_string(i);
        if (!language.value_exist(node, "path")) break;
        if (kiln::SkinImagePtr image = language.path_image(node)) screen->add_logo(image);
    }
    // The fader calls back at every step once it has no logos left: the
    // start goes on only once.
    auto called = std::make_shared<bool>(false);
    screen->set_finished_callback([called, done = std::move(done)] {
        if (*called) return;
        *called = true;
        if (done) done();
    });
    delete_logo_screen();
    kept_logo_screen() = std::move(screen);
    system.queue_push_screen(kept_logo_screen().get());
}

void delete_logo_screen() { kept_logo_screen().reset(); }

kiln::BasicScreen* logo_screen() { return kept_logo_screen().get(); }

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

void MainMenuScreen::play() {
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    if (!expect(current != nullptr, "session")) return;
    if (!current->has_current_profile()) {
        constexpr const char* name = "Player";
        core::ProfileList& profiles = current->profiles();
        boost::shared_ptr<core::Profile> profile = profiles.find(name);
        if (!profile) {
            profile = boost::make_shared<core::Profile>(name);
            profiles.add(profile);
        }
        current->set_current_profile(profile);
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
