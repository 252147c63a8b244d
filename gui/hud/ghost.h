// The animated ghost of the ghost fouls. It first flies in the HUD's fouls
// display (one ghost per foul left); a foul hands it to a ghost renderer,
// which lets it fly over the play field until the player has clicked it
// away. The ghost itself knows nothing of fouls: it flies along random
// spline paths inside a parallelogram at a given speed with optional pauses,
// grows or shrinks smoothly to its new image's size (announcing the end of
// the change as game action 13), can draw itself with a horizontal wave and
// fades out when told to. Its clock is the play field's game time.
#pragma once

#include <memory>
#include <vector>

#include "gui/renderers/ghost_renderer.h"
#include "gui/base/play_field_helpers.h"
#include "tovik/interpolator.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace tovik::game::gui {

class EffectsHost;

class Ghost : public GhostFigure {
public:
    Ghost(EffectsHost& owner, float scale_time);
    ~Ghost() override;

    void set_flight(float speed, float pause_min, float pause_max, int key_count);
    void set_speed(float speed) override;
    void set_speed_factor(float k);
    float speed_factor() const { return m_speed_factor; }
    void set_wave(bool on) override;
    void set_image(const std::shared_ptr<Kiln::MemoryImage>& image, float duration, const PointF& a, const PointF& b,
                   const PointF& c, const PointF& d);
    void set_image_in_area(const std::shared_ptr<Kiln::MemoryImage>& image, float duration, const PointF& a,
                           const PointF& b, const PointF& c);
    void set_image_fitted(const std::shared_ptr<Kiln::MemoryImage>& image, float duration, float x0, float y0,
                          float x1, float y1);
    void start_disappearing() { m_disappearing = true; }
    bool is_finished() const override { return !m_image || m_alpha == 0.0f; }
    void update(float dt) override;
    void draw(Kiln::Graphics& g) override;

    // The current cell at the current scale: the image itself for a single
    // cell at scale 1, else a buffer the ghost keeps and redraws.
    Kiln::MemoryImage* frame_image();

    // What the ghost renderer drives.
    void set_image(const std::shared_ptr<Kiln::MemoryImage>& image, float left, float top, float right,
                   float bottom) override;
    void set_num_points(int points) override { m_key_count = points; }
    float appearance() const override;
    void start_dying() override { start_disappearing(); }
    PointF centre() const override { return m_position; }
    Kiln::MemoryImage* image() const override { return m_image.get(); }

    float scale() const { return m_scale; }
    float alpha() const { return m_alpha; }
    float speed() const { return m_speed; }
    float pause_min() const { return m_pause_min; }
    float pause_max() const { return m_pause_max; }
    bool paused() const;
    bool wave() const { return m_wave; }
    const Area& area() const { return m_area; }
    // The end of the current path in arc length, and where the ghost is on it.
    float path_end() const;
    float path_parameter() const { return m_path_parameter; }

private:
    PointF random_area_point() const;
    void new_flight();

    EffectsHost& m_owner;
    Area m_area;
    std::shared_ptr<Kiln::MemoryImage> m_image;
    kiln::AnimationSpot m_spot;
    float m_scale = 1.0f;
    PointF m_position{0.0f, 0.0f};
    float m_scale_speed = 0.0f;
    float m_scale_time;
    float m_speed = 0.0f;
    float m_pause_min = 0.0f, m_pause_max = 0.0f;
    float m_pause_start = 0.0f, m_pause_end = 0.0f;
    g::CubicInterpolator<math::Vector2<float>> m_path;
    float m_path_parameter = 0.0f;
    int m_key_count = 0;
    float m_base_speed = 0.0f, m_base_pause_min = 0.0f, m_base_pause_max = 0.0f;
    float m_speed_factor = 0.0f;
    bool m_wave = false;
    int m_segment_height = 1;
    float m_wave_speed = 0.0f, m_wave_amplitude = 0.0f, m_wave_stretching = 0.0f, m_wave_phase = 0.0f;
    bool m_disappearing = false;
    float m_alpha = 255.0f;
    std::unique_ptr<Kiln::MemoryImage> m_frame;
};

}  // namespace tovik::game::gui
