/*
 * Asks the player to confirm two purchases and carries out the answer. Each constructor builds the
 * text from the skin and the price, then compares the price with the player's score to set the OK
 * button. Confirming a tip reads price and score afresh, takes the score, adds the charge, saves
 * and only then tells the opener. Confirming a trophy changes no score here: the trophy goes to
 * the function set with set_on_buy, which must be set beforehand for anything to be bought.
 */
#include "gui/screens/purchase_dialogs.h"

#include <string>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "gui/screens/accessors.h"
#include "gui/screens/screen_system.h"
#include "logic/game.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

constexpr const char* trophy_icons_folder = "data/gui/trophy/icons/";

// The dialog's text of P + "/@text" with "%cost%" the price in decimal.
std::wstring cost_text(const char* path, int cost) {
    return kiln::skin().text(std::string(path) + "/@text", {{L"%cost%", std::to_wstring(cost)}});
}

// The pointer is borrowed from the player, so it may be used only while the player is held; the
// tip dialog's m_player does that.
core::CampaignProgressBase* progress_of_player(const core::CampaignPlayer* player) {
    return player ? player->progress().get() : nullptr;
}

}  // namespace

// A missing player reads as score 0, so any price above 0 counts as too high.
int player_score(const core::CampaignPlayer* player, int kind) {
    const core::CampaignProgressBase* progress = progress_of_player(player);
    return progress ? progress->score(kind) : 0;
}

// --- TipBuyScreen ---------------------------------------------------------------

TipBuyScreen::TipBuyScreen(ScreenSystem& system, logic::Game& game, boost::shared_ptr<core::CampaignPlayer> player)
    : ButtonDialogScreen(system, skin_path, true), m_game(game), m_player(std::move(player)) {
    add_button("ok", [this] { on_forward(); });
    add_button("cancel", [this] { on_back(); });
    const int cost = m_game.buy_tip_cost();
    set_text(cost_text(skin_path, cost));
    // An exact match is enough: with a cost of 50, a score of 49 disables the button and 50 leaves
    // it enabled.
    if (player_score(m_player.get(), 0) < cost) ok_button().disable();
}

TipBuyScreen::~TipBuyScreen() = default;

void TipBuyScreen::on_forward() {
    // One reading of the price serves both the comparison and the deduction, so the amount taken
    // is the amount that was checked.
    const int cost = m_game.buy_tip_cost();
    core::CampaignProgressBase* progress = progress_of_player(m_player.get());
    if (progress && progress->score(0) >= cost) {
        progress->dec_score(cost, core::score_tip_bought);
        m_game.add_tip_charge(1.0f);
        // Both files at once, the score first: a crash between the two can
        // lose the purchase but never keep the charge unpaid.
        save_profiles_of(screen_system());
        // Called through a copy, as the function may set another one on this dialog while it runs.
        if (const std::function<void()> bought = m_on_bought) bought();
    }
    queue_pop();
}

void TipBuyScreen::on_back() { queue_pop(); }

std::shared_ptr<TipBuyScreen> create_tip_buy_screen(ScreenSystem& system, logic::Game& game,
                                                    boost::shared_ptr<core::CampaignPlayer> player) {
    return std::make_shared<TipBuyScreen>(system, game, std::move(player));
}

// --- TrophyBuyScreen ------------------------------------------------------------

TrophyBuyScreen::TrophyBuyScreen(ScreenSystem& system, const core::Trophy& trophy)
    : ButtonDialogScreen(system, skin_path, true),
      m_player(player(system)),
      m_icons(std::make_unique<ImageCache>()),
      m_trophy(trophy) {
    add_button("ok", [this] { on_forward(); });
    add_button("cancel", [this] { on_back(); });
    const std::wstring name = kiln::skin().text("menu/trophies/@" + m_trophy.fname);
    set_text(name + L"\n" + cost_text(skin_path, m_trophy.price));
    // Kind 1, the total score, is compared here, while the tip dialog uses kind 0.
    if (player_score(m_player.get(), 1) < m_trophy.price) ok_button().disable();
}

TrophyBuyScreen::~TrophyBuyScreen() = default;

void TrophyBuyScreen::on_forward() {
    // A copy: the handler may replace the dialog's own function.
    if (const OnBuy on_buy = m_on_buy) on_buy(m_trophy);
    queue_pop();
}

void TrophyBuyScreen::on_back() { queue_pop(); }

void TrophyBuyScreen::on_screen_control_draw(Kiln::Graphics* g) {
    ButtonDialogScreen::on_screen_control_draw(g);
    if (!g) return;
    const std::string name = trophy_icons_folder + m_trophy.fname;
    // The local pointer holds the image until the drawing is done.
    if (const ImageCache::ImagePtr icon = m_icons->image(name, true)) {
        const math::Point2<int> at = kiln::skin().position(std::string(skin_path) + "/icon");
        g->draw_image(icon.get(), at.x, at.y);
        return;
    }
    begin_expect() << "Could not load image: " << name << std::endl;
}

}  // namespace tovik::game::gui
