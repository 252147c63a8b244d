/*
 * A push button with two faces, using a tip and buying one, chosen by buy_mode(). The mode is
 * worked out afresh from the game's tip charge and the skin at each draw and each click, and no
 * copy of it is kept. Drawing swaps the state pictures together with the input mask, while a click
 * goes either to the tip handler or to the purchase dialog, which needs a session controller.
 */
#include "gui/play_field/game_tip_button.h"

#include "framework/graphics/memory_image.h"
#include "gui/screens/accessors.h"
#include "gui/play_field/game_desktop.h"
#include "gui/screens/purchase_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "tovik/log.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

struct GameTipButton::Impl {
    // One button state's picture for both modes. The pointers come from the skin and are not owned
    // here; a missing picture stays null.
    struct Pair {
        Kiln::Image* do_tip = nullptr;
        Kiln::Image* buy_tip = nullptr;
    };

    Impl(GameDesktop& desktop, const std::string& key) : desktop(desktop) {
        kiln::Skin& s = kiln::skin();
        // The normal pictures are kept as memory images because their pixels are copied into the
        // masks below; the other states need the plain image pointer alone.
        Kiln::MemoryImage* normal_do = s.find_image(key + "/normal");
        normal.do_tip = normal_do;
        active.do_tip = s.find_image(key + "/active");
        selected.do_tip = s.find_image(key + "/selected");
        Kiln::MemoryImage* normal_buy = s.find_image(key + "/buy-normal");
        normal.buy_tip = normal_buy;
        active.buy_tip = s.find_image(key + "/buy-active");
        selected.buy_tip = s.find_image(key + "/buy-selected");
        expect(normal.do_tip && active.do_tip && selected.do_tip,
               "normal.do_tip.image && active.do_tip.image && selected.do_tip.image");
        expect(normal.buy_tip && active.buy_tip && selected.buy_tip,
               "normal.buy_tip.image && active.buy_tip.image && selected.buy_tip.image");
        // Without a picture there is no mask to copy: the whole button hits.
        if (normal_do) do_tip_mask = std::make_shared<Kiln::MemoryImage>(*normal_do);
        if (normal_buy) buy_tip_mask = std::make_shared<Kiln::MemoryImage>(*normal_buy);
    }

    // A charge of 0.4 with buying enabled gives buy mode. With buying disabled, or at a full 1.0,
    // the button stays a tip button.
    bool buy_mode() const { return desktop.game().tip_charge() < 1.0f && tip_buy_enabled(); }

    void on_click() {
        if (buy_mode()) {
            ScreenSystem& system = desktop.screen_system();
            if (SessionControllerBase* controller = system.session_controller()) {
                auto dialog = create_tip_buy_screen(system, desktop.game(), player(system));
                // The level keeps the bought charge in its save at once.
                dialog->set_on_bought([&d = desktop] { d.save_level_progress(); });
                controller->push_modal_screen(dialog);
            }
            return;
        }
        // Also reached with a partial charge when tips are not sold; whether a tip is then given
        // is left to the handler.
        if (tip_handler) tip_handler();
    }

    GameDesktop& desktop;
    std::function<void()> tip_handler;
    Pair normal, active, selected;
    std::shared_ptr<Kiln::MemoryImage> do_tip_mask, buy_tip_mask;
};

GameTipButton::GameTipButton(kiln::Control& parent, const std::string& key, GameDesktop& desktop)
    : ImageTextPushButton(parent, key), m_impl(std::make_unique<Impl>(desktop, key)) {
    set_on_click([this] { m_impl->on_click(); });
}

GameTipButton::~GameTipButton() = default;

void GameTipButton::set_on_tip(std::function<void()> handler) { m_impl->tip_handler = std::move(handler); }
bool GameTipButton::buy_mode() const { return m_impl->buy_mode(); }
void GameTipButton::click() { m_impl->on_click(); }

// The mode is read once, so the three pictures and the mask agree within a draw. The mask changes
// with them because the two faces may differ in outline, and clicks would otherwise be tested
// against the other face's shape.
void GameTipButton::on_draw(Kiln::Graphics* g) {
    ImageTextPushButton::on_draw(g);
    Impl& d = *m_impl;
    const bool buy = d.buy_mode();
    set_state_image(buy ? d.normal.buy_tip : d.normal.do_tip, normal);
    set_state_image(buy ? d.active.buy_tip : d.active.do_tip, active_state);
    set_state_image(buy ? d.selected.buy_tip : d.selected.do_tip, selected_state);
    set_input_mask(buy ? d.buy_tip_mask : d.do_tip_mask);
}

bool tip_buy_enabled() {
    kiln::Skin& common = kiln::common_skin();
    // The key is checked for first, so a skin without it gives false without the value being read.
    return common.value_exist("menu/game", "tip_buy") && common.boolean("menu/game", "tip_buy");
}

}  // namespace tovik::game::gui
