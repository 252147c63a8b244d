// The HUD's tip button. It shows the do-tip pictures while a tip can be
// used (or tips cannot be bought) and the buy-tip pictures while the tip
// charges and tips are sold for the campaign score ("tip_buy" of the common
// skin's "menu/game"). The pictures follow the mode one frame late: each
// draw shows the pictures chosen at the previous one. A click uses the tip
// (the HUD's handler) or opens the tip purchase.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tovik/kiln/gui/buttons.h"

namespace tovik::game::gui {

class GameDesktop;

class GameTipButton : public kiln::ImageTextPushButton {
public:
    // The pictures are the language skin's images key + "/normal",
    // "/active", "/selected" and "/buy-normal", "/buy-active",
    // "/buy-selected"; missing ones are logged.
    GameTipButton(kiln::Control& parent, const std::string& key, GameDesktop& desktop);
    ~GameTipButton() override;

    void set_on_tip(std::function<void()> handler);
    void on_draw(Kiln::Graphics* g) override;
    // The tip charge is below full and tips are sold.
    bool buy_mode() const;
    // What a click does.
    void click();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// "tip_buy" of the common skin's "menu/game" reads true; false when absent.
bool tip_buy_enabled();

}  // namespace tovik::game::gui
