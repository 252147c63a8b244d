/*
 * Plays a set of animations described by the skin against a stopwatch and paints the loading
 * percentage over them. The constructor turns the skin nodes into Animation records; set_progress
 * then updates the two shares that percent compares, and draw paints the moment. The animations
 * advance by the time between two draws, so draw itself drives them. Inside draw the animations
 * must come before the texts, because draw_animation may move the sweep column at which the texts
 * change their font.
 */
#include "gui/screens/tessellon_loading.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/play_field_helpers.h"
#include "tovik/common_config.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

// The loading screen is laid out on the 1024 x 768 screen.
constexpr int layout_width = 1024;
constexpr int layout_height = 768;

// Cuts to a whole alpha within 0 to 255, so 127.5 gives 127. The negated comparison also sends a
// NaN to 0, before the conversion to int, which has no defined result for it.
int trunc_alpha(float value) {
    if (!(value > 0.0f)) return 0;
    if (!(value < 255.0f)) return 255;
    return int(value);
}

}  // namespace

void draw_animation_frame(Kiln::Graphics& g, Kiln::Image* image, const kiln::AnimationData& data, int frame, int alpha,
                          const math::Point2<int>& position) {
    if (!image) return;
    const kiln::AnimationFrame f = data.frame(frame);
    // Colour and tinting are set on a second Graphics made from g, not on g itself.
    Kiln::Graphics faded(g);
    faded.set_color(Kiln::Color(255, 255, 255, std::clamp(alpha, 0, 255)));
    faded.set_tint_images(true);
    // The frame holds its edges, while Rect takes a corner and a size: left 10 and right 50 become
    // x 10 and width 40.
    faded.draw_image(image, position.x + f.dx, position.y + f.dy,
                     Kiln::Rect(f.left, f.top, f.right - f.left, f.bottom - f.top));
}

TessellonLoading::TessellonLoading(const std::string& skin_path) : m_skin_path(skin_path) {
    m_animations.reserve(10);
    kiln::Skin& skin = kiln::skin();
    m_loading_time_min = skin.real(skin_path, "loading_time_min");

    for (int i = 0;; ++i) {
        const std::string node = skin_path + "/animation" + std::to_string(i);
        if (!skin.value_exist(node, "position")) break;
        // The record is added before its picture is looked up. A failed picture therefore leaves a
        // spot without an image, which draw_animation skips, and the records keep the same indices
        // as the skin nodes.
        Animation& animation = m_animations.emplace_back();
        animation.spot = std::make_shared<kiln::AnimationSpot>();
        const ImageCache::ImagePtr image = m_images.image(picture_prefix + std::to_string(i));
        if (!expect(image != nullptr, "image")) continue;

        // The frames are rows of the picture; a count beyond its height
        // would only make empty frames.
        image->rows = std::clamp(skin.integer(node, "num_rows"), 1, std::max(image->height, 1));
        image->columns = 1;
        const bool looped = skin.value_exist(node, "looped") && skin.boolean(node, "looped");
        kiln::AnimationSpot& spot = *animation.spot;
        spot.set_animation(image.get());
        spot.set_duration(skin.real(node, "play_time"));
        spot.set_hide_when_stopped(false);
        spot.set_position(skin.position(node));
        spot.set_looped(looped);

        animation.level = skin.integer(node, "level");
        animation.start_time = skin.real(node, "start_time");
        animation.play_time = skin.real(node, "play_time");
        animation.alpha_dec_time = skin.value_exist(node, "alpha_dec_time") ? skin.real(node, "alpha_dec_time") : 0.0f;
        animation.appear_time = skin.value_exist(node, "appear_time") ? skin.real(node, "appear_time") : 0.0f;
        animation.hide_at_end = !skin.value_exist(node, "hide_at_end") || skin.boolean(node, "hide_at_end");
        const std::string appear = skin.value_exist(node, "appear_type") ? skin.string(node, "appear_type") : "";
        // An empty type keeps the record's default, appear_none. An unknown name fails the
        // expectation and gets appear_none as well.
        if (appear == "by_alpha")
            animation.appear_type = appear_by_alpha;
        else if (appear == "left_to_right")
            animation.appear_type = appear_left_to_right;
        else if (!expect(appear.empty(), "appear_type_str.empty()"))
            animation.appear_type = appear_none;
    }
    // The first animation plays whatever its start_time is; marking it started keeps draw from
    // starting it a second time. Its drawing still waits for the start_time.
    if (!m_animations.empty()) {
        m_animations.front().spot->play();
        m_animations.front().started = true;
    }

    const std::string text_node = skin_path + "/loading_progress_text";
    m_text_position = skin.position(text_node);
    m_text_x_max = skin.integer(text_node, "x_max");
}

TessellonLoading::~TessellonLoading() = default;

// Stores the loading's share and works out the time's share, capped at 1. With a minimum of 4 s
// and 3000 ms elapsed the time's share is 3000 / 4000 = 0.75.
void TessellonLoading::set_progress(float fraction) {
    m_loading_fraction = fraction;
    const std::uint64_t elapsed = m_stopwatch.elapsed_ms();
    const float min_ms = m_loading_time_min * 1000.0f;
    // The flag is set here and not taken back, even if set_loading_time_min raises the minimum
    // later.
    if (min_ms <= float(elapsed)) m_min_time_passed = true;
    // No minimum time (or a negative one) has passed at once.
    const float share = min_ms > 0.0f ? float(elapsed) / min_ms : 1.0f;
    m_elapsed_fraction = share >= 1.0f ? 1.0f : share;
}

// Uses the values of the last set_progress call, not the time of this one. Shares of 0.75 for the
// time and 0.5 for the loading show 50. As the time's share is capped at 1, a loading fraction
// above 1 cannot push the figure past 100.
int TessellonLoading::percent() const {
    const float shown = std::min(m_elapsed_fraction, m_loading_fraction) * 100.0f;
    if (!(shown > 0.0f)) return 0;
    return shown < 1e9f ? int(shown) : 1000000000;
}

void TessellonLoading::draw(Kiln::Graphics& g) {
    kiln::Skin& skin = kiln::skin();
    {
        Kiln::Graphics black(g);
        black.set_color(Kiln::Color(0, 0, 0, 255));
        black.fill_rect(0, 0, kiln::config_plain_value(kiln::screen_lx), kiln::config_plain_value(kiln::screen_ly));
    }
    const std::uint64_t now = m_stopwatch.elapsed_ms();
    // The first draw advances the animations by 0, so the time between construction and that draw
    // does not make them jump. The timeline t does count that time. Later draws convert
    // milliseconds to seconds: 16 ms become 0.016.
    const float dt = m_first_draw ? 0.0f : float(now - m_last_draw_ms) * 0.001f;
    m_first_draw = false;
    m_last_draw_ms = now;
    const float t = float(now) * 0.001f;

    const std::wstring value_text = skin.text("menu/loading_value", {{L"%value%", std::to_wstring(percent())}});
    const std::wstring title_text = skin.text("menu/loading");
    // A font resource that is missing draws no text.
    Kiln::Font* font1 = skin.find_font("menu/loading/font");
    Kiln::Font* font2 = skin.find_font("menu/loading_progress/font");
    // Sets the value text flush right at x_max: with x_max 700 and a width of 60 it starts at 640.
    // Both fonts use this start, measured with the first one, so the text does not shift as the
    // sweep passes.
    const int value_x = m_text_x_max - (font1 ? font1->string_width(value_text) : 0);

    // Starts at -1 so that the whole text takes the first font, or at the full width once the
    // minimum time is over, so that it takes the second. An animation appearing left to right
    // replaces the value in draw_animation below.
    int sweep_x = t >= m_loading_time_min ? layout_width : -1;

    for (Animation& animation : m_animations) {
        kiln::AnimationSpot& spot = *animation.spot;
        const float play_start = animation.start_time + animation.appear_time;
        // Starts each animation once, inside its play window. With start 2, appear 0.5 and play 1,
        // the first draw with t from 2.5 to just under 3.5 does it.
        if (!spot.playing() && play_start <= t && t < play_start + animation.play_time && !animation.started) {
            spot.play();
            animation.started = true;
        }
    }
    for (Animation& animation : m_animations) animation.spot->update(dt);

    std::vector<const Animation*> order;
    for (const Animation& animation : m_animations) order.push_back(&animation);
    // Lower levels are painted first and so lie beneath higher ones; the stable sort keeps the
    // skin's order among equal levels.
    std::stable_sort(order.begin(), order.end(), [](const Animation* a, const Animation* b) { return a->level < b->level; });
    for (const Animation* animation : order) draw_animation(g, *animation, t, sweep_x);

    const Kiln::Color white(255, 255, 255, 255);
    // The two areas meet at sweep_x without overlapping: at 300 the right one covers 300 to 1024
    // and the left one 0 to 300. Each text is drawn once per font, with the area that belongs to
    // that font.
    const Kiln::Rect right_of_sweep(sweep_x, 0, layout_width - sweep_x, layout_height);
    const Kiln::Rect left_of_sweep(0, 0, sweep_x, layout_height);
    draw_text_at(g, title_text, m_text_position, font1, white, right_of_sweep);
    draw_text_at(g, value_text, {value_x, m_text_position.y}, font1, white, right_of_sweep);
    draw_text_at(g, title_text, m_text_position, font2, white, left_of_sweep);
    draw_text_at(g, value_text, {value_x, m_text_position.y}, font2, white, left_of_sweep);
}

// Picks the phase from t, with each phase ending where the next begins. For start 1, appear 0.5,
// play 2 and fade 0.5 the animation appears from 1 to 1.5, plays until 3.5 and fades until 4;
// after that looped and hide_at_end decide. A phase of length 0 is passed over, which is why the
// divisions by a and d below see positive values.
void TessellonLoading::draw_animation(Kiln::Graphics& g, const Animation& animation, float t, int& sweep_x) {
    kiln::AnimationSpot& spot = *animation.spot;
    Kiln::Image* image = spot.source();
    if (!image || !spot.data()) return;  // its picture did not load
    const kiln::AnimationData& data = *spot.data();
    const int last_frame = std::max(data.frame_count() - 1, 0);
    const float s = animation.start_time;
    const float a = animation.appear_time;
    const float p = animation.play_time;
    const float d = animation.alpha_dec_time;

    if (t < s) return;
    if (t < s + a) {
        switch (animation.appear_type) {
        case appear_by_alpha:
            expect(a > 0.0f, "animation_data.appear_time > 0");
            draw_animation_frame(g, image, data, 0, trunc_alpha((t - s) / a * 255.0f), spot.position());
            break;
        case appear_left_to_right: {
            // The share of the way from the start to the minimum time, held
            // to 0..1 (an animation starting at or after it is fully shown).
            float f = 1.0f;
            // The test keeps the divisor above zero when the animation starts at or after the
            // minimum time.
            if (s < m_loading_time_min) f = std::clamp((t - s) / (m_loading_time_min - s), 0.0f, 1.0f);
            const int spot_x = spot.position().x;
            const int frame_width = spot.size().width;
            const int left = std::min(m_text_position.x, spot_x);
            const int right = std::max(spot_x + frame_width, m_text_x_max);
            // The sweep spans both the picture and the text line. With text x 300, picture x 320,
            // width 400 and x_max 700 it runs from 300 to 720; at f 0.5 it stands at 510, and 510
            // - 320 = 190 columns of the picture are shown.
            sweep_x = int(f * float(right - left) + float(left));
            const int w = std::clamp(sweep_x - spot_x, 0, frame_width);
            Kiln::Graphics plain(g);
            plain.draw_image(image, spot_x, spot.position().y, Kiln::Rect(0, 0, w, spot.size().height));
            break;
        }
        default: expect(false, "false"); break;
        }
        return;
    }
    if (t < s + a + p) {
        spot.draw(g);
        // An animation that stops before its play time is over holds its last frame, so it does
        // not vanish ahead of the fade.
        if (!spot.playing()) draw_animation_frame(g, image, data, last_frame, 255, spot.position());
        return;
    }
    if (t < s + a + p + d) {
        expect(d > 0.0f, "animation_data.alpha_dec_time > 0");
        // Counts down to the end of the fade: with the end at 4, a fade of 0.5 and t at 3.75, the
        // alpha is 0.5 * 255, cut to 127.
        draw_animation_frame(g, image, data, last_frame, trunc_alpha((s + a + p + d - t) / d * 255.0f), spot.position());
        return;
    }
    // Past the timeline a looped spot is started again if it has stopped; without looping the last
    // frame stays only when hide_at_end is false.
    if (spot.looped() && !spot.playing()) {
        spot.play();
        spot.draw(g);
    } else if (spot.looped()) {
        spot.draw(g);
    } else if (!animation.hide_at_end) {
        draw_animation_frame(g, image, data, last_frame, 255, spot.position());
    }
}

}  // namespace tovik::game::gui
