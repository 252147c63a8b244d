/*
 * Measures elapsed counter ticks as the distance from a start point, or as a stored amount while
 * paused.
 */
#include "tovik/kiln/pausable_timer.h"

#include "platform/clock.h"
#include "tovik/stopwatch.h"

namespace tovik::kiln {

std::int64_t PausableTimer::now() {
    std::int64_t count = 0;
    if (!platform::QueryPerformanceCounter(&count)) return platform::GetTickCount();
    return count;
}

void PausableTimer::restart() {
    m_start = now();
    m_stored = 0;
}

void PausableTimer::pause() {
    if (m_paused) return;
    m_stored = now() - m_start;
    m_paused = true;
}

void PausableTimer::resume() {
    if (!m_paused) return;
    // Moves the start so that the pause does not count: with 300 ticks stored and resuming at
    // 1000, the start becomes 700, and at 1050 elapsed() gives 350.
    m_start = now() - m_stored;
    m_paused = false;
}

std::int64_t PausableTimer::elapsed() const { return m_paused ? m_stored : now() - m_start; }

std::uint64_t PausableTimer::elapsed_ms() const {
    return static_cast<std::uint64_t>(elapsed()) * 1000u / static_cast<std::uint64_t>(performance_frequency());
}

}  // namespace tovik::kiln
