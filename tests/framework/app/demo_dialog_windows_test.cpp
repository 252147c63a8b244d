// The playback dialogs shown for real in a widget tree and driven through
// scripted message steps: what they answer for typed text, the buttons, a
// double-clicked marker and a loop that ends; that they leave nothing
// behind; and that the played game holds still while one is up.
#include <gtest/gtest.h>

#include <functional>

#include "framework/app/dialog.h"
#include "framework/app/edit_widget.h"
#include "framework/app/list_widget.h"
#include "framework/app/widget_fonts.h"
#include "platform/window_messages.h"
#include "tests/framework/app/scripted_tree_app.h"

namespace {

using Kiln::Dialog;

// Fonts from make_font are all given the address of this one list, so it has to outlive them; at
// namespace scope it does.
std::vector<kiln_test::FakeFont::Drawn> g_drawn;
// Only the point size is used. The name and style flags are ignored, so text is measured the same
// on any machine, whatever fonts are installed.
Kiln::Font* make_font(Kiln::AppBase*, const std::string&, int points, int, bool, bool, bool) {
    return new kiln_test::FakeFont(&g_drawn, points, points + 2);
}

// A real widget tree on an 800 x 600 game area, driven by scripted steps.
struct PlaybackApp : kiln_test::ScriptedTreeApp {
    using Kiln::AppBase::process_queued_messages;
    using Kiln::AppBase::run_demo_jump_dialog;
    using Kiln::AppBase::run_marker_list_dialog;

    // The font maker is global and is set after the base class has been built. Two of these apps
    // must not overlap, because the first one destroyed would clear the maker for both; the loops
    // below build and destroy one app per case.
    PlaybackApp() : ScriptedTreeApp(800, 600) { Kiln::set_system_font_maker(make_font); }
    ~PlaybackApp() override { Kiln::set_system_font_maker(nullptr); }

    // The last dialog in the list, or null when none is up. control() and the button steps
    // dereference it unchecked, so they belong inside a script step, while a dialog is running.
    Dialog* shown() const { return m_dialog_list.empty() ? nullptr : m_dialog_list.back(); }
    // Searches the dialog's direct children and returns the first of type W, or null. The position
    // of the widget found is relative to the dialog.
    template <typename W>
    W* control() const {
        for (Kiln::Widget* w : shown()->children())
            if (auto* c = dynamic_cast<W*>(w)) return c;
        return nullptr;
    }
    // Uses the widget's own x and y as tree coordinates. That suits the Ok and Cancel buttons,
    // which are placed in the manager's coordinates; a child of the dialog needs the dialog's
    // origin added, as click_line does.
    void click(Kiln::Widget* w, int clicks = 1) {
        mouse.click(w->x + w->width / 2, w->y + w->height / 2, clicks);
    }
    // Line `line` of the marker list, in the manager's coordinates.
    void click_line(int line, int clicks) {
        Kiln::ListWidget* list = control<Kiln::ListWidget>();
        const int lx = shown()->x + list->x + 10;
        const int ly = shown()->y + list->y + 4 + line * list->line_height() + 1;
        mouse.click(lx, ly, clicks);
    }
    // Characters go straight to the tree and bypass window_proc, so the sorting of live input from
    // playback keys is left to the last test.
    void type(const std::string& text) {
        for (char c : text) tree->key_char(wchar_t(c));
    }
    void key(int k) {
        tree->key_down(k);
        tree->key_up(k);
    }
    // Nothing of a dialog may stay registered or in the tree.
    void expect_clean() {
        // A closed dialog is deleted later, not on the spot, so pending deletes are run before
        // anything is counted.
        flush_deferred_deletes();
        EXPECT_EQ(dialog_count(), 0);
        EXPECT_TRUE(tree->children().empty());
        EXPECT_EQ(tree->m_base_modal_widget, nullptr);
        EXPECT_FALSE(m_demo_dialog_open.load());
    }
};

TEST(JumpToTimeDialog, AnswersTheTextOnlyForOk) {
    struct Case {
        const char* name;
        std::string shown;  // the text it starts with
        std::vector<std::function<void(PlaybackApp&)>> steps;
        bool ok;
        std::string text;
    };
    // The text is captured by value because the step runs long after this call has returned.
    const auto type = [](std::string t) { return [t](PlaybackApp& a) { a.type(t); }; };
    const auto press_ok = [](PlaybackApp& a) { a.click(a.shown()->m_yes_button.get()); };
    const auto press_cancel = [](PlaybackApp& a) { a.click(a.shown()->m_no_button.get()); };
    // Steps run one after another inside the dialog's message loop. A script that runs out ends
    // the loop, which has to count as a cancel.
    const std::vector<Case> cases = {
        {"typed and Ok", "", {type("1:30"), press_ok}, true, "1:30"},
        {"Enter is Ok", "", {type("1:30"), [](PlaybackApp& a) { a.key(13); }}, true, "1:30"},
        {"typing replaces the last text, which comes up selected", "2:00", {type("45"), press_ok}, true, "45"},
        {"Ok on the last text keeps it", "2:00", {press_ok}, true, "2:00"},
        {"Cancel leaves the text as it was", "2:00", {type("1:30"), press_cancel}, false, "2:00"},
        {"Escape cancels", "", {type("1:30"), [](PlaybackApp& a) { a.key(27); }}, false, ""},
        {"the loop ends first", "", {type("1:30")}, false, ""},
        {"taken away and deleted meanwhile", "",
         {type("1:30"), [](PlaybackApp& a) { a.kill_dialog_by_id(a.shown()->m_id); }}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackApp app;
        for (const auto& step : c.steps) app.script.push_back([&app, step] { step(app); });
        std::string text = c.shown;
        // The text goes in as the starting value and comes back as the answer. It may change only
        // with Ok: "2:00" with "1:30" typed and then Cancel must still be "2:00".
        EXPECT_EQ(app.run_demo_jump_dialog(text), c.ok);
        EXPECT_EQ(text, c.text);
        // An empty script proves that the dialog did not close before its last step.
        EXPECT_TRUE(app.script.empty());
        app.expect_clean();
    }
}

TEST(JumpToTimeDialog, LooksAsItShould) {
    PlaybackApp app;
    app.script.push_back([&app] {
        Dialog* d = app.shown();
        // A failed ASSERT here leaves just this step, not the test; it still protects the lines
        // below from a null dialog.
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->is_modal());
        EXPECT_EQ(d->m_header, L"Jump To Time");
        EXPECT_EQ(d->m_yes_button->m_label, L"Ok");
        EXPECT_EQ(d->m_no_button->m_label, L"Cancel");
        Kiln::EditWidget* edit = app.control<Kiln::EditWidget>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->m_id, 100);
        // With the focus already on the edit field, the user can type without clicking it first.
        EXPECT_EQ(app.tree->m_focus_widget, edit);
        // The edit field lies inside the frame, above the buttons.
        EXPECT_GE(edit->x, 0);
        EXPECT_LE(edit->x + edit->width, d->width);
        // The field's y is relative to the dialog and the button's is not, hence the dialog's y on
        // the left side.
        EXPECT_LE(d->y + edit->y + edit->height, d->m_yes_button->y);
    });
    std::string text;
    EXPECT_FALSE(app.run_demo_jump_dialog(text));
}

TEST(MarkerListDialog, AnswersTheDoubleClickedMarker) {
    const std::vector<std::string> items = {"intro (00:02:00)", "boss (00:01:00)", "end (00:00:10)"};
    struct Case {
        const char* name;
        std::vector<std::function<void(PlaybackApp&)>> steps;
        int chosen;
    };
    // The answer is the zero-based index into items, or -1 for no choice. A real double click
    // arrives as a click with count 1 followed by one with count 2, which the first case
    // reproduces.
    const std::vector<Case> cases = {
        {"the second marker", {[](PlaybackApp& a) { a.click_line(1, 1), a.click_line(1, 2); }}, 1},
        {"a single click only marks it",
         {[](PlaybackApp& a) { a.click_line(2, 1); },
          [](PlaybackApp& a) {
              // The line is selected, yet the button that follows still answers -1: a choice takes
              // a double click.
              EXPECT_EQ(a.control<Kiln::ListWidget>()->m_selected, 2);
              a.click(a.shown()->m_yes_button.get());
          }},
         -1},
        {"a double click below the last line picks nothing",
         {[](PlaybackApp& a) { a.click_line(6, 2); }, [](PlaybackApp& a) { a.click(a.shown()->m_yes_button.get()); }},
         -1},
        {"the loop ends first", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackApp app;
        // This check runs as the first step of each case, before the case's own clicks; for the
        // case without steps it is the whole script.
        app.script.push_back([&app] {
            Kiln::ListWidget* list = app.control<Kiln::ListWidget>();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(app.shown()->m_header, L"Marker List");
            EXPECT_EQ(list->m_lines, (std::vector<std::wstring>{L"intro (00:02:00)", L"boss (00:01:00)",
                                                               L"end (00:00:10)"}));
        });
        for (const auto& step : c.steps) app.script.push_back([&app, step] { step(app); });
        EXPECT_EQ(app.run_marker_list_dialog(items), c.chosen);
        EXPECT_TRUE(app.script.empty());
        app.expect_clean();
    }
}

TEST(MarkerListDialog, WideEnoughForItsLongestEntry) {
    PlaybackApp app;
    // That is 5 pixels a character. The list must hold all 600, while the dialog around it still
    // fits the 800 pixel game area.
    const std::string long_name(120, 'x');  // 600 pixels in the test font
    app.script.push_back([&app] {
        Kiln::ListWidget* list = app.control<Kiln::ListWidget>();
        EXPECT_GE(list->width, 600);
        EXPECT_LE(app.shown()->x + app.shown()->width, 800);
        EXPECT_GE(app.shown()->x, 0);
    });
    EXPECT_EQ(app.run_marker_list_dialog({long_name}), -1);
}

// While a playback dialog is up the live input is the dialog's: typed
// digits are not playback keys, and the game neither updates nor replays.
TEST(PlaybackDialogs, TheGameHoldsStillAndLiveInputReachesTheDialog) {
    PlaybackApp app;
    app.m_demo_playing = true;
    app.m_demo_length = 5000;
    // A jump to update 100 is pending at update 40, so a game that was not held would have updates
    // to replay.
    app.m_demo_target_update = 100;
    app.m_update_count = 40;
    // Takes the route of real window input: window_proc receives the message, then the queue is
    // processed, which is where dialog input and playback keys part.
    const auto live = [&app](std::uint32_t message, std::uint32_t wparam) {
        app.window_proc(nullptr, message, wparam, 0);
        app.process_queued_messages(false);
    };
    app.script.push_back([&] {
        for (char c : std::string("1:30")) live(platform::WM_CHAR, std::uint8_t(c));
        EXPECT_FALSE(app.process_update());
        EXPECT_EQ(app.m_update_count, 40);
    });
    app.script.push_back([&] { live(platform::WM_KEYDOWN, 13); });
    std::string text;
    EXPECT_TRUE(app.run_demo_jump_dialog(text));
    EXPECT_EQ(text, "1:30");
    EXPECT_EQ(app.m_demo_target_update, 100);  // the typed "0" did not jump to the end
    app.expect_clean();

    // Afterwards live input is ignored again, and typed keys steer.
    live(platform::WM_CHAR, '0');
    // With no dialog up, the same "0" is a playback key again and sets the target to the demo's
    // length.
    EXPECT_EQ(app.m_demo_target_update, 5000);
}

}  // namespace
