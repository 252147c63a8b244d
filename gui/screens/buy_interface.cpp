/*
 * Runs a sliding shop panel whose slots each offer one trophy at a time. The offer is not stored
 * but worked out from the player's trophy list whenever it is needed, so drawing, hit tests, free
 * gifts and packing follow a purchase without being told of it. The constructor reads the skin,
 * places the panel as shown, then reads and packs the slots; after that update moves slots and
 * panel, and draw paints them. The toggle button belongs to the caller and must outlive the panel
 * object.
 */
#include "gui/screens/buy_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/profile.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "gui/screens/purchase_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

constexpr const char* panel_picture = "data/Gui/trophy/buy_interface";
constexpr const char* icons_folder = "data/gui/trophy/icons/";
constexpr const char* sound_appear = "data/sound/game/TrophyScreen/BuyInterface_start_appear";
constexpr const char* sound_disappear = "data/sound/game/TrophyScreen/BuyInterface_start_disappear";
constexpr float slide_acceleration = 100.0f;
constexpr float slide_max_speed = 100.0f;
constexpr float slide_braking = 100.0f;

std::string panel_node() { return std::string(BuyInterface::base_) + "/BuyInterface"; }

// A static object, so that slot() can return a reference that stays valid after the call.
const TrophySlot& empty_slot() {
    static const TrophySlot none;
    return none;
}

math::Point2<int> parse_pair(const std::string& text) {
    const math::Vector2<int> v = math::parse_int_pair(text);
    return {v.x, v.y};
}

}  // namespace

// Numbers run from 0 without gaps: with slot0, slot1 and slot3 in the skin, the missing slot2 ends
// the list and slot3 is not read. A slot's index therefore equals its place in the vector, which
// owned_trophies relies on.
std::vector<TrophySlot> read_trophy_slots(const std::string& room_path) {
    kiln::Skin& common = kiln::common_skin();
    std::vector<TrophySlot> slots;
    for (int n = 0;; ++n) {
        const std::string path = room_path + "/items_sell/slot" + std::to_string(n);
        if (!common.value_exist(path, "pos") || !common.value_exist(path, "size")) break;
        const math::Point2<int> pos = parse_pair(common.string(path, "pos"));
        const math::Point2<int> size = parse_pair(common.string(path, "size"));
        TrophySlot slot;
        slot.slot_index = n;
        slot.left = float(pos.x);
        slot.top = float(pos.y);
        // The sum is taken in 64 bits, since a large position plus a large size could overflow an
        // int. A position of 40 and a size of 100 give a right edge of 140.
        slot.right = float(std::int64_t{pos.x} + size.x);
        slot.bottom = float(std::int64_t{pos.y} + size.y);
        slot.width = slot.right - slot.left;
        slot.height = slot.bottom - slot.top;
        // layout stays the slot's home place from the skin, while target is where pack wants the
        // slot now. They start equal, so nothing moves until pack changes the target.
        slot.layout = slot.target = {float(pos.x), float(pos.y)};
        for (int i = 0;; ++i) {
            core::Trophy trophy;
            trophy.slot_index = n;
            trophy.item_index = i;
            if (!core::read_item_record(trophy, path + "/trophy" + std::to_string(i))) break;
            slot.trophies.push_back(std::move(trophy));
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

BuyInterface::BuyInterface(ScreenSystem& owner, boost::shared_ptr<core::CampaignPlayer> player,
                           kiln::ImageTextPushButton& toggle)
    : m_owner(owner), m_player(std::move(player)), m_toggle(toggle), m_images(std::make_unique<ImageCache>()) {
    const ImageCache::ImagePtr panel = m_images->image(panel_picture, true);
    expect(panel != nullptr, "image");
    kiln::Skin& common = kiln::common_skin();
    const std::string node = panel_node();
    m_hidden_x = panel ? -panel->width : 0;
    if (expect(common.value_exist(node, "position_hide_x"),
               "common_skin().value_exist(base_ + \"/BuyInterface\", \"position_hide_x\")"))
        m_hidden_x = common.integer(node, "position_hide_x");
    const std::string centre = common.string(node + "/Slot", "text_position_center");
    if (expect(!centre.empty(), "!common_skin().string(base_ + \"/BuyInterface/Slot\", \"text_position_center\").empty()"))
        m_price_position = parse_pair(centre);
    m_price_color = common.color(node + "/Slot/price");
    // Must be read before arrive, which places the toggle from it. The position the toggle has at
    // this point serves as its offset from the panel's left edge.
    m_button_offset = m_toggle.position();
    arrive(true);
    m_slots = read_trophy_slots(base_);
    // Without animation, so that slots the player has already bought out are closed up at once.
    pack(false);
}

BuyInterface::~BuyInterface() = default;

const TrophySlot& BuyInterface::slot(int slot_index) const {
    for (const TrophySlot& s : m_slots)
        if (s.slot_index == slot_index) return s;
    begin_expect() << platform::utf8_to_cp1251("Нет слота с id = ") << slot_index << std::endl;
    return empty_slot();
}

// Takes the highest item, not the number of records: items 0 and 2 give 3, so item 1 is no longer
// offered, and duplicates change nothing. Without a player the count is 0 and a slot offers its
// first trophy. The 64-bit count keeps the added 1 from overflowing.
unsigned BuyInterface::owned_count(int slot_index) const {
    if (!m_player) return 0;
    std::int64_t count = 0;
    for (const auto& [slot_id, item] : m_player->trophies())
        // A negative item is no place in any list (a damaged profile).
        if (slot_id == slot_index && item >= 0) count = std::max<std::int64_t>(count, std::int64_t{item} + 1);
    return static_cast<unsigned>(count);
}

bool BuyInterface::sells(const TrophySlot& s) const { return owned_count(s.slot_index) < s.trophies.size(); }

std::optional<core::Trophy> BuyInterface::trophy_at(const math::Point2<int>& point) const {
    const float fx = float(point.x) - m_position.x;
    const float fy = float(point.y) - m_position.y;
    // Converting a float outside the int range is undefined, so such values are turned away first.
    // The negated form also rejects NaN, for which both comparisons are false.
    if (!(std::fabs(fx) < 1e9f && std::fabs(fy) < 1e9f)) return std::nullopt;
    const int x = int(fx), y = int(fy);
    for (const TrophySlot& s : m_slots) {
        // The left and top edges belong to the slot, the right and bottom ones do not, so two
        // slots that touch do not both claim a point.
        if (!(float(x) >= s.left && float(x) < s.right && float(y) >= s.top && float(y) < s.bottom)) continue;
        const unsigned owned = owned_count(s.slot_index);
        // A bought-out slot does not end the search: pack gives it the same place as the next
        // selling slot, which must still be found under the point.
        if (owned < s.trophies.size()) return s.trophies[owned];
    }
    return std::nullopt;
}

void BuyInterface::buy_at(const math::Point2<int>& point, OnBuy on_buy) {
    const std::optional<core::Trophy> trophy = trophy_at(point);
    SessionControllerBase* controller = m_owner.session_controller();
    // With no trophy under the point or no session controller, on_buy is dropped without being
    // called.
    if (!trophy || !controller) return;
    auto dialog = std::make_shared<TrophyBuyScreen>(m_owner, *trophy);
    dialog->set_on_buy(std::move(on_buy));
    controller->push_modal_screen(dialog);
}

void BuyInterface::give_free_trophies(const OnBuy& on_buy) {
    if (!on_buy) return;
    for (const TrophySlot& s : m_slots) {
        for (;;) {
            // Counted anew on each pass, so on_buy has to add the trophy to the player before it
            // returns. Prices of 0, 0 and 50 hand out two trophies and stop at the third.
            const unsigned owned = owned_count(s.slot_index);
            if (owned >= s.trophies.size() || s.trophies[owned].price != 0) break;
            on_buy(s.trophies[owned]);
            // The player could not take it (no money left at all): the
            // same trophy would be offered again.
            if (owned_count(s.slot_index) == owned) break;
        }
    }
}

std::vector<core::Trophy> BuyInterface::owned_trophies() const {
    std::vector<core::Trophy> owned;
    if (!m_player) return owned;
    for (const auto& [slot_id, item] : m_player->trophies()) {
        // The signs are tested before the casts, because a negative number would turn into a huge
        // std::size_t.
        const bool known = slot_id >= 0 && std::size_t(slot_id) < m_slots.size() && item >= 0 &&
                           std::size_t(item) < m_slots[std::size_t(slot_id)].trophies.size();
        if (!expect(known, "slot_index < m_slots.size() && item_index < slot(slot_index).trophies.size()")) continue;
        owned.push_back(m_slots[std::size_t(slot_id)].trophies[std::size_t(item)]);
    }
    return owned;
}

std::vector<core::Trophy> BuyInterface::all_trophies() const {
    std::vector<core::Trophy> all;
    for (const TrophySlot& s : m_slots) all.insert(all.end(), s.trophies.begin(), s.trophies.end());
    return all;
}

// The cursor moves on only past slots that still sell. With slot 0 of three bought out, slot 1
// gets the place of slot 0 and slot 2 that of slot 1; slot 0 keeps its own place but is not drawn.
void BuyInterface::pack(bool animate) {
    std::size_t cursor = 0;
    for (TrophySlot& s : m_slots) {
        const math::Point2<float> target = m_slots[cursor].layout;
        // Compared with the old target, not with the present position: update calls this at each
        // step, and a slide under way would otherwise start over every time.
        if (target != s.target) {
            s.target = target;
            if (animate) {
                s.slide.start(s.top, target.y, slide_acceleration, slide_max_speed, slide_braking);
            } else {
                s.left = target.x;
                s.top = target.y;
                s.right = target.x + s.width;
                s.bottom = target.y + s.height;
            }
        }
        // The cursor never passes the slot at hand.
        if (sells(s)) ++cursor;
    }
}

void BuyInterface::start_slide(float to, float braking, int state, const char* sound) {
    m_state = state;
    // The toggle stays hidden until arrive shows it again at the end of the slide.
    m_toggle.hide();
    kiln::play_sound(sound, false);
    if (m_position.x == to) {
        // Already there: a move of no length would never finish.
        arrive(state == appearing);
        return;
    }
    m_slide.start(m_position.x, to, slide_acceleration, slide_max_speed, braking);
}

void BuyInterface::show() { start_slide(0.0f, slide_braking, appearing, sound_appear); }

void BuyInterface::hide() { start_slide(float(m_hidden_x), 0.0f, disappearing, sound_disappear); }

// Sets the exact resting position, both at the end of a slide and at construction. The toggle
// moves with the panel: a hidden x of -300 and an offset of 310 put it at x 10. Its pictures name
// the opposite action, so a shown panel gets the "hide" set.
void BuyInterface::arrive(bool to_shown) {
    m_state = to_shown ? shown : hidden;
    m_position = {to_shown ? 0.0f : float(m_hidden_x), 0.0f};
    m_toggle.set_position({int(m_position.x) + m_button_offset.x, m_button_offset.y});
    m_toggle.set_visible(true);
    kiln::Skin& language = kiln::skin();
    const std::string images = std::string(base_) + (to_shown ? "/hide_buy_interface" : "/show_buy_interface");
    const char* const states[] = {"/normal", "/active", "/selected"};
    for (int i = 0; i < 3; ++i) m_toggle.set_state_image(language.find_image(images + states[i]), i);
}

void BuyInterface::update(float dt) {
    // Packing comes first, so that a purchase made since the last step sets the new targets before
    // the slots move.
    pack(true);
    for (TrophySlot& s : m_slots) {
        // A slot counts as resting only when its top equals the target exactly; draw_slots uses
        // the same test.
        if (s.top == s.target.y) continue;
        s.slide.step(dt);
        s.top = s.slide.value();
        s.bottom = s.top + s.height;
    }
    // Slots have moved by now even if the panel stands still; only the panel's own slide is
    // skipped.
    if (m_state != appearing && m_state != disappearing) return;
    m_slide.step(dt);
    m_position.x = m_slide.value();
    if (m_slide.finished()) arrive(m_state == appearing);
}

void BuyInterface::draw(Kiln::Graphics& g) {
    const ImageCache::ImagePtr panel = m_images->image(panel_picture, true);
    const bool sliding = m_state == appearing || m_state == disappearing;
    if (panel) {
        // A moving panel is drawn at fractions of a pixel, a resting one at whole pixels.
        if (sliding)
            g.draw_image_at_float(panel.get(), m_position.x, m_position.y);
        else
            g.draw_image(panel.get(), int(m_position.x), int(m_position.y));
    }
    if (sliding) {
        // The toggle hides while the panel moves: its picture rides along.
        if (Kiln::Image* button = m_toggle.state_image(0))
            g.draw_image_at_float(button, m_position.x + float(m_button_offset.x), float(m_button_offset.y));
    }
    if (m_state != hidden) draw_slots(g);
}

void BuyInterface::draw_slots(Kiln::Graphics& g) {
    Kiln::Font* font = kiln::skin().font(std::string(base_) + "/BuyInterface/price/font");
    for (const TrophySlot& s : m_slots) {
        const unsigned owned = owned_count(s.slot_index);
        if (owned >= s.trophies.size()) continue;
        const core::Trophy& trophy = s.trophies[owned];
        const std::string path = icons_folder + trophy.fname;
        const ImageCache::ImagePtr icon = m_images->image(path);
        if (!icon) {
            begin_expect() << "Could not load image: " << path << std::endl;
            // Without its icon a slot shows no price either, but the slots after it are still
            // drawn.
            continue;
        }
        const float cx = (s.left + s.right) * 0.5f + m_position.x;
        const float cy = (s.top + s.bottom) * 0.5f + m_position.y;
        // Whole pixels are used only when both the panel and this slot are at rest; if either
        // moves, the icon is placed at a float position.
        if (m_state == shown && s.top == s.target.y)
            g.draw_image(icon.get(), int(cx) - icon->width / 2, int(cy) - icon->height / 2);
        else
            g.draw_image_at_float(icon.get(), cx - float(icon->width) * 0.5f, cy - float(icon->height) * 0.5f);
        const std::wstring price = std::to_wstring(trophy.price);
        // The skin's x is the middle of the price: with the panel at 0, a slot at 20, a centre of
        // 50 and a text 30 wide, the text starts at 20 + 50 - 15 = 55.
        const int x = int(m_position.x + s.left) + m_price_position.x - font->string_width(price) / 2;
        const int y = int(m_position.y + s.top) + m_price_position.y;
        // Saved and restored for each slot, so the price's font and colour do not reach later
        // drawing.
        g.save_state();
        g.set_font(font);
        g.set_color(m_price_color);
        g.draw_string(price, x, y + font->ascent());
        g.restore_state();
    }
}

void BuyInterface::forget_icon(const core::Trophy& trophy) {
    // Must be built just as in draw_slots, since the path is the key under which the icon is
    // cached.
    const std::string path = icons_folder + trophy.fname;
    if (m_images->contains(path)) m_images->forget_image(path);
}

// draw asks the cache for its pictures each time and keeps no pointer between calls, so the cache
// can be emptied between two draws.
void BuyInterface::clear_images() { m_images->clear(); }

}  // namespace tovik::game::gui
