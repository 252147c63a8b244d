/*
 * Steps a value towards its target under acceleration, a speed cap and braking. start gives
 * acceleration and braking the sign of the target's direction, so step needs no separate case for
 * moving down.
 */
#include "tovik/smooth_move.h"

#include <cmath>

namespace tovik {

namespace {

int sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

}  // namespace

void SmoothMove::start(float from, float to, float acceleration, float max_speed, float braking) {
    const float d = static_cast<float>(sign(to - from));
    m_value = from;
    m_target = to;
    m_speed = 0.0f;
    m_acceleration = d * acceleration;
    m_braking = d * braking;
    m_max_speed = max_speed;
    m_finished = false;
}

void SmoothMove::step(float dt) {
    if (m_finished || dt == 0.0f) return;
    bool brake = false;
    if (m_braking != 0.0f && m_speed / m_braking > 0.0f) {
        // The distance still covered when braking from now on, step by step.
        const float n = (m_speed / m_braking) / dt;
        // Braking lowers the speed before each move: at speed 4, braking 2 and dt 1, n is 2 and
        // the distance 8 - 6 = 2.
        const float stopping = std::fabs(n * m_speed * dt - (n + 1.0f) * n * m_braking * dt * dt * 0.5f);
        brake = std::fabs(m_value - m_target) <= stopping;
    }
    if (brake) {
        const float old = m_speed;
        m_speed -= dt * m_braking;
        if (sign(m_speed) != sign(old)) m_speed = 0.0f;
    } else {
        m_speed += dt * m_acceleration;
        if (std::fabs(m_speed) > m_max_speed) m_speed = std::copysign(m_max_speed, m_speed);
    }
    const float next = m_value + dt * m_speed;
    // Reaching or crossing the target changes the sign, and the value is set onto it.
    if (sign(m_value - m_target) != sign(next - m_target)) {
        m_finished = true;
        m_value = m_target;
    } else {
        m_value = next;
    }
}

}  // namespace tovik
