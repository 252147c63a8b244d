/*
 * Loads timed tracks from XML or a binary stream and plays them through cubic curves. Movement
 * holds the raw points; InterpolatorsManager copies one, feeds its points to three curves in
 * load_keys, and evaluate samples those at the shared clock into the current values. The range (1,
 * -1) marks a movement without points, and both empty and finished recognise it by its reversed
 * order. The write functions and their read counterparts have to keep the same field order.
 */
#include "tovik/movement.h"

#include <algorithm>

#include "tovik/profiler.h"
#include "tovik/xml_reader.h"

namespace tovik::g {

namespace {

// Reads base + "/" + track + "/point<i>" while both attributes are there.
template <class Point, class ReadValue>
void read_track(const kiln::XmlReader& reader, const std::string& base, const char* track, std::vector<Point>& points,
                ReadValue read_value) {
    points.clear();
    for (unsigned i = 0;; ++i) {
        const std::string point = base + "/" + track + "/point" + std::to_string(i);
        const std::string time_key = point + "/@time";
        const std::string value_key = point + "/@value";
        // A gap ends the track: with point0, point1 and point3 present, only the first two are
        // read.
        if (!reader.exists(time_key) || !reader.exists(value_key)) break;
        Point entry;
        entry.time = reader.get_float(time_key, 0.0f);
        read_value(reader.get_string(value_key), entry);
        points.push_back(entry);
    }
}

// The range spanned by a track's first and last entries, widened into `range`.
template <class Point>
void widen(std::pair<float, float>& range, bool& any, const std::vector<Point>& points) {
    if (points.empty()) return;
    const float first = points.front().time;
    const float last = points.back().time;
    // The two ends are ordered here because a track may list its times backwards; times between
    // the first and last entry are not looked at.
    const float low = std::min(first, last);
    const float high = std::max(first, last);
    // The first non-empty track replaces the range instead of merging with it: a track from 5 to 8
    // merged into the start value (1, -1) would give (1, 8).
    if (!any) {
        range = {low, high};
        any = true;
        return;
    }
    range.first = std::min(range.first, low);
    range.second = std::max(range.second, high);
}

template <class Point, class WriteValue>
void write_track(io::OStream& out, const std::vector<Point>& points, WriteValue write_value) {
    io::write_container(out, points, [&](io::OStream& o, const Point& point) {
        o.write_byte(std::uint8_t{0});
        o.write_dword(point.time);
        write_value(o, point);
    });
}

template <class Point, class ReadValue>
bool read_track(io::IStream& in, std::vector<Point>& points, std::size_t value_size, ReadValue read_value) {
    // The last argument is the encoded size of one entry: version byte, time and value, so 13
    // bytes for a position and 9 for an angle or alpha. It must follow any change to the fields
    // that write_track puts out.
    return io::read_container(
        in, points,
        [&](io::IStream& i, Point& point) {
            std::uint8_t version = 0;
            return i.read_byte(version) && i.read_dword(point.time) && read_value(i, point);
        },
        1 + 4 + value_size);
}

}  // namespace

void Movement::read_xml(const kiln::XmlReader& reader, const std::string& base_path) {
    read_track(reader, base_path, "positions", positions,
               [](const std::string& text, PositionPoint& p) { p.position = math::to_vector2f(text); });
    const auto read_number = [](const std::string& text, ValuePoint& p) {
        p.value = static_cast<float>(math::read_double_prefix(text));
    };
    read_track(reader, base_path, "angles", angles, read_number);
    read_track(reader, base_path, "alphas", alphas, read_number);
}

std::pair<float, float> Movement::time_range() const {
    std::pair<float, float> range{1.0f, -1.0f};
    bool any = false;
    widen(range, any, positions);
    widen(range, any, angles);
    widen(range, any, alphas);
    return range;
}

bool Movement::empty() const {
    const auto range = time_range();
    // A movement with a single point has equal ends and so is not empty.
    return range.first > range.second;
}

void write_movement(io::OStream& out, const Movement& movement) {
    out.write_byte(std::uint8_t{0});
    // The stream is tested before each track, so after a failure no further track is started.
    if (!out.good()) return;
    write_track(out, movement.positions, [](io::OStream& o, const Movement::PositionPoint& p) {
        o.write_8(p.position.x, p.position.y);
    });
    if (!out.good()) return;
    const auto write_value = [](io::OStream& o, const Movement::ValuePoint& p) { o.write_dword(p.value); };
    write_track(out, movement.angles, write_value);
    if (!out.good()) return;
    write_track(out, movement.alphas, write_value);
}

void read_movement(io::IStream& in, Movement& movement) {
    // All three tracks are emptied before the first read, so a failure at any point leaves no
    // entries of the old movement behind.
    movement.positions.clear();
    movement.angles.clear();
    movement.alphas.clear();
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    if (!read_track(in, movement.positions, 8, [](io::IStream& i, Movement::PositionPoint& p) {
            return i.read_8(p.position.x, p.position.y);
        }))
        return;
    const auto read_value = [](io::IStream& i, Movement::ValuePoint& p) { return i.read_dword(p.value); };
    if (!read_track(in, movement.angles, 4, read_value)) return;
    read_track(in, movement.alphas, 4, read_value);
}

// The manager's whole state, held by value, so copying an Impl copies curves, movement, clock and
// current values together. The defaults describe a manager with nothing to play: finished() is
// true and the alpha is 1.
struct InterpolatorsManager::Impl {
    CubicInterpolator<math::Vector2<float>> positions;
    CubicInterpolator<float> angles;
    CubicInterpolator<float> alphas;
    Movement movement;
    math::Vector2<float> current_position;
    float current_angle = 0.0f;
    float current_alpha = 1.0f;
    float start_time = 1.0f;
    float end_time = -1.0f;
    float time = 0.0f;
};

InterpolatorsManager::InterpolatorsManager() : m_impl(std::make_unique<Impl>()) {
    // Every played motion starts and ends at rest.
    m_impl->positions.set_start_tangent({});
    m_impl->positions.set_end_tangent({});
    m_impl->angles.set_start_tangent(0.0f);
    m_impl->angles.set_end_tangent(0.0f);
    m_impl->alphas.set_start_tangent(0.0f);
    m_impl->alphas.set_end_tangent(0.0f);
}

// Declaring the copy operations leaves the class without move operations, so moving a manager
// copies it and m_impl is never null.
InterpolatorsManager::InterpolatorsManager(const InterpolatorsManager& other)
    : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

InterpolatorsManager& InterpolatorsManager::operator=(const InterpolatorsManager& other) {
    // Assigned into the existing Impl, so references handed out by current_position and movement
    // stay valid.
    if (this != &other) *m_impl = *other.m_impl;
    return *this;
}

InterpolatorsManager::~InterpolatorsManager() = default;

void InterpolatorsManager::load_keys() {
    Impl& d = *m_impl;
    // Only the keys are replaced here; the tangents for starting and ending at rest are set once,
    // in the constructor.
    d.positions.clear_keys();
    d.angles.clear_keys();
    d.alphas.clear_keys();
    for (const auto& p : d.movement.positions) d.positions.add_key(p.position, p.time);
    for (const auto& p : d.movement.angles) d.angles.add_key(p.value, p.time);
    for (const auto& p : d.movement.alphas) d.alphas.add_key(p.value, p.time);
}

void InterpolatorsManager::set_movement(const Movement& movement) {
    m_impl->movement = movement;
    const auto range = movement.time_range();
    m_impl->start_time = range.first;
    m_impl->end_time = range.second;
    // The clock starts at 0, not at the time of the first point. The curves must be loaded before
    // evaluate samples them.
    m_impl->time = 0.0f;
    load_keys();
    evaluate();
}

void InterpolatorsManager::evaluate() {
    Impl& d = *m_impl;
    // A curve without keys leaves its value as it was, so an alpha reached in one movement carries
    // over into a next one that has no alphas.
    if (!d.positions.empty()) d.current_position = d.positions.value_at(d.time);
    if (!d.angles.empty()) d.current_angle = d.angles.value_at(d.time);
    if (!d.alphas.empty()) d.current_alpha = d.alphas.value_at(d.time);
}

void InterpolatorsManager::update(float dt) {
    ProfileScope scope("InterpolatorsManager::update");
    m_impl->time += dt;
    // The clock runs on past the end, but a step that crosses it does not evaluate: with an end of
    // 1, going from 0.75 to 1.25 keeps the values of 0.75.
    if (m_impl->end_time >= m_impl->time) evaluate();
}

void InterpolatorsManager::restart() {
    m_impl->time = 0.0f;
    evaluate();
}

bool InterpolatorsManager::finished() const {
    // Landing exactly on the end is not finished yet; update still evaluates at that time.
    return m_impl->start_time > m_impl->end_time || m_impl->time > m_impl->end_time;
}

const math::Vector2<float>& InterpolatorsManager::current_position() const { return m_impl->current_position; }
float InterpolatorsManager::current_angle() const { return m_impl->current_angle; }
float InterpolatorsManager::current_alpha() const { return m_impl->current_alpha; }
float InterpolatorsManager::time() const { return m_impl->time; }
const Movement& InterpolatorsManager::movement() const { return m_impl->movement; }
bool InterpolatorsManager::positions_empty() const { return m_impl->positions.empty(); }
bool InterpolatorsManager::angles_empty() const { return m_impl->angles.empty(); }
bool InterpolatorsManager::alphas_empty() const { return m_impl->alphas.empty(); }

void InterpolatorsManager::write(io::OStream& out) const {
    const Impl& d = *m_impl;
    out.write_byte(std::uint8_t{0});
    write_movement(out, d.movement);
    if (!out.good()) return;
    out.write_8(d.current_position.x, d.current_position.y);
    out.write_dword(d.current_angle);
    out.write_dword(d.current_alpha);
    out.write_byte(std::uint8_t{0});
    out.write_dword(d.start_time);
    out.write_dword(d.end_time);
    out.write_dword(d.time);
}

void InterpolatorsManager::read(io::IStream& in) {
    Impl& d = *m_impl;
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    read_movement(in, d.movement);
    // The curves follow the movement read, however far the reading got.
    load_keys();
    // After a failed movement the current values, the range and the clock keep what they held
    // before the call.
    if (!in.ok()) return;
    if (!in.read_8(d.current_position.x, d.current_position.y) || !in.read_dword(d.current_angle) ||
        !in.read_dword(d.current_alpha))
        return;
    if (!in.read_byte(version)) return;
    // The range is taken from the stream, not worked out again from the points.
    if (!in.read_dword(d.start_time) || !in.read_dword(d.end_time)) return;
    in.read_dword(d.time);
}

}  // namespace tovik::g
