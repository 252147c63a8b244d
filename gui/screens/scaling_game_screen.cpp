/*
 * Plays a short scene in three states: a panel slides off a frozen picture, the picture shrinks
 * into a box, then the end layout stays until the screen is popped. on_calculate drives the states
 * from the frame time, while on_select and skip can move them on sooner. on_screen_control_draw
 * picks what to paint by the same m_state. The pop follows a click or key, or another screen
 * having covered this one, and m_pop_queued keeps it to one request.
 */
#include "gui/screens/scaling_game_screen.h"

#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "gui/screens/screen_system.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"

namespace tovik::game::gui {

namespace {

constexpr const char* sound_interface_disappear = "data/sound/game/ScalingGameScreen/interface_disappear";
constexpr const char* sound_scaling = "data/sound/game/ScalingGameScreen/scaling";
constexpr const char* sound_complete = "data/sound/game/ScalingGameScreen/complete";

// A text spot laid out from a skin node: no word breaking, centred lines,
// the node's place, size, colour and font (its "id", a font resource).
void scaling_text_spot(kiln::TextSpot& spot, kiln::Skin& node_skin, const std::string& node) {
    spot.set_break_words(false);
    spot.set_line_centering(true);
    spot.set_position(node_skin.position(node));
    spot.set_size(node_skin.dimensions(node));
    spot.set_color(node_skin.color(node));
    // The font is looked up in kiln::skin() even when the node belongs to the common skin. A node
    // without an id gets a null font.
    const std::string font_id = node_skin.value_exist(node, "id") ? node_skin.string(node, "id") : std::string();
    spot.set_font(font_id.empty() ? nullptr : kiln::skin().find_font(font_id));
}

}  // namespace

std::string level_stem(const std::string& level_name) {
    constexpr std::string_view extension = ".xml";
    // The strict size test leaves a bare ".xml" as it is. The match is case-sensitive and takes
    // off one ending, so "a.xml.xml" becomes "a.xml".
    if (level_name.size() > extension.size() &&
        level_name.compare(level_name.size() - extension.size(), extension.size(), extension) == 0)
        return level_name.substr(0, level_name.size() - extension.size());
    return level_name;
}

std::string level_caption_key(const std::string& level_name) {
    return std::string(ScalingGameScreen::skin_path) + "/" + level_stem(level_name);
}

std::array<int, 4> common_skin_box(const std::string& base, const std::string& name) {
    kiln::Skin& common = kiln::common_skin();
    const std::string node = base + "/" + name;
    // A missing attribute is reported and reading goes on. Position (40, 30) with dimensions 320 x
    // 240 gives {40, 30, 360, 270}.
    for (const char* attribute : {"position", "dimensions"})
        if (!common.value_exist(node, attribute))
            begin_expect() << "common_skin().value_exist(base_ + \"/" << name << "\", \"" << attribute << "\")"
                           << std::endl;
    const math::Point2<int> at = common.position(node);
    const math::Dimensions2<int> size = common.dimensions(node);
    return {at.x, at.y, at.x + size.width, at.y + size.height};
}

ZoomPlacement zoom_placement(float t, float pw, float ph, const std::array<int, 4>& box) {
    const float bw = float(box[2] - box[0]), bh = float(box[3] - box[1]);
    ZoomPlacement placement;
    // Written as negated comparisons so that NaN sizes are caught along with zero and negative
    // ones.
    if (!(bw > 0.0f) || !(bh > 0.0f) || !(pw > 0.0f) || !(ph > 0.0f)) return placement;
    const float k = (pw / bw + ph / bh) * 0.5f;
    // A ratio of 1 would divide by zero in u below.
    if (k == 1.0f || !std::isfinite(k)) return placement;
    // 1/s runs evenly from 1 to k, so s ends at 1/k while u goes from 0 to 1. A picture of 800 x
    // 600 and the box {100, 100, 500, 400} give k = 2; at t = 1, s = 0.5 and u = 1.
    const float s = 1.0f / ((k - 1.0f) * t + 1.0f);
    const float u = (s - 1.0f) * k / (1.0f - k);
    if (!std::isfinite(s) || !std::isfinite(u)) return placement;
    placement.scale = s;
    // Scaling about the centre insets the corner by pw * (1 - s) / 2, which the first term takes
    // back. In the example x = -200 + 100 = -100, and the visible left edge is -100 + 200 = 100,
    // the box's left.
    placement.x = pw * (s - 1.0f) * 0.5f + float(box[0]) * u;
    placement.y = ph * (s - 1.0f) * 0.5f + float(box[1]) * u;
    return placement;
}

ScalingGameScreen::ScalingGameScreen(ScreenSystem& system, std::shared_ptr<Kiln::MemoryImage> game_image,
                                     std::shared_ptr<Kiln::MemoryImage> interface_image,
                                     const std::string& level_name, std::function<void()> on_complete)
    : BasicScreen(system, skin_path),
      m_images(std::make_unique<ImageCache>()),
      m_on_complete(std::move(on_complete)),
      m_game_image(std::move(game_image)),
      m_interface_image(std::move(interface_image)) {
    const std::string base = skin_path;
    kiln::Skin& common = kiln::common_skin();
    kiln::Skin& language = kiln::skin();
    const std::string background = common.value_exist(base, "background_fname")
                                       ? common.string(base, "background_fname")
                                       : std::string();
    if (!background.empty()) m_background = m_images->image(background);
    const std::string movement = base + "/interface/movement";
    // Without a panel the width is 0, so the move's target is 0 and on_calculate goes on to the
    // scaling at its first step. A panel 200 wide slides from 0 to -200.
    const float width = m_interface_image ? float(m_interface_image->cell_width()) : 0.0f;
    m_interface_move.start(m_interface_x, -width, common.real(movement, "accel_abs", 2000.0f),
                           common.real(movement, "speed_max_abs", 1500.0f),
                           common.real(movement, "back_accel_abs", 2000.0f));
    m_box = common_skin_box(base, "game_image_box_dst");
    const std::string caption_key = level_caption_key(level_name);
    if (!level_name.empty() && language.text_exist(caption_key)) {
        scaling_text_spot(m_caption, common, base + "/text");
        m_caption.set_text(language.text(caption_key));
        m_has_caption = true;
    }
    scaling_text_spot(m_text, language, base + "/text_1");
    if (language.text_exist(base + "/text_1")) m_text.set_text(language.text(base + "/text_1"));
}

ScalingGameScreen::~ScalingGameScreen() = default;

bool ScalingGameScreen::on_top() const { return kiln_system().top_screen() == this; }

void ScalingGameScreen::on_activated() {
    BasicScreen::on_activated();
    kiln::play_sound(sound_interface_disappear, false);
}

void ScalingGameScreen::place_picture(float t) {
    const float pw = m_game_image ? float(m_game_image->cell_width()) : 0.0f;
    const float ph = m_game_image ? float(m_game_image->cell_height()) : 0.0f;
    const ZoomPlacement placement = zoom_placement(t, pw, ph, m_box);
    m_picture.set_scale(placement.scale);
    m_picture.set_position(placement.x, placement.y);
}

void ScalingGameScreen::on_calculate() {
    BasicScreen::on_calculate();
    const float dt = float(screen_system().frame_time()) * 0.001f;
    if (m_state == panel_sliding) {
        m_interface_move.step(dt);
        m_interface_x = m_interface_move.value();
        // A panel of no width has nothing to slide.
        if (m_interface_move.finished() || m_interface_move.target() == 0.0f) start_scaling();
        control().mark_dirty();
    } else if (m_state == scaling) {
        m_scale_move.step(dt);
        place_picture(m_scale_move.value());
        if (m_scale_move.finished()) complete();
        control().mark_dirty();
    } else if (m_pop_ready && !m_pop_queued) {
        // The flag is shared with on_select, so a click and the automatic leave cannot both queue
        // a pop.
        m_pop_queued = true;
        kiln_system().queue_pop_screen();
    }
    // Being covered is noted in all three states, but the pop branch above waits for
    // complete_state. It also sits before this check, so m_pop_ready set here is acted on at the
    // next step at the earliest.
    const screens::Screen* top = kiln_system().top_screen();
    if (!expect(top != nullptr, "top_screen")) return;
    if (top != this)
        m_covered = true;
    else if (m_covered)
        m_pop_ready = true;
}

void ScalingGameScreen::start_scaling() {
    m_state = scaling;
    m_scale_move.start(0.0f, 1.0f, 2.0f, 1.0f, 2.0f);
    if (m_game_image) {
        m_picture.set_animation(m_game_image.get());
        m_picture.set_duration(1.0f);
        m_picture.set_looped(true);
        m_picture.play();
    }
    m_picture.set_position(0.0f, 0.0f);
    // At t = 0 the picture has scale 1 at (0, 0), just where the slide state drew it, so the
    // change of state shows no jump.
    place_picture(0.0f);
    kiln::play_sound(sound_scaling, false);
    control().mark_dirty();
}

void ScalingGameScreen::complete() {
    if (m_state == complete_state) return;
    // Set before the callback runs, so a nested call returns at the test above and the callback
    // runs once.
    m_state = complete_state;
    // The callback may push the next screen: it runs last but the sound.
    if (const std::function<void()> done = m_on_complete) done();
    kiln::play_sound(sound_complete, false);
    control().mark_dirty();
}

void ScalingGameScreen::on_select() {
    if (!on_top()) return;
    if (m_state == panel_sliding) {
        start_scaling();
    } else if (m_state == scaling) {
        complete();
    } else if (!m_pop_queued) {
        m_pop_queued = true;
        kiln_system().queue_pop_screen();
    }
}

// Ending the scene works even while covered; closing needs the top position, because it goes
// through on_select. From the slide this jumps straight to the end, without the scaling sound.
void ScalingGameScreen::skip() {
    if (m_state != complete_state)
        complete();
    else
        on_select();
}

void ScalingGameScreen::on_screen_control_draw(Kiln::Graphics* g) {
    if (!g) return;
    if (m_state == panel_sliding) {
        if (m_game_image) g->draw_image(m_game_image.get(), 0, 0);
        if (m_interface_image) g->draw_image_at_float(m_interface_image.get(), m_interface_x, m_interface_y);
        return;
    }
    if (m_background) g->draw_image(m_background.get(), 0, 0);
    if (m_has_caption) m_caption.draw(*g);
    if (m_state == scaling) {
        m_picture.draw(*g);
        return;
    }
    m_text.draw(*g);
    if (!m_game_image) return;
    // The stretch mode is a setting of the graphics object, so the old value is kept and put back
    // after this one draw.
    const bool nearest = g->get_nearest_stretch();
    g->set_nearest_stretch(false);
    // Rect takes width and height, hence the subtractions. The end picture fills the box exactly,
    // while the zoom used one averaged ratio: 800 x 600 into 400 x 320 ends the zoom at about 413
    // x 310 and is then drawn at 400 x 320.
    g->draw_image(m_game_image.get(), Kiln::Rect(m_box[0], m_box[1], m_box[2] - m_box[0], m_box[3] - m_box[1]),
                  Kiln::Rect(0, 0, m_game_image->cell_width(), m_game_image->cell_height()));
    g->set_nearest_stretch(nearest);
}

std::shared_ptr<ScalingGameScreen> make_scaling_game_screen(ScreenSystem& system,
                                                            std::shared_ptr<Kiln::MemoryImage> game_image,
                                                            std::shared_ptr<Kiln::MemoryImage> interface_image,
                                                            const std::string& level_name,
                                                            std::function<void()> on_complete) {
    return std::make_shared<ScalingGameScreen>(system, std::move(game_image), std::move(interface_image), level_name,
                                               std::move(on_complete));
}

}  // namespace tovik::game::gui
