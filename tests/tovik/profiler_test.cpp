/*
 * Checks the text of the profiler's report against a clock that the tests control. Scopes nest
 * into a tree of nodes by name and parent, and the report prints each node's share of the total,
 * its time and its call count. The tree is shared by the whole process, so tests clear it before
 * and after use. Reports go to profile.log in the current folder, which each test points to a
 * temporary one.
 */
#include "tovik/profiler.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/clock.h"
#include "tests/support/test_support.h"

namespace {

// A fresh profiler on a hand-driven clock, reporting into a private folder.
class ProfilerTest : public ::testing::Test {
protected:
    // The clock and the folder are in place before the body clears the tree. The destructor's body
    // runs before the members go, so the final clearing still uses the manual clock.
    ProfilerTest() : m_clock_scope(m_clock), m_cwd(m_dir.path()) { tovik::clear_profile(); }
    ~ProfilerTest() override { tovik::clear_profile(); }

    std::string report(float threshold) {
        tovik::write_profile_report(threshold);
        return kiln_test::read_file(m_dir.file("profile.log"));
    }

    platform::ManualClock m_clock;
    platform::ScopedClock m_clock_scope;
    kiln_test::TempDir m_dir;
    kiln_test::ScopedCwd m_cwd;
};

TEST_F(ProfilerTest, ReportWithMainStillRunning) {
    tovik::ProfileScope main_scope("Main");
    m_clock.advance_ms(20);
    for (int i = 0; i < 3; ++i) {
        tovik::ProfileScope update("Game::update()");
        m_clock.advance_ms(10);
    }
    {
        tovik::ProfileScope tick("App_Impl_::tick()");
        tovik::ProfileScope update("Game::update()");  // another parent, another node
        m_clock.advance_ms(20);
    }
    m_clock.advance_ms(30);

    // The total is 20 + 3 x 10 + 20 + 30 = 100 ms, counted up to now for the open Main scope.
    // Percentages refer to that total, not to the parent. The figure in brackets is the part
    // covered by child nodes: 20 + 30 of Main's 100 ms gives 50.00. Times are in seconds, averages
    // in milliseconds.
    const std::string expected =
        "Time lost on profile: 0\n"
        "all: 100.00%[100.00]. time: 0.10\n"
        "  Main: 100.00%[50.00]. time: 0.10. n: 1. average: 100.00\n"
        "    App_Impl_::tick(): 20.00%[100.00]. time: 0.02. n: 1. average: 20.00\n"
        "      Game::update(): 20.00%. time: 0.02. n: 1. average: 20.00\n"
        "    Game::update(): 30.00%. time: 0.03. n: 3. average: 10.00\n";
    EXPECT_EQ(report(1.0f), expected);
    EXPECT_EQ(report(1.0f), expected) << "a second report without a reset gives the same numbers";

    // Threshold 0 shows the node of the profiler's own measurement too.
    EXPECT_NE(report(0.0f).find("    one_profile_time_measure: 0.00%. time: 0.00. n: 100. average: 0.00\n"),
              std::string::npos);
}

TEST_F(ProfilerTest, AlwaysShownNodeUnderTheThreshold) {
    tovik::ProfileScope main_scope("Main");
    {
        tovik::ProfileScope hidden("hidden parent");
        tovik::ProfileScope tiny("tiny", true);
        m_clock.advance_ns(500000);
    }
    m_clock.advance_ms(99);
    // Brings the total to 0.5 + 99 + 0.5 = 100 ms, so tiny has exactly 0.50%, below the threshold
    // of 1. Only its flag gets it printed, at its usual depth, while the parent with the same
    // share is left out.
    m_clock.advance_ns(500000);
    const std::string text = report(1.0f);
    EXPECT_NE(text.find("      tiny: 0.50%. time: 0.00. n: 1. average: 0.00\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden parent"), std::string::npos) << text;
}

TEST_F(ProfilerTest, ResetKeepsTheTreeAndRestartsRunningScopes) {
    tovik::ProfileScope main_scope("Main");
    {
        tovik::ProfileScope step("App_Impl_::tick()");
        m_clock.advance_ms(40);
    }
    tovik::reset_profile();
    m_clock.advance_ms(10);
    // Main counts only the 10 ms since the reset. Its brackets show that the child node is still
    // in the tree, now with no time and therefore under the threshold.
    EXPECT_EQ(report(0.5f),
              "Time lost on profile: 0\n"
              "all: 100.00%[100.00]. time: 0.01\n"
              "  Main: 100.00%[0.00]. time: 0.01. n: 1. average: 10.00\n");
}

TEST_F(ProfilerTest, NothingMeasured) {
    // Without any time the total's share is 0%, so a threshold of 1 drops even the "all" line.
    EXPECT_EQ(report(1.0f), "Time lost on profile: 0\n");
    EXPECT_EQ(report(0.0f), "Time lost on profile: 0\nall: 0.00%. time: 0.00\n");
    { tovik::ProfileScope empty("empty"); }
    EXPECT_EQ(report(0.0f),
              "Time lost on profile: 0\n"
              "all: 0.00%[0.00]. time: 0.00\n"
              "  empty: 0.00%[0.00]. time: 0.00. n: 1. average: 0.00\n"
              "    one_profile_time_measure: 0.00%. time: 0.00. n: 100. average: 0.00\n");
}

// Every read of the clock costs time, so the profiler's own cost is large
// against the measured work.
class CostlyClock final : public platform::Clock {
public:
    std::uint64_t now_ns() override { return m_now += 1000; }
    void sleep_ns(std::uint64_t ns) override { m_now += ns; }

private:
    std::uint64_t m_now = 0;
};

TEST(ProfilerCostTest, CorrectedTimesNeverWrapBelowZero) {
    CostlyClock clock;
    platform::ScopedClock use(clock);
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd(dir.path());
    tovik::clear_profile();
    {
        tovik::ProfileScope main_scope("Main");
        // The scopes do no work, so the measured time comes from clock reads alone. Taking off the
        // profiler's own cost could push an unsigned time below zero, and a wrapped 64-bit count
        // of nanoseconds would print as about 18 billion seconds. Hence the limit of 1 second
        // below.
        for (int i = 0; i < 1000; ++i) {
            tovik::ProfileScope outer("outer");
            tovik::ProfileScope inner("inner");
        }
        tovik::write_profile_report(0.0f);
    }
    tovik::clear_profile();
    const std::string text = kiln_test::read_file(dir.file("profile.log"));
    const std::regex number(R"(time: ([0-9.]+))");
    int lines = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it, ++lines)
        EXPECT_LT(std::stod((*it)[1]), 1.0) << text;
    EXPECT_GE(lines, 4) << text;
    EXPECT_EQ(text.find('-'), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
}

}  // namespace
