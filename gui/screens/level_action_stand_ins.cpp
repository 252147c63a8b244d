/*
 * Shows the tip purchase screen only long enough to ask the screen system to remove it: the first
 * activation queues a pop, and the game and player it was given are merely stored.
 */
#include "gui/screens/level_action_stand_ins.h"

#include "Core/profile.h"
#include "gui/screens/screen_system.h"

namespace tovik::game::gui {

TipBuyScreen::TipBuyScreen(ScreenSystem& system, logic::Game& game, boost::shared_ptr<core::CampaignPlayer> player)
    : BasicScreen(system, "menu/tip_buy"), m_game(game), m_player(std::move(player)) {}

TipBuyScreen::~TipBuyScreen() = default;

void TipBuyScreen::on_activated() {
    BasicScreen::on_activated();
    // A repeated activation must not queue a second pop.
    if (m_done) return;
    m_done = true;
    screen_system().queue_pop_screen();
}

std::shared_ptr<TipBuyScreen> create_tip_buy_screen(ScreenSystem& system, logic::Game& game,
                                                    boost::shared_ptr<core::CampaignPlayer> player) {
    return std::make_shared<TipBuyScreen>(system, game, std::move(player));
}

}  // namespace tovik::game::gui
