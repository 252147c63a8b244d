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
