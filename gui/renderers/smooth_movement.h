// The wandering motion of the fairies: a smooth curve through random points
// of an area, walked at a constant speed in pixels of arc length per second,
// one path after another until the owner sends the figure to a last target.
#pragma once

#include "gui/base/play_field_helpers.h"
#include "tovik/interpolator.h"

namespace tovik::game {

// A smooth curve through the points (at least one), keyed by the length of
// the curve from the first point: walked at a constant speed in pixels per
// unit. The lengths are summed over samples `step` apart, where the step is
// at least min_step.
g::CubicInterpolator<math::Vector2<float>> arc_timed_path(const std::vector<PointF>& points, float min_step);

class SmoothMovement {
public:
    using Path = g::CubicInterpolator<math::Vector2<float>>;

    // The shortest sampling step of the arc-length timing, in path units.
    explicit SmoothMovement(float min_step);

    // The area of the random points; the current path is dropped.
    void set_area(const PointF& a, const PointF& b, const PointF& c, const PointF& d);
    // The fourth corner is a + c - b.
    void set_area_3(const PointF& a, const PointF& b, const PointF& c);
    void set_area_rect(float x0, float y0, float x1, float y1);

    // Moves along the path by dt seconds at the speed; a path that ends is
    // followed by a new one, except the final path, whose end puts the
    // position on its last key and keeps it there.
    void update(float dt);
    // A last path from the position to the target (two keys).
    void fly_to(const PointF& target);
    // False until fly_to; then whether the final path has been walked.
    bool arrived() const;

    // A new path from the position: key count keys, the last the target
    // when one is set, timed by arc length.
    void new_path();

    const PointF& position() const { return m_position; }
    void set_position(const PointF& position) { m_position = position; }
    float speed() const { return m_speed; }
    void set_speed(float speed) { m_speed = speed; }
    int key_count() const { return m_key_count; }
    void set_key_count(int count) { m_key_count = count; }
    const Area& area() const { return m_area; }
    const Path& path() const { return m_path; }
    float path_parameter() const { return m_param; }

private:
    float last_key_time() const { return m_path.keys().empty() ? 0.0f : m_path.keys().back().time; }

    Area m_area;
    PointF m_position;
    float m_speed = 0.0f;
    Path m_path;
    float m_param = 0.0f;
    int m_key_count = 0;
    bool m_final = false;
    float m_min_step;
    bool m_target_set = false;
    PointF m_target;
};

}  // namespace tovik::game
