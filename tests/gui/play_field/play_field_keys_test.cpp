// The play field's key table: which keys act, under which conditions
// (menu and pause callbacks, debug/@cheating, the editor and its focus, edit
// mode), and which are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/play_field/play_field_keys.h"
#include "tovik/kiln/gui/events.h"

namespace {

using namespace tovik::game::gui;
namespace kiln = tovik::kiln;

// Writes into the log of the host, so that calls to the editor and to the host stand in one order.
// Some entries differ from the method names: show_at_origin gives "show_at_left" and delete_place
// gives "delete_selected".
class RecordingEditor : public EditorKeyTarget {
public:
    explicit RecordingEditor(std::vector<std::string>& log) : m_log(log) {}
    bool has_focus() const override { return focus; }
    void hide_panel() override { m_log.push_back("hide"); }
    void show_at_origin() override { m_log.push_back("show_at_left"); }
    void show_at_right() override { m_log.push_back("show_at_right"); }
    void copy_drawing_params() override { m_log.push_back("copy_params"); }
    void paste_drawing_params() override { m_log.push_back("paste_params"); }
    void undo() override { m_log.push_back("undo"); }
    void redo() override { m_log.push_back("redo"); }
    void next_plane() override { m_log.push_back("next_place"); }
    void previous_plane() override { m_log.push_back("previous_place"); }
    void delete_place() override { m_log.push_back("delete_selected"); }
    bool focus = false;

private:
    std::vector<std::string>& m_log;
};

// Each condition that the key table asks about is a plain field here, off or zero at the start. A
// test sets what it needs and reads the calls from the log.
class FakeKeyHost : public PlayFieldKeyHost {
public:
    // An empty function means that there is no callback. The handler has to check for that, since
    // calling an empty std::function throws.
    const std::function<void()>& on_menu() const override { return menu; }
    const std::function<void()>& on_pause() const override { return pause; }
    // One call serves both arrows: the first argument picks the flag, the second is true for a
    // press and false for a release.
    void set_scroll_key(bool left, bool down) override { (left ? scroll_left : scroll_right) = down; }
    bool cheating() const override { return cheat; }
    // The pointer can be set in every case, because with_editor alone decides whether the handler
    // sees an editor or null.
    EditorKeyTarget* editor() const override { return with_editor ? editor_ptr : nullptr; }
    int game_mode() const override { return mode; }
    void toggle_edit_mode() override { log.push_back("toggle_edit_mode"); }
    void save_level_progress() override { log.push_back("save_level_progress"); }
    void load_autosave() override { log.push_back("load_autosave"); }
    void show_editor_dialogs() override { log.push_back("show_editor_dialogs"); }
    void complete_mission() override { log.push_back("complete_mission"); }
    void fail_mission() override { log.push_back("fail_mission"); }
    bool window_focus_held() const override { return window_focus; }
    void write_profile() override { log.push_back("write_profile"); }

    std::function<void()> menu, pause;
    bool scroll_left = false, scroll_right = false;
    bool cheat = false, with_editor = false, window_focus = false;
    int mode = 0;
    std::vector<std::string> log;
    // Not owned: the editor is a local of the test and must outlive the key presses.
    EditorKeyTarget* editor_ptr = nullptr;
};

// Makes a new event for each press, so a consumer set in an earlier one cannot carry over.
kiln::EventResult press(FakeKeyHost& host, std::uint32_t key) {
    kiln::KeyPressEvent event(kiln::Input{}, key, 0);
    return handle_play_field_key(host, event);
}

TEST(PlayFieldKeys, EscapeIsTakenOnlyWithAMenuCallback) {
    FakeKeyHost host;
    // With no menu to open the key is left to others, so it must not be reported as taken.
    EXPECT_FALSE(press(host, key_code::escape).taken);
    int menus = 0;
    host.menu = [&] { ++menus; };
    EXPECT_TRUE(press(host, key_code::escape).taken);
    EXPECT_EQ(menus, 1);
    // A key another control consumed is left alone.
    kiln::KeyPressEvent consumed(kiln::Input{}, key_code::escape, 0);
    kiln::Control* someone = reinterpret_cast<kiln::Control*>(&host);
    consumed.set_consumer(someone);
    // The callback is still set, so the consumer alone keeps the menu from opening a second time;
    // the count stays at 1.
    EXPECT_FALSE(handle_play_field_key(host, consumed).taken);
    EXPECT_EQ(menus, 1);
}

TEST(PlayFieldKeys, SpacePausesWithoutTakingTheKey) {
    FakeKeyHost host;
    EXPECT_FALSE(press(host, key_code::space).taken);
    int pauses = 0;
    host.pause = [&] { ++pauses; };
    // The callback runs, yet the result is the same as without one: a caller cannot tell from it
    // whether the game was paused.
    EXPECT_FALSE(press(host, key_code::space).taken);
    EXPECT_EQ(pauses, 1);
}

// The handler takes both kinds of event, and a press sets a flag that its own release clears. With
// both arrows held, letting go of the left one must leave the right one scrolling.
TEST(PlayFieldKeys, ArrowFlagsLastUntilTheirRelease) {
    FakeKeyHost host;
    press(host, key_code::left);
    press(host, key_code::right);
    EXPECT_TRUE(host.scroll_left);
    EXPECT_TRUE(host.scroll_right);
    kiln::KeyReleaseEvent left_up(kiln::Input{}, key_code::left);
    EXPECT_FALSE(handle_play_field_key(host, left_up).taken);
    EXPECT_FALSE(host.scroll_left);
    EXPECT_TRUE(host.scroll_right);
    kiln::KeyReleaseEvent right_up(kiln::Input{}, key_code::right);
    handle_play_field_key(host, right_up);
    EXPECT_FALSE(host.scroll_right);
}

TEST(PlayFieldKeys, DeveloperKeysFollowCheatingTheEditorAndItsFocus) {
    // The conditions of one press and the calls it must cause, in order. Mode 0 is play and mode 1
    // is editing; focus is the editor's own, not the window's.
    struct Case {
        std::uint32_t key;
        bool cheat;
        bool editor;
        int mode;
        bool focus;
        std::vector<std::string> expected;
    };
    using V = std::vector<std::string>;
    // F2 and F3 ask for cheating, F6 and F7 for an editor, and F4 for both. F5 asks for cheating
    // and moves the editor's panel first if there is one. C and X need cheating and an editor, and
    // the mode chooses between ending the mission and editing; focus blocks them in edit mode. The
    // rows come in pairs that often differ in one condition, so a failing row points to the check
    // that broke.
    const Case cases[] = {
        {key_code::f2, false, false, 0, false, V{}},
        {key_code::f2, true, false, 0, false, V{"save_level_progress"}},
        {key_code::f3, true, false, 0, false, V{"load_autosave"}},
        {key_code::f3, false, true, 0, false, V{}},
        {key_code::f4, true, false, 0, false, V{}},
        {key_code::f4, true, true, 0, false, V{"toggle_edit_mode"}},
        {key_code::f5, true, false, 0, false, V{"show_editor_dialogs"}},
        {key_code::f5, true, true, 0, false, V{"show_at_left", "show_editor_dialogs"}},
        {key_code::f5, false, true, 0, false, V{}},
        {key_code::f6, false, true, 0, false, V{"hide"}},
        {key_code::f7, false, true, 0, false, V{"show_at_right"}},
        {key_code::f7, true, false, 0, false, V{}},
        // C and X: win and lose at once in play, edit in edit mode.
        {key_code::c, false, false, 0, false, V{}},
        {key_code::c, false, true, 0, false, V{}},
        {key_code::c, true, false, 0, false, V{}},
        {key_code::c, true, true, 0, false, V{"complete_mission"}},
        {key_code::c, true, true, 1, false, V{"copy_params"}},
        {key_code::c, true, true, 1, true, V{}},
        {key_code::x, true, true, 0, false, V{"fail_mission"}},
        {key_code::x, true, true, 1, false, V{"redo"}},
        {key_code::x, true, true, 1, true, V{}},
        // The editing keys need a free editor only.
        {key_code::v, false, true, 1, false, V{"paste_params"}},
        {key_code::v, false, true, 0, false, V{}},
        {key_code::v, false, true, 1, true, V{}},
        {key_code::z, false, true, 1, false, V{"undo"}},
        {key_code::z, false, false, 1, false, V{}},
        {key_code::plus, false, true, 1, false, V{"next_place"}},
        {key_code::minus, false, true, 1, false, V{"previous_place"}},
        {key_code::minus, false, true, 1, true, V{}},
        {key_code::del, false, true, 1, false, V{"delete_selected"}},
        {key_code::del, false, true, 1, true, V{}},
        // P: the profiler report with cheating, unless the editor holds the focus.
        {key_code::p, false, false, 0, false, V{}},
        {key_code::p, true, false, 0, false, V{"write_profile"}},
        {key_code::p, true, true, 1, false, V{"write_profile"}},
        {key_code::p, true, true, 1, true, V{}},
        // Other keys do nothing.
        {65, true, true, 1, false, V{}},
    };
    // A new host and editor for each row, so no flag or log entry leaks into the next. The host
    // comes first, as the editor keeps a reference to its log.
    for (const Case& c : cases) {
        FakeKeyHost host;
        RecordingEditor editor(host.log);
        editor.focus = c.focus;
        host.editor_ptr = &editor;
        host.cheat = c.cheat;
        host.with_editor = c.editor;
        host.mode = c.mode;
        // None of these keys is reported as taken, even when it has acted.
        EXPECT_FALSE(press(host, c.key).taken) << c.key;
        // The whole log is compared, so an extra call fails the row as surely as a missing one.
        EXPECT_EQ(host.log, c.expected) << "key " << c.key << " cheat " << c.cheat << " editor " << c.editor
                                        << " mode " << c.mode << " focus " << c.focus;
    }
}

// The setting is that of the table row in which Delete removes the selection: an editor, mode 1
// and no editor focus. The window's held focus is the one difference, so it must be what stops the
// key.
TEST(PlayFieldKeys, DeleteWaitsForTheWindowsFocusToBeFree) {
    FakeKeyHost host;
    RecordingEditor editor(host.log);
    host.editor_ptr = &editor;
    host.with_editor = true;
    host.mode = 1;
    host.window_focus = true;
    press(host, key_code::del);
    EXPECT_TRUE(host.log.empty());
}

}  // namespace
