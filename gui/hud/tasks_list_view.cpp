/*
 * Shows the entries of the current task list as texts or pictures, fades them in, lets the
 * remaining ones close up when one is taken, and removes taken ones by a fade or a brush stroke.
 * TasksListView::update_draw drives it all: it asks the game's list for a refill, adds an element
 * for an entry not yet shown, then updates and draws the elements in order. The elements read the
 * box and parameters from the view, and their place follows from the sizes of those before them,
 * so the order of m_elements is the order on screen. A key of 0 or more is an entry of the list; a
 * negative key is the necessary action's text.
 */
#include "gui/hud/tasks_list_view.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/hud/brush_effect.h"
#include "gui/hud/hud_host.h"
#include "gui/base/play_field_helpers.h"
#include "logic/contour.h"
#include "logic/game.h"
#include "logic/necessary_objects_images.h"
#include "logic/tasks_list_groups.h"
#include "logic/tasks_list_pairs.h"
#include "logic/tasks_list_titles.h"
#include "platform/text.h"
#include "tovik/common_config.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/skin_value.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

constexpr const char* list_path = "menu/game/interface/tasks_list";
constexpr const char* brush_picture = "data/gui/effects/TaskElementDisappearance/brush";

// Draws nothing for a missing image or an alpha of 0 or less. Full alpha skips the tint, and the
// saved state keeps the tint from reaching later drawing. Without at_float the position is cut to
// whole pixels.
void draw_tinted(Kiln::Graphics& g, Kiln::MemoryImage* image, float x, float y, bool at_float, int alpha) {
    if (!image || alpha <= 0) return;
    g.save_state();
    if (alpha < 255) {
        g.set_color(Kiln::Color(255, 255, 255, alpha));
        g.set_tint_images(true);
    }
    if (at_float)
        g.draw_image_at_float(image, x, y);
    else
        g.draw_image(image, int(x), int(y));
    g.restore_state();
}

// A new transparent image of the size with the picture drawn at the point.
HudImage image_with(const math::Dimensions2<int>& size, Kiln::MemoryImage* picture, int x, int y) {
    auto image = std::make_shared<Kiln::MemoryImage>();
    // An empty box still gets a 1x1 image, so callers have a valid image to draw on.
    image->allocate(std::max(1, size.width), std::max(1, size.height));
    image->clear_rect(Kiln::Rect(0, 0, image->get_width(), image->get_height()));
    if (picture) {
        Kiln::Graphics g(image.get());
        g.draw_image(picture, x, y);
    }
    image->bits_changed();
    return image;
}

// Converting NaN or an out-of-range float to int is undefined in C++, so NaN gives 0 and large
// values stop at a billion either way. Fractions are cut towards zero: 7.9 gives 7 and -7.9 gives
// -7.
int trunc_int(float v) { return v == v ? int(std::clamp(v, -1.0e9f, 1.0e9f)) : 0; }

// Fades a finished picture linearly. From alpha 255 to 0 at a speed of 510 per second it takes
// half a second. The speed must be positive for an alpha above the target to get there. The alpha
// may pass below 0 between updates, which is why drawing clamps it.
class DisappearanceByAlpha : public ElementDisappearance {
public:
    DisappearanceByAlpha(HudImage image, float alpha, float alpha_dst, float alpha_speed)
        : m_image(std::move(image)), m_alpha(alpha), m_alpha_dst(alpha_dst), m_alpha_speed(alpha_speed) {}
    void update(float dt) override { m_alpha -= dt * m_alpha_speed; }
    void draw(Kiln::Graphics& g, const math::Point2<int>& p) override {
        draw_tinted(g, m_image.get(), float(p.x), float(p.y), false, trunc_int(std::clamp(m_alpha, 0.0f, 255.0f)));
    }
    void draw(Kiln::Graphics& g, const math::Point2<float>& p) override {
        draw_tinted(g, m_image.get(), p.x, p.y, true, trunc_int(std::clamp(m_alpha, 0.0f, 255.0f)));
    }
    bool is_finished() const override { return m_alpha <= m_alpha_dst; }

private:
    HudImage m_image;
    float m_alpha, m_alpha_dst, m_alpha_speed;
};

// Removes an element in up to two phases. If a second picture is given, it first fades in over the
// element's own; then a recorded brush stroke erases the result. Without a second picture the
// stroke starts in the constructor.
class DisappearanceByBrush : public ElementDisappearance {
public:
    DisappearanceByBrush(HudHost& host, HudImage image, HudImage appear, const TasksListParams& params)
        : m_host(host), m_image(std::move(image)), m_image_appear(std::move(appear)), m_params(params) {
        // Without a language skin there is no brush picture; the erasing still runs and draw_brush
        // draws nothing.
        if (kiln::has_language_skin()) m_brush = kiln::skin().load_image(brush_picture, true);
        if (m_image_appear) {
            m_host.play_sound("data/sound/game/TasksList/DisappearanceByBrush/image_appear");
        } else {
            start_brush();
        }
    }

    void update(float dt) override {
        if (m_state == appearing_state) {
            // The second picture gains dt / time * 255 per update: with 0.5 s and a dt of 0.1 that
            // is 51, so five updates fill it. A time of zero or less goes straight to the stroke.
            if (m_params.image1_appear_time > 0.0f) {
                m_appear_alpha += dt / m_params.image1_appear_time * 255.0f;
                if (m_appear_alpha < 255.0f) return;
            }
            start_brush();
            return;
        }
        if (!m_failed) m_effect.update_play(dt);
    }
    void draw(Kiln::Graphics& g, const math::Point2<int>& p) override { draw_at(g, float(p.x), float(p.y), false); }
    void draw(Kiln::Graphics& g, const math::Point2<float>& p) override { draw_at(g, p.x, p.y, true); }
    // The view calls this in a separate pass after the elements. The brush position is relative to
    // the element's corner, and brush_shift then moves the picture relative to that point.
    void draw_brush(Kiln::Graphics& g, const math::Point2<float>& p, int as_int) override {
        if (m_state != brushing_state || m_failed || !m_brush) return;
        const auto b = m_effect.brush_position();
        const float x = p.x + b.x + float(m_params.brush_shift.x);
        const float y = p.y + b.y + float(m_params.brush_shift.y);
        if (as_int)
            g.draw_image(m_brush.get(), trunc_int(x), trunc_int(y));
        else
            g.draw_image_at_float(m_brush.get(), x, y);
    }
    // A stroke that could not be loaded counts as finished, which lets the element go at once
    // instead of staying in the list.
    bool is_finished() const override { return m_state == brushing_state && (m_failed || m_effect.is_finished()); }

private:
    static constexpr int appearing_state = 0;
    static constexpr int brushing_state = 1;

    void start_brush() {
        // The faded-in picture is drawn into the base image so that the stroke erases exactly what
        // was last on screen.
        if (m_image_appear && m_image) {
            Kiln::Graphics g(m_image.get());
            g.draw_image(m_image_appear.get(), 0, 0);
            m_image->bits_changed();
        }
        // The stroke is chosen by whether a second picture was given, so a picture element without
        // one uses the text stroke too.
        const std::string file = m_params.brush_path_fname + (m_image_appear ? "/brush_data__element_image.dat"
                                                                              : "/brush_data__element_text.dat");
        m_state = brushing_state;
        m_effect.set_image(m_image);
        try {
            m_effect.load(file);
        } catch (const std::exception& e) {
            // Without its stroke the element simply vanishes.
            begin_expect() << "brush stroke " << file << ": " << e.what() << end_line;
            m_failed = true;
            return;
        }
        m_effect.start(BrushEffect::erase, m_params.playing_time);
        m_host.play_sound("data/sound/game/TasksList/DisappearanceByBrush/brush");
    }

    void draw_at(Kiln::Graphics& g, float x, float y, bool at_float) {
        if (m_state == appearing_state) {
            // The base picture stays opaque beneath while the second one gains alpha on top, so
            // the element does not turn transparent during the change.
            draw_tinted(g, m_image.get(), x, y, at_float, 255);
            if (!expect(bool(m_image_appear), "m_image_appear")) return;
            draw_tinted(g, m_image_appear.get(), x, y, at_float,
                        trunc_int(std::clamp(m_appear_alpha, 0.0f, 255.0f)));
            return;
        }
        if (m_failed) return;
        // From here on the effect's own image is shown, since that is the one being erased.
        draw_tinted(g, m_effect.image().get(), x, y, at_float, 255);
    }

    HudHost& m_host;
    HudImage m_image, m_image_appear;
    std::shared_ptr<Kiln::MemoryImage> m_brush;
    TasksListParams m_params;
    int m_state = appearing_state;
    float m_appear_alpha = 0.0f;
    bool m_failed = false;
    BrushEffect m_effect;
};

}  // namespace

// Reads "r;g;b" into an opaque colour. Values are clamped, so "300;128;-5" gives 255, 128, 0. A
// missing, empty or unreadable part, or a number too large for int, becomes 0: "10" gives 10, 0,
// 0. Text after a third separator is ignored.
Kiln::Color parse_rgb(const std::string& text) {
    int parts[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        const std::size_t end = text.find(';', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        try {
            parts[i] = std::clamp(std::stoi(piece), 0, 255);
        } catch (const std::exception&) {
            parts[i] = 0;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return Kiln::Color(parts[0], parts[1], parts[2], 255);
}

// Renders text in two passes: it lays the text out in a very tall area to measure it, then again
// in an image of the measured size plus extra_width. Returns null for empty text, a missing font
// or a block without extent, so callers must check the result.
HudImage render_text_block(const std::wstring& text, Kiln::Font* font, const Kiln::Color& color, int width,
                           bool break_words, int extra_width) {
    if (text.empty() || !font) return nullptr;
    kiln::TextSpot spot;
    spot.set_font(font);
    spot.set_color(color);
    spot.set_line_centering(true);
    spot.set_break_words(break_words);
    // The height is far beyond that of a task text, so in the first pass the width alone decides
    // the line breaks.
    spot.set_size({std::max(1, width), 1 << 16});
    spot.set_text(text);
    const auto block = spot.block_size();
    if (block.width <= 0 || block.height <= 0) return nullptr;
    auto image = std::make_shared<Kiln::MemoryImage>();
    image->allocate(block.width + extra_width, block.height);
    image->clear_rect(Kiln::Rect(0, 0, image->get_width(), image->get_height()));
    // The spot takes the final size before the text is set again, so the centring refers to the
    // image and the extra width is shared by both sides.
    spot.set_size({block.width + extra_width, block.height});
    spot.set_position(math::Point2<int>{0, 0});
    spot.set_text(text);
    Kiln::Graphics g(image.get());
    spot.draw(g);
    image->bits_changed();
    return image;
}

// Gathers the settings from two skins: layout, fonts, text colours and movement from the current
// skin, the outline and the ways of disappearing from the common one.
TasksListParams TasksListParams::from_skin() {
    TasksListParams p;
    kiln::Skin& skin = kiln::skin();
    kiln::Skin& common = kiln::common_skin();
    const std::string path = list_path;
    p.position = skin.position(path);
    p.dimensions = skin.dimensions(path);
    p.elements_interval = skin.integer(path, "elements_interval");
    p.image_height = skin.integer(path, "image_height");
    // Optional. A width above 0 is what lays picture tasks out in a row; otherwise they form a
    // column.
    if (skin.value_exist(path, "image_width")) p.image_width = std::max(0, skin.integer(path, "image_width"));
    p.appear_alpha_speed = skin.real(path, "appear_alpha_speed");
    p.elements_font = play_font_at(skin, path + "/elements_font");
    p.title_font = play_font_at(skin, path + "/title_font");
    p.title_color = parse_rgb(skin.string(path, "title_color"));
    p.text_elements_color = parse_rgb(skin.string(path, "text_elements_color"));
    p.acceleration = skin.real(path + "/joining", "acceleration");
    p.speed_max = skin.real(path + "/joining", "speed_max");
    p.back_acceleration = skin.real(path + "/joining", "back_acceleration");
    const std::string contour = path + "/contour_params";
    p.contour_color = parse_rgb(common.string(contour, "color"));
    p.contour_width = common.integer(contour, "width");
    p.contour_alpha0 = common.integer(contour, "alpha0");
    p.contour_alpha1 = common.integer(contour, "alpha1");
    const std::string alpha = path + "/DisappearanceByAlphaParams";
    // A way of disappearing is enabled when its required keys are all present. With neither
    // enabled, a taken element vanishes without an effect.
    if (common.value_exist(alpha, "alpha_dst") && common.value_exist(alpha, "alpha_speed")) {
        p.has_alpha = true;
        p.alpha_dst = common.real(alpha, "alpha_dst");
        p.alpha_speed = common.real(alpha, "alpha_speed");
    }
    const std::string brush = path + "/DisappearanceByBrushParams";
    if (common.value_exist(brush, "brush_path_fname") && common.value_exist(brush, "playing_time") &&
        common.value_exist(brush, "image1_appear_time")) {
        p.has_brush = true;
        p.brush_path_fname = common.string(brush, "brush_path_fname");
        p.playing_time = common.real(brush, "playing_time");
        p.image1_appear_time = common.real(brush, "image1_appear_time");
        if (common.value_exist(brush, "brush_shift")) {
            const auto v = kiln::read_skin_vector2i(brush, "brush_shift");
            p.brush_shift = {v.x, v.y};
        }
    }
    return p;
}

// --- the element --------------------------------------------------------------------

TaskElement::TaskElement(TasksListView& view, int key, float y) : m_view(view), m_key(key), m_y(y) {}

// A picture element reports the fixed cell, not its picture's size, so the spacing stays even
// whatever the shape of the object. A text element reports its rendered size, and one without a
// picture takes no space.
math::Dimensions2<int> TaskElement::box_size() const {
    const logic::TaskEntry entry = m_view.task_entry();
    if (entry == logic::TaskEntry::none) return {0, 0};
    if (entry == logic::TaskEntry::image && m_key >= 0)
        return {m_view.pictures_in_row() ? m_view.m_params.image_width : m_view.m_box_size.width,
                m_view.m_params.image_height};
    if (!m_picture) return {0, 0};
    return {m_picture->get_width(), m_picture->get_height()};
}

int TaskElement::x() const {
    if (m_key >= 0 && m_view.pictures_in_row()) return trunc_int(m_x);
    // Centred in the box: with the box at 10, 200 wide, an element of 120 stands at 10 + 40 = 50.
    return m_view.m_box_position.x + (m_view.m_box_size.width - box_size().width) / 2;
}

bool TaskElement::entry_taken() const {
    logic::Game* game = m_view.m_host.game();
    logic::TasksList* list = game ? game->tasks_list() : nullptr;
    // With the game or its list gone, the elements count as taken and so start to disappear.
    if (!list) return true;
    if (m_key < 0) {
        // The action's text has no entry number. It lasts as long as the action has both a title
        // and an object.
        const auto& action = list->necessary_action();
        return action.m_title_key.empty() || action.m_dyn_obj_id.empty();
    }
    return list->is_taken(std::uint32_t(m_key));
}

// Composes the current text from the list's live state. draw repeats this, so a counter in the
// text stays up to date. The text is left empty for picture entries and whenever the list, the
// language skin or the entry is missing.
void TaskElement::build_text() {
    m_text.clear();
    logic::Game* game = m_view.m_host.game();
    logic::TasksList* list = game ? game->tasks_list() : nullptr;
    if (!list || !kiln::has_language_skin()) return;
    kiln::Skin& skin = kiln::skin();
    if (m_key < 0) {
        m_text = skin.text("menu/actions/" + list->necessary_action().m_title_key);
        return;
    }
    const auto k = std::size_t(m_key);
    switch (m_view.task_entry()) {
        case logic::TaskEntry::title:
            if (auto* titles = dynamic_cast<logic::TasksListTitles*>(list); titles && k < titles->titles().size())
                m_text = skin.text("menu/objs/" + titles->titles()[k]);
            break;
        case logic::TaskEntry::pair:
            if (auto* pairs = dynamic_cast<logic::TasksListPairs*>(list)) {
                // In title mode an element names its own pair; in number mode the text is a
                // caption followed by the number of pairs left, so the key plays no part in it.
                if (pairs->task_mode() == logic::TasksListPairs::mode_titles) {
                    if (k < pairs->titles().size()) m_text = skin.text("menu/objs/" + pairs->titles()[k] + "/pair");
                } else if (pairs->task_mode() == logic::TasksListPairs::mode_num) {
                    m_text = skin.text("menu/game/interface/tasks_list/pairs/left") +
                             std::to_wstring(pairs->pairs_left());
                }
            }
            break;
        case logic::TaskEntry::differences_left:
            if (auto* diffs = dynamic_cast<logic::TasksListDifferences*>(list))
                m_text = skin.text("menu/game/interface/tasks_list/differences/left") +
                         std::to_wstring(diffs->num_left_differences());
            break;
        case logic::TaskEntry::group:
            // The bounds check covers a key that no longer fits the list. A group's text is its
            // name and count, such as a name followed by "3".
            if (auto* groups = dynamic_cast<logic::TasksListGroups*>(list); groups && k < groups->size()) {
                const auto& group = groups->group(unsigned(k));
                m_text = skin.text("menu/groups/" + group.name) + L" " + std::to_wstring(group.count);
            }
            break;
        default:
            break;
    }
}

void TaskElement::build_picture() {
    m_built = true;
    // Remembered so that draw can tell when the text has changed and render again just then.
    m_built_text = m_text;
    m_plain_picture.reset();
    const TasksListParams& params = m_view.m_params;
    logic::Game* game = m_view.m_host.game();
    if (m_view.task_entry() != logic::TaskEntry::image || m_key < 0) {
        // An element must have a text here. Without one it is reported and loses its picture,
        // which gives it an empty box.
        if (m_text.empty()) {
            expect(false, "!text.empty()");
            m_picture.reset();
            return;
        }
        m_picture = render_text_block(m_text, params.elements_font, params.text_elements_color,
                                      m_view.m_box_size.width, false, 2);
        return;
    }
    auto* images = game ? dynamic_cast<logic::TasksListImages*>(game->tasks_list()) : nullptr;
    // Leaves the present picture as it is when the list holds no such image.
    if (!images || std::size_t(m_key) >= images->images().size()) return;
    const logic::TaskImage& entry = images->images()[std::size_t(m_key)];
    TaskPicture built =
        m_view.task_picture(entry.presentation_name, entry.angle, entry.flip_horizontal, entry.flip_vertical);
    m_picture = std::move(built.picture);
    m_plain_picture = std::move(built.plain);
    m_plain_offset = built.plain_offset;
}

// Switches to the disappearing state and prepares an effect. The state is set first, because an
// element without a picture or an enabled effect is removed by the next update, which finds
// m_effect empty.
void TaskElement::start_disappearance() {
    m_state = disappearing;
    if (!m_picture) return;
    const TasksListParams& params = m_view.m_params;
    const auto box = box_size();
    // The picture is centred in a copy as large as the box, so the effect can be drawn at the
    // element's own corner. A box 100 wide and a picture of 80 leave 10 on the left.
    const int px = (box.width - m_picture->get_width()) / 2;
    const int py = (box.height - m_picture->get_height()) / 2;
    // The fade takes precedence if both ways are configured. It continues from the current alpha,
    // so an element taken while still appearing does not flash up.
    if (params.has_alpha) {
        m_effect = std::make_shared<DisappearanceByAlpha>(image_with(box, m_picture.get(), px, py), m_alpha,
                                                          params.alpha_dst, params.alpha_speed);
    } else if (params.has_brush) {
        HudImage appear;
        // The plain picture is shifted by its offset inside the outlined one, so that it lies
        // exactly over the object as it fades in.
        if (m_plain_picture)
            appear = image_with(box, m_plain_picture.get(), px + m_plain_offset.x, py + m_plain_offset.y);
        m_effect = std::make_shared<DisappearanceByBrush>(m_view.m_host, image_with(box, m_picture.get(), px, py),
                                                          appear, params);
    }
}

// Advances the element's state and then its glide. index is its position in m_elements, and the
// elements before it must already have been updated in this pass, because their box sizes give the
// target.
void TaskElement::update(float dt, int index) {
    const TasksListParams& params = m_view.m_params;
    if (m_state == appearing) {
        m_alpha = std::min(255.0f, m_alpha + dt * params.appear_alpha_speed);
        if (m_alpha >= 255.0f) m_state = shown;
    }
    // The effect just created gets its first update in the next call, not in this one.
    if ((m_state == appearing || m_state == shown) && entry_taken()) start_disappearance();
    else if (m_state == disappearing) {
        if (m_effect) m_effect->update(dt);
        if (!m_effect || m_effect->is_finished()) m_state = gone;
    }

    // The place the element glides to: below the ones before it in a
    // column, right of them in a row.
    const bool row = m_key >= 0 && m_view.pictures_in_row();
    // One set of movement code serves both layouts: along is the x in a row and the y in a column.
    float& along = row ? m_x : m_y;
    float target = float(row ? m_view.row_left() : m_view.m_box_position.y);
    for (int i = 0; i < index; ++i) {
        const auto size = m_view.m_elements[std::size_t(i)]->box_size();
        // Two elements of 40 before this one with an interval of 5 put the target 90 past the
        // start.
        target += float((row ? size.width : size.height) + params.elements_interval);
    }
    const float diff = along - target;
    if (diff == 0.0f) return;
    // The distance needed to stop, v * v / (2 * a): at a speed of 100 and a deceleration of 500 it
    // is 10. Braking begins once this reaches the distance left.
    const float braking = params.back_acceleration > 0.0f ? m_speed * m_speed / (2.0f * params.back_acceleration)
                                                          : 0.0f;
    if (braking >= std::fabs(diff)) {
        const float previous = m_speed;
        m_speed -= dt * params.back_acceleration;
        // The speed is halved instead of dropping to zero or below, so the element keeps creeping
        // until it reaches the target.
        if (m_speed <= 0.0f) m_speed = previous / 2.0f;
    } else {
        m_speed = std::min(params.speed_max, m_speed + dt * params.acceleration);
    }
    // The last step lands exactly on the target and clears the speed, which the view reads as
    // being at rest. A negative difference also ends here, so an element that stands before its
    // target jumps there; gliding runs towards smaller coordinates.
    if (dt * m_speed >= diff) {
        along = target;
        m_speed = 0.0f;
    } else {
        along -= dt * m_speed;
    }
}

void TaskElement::draw(Kiln::Graphics& g) {
    if (m_state == gone) return;
    // A taken or disappearing entry is not rebuilt, so it keeps the last picture it had. A picture
    // entry has an empty text that does not change, so after its first build it is not built again
    // here.
    if (m_state != disappearing && !entry_taken()) {
        build_text();
        if (!m_built || m_text != m_built_text) build_picture();
    }
    const auto box = box_size();
    // While gliding the element is drawn at fractional positions to move smoothly; at rest it
    // snaps to whole pixels.
    const bool moving = m_speed != 0.0f;
    const float ex = m_key >= 0 && m_view.pictures_in_row() ? m_x : float(x());
    if (m_state == disappearing) {
        if (!m_effect) return;
        if (moving)
            m_effect->draw(g, math::Point2<float>{ex, m_y});
        else
            m_effect->draw(g, math::Point2<int>{int(ex), trunc_int(m_y)});
        return;
    }
    if (!m_picture) return;
    const float px = ex + float((box.width - m_picture->get_width()) / 2);
    const float py = m_y + float((box.height - m_picture->get_height()) / 2);
    // Alpha matters just while the element appears; afterwards it is drawn opaque.
    const int alpha = m_state == appearing ? trunc_int(m_alpha) : 255;
    draw_tinted(g, m_picture.get(), moving ? px : float(int(px)), moving ? py : float(trunc_int(py)), moving, alpha);
}

// --- the view -------------------------------------------------------------------------

TasksListView::TasksListView(HudHost& host, const TasksListParams& params)
    : m_host(host), m_params(params), m_box_position(params.position), m_box_size(params.dimensions) {}

TasksListView::~TasksListView() = default;

bool TasksListView::pictures_in_row() const {
    return m_params.image_width > 0 && task_entry() == logic::TaskEntry::image;
}

// Finds where the row starts so that the cells are centred. With a box of 500, pictures of 90 and
// an interval of 10, a cell is 100, (500 + 10) / 100 gives 5 cells, and these span 490, so the row
// starts 5 from the box's left. With a group of 3 they span 290 and start at 105.
int TasksListView::row_left() const {
    const int cell = m_params.image_width + m_params.elements_interval;
    // The interval is added to the box width because the last cell needs none after it.
    int cells = cell > 0 ? std::max(1, (m_box_size.width + m_params.elements_interval) / cell) : 1;
    // No wider than the group the list shows at once.
    logic::Game* game = m_host.game();
    if (logic::TasksList* list = game ? game->tasks_list() : nullptr; list && list->output_group() > 0)
        cells = std::min(cells, list->output_group());
    return m_box_position.x + (m_box_size.width - (cells * cell - m_params.elements_interval)) / 2;
}

logic::TaskEntry TasksListView::task_entry() const {
    logic::Game* game = m_host.game();
    return game ? game->play_params().kind().task_entry : logic::TaskEntry::none;
}

// Turns an object's picture into a task picture: it is flipped, turned, scaled to the cell and,
// for kind 0, outlined. The order matters, since the scaling has to fit the turned shape and the
// outline keeps its width by being drawn after scaling. A missing source gives an empty result.
TaskPicture TasksListView::task_picture(const std::string& presentation, float angle, bool flip_horizontal,
                                        bool flip_vertical) const {
    TaskPicture result;
    const TasksListParams& params = m_params;
    logic::Game* game = m_host.game();
    int kind = 0;
    // An unset image type, or other necessary objects, falls back to kind 0, the object's own
    // image.
    if (auto* objects = game ? dynamic_cast<logic::NecessaryObjectsImages*>(game->play_params().m_necessary_objects.get())
                             : nullptr)
        kind = objects->m_image_type == logic::NecessaryObjectsImages::unset_image_type ? 0 : objects->m_image_type;
    HudImage source = m_host.object_picture(presentation, kind);
    if (!source || source->get_width() <= 0 || source->get_height() <= 0) return result;
    // Flipping works in place, so it is done on a copy and the host's shared picture stays
    // unchanged.
    auto picture = std::make_shared<Kiln::MemoryImage>(*source);
    flip_image(*picture, flip_horizontal, flip_vertical);
    if (angle != 0.0f) {
        const float w = float(picture->get_width()), h = float(picture->get_height());
        const float c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
        // The size of the upright rectangle around the turned picture, with 1 added to make up for
        // the cut fraction. At a quarter turn 100x50 becomes 51x101. The angle is in radians.
        const int rw = int(c * w + s * h + 1.0f), rh = int(s * w + c * h + 1.0f);
        auto turned = image_with({rw, rh}, nullptr, 0, 0);
        Kiln::Graphics g(turned.get());
        // The picture is placed with its centre on the new image's centre and turned about that
        // point.
        g.draw_image_rotated_at_float(picture.get(), float(rw) / 2.0f - w / 2.0f, float(rh) / 2.0f - h / 2.0f,
                                      angle, w / 2.0f, h / 2.0f);
        turned->bits_changed();
        picture = turned;
    }
    const bool outlined = kind == 0;
    // The outline adds its width on both sides, so the room for the picture shrinks by twice that:
    // a height of 60 with a contour of 3 leaves 54.
    const int shrink = outlined ? 2 * params.contour_width : 0;
    const float target_h = float(std::max(1, params.image_height - shrink));
    const float target_w = float(std::max(1, (pictures_in_row() ? params.image_width : m_box_size.width) - shrink));
    // Scales to the height first and falls back to the width if that is too wide. A 200x100
    // picture in 100x80 gets 0.8, would be 160 wide, and so ends with 0.5 as 100x50. Small
    // pictures are enlarged in the same way.
    float k = target_h / float(picture->get_height());
    if (float(picture->get_width()) * k > target_w) k = target_w / float(picture->get_width());
    const int sw = std::max(1, int(float(picture->get_width()) * k));
    const int sh = std::max(1, int(float(picture->get_height()) * k));
    auto scaled = image_with({sw, sh}, nullptr, 0, 0);
    {
        Kiln::Graphics g(scaled.get());
        g.set_smooth_scaling(true);
        g.draw_image(picture.get(), Kiln::Rect(0, 0, sw, sh),
                     Kiln::Rect(0, 0, picture->get_width(), picture->get_height()));
        scaled->bits_changed();
    }
    // Icons and parts are used as they are. Without a plain picture a brush disappearance skips
    // its fade-in phase.
    if (!outlined) {
        result.picture = scaled;
        return result;
    }
    try {
        // Negative settings are raised to 0, because converting them to unsigned would give huge
        // values.
        result.picture = logic::create_contour(*scaled, 0.0f, params.contour_color, unsigned(std::max(0, params.contour_width)),
                                          unsigned(std::max(0, params.contour_alpha0)),
                                          unsigned(std::max(0, params.contour_alpha1)), true);
        // The picture over its outline.
        Kiln::Graphics g(result.picture.get());
        g.draw_image(scaled.get(), params.contour_width, params.contour_width);
        result.picture->bits_changed();
        // Kept apart for the brush disappearance, which fades the object without its outline in
        // over the outlined one.
        result.plain = scaled;
        result.plain_offset = {params.contour_width, params.contour_width};
    } catch (const std::exception& e) {
        begin_expect() << "task picture outline: " << e.what() << end_line;
        // If the outline fails, the task is still shown, just without it.
        result.picture = scaled;
    }
    return result;
}

// Drops the shown elements and the spare ones that did not fit. The title stays, along with the
// box already reduced for it, as build_title does its work once.
void TasksListView::clear() {
    m_elements.clear();
    m_misfits.clear();
}

Rect TasksListView::rect() const {
    return {m_box_position.x, m_box_position.y, m_box_position.x + m_box_size.width,
            m_box_position.y + m_box_size.height};
}

float TasksListView::element_alpha(int i) const {
    return i >= 0 && i < element_count() ? m_elements[std::size_t(i)]->alpha() : 0.0f;
}

// Null if no element shows the entry.
HudImage TasksListView::object_image(int entry) const {
    for (const auto& e : m_elements)
        if (e->key() == entry) return e->picture();
    return nullptr;
}

// Returns the entry under the point, or -1. The action's text cannot be hit. Right and bottom
// edges are exclusive: an element at 50 with a width of 40 covers 50 to 89.
int TasksListView::hit_entry(const math::Point2<int>& point) const {
    for (const auto& e : m_elements) {
        if (e->key() < 0) continue;
        const auto size = e->box_size();
        const int x = e->x();
        const int y = trunc_int(e->y());
        if (point.x >= x && point.x < x + size.width && point.y >= y && point.y < y + size.height) return e->key();
    }
    return -1;
}

// Renders the title and takes its height off the top of the box. A box at 100 with a height of 300
// and a title of 20 becomes 120 and 280. The check for an existing title keeps repeated calls from
// reducing the box again; until the game and the skin are there, the calls do nothing.
void TasksListView::build_title() {
    logic::Game* game = m_host.game();
    if (m_title || !game || game->play_params().m_tasks_list_title_key.empty() || !kiln::has_language_skin()) return;
    m_title = render_text_block(kiln::skin().text(game->play_params().m_tasks_list_title_key), m_params.title_font,
                                m_params.title_color, m_box_size.width, false, 0);
    if (!m_title) return;
    m_box_position.y += m_title->get_height();
    m_box_size.height -= m_title->get_height();
}

void TasksListView::add_element(int key) {
    // In a row the pictures stand side by side, in the middle of the box's
    // height; in a column each below the one before.
    const bool row = key >= 0 && pictures_in_row();
    float y = float(m_box_position.y);
    float x = float(row_left());
    if (row) {
        // A box 100 high with pictures of 60 puts the row 20 below the top.
        y += float((m_box_size.height - m_params.image_height) / 2);
        if (!m_elements.empty()) {
            const TaskElement& last = *m_elements.back();
            x = last.row_x() + float(last.box_size().width + m_params.elements_interval);
        }
    } else if (!m_elements.empty()) {
        const TaskElement& last = *m_elements.back();
        y = last.y() + float(last.box_size().height + m_params.elements_interval);
    }
    std::unique_ptr<TaskElement> element;
    // An entry that did not fit before comes back with its picture already made, so a list that
    // keeps offering it does not cause new rendering at each drawing. Just the position, and a
    // changed text, are renewed.
    if (auto spare = m_misfits.find(key); spare != m_misfits.end()) {
        element = std::move(spare->second);
        m_misfits.erase(spare);
        element->m_y = y;
        element->m_x = x;
        element->build_text();
        if (element->m_text != element->m_built_text) element->build_picture();
    } else {
        element = std::make_unique<TaskElement>(*this, key, y);
        element->m_x = x;
        element->build_text();
        element->build_picture();
    }
    const int height = element->box_size().height;
    // The far edge may touch the box's edge but not pass it; a row is checked by width, a column
    // by height.
    const bool fits = row ? float(m_box_position.x + m_box_size.width) >= x + float(element->box_size().width)
                          : float(m_box_position.y + m_box_size.height) >= y + float(height);
    if (fits) {
        m_elements.push_back(std::move(element));
        return;
    }
    // Stored under its key, replacing an earlier one, until the entry is offered again or the view
    // is cleared.
    m_misfits[key] = std::move(element);
    // It does not fit: the entry goes back to the list for a later refill;
    // an entry is reported once, not at every drawing that offers it again.
    if (m_misfits_logged.insert(key).second) {
        if (task_entry() == logic::TaskEntry::image) {
            static const std::string text = platform::utf8_to_cp1251("В список задания не влезла картинка объекта");
            expect(false, text.c_str());
        }
        if (key < 0) expect(false, "task_index >= 0");
    }
    // The action's text has no entry that could be put back.
    if (key >= 0) {
        if (logic::Game* game = m_host.game(); game && game->tasks_list())
            game->tasks_list()->put_back(std::uint32_t(key));
    }
}

// The single call per frame: it fills the list, moves the elements and draws them. The steps
// depend on each other, as the title must reduce the box before elements are placed in it, and new
// elements must be added before the update pass.
void TasksListView::update_draw(Kiln::Graphics& g, float dt) {
    if (kiln::config_plain_value(kiln::debug_draw_control_rect)) {
        g.save_state();
        g.set_color(Kiln::Color(255, 255, 255, 255));
        g.draw_rect(m_box_position.x, m_box_position.y, m_box_size.width, m_box_size.height);
        g.restore_state();
    }
    logic::Game* game = m_host.game();
    logic::TasksList* list = game ? game->tasks_list() : nullptr;
    if (!list) return;

    build_title();
    const auto has_action_element = [&] {
        return std::any_of(m_elements.begin(), m_elements.end(), [](const auto& e) { return e->key() < 0; });
    };
    // The title stands just above the reduced box. It is hidden once nothing is shown or left, and
    // also while the action's text is there.
    if (m_title && (!m_elements.empty() || list->num_left() > 0) && !has_action_element())
        g.draw_image(m_title.get(), m_box_position.x + (m_box_size.width - m_title->get_width()) / 2,
                     m_box_position.y - m_title->get_height());

    const bool moving =
        std::any_of(m_elements.begin(), m_elements.end(), [](const auto& e) { return e->speed() != 0.0f; });
    const bool taking =
        std::any_of(m_elements.begin(), m_elements.end(), [](const auto& e) { return e->key() >= 0 && e->entry_taken(); });
    // New entries are asked for once the list has settled, so that they do not appear while others
    // still glide or a taken one is still disappearing.
    if (!moving && !taking) list->request_refill();

    const auto shown = list->output_group_0_cur();
    for (std::uint32_t entry : shown) {
        // The list reports its current group at each drawing, so entries that already have an
        // element are skipped.
        const bool present = std::any_of(m_elements.begin(), m_elements.end(),
                                         [&](const auto& e) { return e->key() == int(entry); });
        if (!present) add_element(int(entry));
    }

    const auto& action = list->necessary_action();
    // With nothing left in the list, the necessary action is shown as a last element, once.
    if (list->num_left() == 0 && !action.m_title_key.empty() && !action.m_dyn_obj_id.empty() && !has_action_element()) {
        add_element(-1);
        // The title is no longer drawn beside the action's text, so the box gets its full size
        // back. The new element was placed for the reduced box and now glides up to the top.
        m_box_position = m_params.position;
        m_box_size = m_params.dimensions;
    }

    int i = 0;
    // A finished element is erased without advancing, so the next one moves into its position and
    // is updated with the same index, which makes it start closing the gap in this frame.
    for (std::size_t n = 0; n < m_elements.size();) {
        TaskElement& e = *m_elements[n];
        e.update(dt, i);
        if (e.state() == TaskElement::gone) {
            m_elements.erase(m_elements.begin() + std::ptrdiff_t(n));
            continue;
        }
        e.draw(g);
        ++i;
        ++n;
    }
    // The brushes are drawn in a second pass so that no element covers them.
    for (const auto& e : m_elements) {
        if (!e->effect()) continue;
        // At rest the brush uses whole pixels and while gliding fractional ones, as the element
        // itself does, so the two stay aligned.
        if (e->speed() == 0.0f)
            e->effect()->draw_brush(g, math::Point2<float>{float(e->x()), float(trunc_int(e->y()))}, 1);
        else
            e->effect()->draw_brush(
                g, math::Point2<float>{e->key() >= 0 && pictures_in_row() ? e->row_x() : float(e->x()), e->y()}, 0);
    }
}

}  // namespace tovik::game::gui
