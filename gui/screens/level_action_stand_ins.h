// The stand-in for the tip purchase, which closes unbought. The mini-game
// host is gui/screens/mini_game_screen.h, the comics page
// gui/screens/comics_screen.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "gui/screens/basic_screen.h"
#include "gui/screens/comics_screen.h"

namespace tovik::game::core {
class CampaignPlayer;
}
namespace tovik::game::logic {
class Game;
}

namespace tovik::game::gui {

class ScreenSystem;

// The purchase of a tip for the campaign score: closes when first shown.
class TipBuyScreen : public BasicScreen {
public:
    TipBuyScreen(ScreenSystem& system, logic::Game& game, boost::shared_ptr<core::CampaignPlayer> player);
    ~TipBuyScreen() override;

    void on_activated() override;
    logic::Game& game() const { return m_game; }

private:
    logic::Game& m_game;
    boost::shared_ptr<core::CampaignPlayer> m_player;
    bool m_done = false;
};

std::shared_ptr<TipBuyScreen> create_tip_buy_screen(ScreenSystem& system, logic::Game& game,
                                                    boost::shared_ptr<core::CampaignPlayer> player);

}  // namespace tovik::game::gui
