// The stand-in for the play field's screen: a whole-screen picture with the
// level's path and two buttons, "won" (the level is won and the player
// continues) and "leave" (the player leaves the level). Shown by
// create_game_screen until the play field exists. Skin: "menu/game_stand_in"
// (its background, "/text" with position, dimensions and colour in the font
// resource "menu/dialogs/font", the text table's "menu/game_stand_in/@text")
// and the buttons "/won" and "/leave".
#pragma once

#include <memory>

#include "gui/screens/basic_screen.h"
#include "gui/screens/game_screen_factory.h"

namespace tovik::kiln {
class ImageTextPushButton;
}

namespace tovik::game::gui {

class GameScreenStandIn : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/game_stand_in";

    GameScreenStandIn(ScreenSystem& system, LevelInfoPtr level, GameScreenCallbacks callbacks);
    ~GameScreenStandIn() override;

    const LevelInfoPtr& level() const { return m_level; }
    // Queues the screen's pop, then on_level_won and on_continue.
    void win();
    // on_leave_level.
    void leave();

    kiln::ImageTextPushButton& won_button() const { return *m_won; }
    kiln::ImageTextPushButton& leave_button() const { return *m_leave; }
    kiln::TextSpot& text() { return m_text; }

    void on_screen_control_draw(Kiln::Graphics* g) override;

private:
    LevelInfoPtr m_level;
    GameScreenCallbacks m_callbacks;
    kiln::TextSpot m_text;
    std::unique_ptr<kiln::ImageTextPushButton> m_won;
    std::unique_ptr<kiln::ImageTextPushButton> m_leave;
};

}  // namespace tovik::game::gui
