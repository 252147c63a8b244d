/*
 * Checks stopwatch readings and the section report against a clock that moves when the test moves
 * it, so the expected times are exact. The perf_timing functions share one measurement between
 * calls: start, paired section begins and ends, stop, and then the report.
 */
#include <gtest/gtest.h>

#include "framework/foundation/perf_timing.h"
#include "platform/clock.h"

using namespace Kiln;

TEST(PerformanceStopwatch, MeasuresOnTheInjectableClock) {
    // The nonzero start shows that elapsed time is a difference of two readings and not the clock
    // value itself.
    platform::ManualClock clock(1'000'000'000ull);
    platform::ScopedClock use(clock);

    PerformanceStopwatch never;
    EXPECT_EQ(never.elapsed_ms(), 0.0);
    never.stop();
    EXPECT_EQ(never.elapsed_ms(), 0.0);

    PerformanceStopwatch w;
    w.start();
    clock.advance_ns(2'500'000);
    EXPECT_DOUBLE_EQ(w.elapsed_ms(), 2.5);
    clock.advance_ms(10);
    EXPECT_DOUBLE_EQ(w.elapsed_ms(), 12.5);  // grows while running
    w.stop();
    clock.advance_ms(100);
    EXPECT_DOUBLE_EQ(w.elapsed_ms(), 12.5);  // frozen once stopped
    EXPECT_FALSE(w.running());
}

TEST(PerfTiming, ReportWithoutSectionsHoldsOnlyTheTotal) {
    platform::ManualClock clock;
    platform::ScopedClock use(clock);
    perf_timing_start(false);
    EXPECT_TRUE(perf_timing_running());
    clock.advance_ms(1234);
    perf_timing_stop();
    EXPECT_FALSE(perf_timing_running());
    EXPECT_EQ(perf_timing_report(), "Total Time: 1234.00\n");
}

TEST(PerfTiming, NestedSectionsCountEveryCallAndTimeTheOutermost) {
    platform::ManualClock clock;
    platform::ScopedClock use(clock);
    perf_timing_start(false);
    // Draw is open for 10 + 20 + 10 = 40 ms. The inner call raises the count but adds no time of
    // its own, so the average is 40 / 2 = 20. Alpha takes 10 of the 100 ms in total.
    perf_timing_begin_section("Draw");
    clock.advance_ms(10);
    perf_timing_begin_section("draw");  // same section, names compare without case
    clock.advance_ms(20);
    perf_timing_end_section("DRAW");
    clock.advance_ms(10);
    perf_timing_end_section("Draw");
    perf_timing_end_section("Unknown");  // ignored
    perf_timing_begin_section("Alpha");
    clock.advance_ms(10);
    perf_timing_end_section("Alpha");
    clock.advance_ms(50);
    perf_timing_stop();
    EXPECT_EQ(perf_timing_report(),
              "Total Time: 100.00\n"
              "Alpha (1 calls, %10.00 time): 10.00 (10.00 avg, 10.00 longest)\n"
              "Draw (2 calls, %40.00 time): 40.00 (20.00 avg, 40.00 longest)\n");

    // A new measurement forgets the sections of the last one.
    perf_timing_start(true);
    // Started with true, the measurement does not count as running, yet stopping it still yields
    // the total.
    EXPECT_FALSE(perf_timing_running());
    clock.advance_ms(5);
    perf_timing_stop();
    EXPECT_EQ(perf_timing_report(), "Total Time: 5.00\n");
}
