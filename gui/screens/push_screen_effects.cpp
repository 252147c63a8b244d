/*
 * Shows a modal screen's entrance: the screens below darken while a picture of the new screen
 * appears in waving strips, under a moving brush or as a plain fade. start() takes that picture
 * and resets the progress, each update() advances by a fixed step and returns whether the effect
 * goes on, and on_draw() paints the present state without advancing it. The wave and the fade
 * count a progress from 0 to 1; the brush leaves its timing to a BrushEffect and counts time
 * itself when the stroke data fails. Two functions at the end choose the wave or the brush from
 * the skin, or return null for no effect.
 */
#include "gui/screens/push_screen_effects.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/accessors.h"
#include "gui/screens/basic_screen.h"
#include "gui/screens/screen_system.h"
#include "platform/text.h"
#include "tovik/common_config.h"
#include "tovik/config_store.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/skin_value.h"
#include "tovik/kiln/sound.h"
#include "tovik/log.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

// When this is set, the brush effect prepares nothing in start(), ends at its first update() and
// draws neither shade nor picture.
kiln::ConfigValueReadOnly<bool> g_brush_effect_disable("debug/@BrushPushScreenEffect_disable", false);

// The program's step when no application can be asked (33 ms, that of the
// default "app/@dt").
constexpr float fallback_step_seconds = 0.033f;

// The application behind a screen: its game screen system's, else the
// global one.
GameAppServices* app_of(kiln::BasicScreen& screen) {
    // A game screen whose system has no application also falls through to the global one. The
    // result may still be null, which step_seconds() accepts.
    if (auto* game_screen = dynamic_cast<BasicScreen*>(&screen))
        if (GameAppServices* app = game_screen->screen_system().app()) return app;
    return game_app();
}

// The constructors read the step once, so a later change of the application's step does not reach
// an effect that already exists.
float step_seconds(GameAppServices* app) {
    return app ? static_cast<float>(app->step_ms()) * 0.001f : fallback_step_seconds;
}

// A configuration without this value counts as off, and the wave then skips its animation.
bool acceleration_3d() { return kiln::user_config().get<bool>("screen/@acceleration_3d", false); }

// Alpha of a progress 0..1 (anything else, NaN included, is held to it).
int progress_alpha(float k) {
    // The comparison is negated so that NaN, for which every comparison is false, gives 0 as well.
    if (!(k > 0.0f)) return 0;
    if (k > 1.0f) k = 1.0f;
    // Adding a half before cutting rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1
    // gives 255.5, cut to 255.
    return static_cast<int>(std::trunc(k * 255.0f + 0.5f));
}

// Fills the whole window with black, so it must come before the picture of the screen is drawn.
// The colour of g is put back because later drawing shares it.
void darken(Kiln::Graphics& g, const kiln::BasicScreen& screen, float k) {
    const math::Dimensions2<int> window = kiln::screen_size();
    const Kiln::Color saved = g.get_color();
    g.set_color(Kiln::Color(0, 0, 0, push_effect_shade(screen.shade_alpha(), k)));
    g.fill_rect(0, 0, window.width, window.height);
    g.set_color(saved);
}

// Progress per second of a fade over `seconds`; a fade without positive
// time (or no number) is over at the first step.
float fade_speed(float seconds) {
    // A fade of 0.5 s gives a speed of 2, which is 0.066 per step of 33 ms, so the 16th step ends
    // it.
    return seconds > 0.0f ? 1.0f / seconds : std::numeric_limits<float>::infinity();
}

// The progress advanced by one step, stopping at exactly 1.
float advanced(float progress, float speed, float dt) {
    // An infinite speed gives infinity here, or NaN with a step of 0; neither is below 1, so both
    // come out as exactly 1.
    const float next = progress + speed * dt;
    return next < 1.0f ? next : 1.0f;  // NaN ends too
}

}  // namespace

// The shade at full progress is shade_alpha, scaled by k and turned into 0..255. For 0.5 and k =
// 0.5 this is 63.75 + 0.5, cut to 64. The skin's alpha is not checked beforehand, so the product
// is held to the range: 2.0 at k = 1 gives 255, and a negative or NaN product gives 0. The upper
// bound is applied before the conversion, as a float too large for an int has no defined result.
int push_effect_shade(float shade_alpha, float k) {
    if (!(k > 0.0f)) k = 0.0f;
    if (k > 1.0f) k = 1.0f;
    const float a = std::trunc(shade_alpha * k * 255.0f + 0.5f);
    return a > 0.0f ? static_cast<int>(std::min(a, 255.0f)) : 0;
}

// --- wave ---------------------------------------------------------------------------

WavePushScreenEffect::WavePushScreenEffect(kiln::BasicScreen& screen)
    : WavePushScreenEffect(screen, app_of(screen)) {}

// Reads all skin numbers once, so repeated calls of start() use the same ones. A null app is
// allowed and gives the fallback step.
WavePushScreenEffect::WavePushScreenEffect(kiln::BasicScreen& screen, GameAppServices* app)
    : kiln::PushScreenEffect(screen), m_dt(step_seconds(app)) {
    kiln::Skin& skin = kiln::common_skin();
    m_speed = fade_speed(skin.real(skin_path, "fade_time"));
    // A height of 0 would keep the loop in strips() from ever advancing. NaN also ends as 1, and
    // the upper bound keeps the conversion to int in range.
    const float segment = skin.real(skin_path, "segment_height");
    // At least one row per strip, whatever the skin says.
    m_segment_height = segment >= 1.0f ? static_cast<int>(std::min(segment, 1e6f)) : 1;
    m_wave_speed = skin.real(skin_path, "wave_speed");
    m_wave_amplitude_max = skin.real(skin_path, "wave_amplitude_max");
    m_wave_stretching = skin.real(skin_path, "wave_stretching");
}

WavePushScreenEffect::~WavePushScreenEffect() = default;

void WavePushScreenEffect::start() {
    m_progress = 0.0f;
    m_phase = 0.0f;
    m_screen_image = kiln::create_screen_image(screen());
    m_accelerated = acceleration_3d();
    // Without 3D the progress begins at its end: the picture is drawn at full alpha, and the first
    // update() sets the amplitude to 0 and reports the effect as over.
    if (!m_accelerated) m_progress = 1.0f;
}

bool WavePushScreenEffect::update() {
    m_phase += m_wave_speed * m_dt;
    // Taken from the progress before this step, so the first step waves at the full amplitude, and
    // the step that reaches 1 keeps what was left before it. Moving this below the next line would
    // change both.
    m_amplitude = (1.0f - m_progress) * m_wave_amplitude_max;
    m_progress = advanced(m_progress, m_speed, m_dt);
    return m_progress < 1.0f;
}

// Cuts the picture into horizontal strips from top to bottom and shifts each sideways by a sine. A
// height of 100 with segments of 30 gives strips at 0, 30, 60 and 90, the last one 10 rows high.
// Without a picture the list is empty.
std::vector<WavePushScreenEffect::Strip> WavePushScreenEffect::strips(int window_width, int window_height) const {
    std::vector<Strip> out;
    if (!m_screen_image) return out;
    const int w = m_screen_image->get_width();
    const int h = m_screen_image->get_height();
    // The halves are whole numbers, so the unshifted picture starts on a whole pixel; a picture
    // larger than the window gets a negative corner.
    const float x0 = static_cast<float>(window_width / 2 - w / 2);
    const float y0 = static_cast<float>(window_height / 2 - h / 2);
    const bool overlap = !m_accelerated;
    out.reserve(static_cast<std::size_t>(h / m_segment_height + 1));
    for (int y = 0; y < h;) {
        const int y_end = std::min(h, y + std::min(m_segment_height, h - y));
        Strip strip;
        strip.source = Kiln::Rect(0, y, w, y_end - y);
        // Without 3D each strip but the last also takes the first row of the next one, which is
        // then painted over it. The progress is 1 in that case, so the shared row is not drawn
        // twice at a half-faded alpha.
        if (overlap && y_end != h) {
            ++strip.source.width;
            ++strip.source.height;
        }
        // The row sets how far along the wave a strip is: with a stretching of 0.01, row 100 runs
        // 1 radian ahead of row 0. The shift never exceeds the amplitude.
        const float offset = std::sin(static_cast<float>(y) * m_wave_stretching + m_phase) * m_amplitude;
        strip.x = x0 + offset;
        strip.y = y0 + static_cast<float>(y);
        out.push_back(strip);
        y = y_end;
    }
    return out;
}

void WavePushScreenEffect::on_draw(Kiln::Graphics* g) {
    ProfileScope scope("WavePushScreenEffect::on_draw");
    if (!g) return;
    darken(*g, screen(), m_progress);
    // The strips go straight to the target image because their positions are fractions of a pixel;
    // without a target only the shade is drawn.
    if (!m_screen_image || !g->dest_image) return;
    const math::Dimensions2<int> window = kiln::screen_size();
    const Kiln::Color color(255, 255, 255, progress_alpha(m_progress));
    const Kiln::Rect picture(0, 0, m_screen_image->get_width(), m_screen_image->get_height());
    for (const Strip& strip : strips(window.width, window.height))
        // The blit takes only rectangles on the picture: the overlap past
        // its right edge has nothing to show anyway.
        g->dest_image->copy_area_at_float(m_screen_image.get(), strip.x, strip.y, strip.source.intersect(picture),
                                          g->clip, color, Kiln::DRAW_MODE_NORMAL);
}

// --- brush --------------------------------------------------------------------------

BrushPushScreenEffect::BrushPushScreenEffect(kiln::BasicScreen& screen, std::string brush_skin_path)
    : BrushPushScreenEffect(screen, std::move(brush_skin_path), app_of(screen)) {}

// Keeps only the step and the skin path. The duration, picture and stroke are read in start(),
// which therefore has to run before update() and on_draw().
BrushPushScreenEffect::BrushPushScreenEffect(kiln::BasicScreen& screen, std::string brush_skin_path,
                                             GameAppServices* app)
    : kiln::PushScreenEffect(screen), m_dt(step_seconds(app)), m_skin_path(std::move(brush_skin_path)) {}

BrushPushScreenEffect::~BrushPushScreenEffect() = default;

bool BrushPushScreenEffect::disabled() const { return kiln::config_plain_value(g_brush_effect_disable); }

void BrushPushScreenEffect::start() {
    // Reset before the early return, so a second start() never carries over the stroke or the
    // elapsed time of the first.
    m_started = false;
    m_failed_elapsed = 0.0f;
    m_box_for_brush = {};
    if (disabled()) return;
    kiln::Skin& skin = kiln::common_skin();
    m_duration = skin.real(m_skin_path, "time");
    std::shared_ptr<Kiln::MemoryImage> screen_image = kiln::create_screen_image(screen());
    // An empty image stands in for a missing one, so the code below needs no null checks.
    if (!expect(screen_image && screen_image->get_width() > 0 && screen_image->get_height() > 0, "screen_image"))
        screen_image = std::make_shared<Kiln::MemoryImage>();
    m_screen_background_image = screen().control().background();
    expect(m_screen_background_image != nullptr, "m_screen_background_image");

    std::shared_ptr<Kiln::MemoryImage> painted = screen_image;
    const std::string box = m_skin_path + "/box_for_brush";
    // The box is optional. Without it the brush uncovers the whole picture, and m_box_for_brush
    // keeps the zeros set above, which put it at the background's corner.
    if (skin.value_exist(box, "position")) {
        const math::Point2<int> position = skin.position(box);
        const math::Dimensions2<int> size = skin.dimensions(box);
        const int w = screen_image->get_width();
        const int h = screen_image->get_height();
        // The sums are made in 64 bits, as a position and a size from the skin could overflow an
        // int. A box that fails the check is still used, cut to the picture below.
        expect(std::int64_t(position.x) + size.width <= w,
               "m_box_for_brush.position().x() + m_box_for_brush.dimensions().lx() <= screen_image->GetWidth()");
        expect(std::int64_t(position.y) + size.height <= h,
               "m_box_for_brush.position().y() + m_box_for_brush.dimensions().ly() <= screen_image->GetHeight()");
        // Only what lies on the picture is copied.
        const int left = std::clamp(position.x, 0, w);
        const int top = std::clamp(position.y, 0, h);
        // The lower bound is left, not 0, so a negative size gives an empty box instead of a
        // reversed one. On a picture 800 wide, x = 700 with width 200 gives 700..800, and x = -50
        // gives 0..150.
        const int right = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(position.x) + size.width, left, w));
        const int bottom = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(position.y) + size.height, top, h));
        m_box_for_brush = {left, top, right, bottom};
        painted = std::make_shared<Kiln::MemoryImage>();
        painted->allocate(right - left, bottom - top);
        painted->clear();
        if (right > left && bottom > top)
            painted->copy_area(screen_image.get(), 0, 0, Kiln::Rect(left, top, right - left, bottom - top),
                               Kiln::Color(255, 255, 255, 255), Kiln::DRAW_MODE_NORMAL);
    }
    // Unlike the time, the box and the stroke file, this value comes from default_skin_path, so a
    // change there moves the brush picture for effects of every skin path.
    m_brush_shift = kiln::read_skin_vector2i(default_skin_path, "brush_shift");

    m_brush_effect.set_image(painted);
    const std::string data_file = skin.string(m_skin_path, "brush_data_fname");
    try {
        m_brush_effect.load(data_file);
        m_brush_effect.start(BrushEffect::reveal, m_duration);
        // Set only after both load() and start() have returned. If either throws, it stays false,
        // and update() and shade_progress() use m_failed_elapsed instead of the brush effect.
        m_started = true;
    } catch (const std::exception& e) {
        // A missing or damaged stroke: the effect keeps its time and paints
        // nothing.
        begin_expect() << "brush data \"" << data_file << "\": " << e.what() << end_line;
        auto nothing = std::make_shared<Kiln::MemoryImage>();
        nothing->allocate(painted->get_width(), painted->get_height());
        nothing->clear();
        m_brush_effect.set_image(nothing);
    }
    // Played after a failed stroke too, but not when the effect is disabled.
    kiln::play_sound(start_sound, false);
}

bool BrushPushScreenEffect::update() {
    if (disabled()) return false;
    if (!m_started) {
        // Counts the skin's time in place of the stroke: with 1 s and steps of 33 ms, 30 steps
        // make 0.99 and the 31st ends the effect.
        m_failed_elapsed += m_dt;
        return m_failed_elapsed < m_duration;
    }
    if (m_brush_effect.state() == BrushEffect::playing) m_brush_effect.update_play(m_dt);
    return !m_brush_effect.is_finished();
}

// The share of the time played, 0..1: 0.5 s of 2 s gives 0.25. A duration that is not positive
// gives the full shade at once and avoids dividing by zero.
float BrushPushScreenEffect::shade_progress() const {
    const float duration = m_started ? m_brush_effect.duration() : m_duration;
    if (!(duration > 0.0f)) return 1.0f;
    const float played = m_started ? m_brush_effect.elapsed() : m_failed_elapsed;
    return std::clamp(played / duration, 0.0f, 1.0f);
}

// Paints from back to front: the shade, the background, the brushed picture and the brush on top.
// Changing the order would hide the later parts.
void BrushPushScreenEffect::on_draw(Kiln::Graphics* g) {
    if (disabled() || !g) return;
    ProfileScope scope("BrushPushScreenEffect::on_draw");
    {
        // "Darkening of the screens below", as the profile report names it.
        static const std::string darkening = platform::utf8_to_cp1251("затемнение нижних");
        // The string is static, so it is converted only once and the pointer given to the scope
        // outlives this call.
        ProfileScope part(darkening.c_str());
        darken(*g, screen(), shade_progress());
    }
    const math::Dimensions2<int> window = kiln::screen_size();
    int cx = 0, cy = 0;  // without a background: the window's corner
    if (m_screen_background_image) {
        ProfileScope part("m_screen_background_image");
        // Centres one cell of the background: a window 1024 wide and a cell of 800 give cx = 112.
        cx = (window.width - m_screen_background_image->cell_width()) / 2;
        cy = (window.height - m_screen_background_image->cell_height()) / 2;
        g->draw_image(m_screen_background_image, cx, cy);
    }
    // The box is measured from the picture's corner, so the background's corner is added to get
    // window coordinates: x0 = 100 with cx = 112 gives 212.
    const int px = m_box_for_brush.x0 + cx;
    const int py = m_box_for_brush.y0 + cy;
    const std::shared_ptr<Kiln::MemoryImage>& working = m_brush_effect.image();
    if (working) {
        ProfileScope part("m_brush_effect.image");
        g->draw_image(working.get(), px, py);
        if (kiln::config_plain_value(kiln::debug_draw_control_rect)) {
            ProfileScope rect("draw_control_rect");
            const Kiln::Color saved = g->get_color();
            g->set_color(Kiln::Color(255, 0, 0));
            g->draw_rect(px, py, working->get_width(), working->get_height());
            g->set_color(saved);
        }
    }
    // The brush is shown only while a stroke is running, not after it has finished or failed to
    // load.
    if (m_started && m_brush_effect.state() == BrushEffect::playing) {
        ProfileScope part("brush");
        const math::Point2<float> at = m_brush_effect.brush_position();
        // A position that is not finite becomes 0, and the bounds keep both the conversion and the
        // sums below within an int.
        const int bx = std::isfinite(at.x) ? static_cast<int>(std::clamp(at.x, -1e6f, 1e6f)) : 0;
        const int by = std::isfinite(at.y) ? static_cast<int>(std::clamp(at.y, -1e6f, 1e6f)) : 0;
        if (const ImageCache::ImagePtr picture = m_images.image(brush_image))
            g->draw_image(picture.get(), px + bx + m_brush_shift.x, py + by + m_brush_shift.y);
    }
}

// --- choosing -----------------------------------------------------------------------

std::unique_ptr<kiln::PushScreenEffect> create_push_screen_effect(kiln::BasicScreen& screen,
                                                                  const std::string& effect_type,
                                                                  const std::string& skin_path) {
    if (effect_type == "WavePushScreenEffect") return std::make_unique<WavePushScreenEffect>(screen);
    if (effect_type == "BrushPushScreenEffect") {
        kiln::Skin& skin = kiln::common_skin();
        std::string brush_path = BrushPushScreenEffect::default_skin_path;
        // The skin may name another brush look for this screen; without the entry the default one
        // is used.
        if (skin.value_exist(skin_path, "BrushPushScreenEffect_skin_path"))
            brush_path = skin.string(skin_path, "BrushPushScreenEffect_skin_path");
        return std::make_unique<BrushPushScreenEffect>(screen, brush_path);
    }
    // An empty name means that no effect is wanted. An unknown one is reported, but the caller
    // gets null in both cases.
    expect(effect_type.empty(), "effect_type.empty()");
    return nullptr;
}

std::unique_ptr<kiln::PushScreenEffect> create_screen_push_effect(kiln::BasicScreen& screen,
                                                                  const std::string& skin_path) {
    kiln::Skin& common = kiln::common_skin();
    std::string path = skin_path;
    std::string type = common.string(path, "push_screen_effect_type");
    // A dialog without an effect of its own can take that of the look it is based on. The effect
    // names come from the common skin, while "type" is looked up in kiln::skin().
    if (type.empty() && kiln::skin().value_exist(path, "type")) {
        const std::string look = ModalScreenWithText::base_skin_path(path);
        if (!look.empty()) {
            // The path is replaced along with the type, so that a brush entry is also read from
            // the look and not from the dialog.
            path = look;
            type = common.string(path, "push_screen_effect_type");
        }
    }
    return create_push_screen_effect(screen, type, path);
}

}  // namespace tovik::game::gui

namespace tovik::amber_vale {

using game::gui::GameAppServices;

// Takes its fade time from the caller and reads no skin. The helpers it calls are in the unnamed
// namespace of game::gui above, so they can be reached only from this source file.
FaderPushScreenEffect::FaderPushScreenEffect(kiln::BasicScreen& screen, GameAppServices* app, float fade_seconds)
    : kiln::PushScreenEffect(screen),
      m_dt(game::gui::step_seconds(app)),
      m_speed(game::gui::fade_speed(fade_seconds)) {}

FaderPushScreenEffect::~FaderPushScreenEffect() = default;

// Takes a new picture each time, so the fade shows the screen as it was at the start, without
// later changes.
void FaderPushScreenEffect::start() {
    m_progress = 0.0f;
    m_screen_image = kiln::create_screen_image(screen());
}

// With a fade of 1 s and steps of 33 ms the 31st call returns false.
bool FaderPushScreenEffect::update() {
    m_progress = game::gui::advanced(m_progress, m_speed, m_dt);
    return m_progress < 1.0f;
}

void FaderPushScreenEffect::on_draw(Kiln::Graphics* g) {
    ProfileScope scope("FaderPushScreenEffect::on_draw");
    if (!g) return;
    game::gui::darken(*g, screen(), m_progress);
    // The shade above is drawn even when there is no picture or no target image.
    if (!m_screen_image || !g->dest_image) return;
    const math::Dimensions2<int> window = kiln::screen_size();
    const int w = m_screen_image->get_width();
    const int h = m_screen_image->get_height();
    // The same centring as in the wave, but the picture is copied in one piece at whole pixels,
    // and only its alpha changes.
    const int x = window.width / 2 - w / 2;
    const int y = window.height / 2 - h / 2;
    g->dest_image->copy_area(m_screen_image.get(), x, y, Kiln::Rect(0, 0, w, h),
                             Kiln::Color(255, 255, 255, game::gui::progress_alpha(m_progress)),
                             Kiln::DRAW_MODE_NORMAL);
}

}  // namespace tovik::amber_vale
