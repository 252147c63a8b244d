/*
 * Keeps a mutex-guarded table of live allocations by address and prints what remains in it to
 * mem_leaks.txt and the debugger output. Callers pair each add with a remove of the same address,
 * so the records still present at report time are the leaks. The process-wide tracker writes its
 * report on request, or from its destructor when the exit flag is set.
 */
#include "framework/foundation/leak_report.h"

#include <cstdio>
#include <ctime>

#include "platform/paths.h"
#include "platform/process.h"

namespace Kiln {

namespace {

// Built during static initialisation, so that it outlives every allocation
// made afterwards, and destroyed with the process.
LeakTracker g_tracker;

void debugger_output(const char* text) { platform::OutputDebugString(text); }

}  // namespace

LeakTracker& leak_tracker() { return g_tracker; }
void set_leak_report_at_exit(bool on) { g_tracker.report_at_exit = on; }
void write_memory_leak_report() { g_tracker.write_report(); }

LeakTracker::LeakTracker() { enabled = true; }

LeakTracker::~LeakTracker() {
    // The report has to come before enabled is cleared, because write_report returns at once when
    // it is false.
    if (report_at_exit) write_report();
    enabled = false;
}

void LeakTracker::add(std::uintptr_t address, int size, const char* file, int line) {
    std::lock_guard<std::mutex> guard(m_lock);
    // An address added again without a remove reuses its entry and keeps just the latest size,
    // file and line.
    LeakRecord& record = m_records[address];
    record.size = size;
    record.file = file ? std::string(file).substr(0, 260) : std::string();
    record.line = line;
}

void LeakTracker::remove(std::uintptr_t address) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.erase(address);
}

bool LeakTracker::write_report() {
    if (!enabled) return true;
    std::lock_guard<std::mutex> guard(m_lock);
    std::FILE* file = platform::open_file("mem_leaks.txt", "w");
    if (!file) return false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    asctime_r(&local, when);  // ends in a line break
    char line[512];
    std::snprintf(line, sizeof line, "Memory Leak Report for %s\n", when);
    debugger_output("\n");
    debugger_output(line);
    std::fputs(line, file);
    long long total = 0;
    for (const auto& [address, record] : m_records) {
        std::snprintf(line, sizeof line, "%s(%d) : Leak %d byte%s\n", record.file.c_str(), record.line, record.size,
                      record.size > 1 ? "s" : "");
        debugger_output(line);
        std::fputs(line, file);
        total += record.size;
    }
    const std::string separator(59, '-');
    std::fprintf(file, "%s\n", separator.c_str());
    debugger_output((separator + "\n").c_str());
    // The kilobyte figure is an integer division: 1536 bytes print as 1KB.
    std::snprintf(line, sizeof line, "Total Unfreed: %lld bytes (%lldKB)\n\n", total, total / 1024);
    debugger_output(line);
    std::fputs(line, file);
    const bool written = std::ferror(file) == 0;
    // fclose stands first in the test so that the file is closed even after a failed write.
    return std::fclose(file) == 0 && written;
}

}  // namespace Kiln
