// Time of the platform layer. Every clock read and every sleep of the program
// goes through the current Clock, so tests can swap in a ManualClock and never
// depend on wall-clock time.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic nanoseconds from an arbitrary start.
    virtual std::uint64_t now_ns() = 0;
    virtual void sleep_ns(std::uint64_t ns) = 0;
};

// The steady clock of the operating system.
class SystemClock final : public Clock {
public:
    std::uint64_t now_ns() override;
    void sleep_ns(std::uint64_t ns) override;
};

// A clock that moves only when told to; a sleep advances it at once.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t start_ns = 0) : m_now(start_ns) {}
    std::uint64_t now_ns() override { return m_now.load(); }
    void sleep_ns(std::uint64_t ns) override { m_now += ns; }
    void advance_ms(std::uint64_t ms) { m_now += ms * 1000000ull; }
    void advance_ns(std::uint64_t ns) { m_now += ns; }

private:
    std::atomic<std::uint64_t> m_now;
};

Clock& current_clock();
// Makes `clock` the current clock; nullptr goes back to the system clock.
void set_clock(Clock* clock);

// Sets a clock for the lifetime of the object and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

// Windows-shaped time calls, all on the current clock.
// Milliseconds, wrapping at 2^32.
std::uint32_t GetTickCount();
// Counter ticks and ticks per second (the counter counts nanoseconds).
bool QueryPerformanceCounter(std::int64_t* count);
bool QueryPerformanceFrequency(std::int64_t* frequency);
void Sleep(std::uint32_t milliseconds);

}  // namespace platform
