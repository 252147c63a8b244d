/*
 * Drives SmoothMove with fixed time steps and checks the value and speed after each one. Every
 * test calls start before step, which is the order the moves depend on. The cases cover moves both
 * ways, a move of no distance and a step of no duration.
 */
#include "tovik/smooth_move.h"

#include <gtest/gtest.h>

namespace {

using tovik::SmoothMove;

TEST(SmoothMoveTest, MovesLandExactlyOnTheTargetWithoutPassingIt) {
    struct Case {
        float from, to, acceleration, max_speed, braking, dt;
    } cases[] = {
        {0.0f, 100.0f, 1000.0f, 500.0f, 1000.0f, 0.033f},
        {100.0f, 0.0f, 1000.0f, 500.0f, 1000.0f, 0.033f},
        {-20.0f, 700.0f, 300.0f, 250.0f, 800.0f, 0.016f},
        {0.0f, 1.0f, 1000.0f, 500.0f, 1000.0f, 0.1f},  // overshoots in its first step
        {0.0f, 50.0f, 100.0f, 1000.0f, 0.0f, 0.033f},  // no braking at all
    };
    for (const Case& c : cases) {
        SmoothMove move;
        move.start(c.from, c.to, c.acceleration, c.max_speed, c.braking);
        // The sign lets one comparison serve both directions: on the way from 100 to 0, a value of
        // 40 gives -40, still short of the target.
        const float direction = c.to > c.from ? 1.0f : -1.0f;
        float previous = c.from;
        int steps = 0;
        // The step limit turns a move that never arrives into a failed check instead of an endless
        // loop.
        while (!move.finished() && steps < 10000) {
            move.step(c.dt);
            ++steps;
            EXPECT_LE(direction * (move.value() - c.to), 0.0f) << c.from << "->" << c.to << " step " << steps;
            EXPECT_GE(direction * (move.value() - previous), 0.0f) << "never moves back";
            EXPECT_LE(std::abs(move.speed()), c.max_speed);
            previous = move.value();
        }
        EXPECT_TRUE(move.finished()) << c.from << "->" << c.to;
        EXPECT_EQ(move.value(), c.to);
    }
}

// Callers that wait for finished() must not start a move of zero length, as it would keep them
// waiting.
TEST(SmoothMoveTest, AMoveOntoItsStartNeverMovesAndNeverFinishes) {
    SmoothMove move;
    move.start(5.0f, 5.0f, 1000.0f, 500.0f, 1000.0f);
    for (int i = 0; i < 100; ++i) move.step(0.033f);
    EXPECT_EQ(move.value(), 5.0f);
    EXPECT_FALSE(move.finished());
}

TEST(SmoothMoveTest, AStepOfLengthZeroChangesNothing) {
    SmoothMove move;
    move.start(0.0f, 100.0f, 1000.0f, 500.0f, 1000.0f);
    move.step(0.033f);
    const float value = move.value();
    const float speed = move.speed();
    move.step(0.0f);
    EXPECT_EQ(move.value(), value);
    EXPECT_EQ(move.speed(), speed);
}

}  // namespace
