// The allocation leak report: a debugging aid that keeps a table of live heap
// allocations with the source file and line that made them, and, when asked,
// writes what is still in the table to "mem_leaks.txt" in the working folder
// (and to the standard error stream, the debugger's output here) when the
// process ends. Nothing in the program enters allocations by default and the
// report is off, so normal runs write nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Kiln {

struct LeakRecord {
    int size = 0;
    std::string file;  // at most 260 characters
    int line = 0;
};

class LeakTracker {
public:
    LeakTracker();
    // Writes the report when report_at_exit is set.
    ~LeakTracker();
    LeakTracker(const LeakTracker&) = delete;
    LeakTracker& operator=(const LeakTracker&) = delete;

    void add(std::uintptr_t address, int size, const char* file, int line);
    void remove(std::uintptr_t address);
    // Writes "mem_leaks.txt" (nothing once tracking has ended); false when
    // the file could not be made.
    bool write_report();

    std::atomic<bool> enabled{false};
    std::atomic<bool> report_at_exit{false};

private:
    std::mutex m_lock;
    std::map<std::uintptr_t, LeakRecord> m_records;  // by address, ascending
};

// The process's tracker, made during static initialisation and ended with
// the process.
LeakTracker& leak_tracker();
// Asks for the report at process exit (off unless a developer turns it on).
void set_leak_report_at_exit(bool on);
void write_memory_leak_report();

}  // namespace Kiln
