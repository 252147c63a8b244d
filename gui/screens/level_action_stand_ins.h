// Stand-ins for the level-action screens that come with the menus: a comics
// page that finishes as soon as it is shown (the comics page's way when it
// has no fragments), and the tip purchase, which closes unbought. The
// mini-game host is gui/screens/mini_game_screen.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "gui/screens/basic_screen.h"

namespace tovik::game::core {
class CampaignPlayer;
}
namespace tovik::game::logic {
class Game;
}

namespace tovik::game::gui {

class ScreenSystem;

// A comics page without fragments: queues its own pop and calls the
// finished callback when first shown.
class ComicsScreen : public BasicScreen {
public:
    ComicsScreen(ScreenSystem& system, std::string images_folder, std::string fragments_skin_path,
                 std::function<void()> on_finished);
    ~ComicsScreen() override;

    void on_activated() override;

private:
    std::string m_images_folder;
    std::string m_fragments_skin_path;
    std::function<void()> m_on_finished;
    bool m_done = false;
};

std::shared_ptr<ComicsScreen> create_comics_screen(ScreenSystem& system, const std::string& images_folder,
                                                   const std::string& fragments_skin_path,
                                                   std::function<void()> on_finished);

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
