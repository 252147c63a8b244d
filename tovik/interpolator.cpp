/*
 * Evaluates a cubic curve through timed keys and moves it to and from a stream. Setters and key
 * edits only store their input and clear m_prepared; value_at then calls prepare, which sorts the
 * keys and derives their tangents, before it looks for the segment holding the asked time.
 * Evaluation can therefore reorder the keys and rewrite tangents. The stream carries the derived
 * tangents and the flag too, so write and read must keep the same field order.
 */
#include "tovik/interpolator.h"

#include <algorithm>
#include <cmath>

namespace tovik::g {

namespace {

// Stream forms of the two value types.
void write_value(io::OStream& out, float value) { out.write_dword(value); }
void write_value(io::OStream& out, const math::Vector2<float>& value) { out.write_8(value.x, value.y); }
bool read_value(io::IStream& in, float& value) { return in.read_dword(value); }
bool read_value(io::IStream& in, math::Vector2<float>& value) { return in.read_8(value.x, value.y); }

// Bytes one value takes in the stream; read sizes a key from these, so they must match what
// write_value puts out.
constexpr std::size_t value_size(float) { return 4; }
constexpr std::size_t value_size(const math::Vector2<float>&) { return 8; }

// Orders keys by time. A NaN time (a damaged file can hold one) sorts after
// every number, so that the order stays a strict weak one: the sort would
// otherwise be free to run past the ends of the list.
template <class Point>
bool earlier(const Point& a, const Point& b) {
    if (std::isnan(a.time)) return false;
    if (std::isnan(b.time)) return true;
    return a.time < b.time;
}

}  // namespace

template <class T>
void CubicInterpolator<T>::add_key(const T& value, float time) {
    Point point;
    point.value = value;
    point.time = time;
    m_keys.push_back(point);
    m_prepared = false;
}

template <class T>
void CubicInterpolator<T>::clear_keys() {
    m_keys.clear();
    m_prepared = false;
}

template <class T>
void CubicInterpolator<T>::set_start_tangent(const T& tangent, bool given) {
    m_start_tangent = tangent;
    m_start_tangent_given = given;
    m_prepared = false;
}

template <class T>
void CubicInterpolator<T>::set_end_tangent(const T& tangent, bool given) {
    m_end_tangent = tangent;
    m_end_tangent_given = given;
    m_prepared = false;
}

template <class T>
void CubicInterpolator<T>::set_tension(float tension) {
    m_tension = tension;
    m_prepared = false;
}

template <class T>
void CubicInterpolator<T>::set_continuity(float continuity) {
    m_continuity = continuity;
    m_prepared = false;
}

template <class T>
void CubicInterpolator<T>::set_bias(float bias) {
    m_bias = bias;
    m_prepared = false;
}

template <class T>
void CubicInterpolator<T>::prepare() {
    // Keys with equal times may land in either order, since std::sort is not stable.
    std::sort(m_keys.begin(), m_keys.end(), earlier<Point>);
    const std::size_t n = m_keys.size();
    if (n >= 2) {
        // The first key's in_tangent and the last key's out_tangent are left alone, as no segment
        // reads them.
        m_keys[0].out_tangent = m_start_tangent_given ? m_start_tangent : T(m_keys[1].value - m_keys[0].value);
        m_keys[n - 1].in_tangent =
            m_end_tangent_given ? m_end_tangent : T(m_keys[n - 1].value - m_keys[n - 2].value);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // With values 0, 2, 6 and all settings zero, a is 2, d is 4 - 2 = 2 and both tangents
            // are 2 + 2 * 0.5 = 3; a bias of 1 would give 4 out and 2 in. Key times play no part
            // here.
            const T a = (m_keys[i].value - m_keys[i - 1].value) * (m_tension + 1.0f);
            const T d = (m_keys[i + 1].value - m_keys[i].value) * (1.0f - m_tension) - a;
            m_keys[i].out_tangent = (a + d * ((m_bias + 1.0f) * 0.5f)) * (1.0f - m_continuity);
            m_keys[i].in_tangent = (a + d * ((1.0f - m_bias) * 0.5f)) * (1.0f - m_continuity);
        }
    }
    m_prepared = true;
}

template <class T>
T CubicInterpolator<T>::value_at(float x) {
    if (!m_prepared) prepare();
    if (m_keys.empty()) return T{};
    if (std::isnan(x) || x < m_keys[0].time) return m_keys[0].value;
    // Keys sharing a time are stepped over together: with times 0, 1, 1, 2 and x = 1 the scan
    // stops at i = 3, so the zero-length segment is not picked and its length never divides.
    std::size_t i = 1;
    while (i < m_keys.size() && !(x < m_keys[i].time)) ++i;
    if (i == m_keys.size()) return m_keys.back().value;
    // Here t(i-1) <= x < t(i), so the segment has a length.
    const Point& p0 = m_keys[i - 1];
    const Point& p1 = m_keys[i];
    const float u = (x - p0.time) / (p1.time - p0.time);
    const float u2 = u * u;
    const float u3 = u2 * u;
    // a and c weigh the two key values and sum to 1; b and d weigh the tangents and vanish at both
    // ends. At u = 0.5, a to d are 0.5, 0.125, 0.5 and -0.125.
    const float a = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float b = u3 - 2.0f * u2 + u;
    const float c = 3.0f * u2 - 2.0f * u3;
    const float d = u3 - u2;
    return p0.value * a + p0.out_tangent * b + p1.value * c + p1.in_tangent * d;
}

template <class T>
void CubicInterpolator<T>::write(io::OStream& out) const {
    out.write_dword(std::uint32_t{1});
    out.write_dword(m_tension);
    out.write_dword(m_continuity);
    out.write_dword(m_bias);
    io::write_container(out, m_keys, [](io::OStream& o, const Point& key) {
        write_value(o, key.value);
        o.write_dword(key.time);
        write_value(o, key.out_tangent);
        write_value(o, key.in_tangent);
    });
    if (!out.good()) return;
    out.write_bool(m_prepared);
    out.write_bool(m_start_tangent_given);
    out.write_bool(m_end_tangent_given);
    write_value(out, m_start_tangent);
    write_value(out, m_end_tangent);
}

template <class T>
void CubicInterpolator<T>::read(io::IStream& in) {
    std::uint32_t version = 0;
    if (!in.read_dword(version)) return;
    if (!in.read_dword(m_tension) || !in.read_dword(m_continuity) || !in.read_dword(m_bias)) return;
    // Three values and the time: 16 bytes for a float key, 28 for a Vector2 one.
    const std::size_t key_size = 3 * value_size(T{}) + 4;
    const bool keys_read = io::read_container(
        in, m_keys,
        [](io::IStream& i, Point& key) {
            return read_value(i, key.value) && i.read_dword(key.time) && read_value(i, key.out_tangent) &&
                   read_value(i, key.in_tangent);
        },
        key_size);
    // Whatever stops the reading, the keys read so far are prepared afresh.
    m_prepared = false;
    if (!keys_read) return;
    // Held in a local until the tangents are in, so that a stream ending early leaves m_prepared
    // false.
    bool prepared = false;
    if (!in.read_bool(prepared) || !in.read_bool(m_start_tangent_given) || !in.read_bool(m_end_tangent_given)) return;
    if (!read_value(in, m_start_tangent) || !read_value(in, m_end_tangent)) return;
    m_prepared = prepared;
}

// The member bodies are visible only here, so a further value type needs its own line here and
// overloads of the stream helpers above.
template class CubicInterpolator<float>;
template class CubicInterpolator<math::Vector2<float>>;

}  // namespace tovik::g
