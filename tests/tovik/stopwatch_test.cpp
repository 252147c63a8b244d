/*
 * Checks Stopwatch and FrameRateCounter against a clock that moves only when the test advances it,
 * so the timings don't depend on the machine. The fixture installs the clock first, and each test
 * then advances it and compares ticks or milliseconds.
 */
#include "tovik/stopwatch.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

class StopwatchTest : public ::testing::Test {
protected:
    StopwatchTest() : m_use(m_clock) {}
    // Ticks of `ms` milliseconds (the performance counter counts nanoseconds).
    static std::int64_t ticks(double ms) { return static_cast<std::int64_t>(ms * tovik::performance_frequency() / 1000.0); }
    // The clock moves first, then update takes in the time since the last restart. Restarting
    // before the update would lose the length of the step.
    void step(tovik::FrameRateCounter& counter, double ms) {
        m_clock.advance_ns(static_cast<std::uint64_t>(ms * 1000000.0));
        counter.update();
        counter.restart();
    }

    // Starts at five seconds. It is declared ahead of m_use, so it exists before being installed
    // and outlives that use.
    platform::ManualClock m_clock{5000000000ull};
    platform::ScopedClock m_use;
};

TEST_F(StopwatchTest, RunsStopsAndRestartsWithAnOffset) {
    tovik::Stopwatch watch;
    m_clock.advance_ms(40);
    EXPECT_EQ(watch.elapsed_ticks(), ticks(40));
    watch.stop();
    m_clock.advance_ms(10);
    EXPECT_EQ(watch.elapsed_ms(), 40);
    watch.restart(ticks(7));
    EXPECT_EQ(watch.elapsed_ms(), 7);
    m_clock.advance_ms(3);
    EXPECT_EQ(watch.elapsed_ms(), 10);
    // An offset beyond the counter itself starts at zero.
    watch.restart(ticks(1e6));
    // The start is clamped to zero, so the whole counter shows: 5000 + 40 + 10 + 3 ms.
    EXPECT_EQ(watch.elapsed_ticks(), ticks(5053));
}

TEST_F(StopwatchTest, RateSettlesAndRefreshesEveryHalfSecond) {
    tovik::FrameRateCounter counter;
    int refreshes = 0;
    float last = 0.0f;
    for (int i = 0; i < 90; ++i) {
        step(counter, 1000.0 / 30.0);
        // A step is cut to 33333333 ns. Fifteen of them make 499999995 ns, just short of half a
        // second, so no rate is shown yet.
        if (i < 15) {
            EXPECT_EQ(counter.frames_per_second(), 0.0f) << "step " << i;
        }
        if (counter.frames_per_second() != last) {
            ++refreshes;
            last = counter.frames_per_second();
            EXPECT_NEAR(last, 30.0f, 0.5f) << "step " << i;
        }
    }
    EXPECT_GE(refreshes, 1);
    EXPECT_NEAR(counter.frames_per_second(), 30.0f, 0.5f);
    EXPECT_EQ(counter.shortest(), ticks(1000.0 / 30.0));
}

TEST_F(StopwatchTest, SlowStepShowsForAtMostTwoSeconds) {
    tovik::FrameRateCounter counter;
    for (int i = 0; i < 10; ++i) step(counter, 30);
    step(counter, 200);
    EXPECT_EQ(counter.longest(), ticks(200));
    EXPECT_EQ(counter.shortest(), ticks(30));
    int steps_shown = 1;
    while (counter.longest() == ticks(200)) {
        step(counter, 30);
        ++steps_shown;
        ASSERT_LT(steps_shown, 100);
    }
    // The window restarted with the current step.
    EXPECT_EQ(counter.longest(), ticks(30));
    EXPECT_EQ(counter.shortest(), ticks(30));
    // Adds the ten steps before the slow one, the slow one itself and those after it. The
    // additional 30 allows for the step that crosses the two-second limit.
    EXPECT_LE((steps_shown - 1) * 30 + 200 + 10 * 30, 2000 + 30);
}

}  // namespace
