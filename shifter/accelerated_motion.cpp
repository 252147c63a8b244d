/*
 * Advances a one-axis motion by whole time steps, choosing in each between speeding up and
 * braking. start() must come first with a direction already in the signs of speed and
 * acceleration; step() then keeps the speed between calls while the caller keeps the position.
 */
#include "shifter/accelerated_motion.h"

#include <cmath>

namespace tovik::shifter {

namespace {

float sign_of(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

}  // namespace

void AcceleratedMotion::start(float initial_speed, float speed_max, float acceleration, float braking_path) {
    m_speed = initial_speed;
    m_speed_max = speed_max;
    m_acceleration = acceleration;
    m_back_acceleration = speed_max * speed_max * sign_of(acceleration) / (2.0f * braking_path);
}

float AcceleratedMotion::step(float dt, float x, float target) {
    const float v = m_speed, b = m_back_acceleration;
    const float ratio = v / b;
    bool braking = false;
    if (!std::isnan(ratio) && ratio >= 0.0f) {
        // The distance covered while braking to rest in whole steps.
        const float n = ratio / dt;
        // Sums the steps still needed to reach rest, each one slower by b * dt. With v = 100, b =
        // 100 and dt = 0.1, n is 10 and the path 100 - 55 = 45.
        const float path = std::fabs(dt * v * n - dt * dt * b * n * (n + 1.0f) / 2.0f);
        braking = std::fabs(x - target) <= path;
    }
    float next;
    if (braking) {
        next = v - b * dt;
        if (sign_of(next) != sign_of(v)) next = 0.0f;
    } else {
        next = v + m_acceleration * dt;
        if (std::fabs(next) > m_speed_max) next = std::copysign(m_speed_max, next);
    }
    m_speed = next;
    const float moved = x + dt * next;
    if (sign_of(x - target) == sign_of(moved - target) && next != 0.0f) return moved;
    return target;
}

}  // namespace tovik::shifter
