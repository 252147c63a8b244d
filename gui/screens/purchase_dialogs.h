// The two purchases the player pays for with score. TipBuyScreen fills the
// tip charge during a level, paid from the level score; TrophyBuyScreen
// offers a trophy in the trophy room, paid from the total score by the
// room's own handler. Both put the price into their text ("%cost%" of
// P + "/@text"), disable "/ok" while the player cannot pay and close on
// "/ok" (Enter) or "/cancel" (Escape).
//
// Skin: "menu/TipBuyScreen" and "menu/TrophyBuyScreen" are question
// dialogs; the trophy dialog also shows the trophy's icon
// ("data/gui/trophy/icons/" + fname) at "menu/TrophyBuyScreen/icon" and
// its name "menu/trophies/@" + fname above the price.
#pragma once

#include <functional>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "Core/trophy.h"
#include "gui/screens/confirm_dialogs.h"

namespace tovik::game {
class ImageCache;
}
namespace tovik::game::core {
class CampaignPlayer;
}
namespace tovik::game::logic {
class Game;
}

namespace tovik::game::gui {

class ScreenSystem;

// Must not outlive the level's game.
class TipBuyScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/TipBuyScreen";

    TipBuyScreen(ScreenSystem& system, logic::Game& game, boost::shared_ptr<core::CampaignPlayer> player);
    ~TipBuyScreen() override;

    // Pays the tip's price from the level score and fills the charge when
    // the score is enough (checked again here), writes the profiles and
    // then runs the bought function; closes in every case.
    void on_forward() override;
    void on_back() override;
    // What the opener keeps of a purchase besides the profiles (the level
    // writes its save, with the charge).
    void set_on_bought(std::function<void()> on_bought) { m_on_bought = std::move(on_bought); }

    logic::Game& game() const { return m_game; }
    kiln::ImageTextPushButton& ok_button() const { return *button("ok"); }

private:
    logic::Game& m_game;
    boost::shared_ptr<core::CampaignPlayer> m_player;
    std::function<void()> m_on_bought;
};

std::shared_ptr<TipBuyScreen> create_tip_buy_screen(ScreenSystem& system, logic::Game& game,
                                                    boost::shared_ptr<core::CampaignPlayer> player);

class TrophyBuyScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/TrophyBuyScreen";
    using OnBuy = std::function<void(const core::Trophy&)>;

    TrophyBuyScreen(ScreenSystem& system, const core::Trophy& trophy);
    ~TrophyBuyScreen() override;

    void set_on_buy(OnBuy on_buy) { m_on_buy = std::move(on_buy); }
    // The buy function gets the trophy (it checks the price itself: Enter
    // reaches it while "/ok" is disabled), then the dialog closes.
    void on_forward() override;
    void on_back() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    const core::Trophy& trophy() const { return m_trophy; }
    kiln::ImageTextPushButton& ok_button() const { return *button("ok"); }

private:
    boost::shared_ptr<core::CampaignPlayer> m_player;
    std::unique_ptr<ImageCache> m_icons;
    core::Trophy m_trophy;
    OnBuy m_on_buy;
};

// The player's score of the kind (0 the level's, 1 the total); 0 without
// a player or progress.
int player_score(const core::CampaignPlayer* player, int kind);

}  // namespace tovik::game::gui
