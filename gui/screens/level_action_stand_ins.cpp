#include "gui/screens/level_action_stand_ins.h"

#include "Core/profile.h"
#include "gui/screens/screen_system.h"

namespace tovik::game::gui {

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
