/*
 * Sends time reads and sleeps to whichever clock an atomic pointer names, or to the system clock
 * while that pointer is null. The Windows-shaped calls only convert units around that clock. The
 * pointer is borrowed, so a clock set here must outlive its use.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

namespace {
// Never destroyed: threads that outlive static destruction (the crash
// handler's watchdog, detached helpers) still read the clock.
SystemClock& system_clock() {
    static SystemClock* clock = new SystemClock;
    return *clock;
}
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

std::uint64_t SystemClock::now_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

void SystemClock::sleep_ns(std::uint64_t ns) {
    timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
    // A signal can end the sleep early; nanosleep then leaves the unslept rest in ts, and the loop
    // sleeps that.
    while (::nanosleep(&ts, &ts) != 0) {
    }
}

Clock& current_clock() {
    Clock* c = g_clock.load();
    return c ? *c : system_clock();
}

void set_clock(Clock* clock) { g_clock.store(clock); }

// Nested scopes must end in reverse order, or an older clock comes back.
ScopedClock::ScopedClock(Clock& clock) : m_previous(g_clock.exchange(&clock)) {}
ScopedClock::~ScopedClock() { g_clock.store(m_previous); }

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(current_clock().now_ns() / 1000000ull); }

bool QueryPerformanceCounter(std::int64_t* count) {
    if (!count) return false;
    *count = static_cast<std::int64_t>(current_clock().now_ns());
    return true;
}

bool QueryPerformanceFrequency(std::int64_t* frequency) {
    if (!frequency) return false;
    *frequency = 1000000000;
    return true;
}

void Sleep(std::uint32_t milliseconds) { current_clock().sleep_ns(std::uint64_t(milliseconds) * 1000000ull); }

}  // namespace platform
