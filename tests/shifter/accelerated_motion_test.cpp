#include <gtest/gtest.h>

#include <cmath>

#include "shifter/accelerated_motion.h"

namespace {

using tovik::shifter::AcceleratedMotion;

// Steps until the position equals the target; the steps taken, or -1.
int run_to(AcceleratedMotion& m, float x, float target, float dt, float* last_before = nullptr) {
    for (int i = 1; i <= 10000; ++i) {
        const float next = m.step(dt, x, target);
        if (next == target) return i;
        if (last_before) *last_before = next;
        x = next;
    }
    return -1;
}

TEST(AcceleratedMotion, StartDerivesTheBrakingFromThePath) {
    AcceleratedMotion m;
    m.start(10.0f, 400.0f, 1000.0f, 20.0f);
    EXPECT_FLOAT_EQ(m.speed(), 10.0f);
    EXPECT_FLOAT_EQ(m.back_acceleration(), 400.0f * 400.0f / 40.0f);
    m.start(-10.0f, 400.0f, -1000.0f, 20.0f);
    EXPECT_FLOAT_EQ(m.back_acceleration(), -400.0f * 400.0f / 40.0f) << "the braking takes the acceleration's sign";
    m.start(0.0f, 400.0f, 0.0f, 20.0f);
    EXPECT_FLOAT_EQ(m.back_acceleration(), 0.0f);
}

TEST(AcceleratedMotion, LandsExactlyOnTheTargetTable) {
    struct Case {
        float initial, max, accel, path, x, target, dt;
    };
    const Case cases[] = {
        {100, 400, 1000, 20, 0, 60, 0.02f},        // a short run, braking
        {0, 400, 1000, 20, 0, 600, 0.02f},         // a long run at the maximum speed
        {-100, 400, -1000, 20, 60, 0, 0.02f},      // backward
        {5000, 5000, 100000, 0.001f, 0, 7, 0.1f},  // overshoots in one step
        {50, 50, 1, 1, 0, 30, 0.02f},              // brakes hard: would stop early
        {100, 400, 1000, 20, 0, 0.5f, 0.02f},      // less than a step away
    };
    for (const Case& c : cases) {
        AcceleratedMotion m;
        m.start(c.initial, c.max, c.accel, c.path);
        float before = c.x;
        const int steps = run_to(m, c.x, c.target, c.dt, &before);
        ASSERT_GT(steps, 0) << c.x << " -> " << c.target;
        // Never past the target before arriving.
        EXPECT_LE((before - c.x) * (c.target - c.x), (c.target - c.x) * (c.target - c.x)) << c.target;
        EXPECT_LE(std::fabs(m.speed()), c.max + 1e-3f);
    }
}

TEST(AcceleratedMotion, ZeroSpeedOnTheTargetArrivesAtTheNextStep) {
    AcceleratedMotion m;
    m.start(0.0f, 400.0f, 0.0f, 20.0f);  // sigma 0
    EXPECT_EQ(m.step(0.02f, 30.0f, 30.0f), 30.0f);
    // Zero speed away from the target: the step snaps too (nothing stalls).
    m.start(0.0f, 0.0f, 0.0f, 20.0f);
    EXPECT_EQ(m.step(0.02f, 10.0f, 30.0f), 30.0f);
}

TEST(AcceleratedMotion, BrakesWithinThePathFromTheMaximumSpeed) {
    AcceleratedMotion m;
    m.start(400.0f, 400.0f, 1000.0f, 20.0f);
    const float dt = 0.001f;
    float x = 0.0f;
    float speed_at_start_of_braking = -1.0f;
    for (int i = 0; i < 100000; ++i) {
        const float before = m.speed();
        x = m.step(dt, x, 100.0f);
        if (speed_at_start_of_braking < 0.0f && m.speed() < before) speed_at_start_of_braking = before;
        if (x == 100.0f) break;
    }
    EXPECT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(speed_at_start_of_braking, 400.0f) << "full speed until the braking path";
}

}  // namespace
