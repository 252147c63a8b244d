/*
 * Checks the text file that a leak tracker leaves in the working folder when it is destroyed. Each
 * test moves into a temporary folder and lets the tracker go out of scope in an inner block, so
 * the report, if there is one, is finished before it is looked for.
 */
#include "framework/foundation/leak_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/paths.h"
#include "tests/support/test_support.h"

namespace {

using kiln_test::ScopedCwd;
using kiln_test::TempDir;

TEST(LeakReport, SwitchedOffTheEndOfTrackingWritesNothing) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    {
        Kiln::LeakTracker tracker;
        tracker.add(0x1000, 10, "a.cpp", 1);
    }
    EXPECT_FALSE(platform::path_exists(dir.file("mem_leaks.txt")));
}

TEST(LeakReport, ReportListsRecordsByAddressWithTheirTotal) {
    // The day may start with a space, and regex_match has to cover the whole file, so stray text
    // fails as well.
    const std::string header = "Memory Leak Report for [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}\n\n";
    const std::string separator(59, '-');
    // The higher address goes in first, to show that the report sorts. The total is 2999 + 1 =
    // 3000 bytes, given as 2KB because 3000 / 1024 is cut down, not rounded.
    const struct {
        const char* name;
        std::vector<std::tuple<std::uintptr_t, int, const char*, int>> records;
        std::string body;
    } cases[] = {
        {"empty", {}, separator + "\nTotal Unfreed: 0 bytes \\(0KB\\)\n\n"},
        {"records",
         {{0x3000, 2999, "b.cpp", 20}, {0x1000, 1, "a.cpp", 10}},
         "a\\.cpp\\(10\\) : Leak 1 byte\nb\\.cpp\\(20\\) : Leak 2999 bytes\n" + separator +
             "\nTotal Unfreed: 3000 bytes \\(2KB\\)\n\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ScopedCwd cwd(dir.path());
        {
            Kiln::LeakTracker tracker;
            for (const auto& [address, size, file, line] : c.records) tracker.add(address, size, file, line);
            tracker.add(0x2000, 5, "freed.cpp", 3);
            tracker.remove(0x2000);
            tracker.report_at_exit = true;
        }
        const std::string text = kiln_test::read_file(dir.file("mem_leaks.txt"));
        EXPECT_TRUE(std::regex_match(text, std::regex(header + c.body))) << c.name << ":\n" << text;
    }
}

}  // namespace
