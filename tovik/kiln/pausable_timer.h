// A stopwatch on the performance counter that can be paused: while paused it
// keeps showing the time it had when it was paused, and on resuming it goes
// on from there. The application's game clock and its inactivity watch are
// two of these. It reads the platform clock, so tests drive it by hand.
#pragma once

#include <cstdint>

namespace tovik::kiln {

class PausableTimer {
public:
    // Starts running from 0.
    PausableTimer() { restart(); }

    // Starts again from 0; a paused timer stays paused (at 0).
    void restart();
    // Keeps the elapsed time; nothing when already paused.
    void pause();
    // Goes on from the kept time; nothing when not paused.
    void resume();
    bool paused() const { return m_paused; }

    // Counter ticks since the start, or the kept ticks while paused.
    std::int64_t elapsed() const;
    // Whole milliseconds of elapsed().
    std::uint64_t elapsed_ms() const;

private:
    static std::int64_t now();

    std::int64_t m_start = 0;
    std::int64_t m_stored = 0;
    bool m_paused = false;
};

}  // namespace tovik::kiln
