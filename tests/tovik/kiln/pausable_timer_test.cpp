/*
 * Runs the timer on a clock moved by hand, so every reading is exact: 40 ms count, 1000 paused ms
 * do not, and 2 more make 42.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tovik/kiln/pausable_timer.h"

namespace {

TEST(PausableTimer, PausedTimeDoesNotCount) {
    platform::ManualClock clock(5000000000ull);
    platform::ScopedClock use(clock);
    tovik::kiln::PausableTimer timer;
    clock.advance_ms(40);
    EXPECT_EQ(timer.elapsed_ms(), 40u);
    timer.pause();
    timer.pause();  // nothing more
    clock.advance_ms(1000);
    EXPECT_EQ(timer.elapsed_ms(), 40u);
    // One resume ends the pause although pause was called twice: these pauses do not nest.
    timer.resume();
    clock.advance_ms(2);
    EXPECT_EQ(timer.elapsed_ms(), 42u);
    timer.resume();  // not paused: nothing
    EXPECT_EQ(timer.elapsed_ms(), 42u);
    timer.restart();
    EXPECT_EQ(timer.elapsed_ms(), 0u);
    timer.pause();
    timer.restart();
    clock.advance_ms(5);
    EXPECT_TRUE(timer.paused()) << "a restart leaves the pause";
    EXPECT_EQ(timer.elapsed_ms(), 0u);
}

}  // namespace
