// A stopwatch on the performance counter, and the frame-rate statistics the
// application keeps once per fixed step: frames per second over half-second
// intervals and the shortest and longest step of the last two seconds.
#pragma once

#include <cstdint>

namespace tovik {

// Ticks per second of the performance counter, read once; 1000 when there
// is none (the stopwatch then counts milliseconds).
std::int64_t performance_frequency();

class Stopwatch {
public:
    // Starts running.
    Stopwatch() { restart(); }

    // Runs again from `offset` ticks: elapsed_ticks gives offset now.
    void restart(std::int64_t offset = 0);
    // Keeps the current reading until the next restart.
    void stop();
    bool stopped() const { return m_stopped; }

    std::int64_t elapsed_ticks() const;
    // Whole milliseconds.
    std::int64_t elapsed_ms() const;

private:
    static std::int64_t now();

    std::int64_t m_start = 0;
    std::int64_t m_stored = 0;
    bool m_stopped = false;
};

class FrameRateCounter {
public:
    FrameRateCounter();

    // Once per step, before restart.
    void update();
    // Starts timing the next step.
    void restart() { m_frame.restart(0); }

    float frames_per_second() const { return m_frames_per_second; }
    // Shortest and longest step of the current window, in ticks.
    std::int64_t shortest() const { return m_shortest; }
    std::int64_t longest() const { return m_longest; }

private:
    Stopwatch m_frame;
    float m_frames_per_second = 0.0f;
    std::uint64_t m_frames = 0;
    std::int64_t m_shortest = 10000000000000;
    std::int64_t m_longest = 0;
    std::int64_t m_interval_length;
    std::int64_t m_window_length;
    Stopwatch m_interval;
    Stopwatch m_window;
};

}  // namespace tovik
