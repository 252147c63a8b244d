// A motion along one axis toward a target: it starts at an initial speed,
// speeds up by its acceleration to at most its maximum speed, and brakes in
// time to stop on the target. The braking deceleration is the one that takes
// the maximum speed to rest within the braking path. Whatever the speeds, a
// step that would pass the target, or a braking that would stop short of it,
// lands exactly on it.
#pragma once

namespace tovik::shifter {

class AcceleratedMotion {
public:
    // The braking deceleration is speed_max^2 * sign(acceleration) /
    // (2 * braking_path).
    void start(float initial_speed, float speed_max, float acceleration, float braking_path);
    // The position after dt seconds of moving from x toward target.
    float step(float dt, float x, float target);

    float speed() const { return m_speed; }
    float speed_max() const { return m_speed_max; }
    float acceleration() const { return m_acceleration; }
    float back_acceleration() const { return m_back_acceleration; }

private:
    float m_speed = 0.0f;
    float m_speed_max = 0.0f;
    float m_acceleration = 0.0f;
    float m_back_acceleration = 0.0f;
};

}  // namespace tovik::shifter
