// The trophy room: a room picture in which every trophy the player bought
// stands at its place, drawn in depth order. In view mode (the main menu's
// trophy button) it has only a back button. As the campaign's hub (the
// common skin's "menu/campaign"@enable false) it shows the shop panel
// (gui/screens/buy_interface.h), the player's money, a play button that
// starts the first open level through the room's campaign manager ("done"
// in its place in a chapter whose background is "show_button_done") and a
// menu button (the break menu). A trophy under the cursor is shown in the
// room on trial (game action 39 every frame, one hover sound); a click
// buys it through TrophyBuyScreen, paid from the total score (event 7),
// and it appears with a sparkle. Free trophies are handed out on every
// enable; once no level is open the hub gives way to the best results.
//
// Skin "menu/trophy-room": the buttons "/play", "/done", "/menu", "/back",
// "/show_buy_interface"; "/money" (language: text with "%value%",
// position, colour, font "id"); the background resource
// "menu/trophy-room/background"; the pictures "data/gui/trophy/" + fname.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/trophy.h"
#include "gui/renderers/renderer.h"
#include "gui/screens/basic_screen.h"
#include "tovik/geometry.h"

namespace tovik::kiln {
class ImageTextPushButton;
}
namespace tovik::game {
class ImageCache;
}

namespace tovik::game::gui {

class BuyInterface;
class CampaignManagerInterface;
class ScreenSystem;
class TutorInterface;

// Where the hovered trophy's picture goes among renderers in drawing order:
// before the first whose depth is greater than `depth` (the end when none).
std::size_t hovered_insert_position(const std::vector<RendererOrderEntry>& sorted, int depth);

class TrophyScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/trophy-room";
    enum Mode { view = 0, hub = 1 };

    TrophyScreen(ScreenSystem& system, int mode, bool continue_now);
    ~TrophyScreen() override;

    void on_enabled() override;
    void on_disabled() override;
    void on_activated() override;
    void on_calculate() override;
    void on_select() override;
    void on_back() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;
    void on_mouse_move(int x, int y) override;

    // Pays the price from the money (nothing at all when it is short),
    // keeps the id in the profile and shows the trophy: with the sparkle
    // and its sound, or plainly.
    void add_trophy(const core::Trophy& trophy, bool with_effect);
    // "/play" and "/done": the first open level.
    void play();
    // "/menu": the break menu; its answers 0 exit (the room goes too),
    // 1 continue, 2 options.
    void show_menu();
    void on_menu_answer(int answer);
    // "/show_buy_interface".
    void toggle_shop();

    int mode() const { return m_mode; }
    kiln::ImageTextPushButton& play_button() const { return *m_play; }
    kiln::ImageTextPushButton& done_button() const { return *m_done; }
    kiln::ImageTextPushButton& menu_button() const { return *m_menu; }
    kiln::ImageTextPushButton& back_button() const { return *m_back; }
    kiln::ImageTextPushButton& toggle_button() const { return *m_toggle; }
    BuyInterface& shop() const { return *m_shop; }
    const RendererList& renderers() const { return m_renderers; }
    math::Point2<int> cursor() const { return m_cursor; }
    bool hover() const { return m_hover; }
    TutorInterface& tutor() const { return *m_tutor; }
    CampaignManagerInterface& campaign_manager() const { return *m_campaign_manager; }
    const std::vector<std::shared_ptr<kiln::ImageTextPushButton>>& level_buttons() const { return m_level_buttons; }
    // The money (total score) of the current player; 0 without one.
    int money() const;
    // What plays the room's own sounds (by default the application's sound
    // helper).
    void set_sound_player(std::function<void(const std::string&)> play) { m_play_sound = std::move(play); }

    // Whether a trophy room already ran the developer start in this
    // process; tests reset it.
    static bool& developer_start_done();

private:
    void make_level_buttons();
    void draw_renderers(Kiln::Graphics& g, const std::optional<core::Trophy>& hovered,
                        const std::shared_ptr<Kiln::MemoryImage>& hovered_picture);
    void draw_money(Kiln::Graphics& g);

    int m_mode;
    std::unique_ptr<kiln::ImageTextPushButton> m_play;
    std::unique_ptr<kiln::ImageTextPushButton> m_done;
    std::unique_ptr<kiln::ImageTextPushButton> m_menu;
    std::unique_ptr<kiln::ImageTextPushButton> m_back;
    std::unique_ptr<kiln::ImageTextPushButton> m_toggle;
    std::unique_ptr<ImageCache> m_images;
    std::unique_ptr<BuyInterface> m_shop;
    math::Point2<int> m_cursor{-1, -1};
    RendererList m_renderers;
    std::unique_ptr<TutorInterface> m_tutor;
    std::unique_ptr<CampaignManagerInterface> m_campaign_manager;
    bool m_continue_now;
    bool m_hover = false;
    bool m_leaving = false;
    std::vector<std::shared_ptr<kiln::ImageTextPushButton>> m_level_buttons;
    std::function<void(const std::string&)> m_play_sound;
};

std::shared_ptr<TrophyScreen> create_trophy_view_screen(ScreenSystem& system, bool continue_now);
std::shared_ptr<TrophyScreen> create_trophy_hub_screen(ScreenSystem& system, bool continue_now);

}  // namespace tovik::game::gui
