// Stand-ins for the level-action screens that come with the mini-games and
// the menus: a mini-game host that finishes as soon as it is shown, and the
// tip purchase, which closes unbought. (The comics page is its own screen:
// gui/screens/comics_screen.h.)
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

// The host screen of a mini-game: reports the mini-game completed when it
// is first shown (after queuing its own pop).
class MiniGameScreen : public BasicScreen {
public:
    MiniGameScreen(ScreenSystem& system, std::string type, std::string settings_path);
    ~MiniGameScreen() override;

    void on_activated() override;
    void on_removed() override;

    void set_on_complete(std::function<void()> callback) { m_on_complete = std::move(callback); }
    void set_on_close(std::function<void()> callback) { m_on_close = std::move(callback); }
    void set_on_removed(std::function<void()> callback) { m_on_removed = std::move(callback); }

    const std::string& type() const { return m_type; }
    const std::string& settings_path() const { return m_settings_path; }

private:
    std::string m_type;
    std::string m_settings_path;
    std::function<void()> m_on_complete;
    std::function<void()> m_on_close;
    std::function<void()> m_on_removed;
    bool m_done = false;
};

std::shared_ptr<MiniGameScreen> create_minigame_screen(ScreenSystem& system, const std::string& type,
                                                       const std::string& settings_path);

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
