// The picture both loading screens show: a black screen on which a set of
// frame animations from the language skin fades in, plays and fades out on
// a timeline counted from the object's creation, with a percentage text
// whose font changes behind a left-to-right sweep. It also keeps the
// minimum loading time: the screens leave only once it has passed, and the
// percentage never runs ahead of the elapsed share of it.
//
// Skin (language skin), with S the skin path given to the constructor:
//   S/@loading_time_min                     seconds (required)
//   S/animation<i>: position (its absence ends the list), num_rows, play_time,
//     level, start_time (required); looped (false), alpha_dec_time (0),
//     appear_time (0), hide_at_end (true), appear_type ("by_alpha",
//     "left_to_right" or empty)
//   S/loading_progress_text: position, x_max
//   texts menu/loading and menu/loading_value (with %value%);
// and the font resources menu/loading/font (before the sweep) and
// menu/loading_progress/font (behind it).
// Animation i shows the picture data/Gui/Screens/Loading/animation<i>, its
// frames stacked as rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/image_cache.h"
#include "tovik/geometry.h"
#include "tovik/kiln/pausable_timer.h"

namespace Kiln {
class Graphics;
class Image;
}  // namespace Kiln

namespace tovik::kiln {
class AnimationData;
class AnimationSpot;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class TessellonLoading {
public:
    enum AppearType : int { appear_none = 0, appear_by_alpha = 1, appear_left_to_right = 2 };

    struct Animation {
        int appear_type = appear_none;
        std::shared_ptr<kiln::AnimationSpot> spot;
        int level = 0;
        float start_time = 0.0f;
        float appear_time = 0.0f;
        float play_time = 0.0f;
        float alpha_dec_time = 0.0f;
        bool hide_at_end = true;
        bool started = false;
    };

    static constexpr const char* picture_prefix = "data/Gui/Screens/Loading/animation";

    // Reads the skin and starts the timeline; the first animation plays at
    // once. A missing required value raises the skin's error.
    explicit TessellonLoading(const std::string& skin_path);
    ~TessellonLoading();
    TessellonLoading(const TessellonLoading&) = delete;
    TessellonLoading& operator=(const TessellonLoading&) = delete;

    void set_loading_time_min(float seconds) { m_loading_time_min = seconds; }
    float loading_time_min() const { return m_loading_time_min; }
    // The loading's own progress (0 to 1); also measures the elapsed share
    // of the minimum time and notes when it has passed.
    void set_progress(float fraction);
    bool min_time_passed() const { return m_min_time_passed; }
    // The percentage shown: the smaller of the two shares, truncated.
    int percent() const;

    // The whole screen for this moment of the timeline.
    void draw(Kiln::Graphics& g);

    const std::vector<Animation>& animations() const { return m_animations; }

private:
    void draw_animation(Kiln::Graphics& g, const Animation& animation, float t, int& sweep_x);

    std::string m_skin_path;
    ImageCache m_images;
    std::vector<Animation> m_animations;
    float m_loading_time_min = 0.0f;
    bool m_min_time_passed = false;
    float m_elapsed_fraction = 0.0f;
    float m_loading_fraction = 0.0f;
    kiln::PausableTimer m_stopwatch;
    bool m_first_draw = true;
    std::uint64_t m_last_draw_ms = 0;
    math::Point2<int> m_text_position;
    int m_text_x_max = 0;
};

// Draws frame `frame` of the animation's source image: the frame's part of
// the image at the position plus the frame's offset, in white with the
// alpha (0 to 255).
void draw_animation_frame(Kiln::Graphics& g, Kiln::Image* image, const kiln::AnimationData& data, int frame, int alpha,
                          const math::Point2<int>& position);

}  // namespace tovik::game::gui
