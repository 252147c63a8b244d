/*
 * Drives the application's crash-report text and its debug keys directly, without a real window or
 * wall clock. A manual clock supplies the elapsed time in the report, so the expected text can be
 * compared byte for byte. The key tests send raw key codes to debug_key and read the outcome from
 * recorded message boxes. Tuned sites and the timing measurement live outside the application
 * object, so each key test leaves them reset or stopped.
 */
#include <gtest/gtest.h>

#include "framework/foundation/live_tuning.h"
#include "framework/foundation/perf_timing.h"
#include "platform/clock.h"
#include "tests/framework/app/fake_app.h"

namespace {

struct KeyApp : kiln_test::FakeApp {
    bool alt_down = false;
    int keys_cleared = 0;
    std::vector<std::pair<std::string, std::string>> messages;  // title, text
    // Only 0x12, the virtual-key code of Alt, is ever reported as held, so alt_down alone decides
    // whether R (0x52) counts as Alt+R.
    bool widget_key_down(int key) override { return key == 0x12 && alt_down; }
    void clear_widget_keys() override { ++keys_cleared; }
    void show_message(const std::string& text, const std::string& title, MessageIcon) override {
        messages.emplace_back(title, text);
    }
    int message_box(const std::string& text, const std::string& title, std::uint32_t) override {
        messages.emplace_back(title, text);
        return 0;
    }
};

TEST(AppCrashHooks, ReportSectionNamesProductTimeScreenAndThread) {
    platform::ManualClock clock(5'000'000'000ull);
    platform::ScopedClock scoped(clock);
    kiln_test::FakeApp app;
    app.m_product_name = "Amber Vale";
    app.m_product_version = "1.0.3";
    app.m_main_thread = 0x2A;
    const struct {
        std::uint64_t elapsed_ms;
        bool windowed;
        const char* tail;
    } cases[] = {
        {0, true, "Time Loaded: 00:00:00\r\nFullscreen: No\r\nPrimary ThreadId: 2A\r\n"},
        {3723'999, false, "Time Loaded: 01:02:03\r\nFullscreen: Yes\r\nPrimary ThreadId: 2A\r\n"},
    };
    std::uint64_t advanced = 0;
    for (const auto& c : cases) {
        // Cases give time since the start while the clock moves by steps, so the part already
        // advanced is subtracted. 3723'999 ms is 3600 + 120 + 3 seconds and 999 ms, shown as
        // 01:02:03: the fraction is dropped, not rounded.
        clock.advance_ms(c.elapsed_ms - advanced);
        advanced = c.elapsed_ms;
        app.m_is_windowed = c.windowed;
        std::string text;
        app.crash_report_section(text);
        EXPECT_EQ(text, std::string("Product: Amber Vale\r\nVersion: 1.0.3\r\n") + c.tail);
    }
    // The foundation reaches the same application through its seam.
    EXPECT_EQ(Kiln::app_hooks(), &app);
    EXPECT_EQ(app.app_product_name(), "Amber Vale");
}

TEST(AppDeveloperKeys, AltRWithoutTunedSitesWarnsAndClearsTheKeys) {
    Kiln::modval_reset();
    KeyApp app;
    app.debug_key(0x52);  // R alone does nothing
    EXPECT_TRUE(app.messages.empty());
    app.alt_down = true;
    app.debug_key(0x52);
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].first, "MODVAL WARNING!");
    EXPECT_EQ(app.messages[0].second, "WARNING: No file changes detected.  Files parsed: \r\n  none");
    EXPECT_EQ(app.keys_cleared, 1);
    Kiln::modval_reset();
}

TEST(AppDeveloperKeys, F2StartsThenReportsATimingMeasurement) {
    KeyApp app;
    app.debug_key(113);
    EXPECT_TRUE(Kiln::perf_timing_running());
    EXPECT_TRUE(app.messages.empty());
    // The same key (113, F2) toggles: the first press starts silently, the second stops and shows
    // the one box.
    app.debug_key(113);
    EXPECT_FALSE(Kiln::perf_timing_running());
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].first, "Perf Results");
}

}  // namespace
