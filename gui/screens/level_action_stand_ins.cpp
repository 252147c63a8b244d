#include "gui/screens/level_action_stand_ins.h"

#include "Core/profile.h"
#include "gui/screens/screen_system.h"

namespace tovik::game::gui {

MiniGameScreen::MiniGameScreen(ScreenSystem& system, std::string type, std::string settings_path)
    : BasicScreen(system, "menu/mini_game"), m_type(std::move(type)), m_settings_path(std::move(settings_path)) {}

MiniGameScreen::~MiniGameScreen() = default;

void MiniGameScreen::on_activated() {
    BasicScreen::on_activated();
    if (m_done) return;
    m_done = true;
    screen_system().queue_pop_screen();
    if (m_on_complete) m_on_complete();
}

void MiniGameScreen::on_removed() {
    BasicScreen::on_removed();
    if (m_on_removed) m_on_removed();
}

std::shared_ptr<MiniGameScreen> create_minigame_screen(ScreenSystem& system, const std::string& type,
                                                       const std::string& settings_path) {
    return std::make_shared<MiniGameScreen>(system, type, settings_path);
}

ComicsScreen::ComicsScreen(ScreenSystem& system, std::string images_folder, std::string fragments_skin_path,
                           std::function<void()> on_finished)
    : BasicScreen(system, "menu/comics"),
      m_images_folder(std::move(images_folder)),
      m_fragments_skin_path(std::move(fragments_skin_path)),
      m_on_finished(std::move(on_finished)) {}

ComicsScreen::~ComicsScreen() = default;

void ComicsScreen::on_activated() {
    BasicScreen::on_activated();
    if (m_done) return;
    m_done = true;
    screen_system().queue_pop_screen();
    if (m_on_finished) m_on_finished();
}

std::shared_ptr<ComicsScreen> create_comics_screen(ScreenSystem& system, const std::string& images_folder,
                                                   const std::string& fragments_skin_path,
                                                   std::function<void()> on_finished) {
    return std::make_shared<ComicsScreen>(system, images_folder, fragments_skin_path, std::move(on_finished));
}

}  // namespace tovik::game::gui

#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/game_app_services.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/screen_control.h"

namespace tovik::game::gui {

FaderPushScreenEffect::FaderPushScreenEffect(kiln::BasicScreen& screen, GameAppServices* app, float fade_seconds)
    : kiln::PushScreenEffect(screen),
      m_fade_seconds(fade_seconds),
      m_step_seconds(app ? static_cast<float>(app->step_ms()) * 0.001f : 0.01f) {}

FaderPushScreenEffect::~FaderPushScreenEffect() = default;

void FaderPushScreenEffect::start() {
    m_elapsed = 0.0f;
    m_image = kiln::create_screen_image(screen());
}

bool FaderPushScreenEffect::update() {
    m_elapsed += m_step_seconds;
    return m_elapsed < m_fade_seconds;
}

void FaderPushScreenEffect::on_draw(Kiln::Graphics* g) {
    if (!m_image || m_fade_seconds <= 0.0f) return;
    const float alpha = std::min(1.0f, m_elapsed / m_fade_seconds);
    const math::Point2<int> at = screen().control().position();
    g->save_state();
    g->set_color(Kiln::Color(255, 255, 255, static_cast<int>(std::trunc(alpha * 255.0f + 0.5f))));
    g->set_tint_images(true);
    g->draw_image(m_image.get(), at.x, at.y);
    g->restore_state();
}

TipBuyScreen::TipBuyScreen(ScreenSystem& system, logic::Game& game, boost::shared_ptr<core::CampaignPlayer> player)
    : BasicScreen(system, "menu/tip_buy"), m_game(game), m_player(std::move(player)) {}

TipBuyScreen::~TipBuyScreen() = default;

void TipBuyScreen::on_activated() {
    BasicScreen::on_activated();
    if (m_done) return;
    m_done = true;
    screen_system().queue_pop_screen();
}

std::shared_ptr<TipBuyScreen> create_tip_buy_screen(ScreenSystem& system, logic::Game& game,
                                                    boost::shared_ptr<core::CampaignPlayer> player) {
    return std::make_shared<TipBuyScreen>(system, game, std::move(player));
}

}  // namespace tovik::game::gui
