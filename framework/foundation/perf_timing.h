// Timing tools: a millisecond stopwatch on the performance counter, and the
// developer timing measurement whose report a developer key shows.
//
// The time-stamp counter of the measurement is the platform's performance
// counter (nanoseconds on the injectable clock), so measurements are cheap to
// take, follow the test clock, and need no calibration loop.
#pragma once

#include <cstdint>
#include <string>

namespace Kiln {

class PerformanceStopwatch {
public:
    PerformanceStopwatch() = default;
    void start();
    // Freezes the elapsed time of a running stopwatch.
    void stop();
    // Milliseconds since start; 0 for a stopwatch never started.
    double elapsed_ms();
    bool running() const { return m_running; }

private:
    void update();

    std::int64_t m_start = 0;
    double m_elapsed_ms = 0.0;
    bool m_running = false;
};

// Ticks per second of the time-stamp counter, or 0 without a counter.
std::int64_t measure_tsc_frequency();
std::int64_t read_time_stamp_counter();

// Starts a measurement; `keep_stopped` leaves it marked as not running.
void perf_timing_start(bool keep_stopped);
bool perf_timing_running();
// Ends the measurement and converts its totals to milliseconds.
void perf_timing_stop();
// "Total Time: %.2f\n" and one line per timed section, in name order.
std::string perf_timing_report();

// Queues the begin or end of a named section at the current counter value;
// the events are applied when the measurement stops. Nested sections of one
// name count every call and time the outermost one.
void perf_timing_begin_section(const char* name);
void perf_timing_end_section(const char* name);

}  // namespace Kiln
