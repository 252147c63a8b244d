// The trophy shop panel of the trophy room. The goods are slots of the
// common skin ("menu/trophy-room/items_sell/slot<N>", each with "pos" and
// "size" as "x;y"), every slot a list of trophies sold in their order: the
// panel offers a slot's next trophy (one past the highest item the player
// owns there) with its icon and price; a bought-out slot leaves the panel
// and the slots below it slide up into the free places. The panel slides
// in from the left and out again (its toggle button rides along), tells
// which trophy lies under the cursor and opens the purchase dialog.
//
// Skin (below "menu/trophy-room"): common "BuyInterface"@position_hide_x
// (default: minus the panel's width), "BuyInterface/Slot"@text_position_center
// ("x;y": the price's centre and top inside a slot), the colour of
// "BuyInterface/Slot/price"; language: the font resource
// "BuyInterface/price/font", the toggle's image resources
// "show_buy_interface/<state>" and "hide_buy_interface/<state>"; the
// panel picture "data/Gui/trophy/buy_interface".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Core/trophy.h"
#include "framework/graphics/color.h"
#include "tovik/geometry.h"
#include "tovik/smooth_move.h"

namespace Kiln {
class Graphics;
}  // namespace Kiln
namespace tovik::kiln {
class ImageTextPushButton;
}
namespace tovik::game {
class ImageCache;
}
namespace tovik::game::core {
class CampaignPlayer;
}

namespace tovik::game::gui {

class ScreenSystem;

struct TrophySlot {
    int slot_index = -1;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    // The skin's size, kept while the rectangle moves.
    float width = 0.0f, height = 0.0f;
    std::vector<core::Trophy> trophies;
    math::Point2<float> layout{0.0f, 0.0f};
    math::Point2<float> target{0.0f, 0.0f};
    SmoothMove slide;
};

// The slots of the room's skin node in order; the first slot without "pos"
// or "size" ends the list, the first incomplete trophy node a slot's list.
std::vector<TrophySlot> read_trophy_slots(const std::string& room_path);

class BuyInterface {
public:
    static constexpr const char* base_ = "menu/trophy-room";
    enum State { appearing = 0, shown = 1, disappearing = 2, hidden = 3 };
    using OnBuy = std::function<void(const core::Trophy&)>;

    // Reads the skin and the slots; the panel starts shown.
    BuyInterface(ScreenSystem& owner, boost::shared_ptr<core::CampaignPlayer> player,
                 kiln::ImageTextPushButton& toggle);
    ~BuyInterface();
    BuyInterface(const BuyInterface&) = delete;
    BuyInterface& operator=(const BuyInterface&) = delete;

    // The slot of that index; none: an expectation and an empty slot.
    const TrophySlot& slot(int slot_index) const;
    // One more than the highest item the player owns in the slot (0 when
    // none): the index of its next trophy for sale.
    unsigned owned_count(int slot_index) const;
    // The trophy for sale under the screen point (any panel state).
    std::optional<core::Trophy> trophy_at(const math::Point2<int>& point) const;
    // The purchase dialog for the trophy under the point, when there is one.
    void buy_at(const math::Point2<int>& point, OnBuy on_buy);
    // Hands out every next trophy that costs nothing; a slot stops at its
    // first priced trophy, when bought out, or when on_buy added nothing.
    void give_free_trophies(const OnBuy& on_buy);
    // The player's trophies that the skin knows (others are skipped with
    // an expectation), in the player's order; every trophy of the skin.
    std::vector<core::Trophy> owned_trophies() const;
    std::vector<core::Trophy> all_trophies() const;

    // Slide in or out, from where the panel stands.
    void show();
    void hide();
    void update(float dt);
    void draw(Kiln::Graphics& g);
    void forget_icon(const core::Trophy& trophy);
    // The screen's image caches go (the room's disable).
    void clear_images();

    int state() const { return m_state; }
    math::Point2<float> position() const { return m_position; }
    int hidden_x() const { return m_hidden_x; }
    const std::vector<TrophySlot>& slots() const { return m_slots; }
    // Whether the slot still has a trophy for sale.
    bool sells(const TrophySlot& slot) const;
    const boost::shared_ptr<core::CampaignPlayer>& player() const { return m_player; }

private:
    // The slots that still sell take the layout places of the first slots
    // in order; a moved target slides (animate) or jumps.
    void pack(bool animate);
    void arrive(bool shown);
    void start_slide(float to, float braking, int state, const char* sound);
    void draw_slots(Kiln::Graphics& g);

    ScreenSystem& m_owner;
    boost::shared_ptr<core::CampaignPlayer> m_player;
    kiln::ImageTextPushButton& m_toggle;
    std::unique_ptr<ImageCache> m_images;
    std::vector<TrophySlot> m_slots;
    int m_state = shown;
    math::Point2<float> m_position{0.0f, 0.0f};
    SmoothMove m_slide;
    int m_hidden_x = 0;
    math::Point2<int> m_button_offset{0, 0};
    math::Point2<int> m_price_position{0, 0};
    Kiln::Color m_price_color{255, 255, 255, 255};
};

}  // namespace tovik::game::gui
