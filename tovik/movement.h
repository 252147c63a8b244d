// Authored motions and their playback.
//
// A Movement is three tracks of timed keys (positions, angles, alphas) as a
// level file gives them. An InterpolatorsManager plays one: each track feeds
// a cubic curve that starts and ends at rest, a clock advances by the game
// step, and the current position, angle and alpha are read from the curves.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tovik/geometry.h"
#include "tovik/interpolator.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::g {

class Movement {
public:
    struct PositionPoint {
        float time = 0.0f;
        math::Vector2<float> position;
        friend bool operator==(const PositionPoint&, const PositionPoint&) = default;
    };
    struct ValuePoint {
        float time = 0.0f;
        float value = 0.0f;
        friend bool operator==(const ValuePoint&, const ValuePoint&) = default;
    };

    // Fills the three tracks from the flat keys
    // base + "/positions/point<i>/@time" and "/@value" (and the same under
    // "angles" and "alphas"), i counting from 0; each track is emptied first
    // and ends at the first point missing its time or its value. A time that
    // is not a number raises the reader's conversion error.
    void read_xml(const kiln::XmlReader& reader, const std::string& base_path);

    // The smallest range holding, for every non-empty track, the times of
    // its first and last entries; (1, -1) when every track is empty.
    std::pair<float, float> time_range() const;
    bool empty() const;

    friend bool operator==(const Movement&, const Movement&) = default;

    std::vector<PositionPoint> positions;
    std::vector<ValuePoint> angles;
    std::vector<ValuePoint> alphas;
};

// Version byte 0, then each track as a count and its entries (a version byte
// 0, the time and the value).
void write_movement(io::OStream& out, const Movement& movement);
// Empties each track before filling it; a failure keeps the entries read.
void read_movement(io::IStream& in, Movement& movement);

class InterpolatorsManager {
public:
    InterpolatorsManager();
    InterpolatorsManager(const InterpolatorsManager& other);
    InterpolatorsManager& operator=(const InterpolatorsManager& other);
    ~InterpolatorsManager();

    // Plays `movement` from time 0 and evaluates at once.
    void set_movement(const Movement& movement);
    // Advances the clock by dt seconds; evaluates while the time has not
    // passed the end of the motion.
    void update(float dt);
    void restart();
    bool finished() const;

    const math::Vector2<float>& current_position() const;
    float current_angle() const;
    float current_alpha() const;
    float time() const;
    const Movement& movement() const;
    // A track without keys leaves its current value alone; callers apply a
    // value only when its track is not empty.
    bool positions_empty() const;
    bool angles_empty() const;
    bool alphas_empty() const;

    // The movement, the current values and the clock. The curves are rebuilt
    // from the movement when read; nothing is evaluated.
    void write(io::OStream& out) const;
    void read(io::IStream& in);

private:
    struct Impl;
    void evaluate();
    void load_keys();

    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::g
