// A cubic (Hermite) curve through timed keys, with the tension, continuity
// and bias of Kochanek-Bartels splines. At zero tension, continuity and bias
// (the only settings the program uses) an inner key's tangent is half the
// difference of its neighbours: a Catmull-Rom curve.
//
// The curve holds its first value before the first key and its last value
// from the last key on. Keys may be added in any time order; they are sorted
// and their tangents computed once per change, at the next evaluation.
#pragma once

#include <vector>

#include "tovik/geometry.h"
#include "tovik/stream.h"

namespace tovik::g {

template <class T>
class CubicInterpolator : public io::Object {
public:
    struct Point {
        T value{};
        float time = 0.0f;
        T out_tangent{};  // used by the segment that starts at this key
        T in_tangent{};   // used by the segment that ends at this key
    };

    CubicInterpolator() = default;
    CubicInterpolator(const CubicInterpolator&) = default;
    CubicInterpolator& operator=(const CubicInterpolator&) = default;

    void add_key(const T& value, float time);
    void clear_keys();
    bool empty() const { return m_keys.empty(); }
    const std::vector<Point>& keys() const { return m_keys; }

    // A given tangent replaces the one derived from the neighbouring key at
    // the curve's start or end; zero tangents make the motion start and end
    // at rest.
    void set_start_tangent(const T& tangent, bool given = true);
    void set_end_tangent(const T& tangent, bool given = true);
    void set_tension(float tension);
    void set_continuity(float continuity);
    void set_bias(float bias);
    float tension() const { return m_tension; }
    float continuity() const { return m_continuity; }
    float bias() const { return m_bias; }

    // The curve's value at `time`. Needs at least one key.
    T value_at(float time);

    // Version word 1, the three settings, the keys, the three flags and the
    // two given tangents.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

private:
    void prepare();

    std::vector<Point> m_keys;
    float m_tension = 0.0f;
    float m_continuity = 0.0f;
    float m_bias = 0.0f;
    bool m_prepared = false;
    bool m_start_tangent_given = false;
    bool m_end_tangent_given = false;
    T m_start_tangent{};
    T m_end_tangent{};
};

extern template class CubicInterpolator<float>;
extern template class CubicInterpolator<math::Vector2<float>>;

}  // namespace tovik::g
