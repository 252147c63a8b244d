/*
 * Times intervals in ticks and derives frame statistics from them. A running Stopwatch subtracts
 * its start tick from the clock; a stopped one returns the stored reading. FrameRateCounter runs
 * three stopwatches: one for the step, one for the rate interval and one for the window of the
 * extremes.
 */
#include "tovik/stopwatch.h"

#include "platform/clock.h"

namespace tovik {

namespace {

bool has_performance_counter() {
    static const bool has = [] {
        std::int64_t f = 0;
        return platform::QueryPerformanceFrequency(&f) && f > 0;
    }();
    return has;
}

}  // namespace

std::int64_t performance_frequency() {
    static const std::int64_t frequency = [] {
        std::int64_t f = 0;
        return platform::QueryPerformanceFrequency(&f) && f > 0 ? f : std::int64_t(1000);
    }();
    return frequency;
}

std::int64_t Stopwatch::now() {
    std::int64_t count = 0;
    if (has_performance_counter() && platform::QueryPerformanceCounter(&count)) return count;
    return platform::GetTickCount();
}

void Stopwatch::restart(std::int64_t offset) {
    const std::int64_t t = now();
    m_stored = offset;
    m_start = t > offset ? t - offset : 0;
    m_stopped = false;
}

void Stopwatch::stop() {
    // Read before m_stopped is set, while the reading still comes from the clock; a second stop
    // keeps the first one's value.
    m_stored = elapsed_ticks();
    m_stopped = true;
}

std::int64_t Stopwatch::elapsed_ticks() const { return m_stopped ? m_stored : now() - m_start; }

std::int64_t Stopwatch::elapsed_ms() const { return elapsed_ticks() * 1000 / performance_frequency(); }

FrameRateCounter::FrameRateCounter()
    : m_interval_length(performance_frequency() / 2), m_window_length(performance_frequency() * 2) {}

void FrameRateCounter::update() {
    const std::int64_t d = m_frame.elapsed_ticks();
    if (m_window.elapsed_ticks() <= m_window_length) {
        if (d < m_shortest) m_shortest = d;
        if (d > m_longest) m_longest = d;
    } else {
        // The step that finds the window over opens the new one as both extremes.
        m_shortest = m_longest = d;
        m_window.restart();
    }
    ++m_frames;
    const std::int64_t interval = m_interval.elapsed_ticks();
    if (interval <= m_interval_length) return;
    const std::int64_t ms = interval * 1000 / performance_frequency();
    // 31 steps in 510 ms give about 60.8.
    m_frames_per_second = ms > 0 ? static_cast<float>(static_cast<double>(m_frames) * 1000.0 / static_cast<double>(ms)) : 0.0f;
    m_frames = 0;
    m_interval.restart();
}

}  // namespace tovik
