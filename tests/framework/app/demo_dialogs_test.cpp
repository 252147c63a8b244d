/*
 * Checks the arithmetic and bookkeeping behind the playback dialogs without showing any window.
 * Free functions turn a typed time into a target update and list the markers still ahead;
 * DialogApp then replaces the two dialog runners with prepared answers, so the surrounding show
 * functions can be followed from stored text to new target. The last test feeds single playback
 * keys to a fresh application. Times count back from the demo's end and are converted to updates
 * through the frame time.
 */
#include <gtest/gtest.h>

#include <climits>

#include "framework/app/demo_dialogs.h"
#include "platform/registry.h"
#include "tests/framework/app/fake_app.h"
#include "tests/support/test_support.h"

namespace {

// One second is added to the typed time. "1:30" is 90 + 1 = 91 seconds, or 9100 updates of 10 ms,
// and "1:2:3" is 3723 + 1 = 3724 seconds. Text without digits counts as zero and so lands one
// second before the end; in "1:" the lone 1 is taken as seconds.
TEST(DemoJump, TimeTextGivesTheUpdateBeforeTheEnd) {
    struct Case {
        const char* text;
        std::int32_t length, frame_time, target;
    } cases[] = {
        {"1:30", 20000, 10, 20000 - 9100},
        {"", 20000, 10, 20000 - 100},
        {"1:", 20000, 10, 20000 - 200},  // empty parts are skipped
        {":30", 20000, 10, 20000 - 3100},
        {"1:2:3", 500000, 10, 500000 - 372400},
        {"abc", 20000, 10, 20000 - 100},
        {" 7x", 20000, 20, 20000 - 400},
        {"1:30", 20000, 0, 20000 - 91000},  // a zero frame time counts as 1 ms
        // Absurd texts saturate instead of wrapping round.
        {"99999999999999999999999:99:99", 20000, 10, INT32_MIN},
        {"-99999999999999999999999", 20000, 1, INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Kiln::demo_jump_target(c.length, Kiln::demo_jump_seconds(c.text), c.frame_time), c.target) << c.text;
}

// A marker at the current update, like "start" at 100, is already too late. The time shown runs
// from the marker to the demo's end: (400000 - 300) updates of 10 ms are 3997 seconds, or
// 01:06:37.
TEST(DemoMarkers, OnlyMarkersAheadAreListedWithTheTimeLeft) {
    const std::vector<Kiln::DemoMarker> markers = {{"start", 100}, {"early", 50}, {"boss", 300}, {"end", 400000}};
    const auto items = Kiln::marker_list_items(markers, 100, 400000, 10);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "boss (01:06:37)");
    EXPECT_EQ(items[0].update, 300);
    EXPECT_EQ(items[1].text, "end (00:00:00)");
}

class DialogApp : public kiln_test::FakeApp {
public:
    // A starting value no dialog would be given, so a dialog that was not shown differs from one
    // shown with empty text.
    std::string shown_text = "<not shown>";
    std::string answer;
    bool ok = true;
    std::vector<std::string> listed;
    int chosen = -1;
    bool run_demo_jump_dialog(std::string& text) override {
        shown_text = text;
        // The answer is written even when ok is false, so the cancel check proves that the caller
        // ignores the text.
        text = answer;
        return ok;
    }
    int run_marker_list_dialog(const std::vector<std::string>& items) override {
        listed = items;
        return chosen;
    }
};

class DemoDialogTest : public ::testing::Test {
protected:
    kiln_test::TempDir dir;
    void SetUp() override { platform::set_registry_file(dir.file("registry.dat")); }
    void TearDown() override { platform::set_registry_file(""); }
};

// The last jump text is kept only where the application's key exists; an
// application without a key never touches the settings store.
TEST_F(DemoDialogTest, JumpTextIsKeptUnderAnExistingKeyOnly) {
    DialogApp app;
    app.m_demo_playing = true;
    app.m_demo_length = 20000;
    app.answer = "1:30";
    app.show_demo_jump_dialog();  // no registry key at all
    EXPECT_EQ(app.m_demo_target_update, 20000 - 9100);
    EXPECT_EQ(app.shown_text, "");

    app.m_registry_key = "Kavrosta17\\Jump Test\\";
    app.answer = "2";
    app.show_demo_jump_dialog();  // the key does not exist: it is not created
    app.answer = "";
    // Had the previous call created the key, "2" would come up here as the starting text.
    app.show_demo_jump_dialog();
    EXPECT_EQ(app.shown_text, "");

    app.m_demo_playing = false;  // the key made the ordinary way
    ASSERT_TRUE(app.registry_write_dword("Other", 1));
    app.m_demo_playing = true;
    app.answer = "0:45";
    app.show_demo_jump_dialog();
    app.answer = "9";
    // Shows the text kept by the call before, then answers 9: 9 + 1 seconds are 1000 updates
    // before the end.
    app.show_demo_jump_dialog();
    EXPECT_EQ(app.shown_text, "0:45");
    EXPECT_EQ(app.m_demo_target_update, 20000 - 1000);

    // Cancel changes nothing.
    app.ok = false;
    app.answer = "1";
    app.show_demo_jump_dialog();
    EXPECT_EQ(app.m_demo_target_update, 20000 - 1000);
}

TEST_F(DemoDialogTest, MarkerChosenFromTheListBecomesTheTarget) {
    DialogApp app;
    app.m_demo_playing = true;
    app.m_demo_length = 1000;
    app.m_update_count = 100;
    app.m_demo_markers = {{"gone", 90}, {"next", 700}};
    // The index refers to the filtered list. "gone" at 90 lies behind update 100 and is dropped,
    // so 0 means "next", although that is the second marker of the demo.
    app.chosen = 0;
    app.show_marker_list_dialog();
    EXPECT_EQ(app.listed, (std::vector<std::string>{"next (00:00:03)"}));
    EXPECT_EQ(app.m_demo_target_update, 700);
    app.m_demo_target_update = 0;
    app.chosen = -1;  // closed without a choice
    app.show_marker_list_dialog();
    EXPECT_EQ(app.m_demo_target_update, 0);
}

// Digits set a target measured back from the end: "4" gives 12000 updates, "9" gives 500 and "0"
// the end itself. "n" aims one update ahead, 50 + 1 = 51, and marks a single step. "+" and "-"
// scale the speed by 1.5 and its inverse, so one undoes the other.
TEST(DemoPlaybackKeys, TypedKeysSteerThePlayback) {
    struct Case {
        char key;
        double multiplier;
        std::int32_t target;
        bool single_step, run_to_end, paused;
    } cases[] = {
        {'+', 1.5, 0, false, false, false},          {'-', 2.0 / 3.0, 0, false, false, false},
        {'=', 1.0, 0, false, false, false},          {'0', 1.0, 100000, false, false, false},
        {'4', 1.0, 100000 - 12000, false, false, false}, {'9', 1.0, 100000 - 500, false, false, false},
        {'n', 1.0, 51, true, false, false},          {'M', 1.0, 0, false, true, false},
        {'p', 1.0, 0, false, false, true},           {'x', 1.0, 0, false, false, false},
    };
    for (const auto& c : cases) {
        // A fresh application per key keeps one key's speed, target or pause from leaking into the
        // next case.
        kiln_test::FakeApp app;
        app.m_demo_playing = true;
        app.m_demo_length = 100000;
        app.m_update_count = 50;
        app.demo_playback_char(c.key);
        EXPECT_DOUBLE_EQ(app.m_update_multiplier, c.multiplier) << c.key;
        EXPECT_EQ(app.m_demo_target_update, c.target) << c.key;
        EXPECT_EQ(app.m_demo_single_step, c.single_step) << c.key;
        EXPECT_EQ(app.m_demo_run_to_end, c.run_to_end) << c.key;
        EXPECT_EQ(app.m_demo_paused, c.paused) << c.key;
    }
}

}  // namespace
