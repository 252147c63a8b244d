/*
 * Measures time on the platform's performance counter, for single stopwatches and for one
 * process-wide measurement of named sections. Section begins and ends are only stamped and queued;
 * perf_timing_stop replays the queue into tick totals per section and converts them to
 * milliseconds. The order is therefore start, sections, stop, report, since the report has no
 * sections to list before the stop. One mutex guards the whole measurement.
 */
#include "framework/foundation/perf_timing.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"

namespace Kiln {

void PerformanceStopwatch::start() {
    m_running = true;
    platform::QueryPerformanceCounter(&m_start);
}

// Recomputes the whole span from m_start rather than adding to it: 5,000,000 ticks at
// 1,000,000,000 per second give 5.0. Without a usable frequency the previous value stays.
void PerformanceStopwatch::update() {
    std::int64_t now = 0, frequency = 0;
    platform::QueryPerformanceCounter(&now);
    if (!platform::QueryPerformanceFrequency(&frequency) || frequency <= 0) return;
    m_elapsed_ms = static_cast<double>(now - m_start) * 1000.0 / static_cast<double>(frequency);
}

void PerformanceStopwatch::stop() {
    if (!m_running) return;
    update();
    m_running = false;
}

double PerformanceStopwatch::elapsed_ms() {
    if (m_running) update();
    return m_elapsed_ms;
}

std::int64_t read_time_stamp_counter() {
    std::int64_t now = 0;
    platform::QueryPerformanceCounter(&now);
    return now;
}

std::int64_t measure_tsc_frequency() {
    std::int64_t frequency = 0;
    if (!platform::QueryPerformanceFrequency(&frequency) || frequency <= 0) return 0;
    return frequency;
}

namespace {

// Names that differ only in ASCII case share one section, listed under the spelling that was
// applied first.
struct Caseless {
    bool operator()(const std::string& a, const std::string& b) const { return platform::ascii_icompare(a, b) < 0; }
};

struct Section {
    std::int64_t start = 0;
    std::int64_t total_ticks = 0;
    double total_ms = 0.0;
    double longest = 0.0;  // ticks while recording, milliseconds after the stop
    int depth = 0;
    int calls = 0;
};

struct Event {
    std::string name;
    std::int64_t stamp;
    bool begin;
};

struct Measurement {
    std::mutex lock;
    bool running = false;
    std::int64_t start = 0;
    std::int64_t overhead = 0;
    double total_ms = 0.0;
    std::int64_t frequency = 0;
    std::map<std::string, Section, Caseless> sections;
    std::vector<Event> events;
};

Measurement& measurement() {
    static Measurement m;
    return m;
}

// Begins at 100 and 150 with ends at 180 and 300 take depth through 1, 2, 1, 0 and give 2 calls
// and 200 ticks. A section still open at the stop adds its call but no time for it. Depth is kept
// per name, so overlapping sections of one name on different threads count as nested.
void apply_event(Measurement& m, const Event& e) {
    if (e.begin) {
        Section& s = m.sections[e.name];
        ++s.calls;
        if (s.depth++ == 0) s.start = e.stamp;
        return;
    }
    auto it = m.sections.find(e.name);
    if (it == m.sections.end()) return;
    Section& s = it->second;
    if (s.depth <= 0) return;  // an end without its begin
    if (--s.depth == 0) {
        const std::int64_t ticks = e.stamp - s.start;
        s.total_ticks += ticks;
        if (static_cast<double>(ticks) > s.longest) s.longest = static_cast<double>(ticks);
    }
}

void queue_event(const char* name, bool begin) {
    if (!name) return;
    // Stamped before the lock is taken, so waiting for another thread does not delay the recorded
    // time.
    const std::int64_t stamp = read_time_stamp_counter();
    Measurement& m = measurement();
    std::lock_guard guard(m.lock);
    m.events.push_back({name, stamp, begin});
}

}  // namespace

void perf_timing_start(bool keep_stopped) {
    Measurement& m = measurement();
    std::lock_guard guard(m.lock);
    m.sections.clear();
    m.events.clear();
    m.overhead = 0;
    if (!keep_stopped) m.running = true;
    m.start = read_time_stamp_counter();
}

bool perf_timing_running() {
    Measurement& m = measurement();
    std::lock_guard guard(m.lock);
    return m.running;
}

void perf_timing_stop() {
    const std::int64_t end = read_time_stamp_counter();
    Measurement& m = measurement();
    std::lock_guard guard(m.lock);
    const std::int64_t applying = read_time_stamp_counter();
    for (const Event& e : m.events) apply_event(m, e);
    m.events.clear();
    m.overhead += read_time_stamp_counter() - applying;
    m.running = false;
    if (m.frequency <= 0) {
        m.frequency = measure_tsc_frequency();
        // A divisor of 1 keeps the conversion defined when there is no counter.
        if (m.frequency <= 0) m.frequency = 1;
    }
    const double f = static_cast<double>(m.frequency);
    m.total_ms = static_cast<double>(end - m.start - m.overhead) * 1000.0 / f;
    for (auto& [name, s] : m.sections) {
        s.total_ms = static_cast<double>(s.total_ticks) * 1000.0 / f;
        s.longest = s.longest * 1000.0 / f;
    }
}

std::string perf_timing_report() {
    Measurement& m = measurement();
    std::lock_guard guard(m.lock);
    char line[512];
    std::snprintf(line, sizeof line, "Total Time: %.2f\n", m.total_ms);
    std::string report = line;
    for (const auto& [name, s] : m.sections) {
        // A section of 25 ms in a total of 200 ms shows %12.50; with 4 calls its average is 6.25.
        // Nested calls count in that average although only the outermost one is timed.
        const double share = m.total_ms != 0.0 ? s.total_ms * 100.0 / m.total_ms : 0.0;
        const double average = s.calls != 0 ? s.total_ms / s.calls : 0.0;
        // The name is cut so that a long one can never overflow the line.
        std::snprintf(line, sizeof line, "%.200s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", name.c_str(),
                      s.calls, share, s.total_ms, average, s.longest);
        report += line;
    }
    return report;
}

void perf_timing_begin_section(const char* name) { queue_event(name, true); }
void perf_timing_end_section(const char* name) { queue_event(name, false); }

}  // namespace Kiln
