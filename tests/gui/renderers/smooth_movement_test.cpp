// The wandering motion: paths through the area timed by arc length, and the
// final flight that ends on its target.
#include <gtest/gtest.h>

#include "gui/renderers/smooth_movement.h"
#include "platform/crt_rand.h"

namespace {

using namespace tovik::game;

TEST(SmoothMovement, WandersInsideTheAreaOnPathsTimedByArcLength) {
    platform::crt_srand(11);
    SmoothMovement move(0.5f);
    EXPECT_EQ(move.position(), PointF(0, 0));
    move.set_area_rect(100, 100, 300, 200);
    move.set_position({150, 150});
    move.set_key_count(4);
    move.set_speed(100);

    move.update(0.1f);
    const auto& keys = move.path().keys();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].time, 0.0f);
    EXPECT_EQ(keys[0].value, (VectorF(150, 150)));
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const float chord = length(keys[i].value - keys[i - 1].value);
        const float arc = keys[i].time - keys[i - 1].time;
        // A curve is never shorter than its chord, and these are gentle.
        EXPECT_GE(arc, chord * 0.999f) << i;
        EXPECT_LT(arc, chord * 1.5f + 1.0f) << i;
        EXPECT_GE(keys[i].value.x, 100.0f);
        EXPECT_LE(keys[i].value.x, 300.0f);
        EXPECT_GE(keys[i].value.y, 100.0f);
        EXPECT_LE(keys[i].value.y, 200.0f);
    }
    EXPECT_FLOAT_EQ(move.path_parameter(), 10.0f);

    // Paths follow one another; the figure never arrives without a target.
    for (int i = 0; i < 300; ++i) {
        move.update(0.1f);
        ASSERT_FALSE(move.arrived());
    }
}

TEST(SmoothMovement, FlyToEndsExactlyOnTheTarget) {
    platform::crt_srand(3);
    SmoothMovement move(0.25f);
    EXPECT_FALSE(move.arrived());
    move.set_area_rect(0, 0, 500, 400);
    move.set_key_count(3);
    move.set_speed(250);
    move.update(0.05f);
    EXPECT_FALSE(move.arrived());

    const PointF target(470.5f, 12.25f);
    move.fly_to(target);
    EXPECT_EQ(move.key_count(), 2);
    EXPECT_FALSE(move.arrived());
    int steps = 0;
    while (!move.arrived() && steps < 1000) {
        move.update(0.05f);
        ++steps;
    }
    ASSERT_TRUE(move.arrived());
    EXPECT_EQ(move.position(), target);
    move.update(0.05f);
    EXPECT_EQ(move.position(), target);  // the final path is not followed by another
}

TEST(SmoothMovement, NewAreaDropsThePath) {
    SmoothMovement move(1.0f);
    move.set_area_rect(0, 0, 10, 10);
    move.set_key_count(2);
    move.new_path();
    EXPECT_FALSE(move.path().empty());
    move.set_area_3({0, 0}, {20, 0}, {20, 30});
    EXPECT_TRUE(move.path().empty());
    // The fourth corner of three is a + c - b.
    EXPECT_EQ(move.area().d, PointF(0, 30));
}

}  // namespace
