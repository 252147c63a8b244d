/*
 * Moves a point at constant speed along smooth curves through random points of an area. new_path()
 * picks the points and arc_timed_path() times them by curve length, so update() can add dt times
 * the speed to m_param and look the position up at that key time. A new path starts at the current
 * position, so the motion does not jump between paths. fly_to() ends the wandering with one last
 * path to a target, after which arrived() can turn true.
 */
#include "gui/renderers/smooth_movement.h"

#include <algorithm>
#include <vector>

#include "tovik/profiler.h"

namespace tovik::game {

namespace {

VectorF as_vector(const PointF& p) { return {p.x, p.y}; }
PointF as_point(const VectorF& v) { return {v.x, v.y}; }

}  // namespace

SmoothMovement::SmoothMovement(float min_step) : m_min_step(min_step) {
    m_path.set_tension(0.0f);
    m_path.set_continuity(0.0f);
    m_path.set_bias(0.0f);
    m_path.set_start_tangent({0.0f, 0.0f});
    m_path.set_end_tangent({0.0f, 0.0f});
}

void SmoothMovement::set_area(const PointF& a, const PointF& b, const PointF& c, const PointF& d) {
    m_area = make_area(a, b, c, d);
    m_path.clear_keys();
}

void SmoothMovement::set_area_3(const PointF& a, const PointF& b, const PointF& c) {
    set_area(a, b, c, {a.x + c.x - b.x, a.y + c.y - b.y});
}

void SmoothMovement::set_area_rect(float x0, float y0, float x1, float y1) {
    set_area_3({x0, y0}, {x1, y0}, {x1, y1});
}

// The curve is built twice. The first version, timed by straight distances, serves for sampling;
// the sampled lengths then become the key times of the second. Points (0,0) and (3,4) get the
// chord times 0 and 5.
g::CubicInterpolator<math::Vector2<float>> arc_timed_path(const std::vector<PointF>& points, float min_step) {
    struct Key {
        PointF point;
        float time;
    };
    std::vector<Key> keys{{points.front(), 0.0f}};
    for (std::size_t i = 1; i < points.size(); ++i)
        keys.push_back({points[i], keys.back().time + distance(keys.back().point, points[i])});

    SmoothMovement::Path chords;
    for (const Key& key : keys) chords.add_key(as_vector(key.point), key.time);
    // This limits the sampling to about 100000 steps over the whole path, fewer where min_step is
    // the larger.
    const float step = std::max((keys.back().time - keys.front().time) * 0.00001f, min_step);

    // The same points timed by the length of the curve between them.
    SmoothMovement::Path path;
    path.add_key(as_vector(keys.front().point), 0.0f);
    float time = 0.0f;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        float arc = 0.0f;
        PointF last = keys[i - 1].point;
        if (step > 0.0f)
            for (float t = keys[i - 1].time + step; t < keys[i].time; t += step) {
                const PointF p = as_point(chords.value_at(t));
                arc += distance(last, p);
                last = p;
                if (t + step == t) break;  // the step no longer moves the time
            }
        arc += distance(last, keys[i].point);
        time += arc;
        path.add_key(as_vector(keys[i].point), time);
    }
    return path;
}

void SmoothMovement::new_path() {
    m_param = 0.0f;
    std::vector<PointF> points{m_position};
    // A count below 2 gives a single key at time 0, so the figure stays where it is.
    const int count = std::max(m_key_count, 1);
    for (int i = 1; i < count; ++i)
        points.push_back(i == count - 1 && m_target_set ? m_target : random_point_in_area(m_area, 0.0f, 0.0f));
    m_path = arc_timed_path(points, m_min_step);
}

void SmoothMovement::update(float dt) {
    ProfileScope scope("SmoothMovement::update()");
    const float s = dt * m_speed;
    if (m_path.empty()) new_path();
    // A step that would reach the end starts the next path first: the rest of the old one is
    // dropped and m_param counts from 0 again.
    if (m_param + s >= last_key_time() && !m_final) new_path();
    m_param += s;
    if (m_param < last_key_time()) {
        m_position = as_point(m_path.value_at(m_param));
    } else if (m_final && !m_path.empty()) {
        // The final path ends on its target, not one step short of it.
        m_position = as_point(m_path.keys().back().value);
    }
}

void SmoothMovement::fly_to(const PointF& target) {
    m_target_set = true;
    m_target = target;
    m_key_count = 2;
    new_path();
    m_final = true;
}

bool SmoothMovement::arrived() const {
    if (!m_final) return false;
    if (m_path.empty()) return true;
    return m_param >= last_key_time();
}

}  // namespace tovik::game
