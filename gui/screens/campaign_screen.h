// The campaign map: the current chapter's background, a fading level
// button for every level open for play, a title and a back button. A click
// on a level button (in campaign mode) hands the level to the map's own
// campaign manager, whose level actions run as screens above the map. When
// a level's actions are all done the buttons are rebuilt; with no level
// left open the map gives way to the best-results table. In resume mode the
// map stays hidden and the player's current level starts at once.
//
// Skin "menu/campaign": "/back" (button, opening the game-break question),
// "/text_choose_level" (title; its "/position_center_by_x" the anchor: x
// the centre, y the top), "/choosed_level" (font and colour of a text that
// stays empty), "/level-button/" + the level's button id (position and the
// other button keys; "image" names the pictures "data/Gui/Buttons/Levels/"
// + image + "-normal" and "-normal-active").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Core/campaign_base.h"
#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/buttons.h"

namespace Kiln {
class MemoryImage;
}
namespace tovik::kiln {
class ImageTextPushButton;
class TextSpot;
}  // namespace tovik::kiln
namespace tovik::game::core {
class CampaignProgressBase;
}

namespace tovik::game::gui {

class CampaignManagerInterface;
class ScreenSystem;

// A level's button on the map. It fades in over a second once open; its
// hover and press sounds play only when it is fully visible. The map draws
// it (draw): the picture "-normal-active" while hovered, else "-normal",
// tinted with the alpha; without a picture a 50 x 50 outline (red when
// hovered, green otherwise).
class LevelButton : public kiln::BasicButton {
public:
    LevelButton(kiln::Control& parent, const std::string& skin_path, const std::string& level_button_id);
    ~LevelButton() override;

    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_draw(Kiln::Graphics*) override {}

    void set_open(bool open);
    bool open() const { return m_open; }
    float alpha() const { return m_alpha; }
    const std::string& level_button_id() const { return m_level_button_id; }
    void update(float dt);
    void draw(Kiln::Graphics& g);

private:
    std::string m_level_button_id;
    std::shared_ptr<Kiln::MemoryImage> m_normal;
    std::shared_ptr<Kiln::MemoryImage> m_normal_active;
    bool m_open = false;
    float m_alpha = 0.0f;
};

class CampaignScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/campaign";

    CampaignScreen(ScreenSystem& system, bool resume);
    ~CampaignScreen() override;

    void on_activated() override;
    void on_calculate() override;
    // Escape: the map goes.
    void on_back() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    // The current chapter's background (null without chapter or picture).
    std::shared_ptr<Kiln::MemoryImage> get_background();

    void on_level_button(const core::LevelId& level_id);
    void on_back_button();
    // 0 exit (the map goes too), 1 continue, 2 options.
    void on_game_break_button(int button);

    bool resume() const { return m_resume; }
    bool start_first_open() const { return m_start_first_open; }
    const std::vector<std::shared_ptr<LevelButton>>& level_buttons() const { return m_level_buttons; }
    kiln::ImageTextPushButton& back_button() const { return *m_back; }
    CampaignManagerInterface& campaign_manager() const { return *m_campaign_manager; }
    const std::shared_ptr<Kiln::MemoryImage>& background() const { return m_background; }

private:
    // The current player's progress; without one the map leaves (once).
    core::CampaignProgressBase* progress();
    void rebuild_level_buttons();
    std::shared_ptr<LevelButton> create_level_button(const core::LevelId& level_id);

    bool m_resume;
    std::unique_ptr<kiln::ImageTextPushButton> m_back;
    std::unique_ptr<kiln::TextSpot> m_title;
    std::unique_ptr<kiln::TextSpot> m_chosen_level;
    std::shared_ptr<Kiln::MemoryImage> m_background;
    std::vector<std::shared_ptr<LevelButton>> m_level_buttons;
    bool m_rebuild = true;
    bool m_start_first_open = false;
    bool m_leaving = false;
    std::unique_ptr<CampaignManagerInterface> m_campaign_manager;
};

}  // namespace tovik::game::gui
