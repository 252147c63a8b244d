// A one-dimensional move that behaves like a sliding panel: it accelerates
// towards its target up to a top speed, brakes in time to stop there and
// lands exactly on the target.
#pragma once

namespace tovik {

class SmoothMove {
public:
    // Acceleration, braking and top speed are sizes; their direction is that
    // of the target. A target equal to the start makes a move that never
    // moves and never finishes.
    void start(float from, float to, float acceleration, float max_speed, float braking);
    // Advances by dt seconds.
    void step(float dt);

    float value() const { return m_value; }
    float target() const { return m_target; }
    float speed() const { return m_speed; }
    bool finished() const { return m_finished; }

private:
    float m_value = 0.0f;
    float m_target = 0.0f;
    float m_speed = 0.0f;
    float m_acceleration = 0.0f;
    float m_braking = 0.0f;
    float m_max_speed = 0.0f;
    bool m_finished = false;
};

}  // namespace tovik
