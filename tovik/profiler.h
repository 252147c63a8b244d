// The profiler, always on. A named scope on the stack charges the time spent
// inside it to a node of a tree that follows the nesting of the scopes:
//
//   void Game::update() { tovik::ProfileScope scope("Game::update()"); ... }
//
// write_profile_report writes the tree to "profile.log" in the working
// folder with percentages, times, entry counts and averages; the profiler's
// own cost is measured and kept out of the times.
//
// Scopes are begun and ended on the main thread only; names are static texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>

namespace tovik {

class ProfileScope;

// Ticks of the profiler clock and their rate.
std::uint64_t profile_timer_now();
std::uint64_t profile_clock_frequency();

// What the processor check found. The program's clocks all run on the
// platform clock (so they can be driven by hand), so the profiler always
// uses the performance counter; the time-stamp counter is reported unusable.
struct ProcessorInfo {
    bool time_stamp_counter = false;
    std::uint64_t frequency = 100000000;
};
const ProcessorInfo& processor_info();

class ProfileTimer {
public:
    ProfileTimer() : m_start(profile_timer_now()) {}
    std::uint64_t elapsed() const {
        const std::uint64_t now = profile_timer_now();
        return now > m_start ? now - m_start : 0;
    }
    void restart() { m_start = profile_timer_now(); }

private:
    std::uint64_t m_start;
};

struct ProfileNode {
    struct NameLess {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    std::map<const char*, ProfileNode, NameLess> children;
    std::uint64_t total = 0;
    std::uint64_t overhead_total = 0;
    std::uint64_t overhead = 0;
    double percent = 0.0;
    int count = 0;
    bool always_show = false;
    bool expand = false;
    ProfileScope* running_scope = nullptr;
};

class ProfileScope {
public:
    explicit ProfileScope(const char* name, bool always_show = false, bool top_level = false);
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    void enter(bool always_show, bool top_level);
    void leave();

    // The running span of the scope (the report and reset move it on).
    ProfileTimer& timer() { return m_timer; }

private:
    ProfileNode* m_node = nullptr;
    ProfileScope* m_parent = nullptr;
    ProfileTimer m_timer;
    const char* m_name;
    bool m_active = false;
};

// Writes "profile.log": nodes under `threshold` percent are left out unless
// always shown. Running scopes are counted up to now.
void write_profile_report(float threshold);
// Zeroes every measurement; running scopes start over with one entry.
void reset_profile();
// Drops the whole tree and the measured per-scope cost, as at the start of a
// run. No scope may be running.
void clear_profile();

}  // namespace tovik
