// The widget tree driven by scripted input: roles (over, capture, focus),
// modal layers, hit testing, z order, passes that change the tree while they
// run, and the dirty redraw into the screen image.
#include <gtest/gtest.h>

#include <memory>

#include "framework/app/app_base.h"
#include "tests/framework/app/fake_app.h"
#include "tests/framework/app/widget_test_support.h"

namespace {

using kiln_test::EventLog;
using kiln_test::MouseScript;
using kiln_test::RecordingWidget;
using Kiln::Rect;
using Strings = std::vector<std::string>;

// A manager of 200 x 200 and the widgets of one test. The widgets are
// declared first so that the manager goes first.
struct Tree {
    // Each widget keeps a pointer to this log, so it is declared before them. Members go in
    // reverse order: mouse, manager, widgets and the log last.
    EventLog log;
    std::vector<std::unique_ptr<RecordingWidget>> widgets;
    Kiln::WidgetManager m{nullptr};
    // It is built from m and therefore has to stay below it.
    MouseScript mouse{m};

    Tree() { m.set_areas(0, 0, 200, 200); }

    // r is in the parent's coordinates, and a null parent means the manager itself. The widget is
    // owned by the list, so the returned pointer stays valid while the list grows. Its index there
    // is its order of creation, whatever parent it has; several tests reach widgets as widgets[1]
    // or widgets[2].
    RecordingWidget* add(const std::string& name, const Rect& r, Kiln::WidgetContainer* parent = nullptr,
                         bool focusable = false) {
        widgets.push_back(std::make_unique<RecordingWidget>(name, &log, r, focusable));
        RecordingWidget* w = widgets.back().get();
        (parent ? parent : &m)->add_widget(w);
        return w;
    }
    // Lists the children from the lowest to the topmost. The cast is unchecked, so the container
    // may hold only RecordingWidget children.
    Strings names(const Kiln::WidgetContainer& c) const {
        Strings out;
        for (const Kiln::Widget* w : c.children()) out.push_back(static_cast<const RecordingWidget*>(w)->name);
        return out;
    }
};

TEST(WidgetTreeInput, CursorMovesHandTheOverRoleToTheTopmostWidget) {
    Tree t;
    // A spans 0 to 49 and B 40 to 89, so they share the square from 40 to 49, where B wins because
    // it was added later. C lies inside A at 5 to 14.
    auto* a = t.add("A", Rect(0, 0, 50, 50));
    t.add("B", Rect(40, 40, 50, 50));
    t.add("C", Rect(5, 5, 10, 10), a);

    t.mouse.move(20, 20);
    EXPECT_EQ(t.log.take(), (Strings{"A:enter", "A:move(20,20)"}));
    // The point is in the shared square. A leaves before B enters, and B sees 45 - 40 = 5 on both
    // axes.
    t.mouse.move(45, 45);
    EXPECT_EQ(t.log.take(), (Strings{"A:leave", "B:enter", "B:move(5,5)"}));
    t.mouse.move(8, 8);
    EXPECT_EQ(t.log.take(), (Strings{"B:leave", "C:enter", "C:move(3,3)"}));
    // The same position again is no move, so nothing is logged.
    t.mouse.move(8, 8);
    EXPECT_EQ(t.log.take(), Strings{});
    // The point is still inside C, yet the exit takes the over role away and gives it to nobody.
    t.m.mouse_exit(8, 8);
    EXPECT_EQ(t.log.take(), Strings{"C:leave"});
    EXPECT_EQ(t.m.m_over_widget, nullptr);
}

TEST(WidgetTreeInput, HeldButtonKeepsTheMouseOnThePressedWidgetUntilEveryButtonIsUp) {
    Tree t;
    auto* a = t.add("A", Rect(0, 0, 50, 50));
    t.add("B", Rect(100, 0, 50, 50));

    // The expected entries show that a press brings the cursor to its point first: enter and move
    // come before the down.
    t.mouse.press(10, 10);
    EXPECT_EQ(t.log.take(), (Strings{"A:enter", "A:move(10,10)", "A:down(10,10) b0 n1"}));
    // Off the widget it leaves; the widget below the cursor does not enter.
    t.mouse.move(120, 10);
    EXPECT_EQ(t.log.take(), (Strings{"A:drag(120,10)", "A:leave"}));
    t.mouse.move(20, 20);
    EXPECT_EQ(t.log.take(), (Strings{"A:drag(20,20)", "A:enter"}));

    // A second button goes to the widget holding the mouse, wherever it is.
    t.mouse.move(120, 10);
    t.log.take();
    // The sign of the last argument picks the button and its size is the click count: -1 is button
    // 1 pressed once. The manager is called directly, so no drag entry comes before the down.
    t.m.mouse_down(120, 10, -1);
    EXPECT_EQ(t.log.take(), Strings{"A:down(120,10) b1 n1"});

    // The first release ends the pressed look, not the capture.
    t.mouse.release(120, 10);
    EXPECT_EQ(t.log.take(), (Strings{"A:drag(120,10)", "A:up(120,10) b0 n1"}));
    // The pressed look and the capture end at different times. The buttons are bits, 1 for button
    // 0 and 2 for button 1: both held make 3, and releasing button 0 leaves 2, which keeps A
    // captured.
    EXPECT_FALSE(a->m_is_down);
    EXPECT_EQ(t.m.m_captured_widget, a);
    EXPECT_EQ(t.m.m_down_buttons, 2);

    // This is the last button up, so the capture ends and the widget under the cursor gets the
    // over role at once, without a further move. B starts at x 100 and sees 130 - 100 = 30.
    t.mouse.release(130, 10, -1);
    EXPECT_EQ(t.log.take(), (Strings{"A:drag(130,10)", "A:up(130,10) b1 n1", "B:enter", "B:move(30,10)"}));
    EXPECT_EQ(t.m.m_captured_widget, nullptr);
    EXPECT_EQ(t.m.m_down_buttons, 0);
}

TEST(WidgetTreeInput, PressOnEmptySpaceHoldsTheMouseForNobody) {
    Tree t;
    t.add("A", Rect(0, 0, 50, 50));
    // The button counts as held although no widget took the press. Until it is up, moving over A
    // must not make A enter.
    t.mouse.press(100, 100);
    EXPECT_EQ(t.m.m_down_buttons, 1);
    EXPECT_EQ(t.m.m_captured_widget, nullptr);
    t.mouse.move(10, 10);
    EXPECT_EQ(t.log.take(), Strings{});
    // The release frees the mouse, and A enters at the position where the cursor already is. It
    // gets no up, since it never got a down.
    t.mouse.release(10, 10);
    EXPECT_EQ(t.log.take(), (Strings{"A:enter", "A:move(10,10)"}));
}

// A captured widget inside a moved parent gets its release in its own
// coordinates, whichever way the release comes.
TEST(WidgetTreeInput, NestedCapturedWidgetGetsReleaseInItsOwnCoordinates) {
    // Three ways for a held widget to lose the mouse. Each ends with the cursor at (150,160), and
    // each has to send the same up entry.
    const std::vector<std::pair<std::string, std::function<void(Tree&)>>> releases = {
        {"button release", [](Tree& t) { t.mouse.release(150, 160); }},
        {"release_mouse", [](Tree& t) {
             // release_mouse takes no position, so the up has to use the last one the manager saw.
             // The move puts that at (150,160) first.
             t.mouse.move(150, 160);
             t.m.release_mouse();
         }},
        {"disabled while held", [](Tree& t) {
             t.mouse.move(150, 160);
             // widgets[1] is C, the second widget added below.
             t.widgets[1]->set_disabled(true);
         }},
    };
    for (const auto& [name, release] : releases) {
        SCOPED_TRACE(name);
        Tree t;
        auto* p = t.add("P", Rect(100, 100, 100, 100));
        // C's corner is at (100 + 10, 100 + 20) = (110,120) in the manager. The press at (115,125)
        // is therefore (5,5) in C, and the release at (150,160) is (40,40), outside C's 30 x 30
        // area but still delivered to it.
        auto* c = t.add("C", Rect(10, 20, 30, 30), p);
        c->log_moves = false;
        p->log_moves = false;
        t.mouse.press(115, 125);
        EXPECT_EQ(t.log.take(), (Strings{"C:enter", "C:down(5,5) b0 n1"}));
        release(t);
        const Strings got = t.log.take();
        // Only the up entry is searched for, because the drag and leave entries around it are not
        // what this test fixes.
        EXPECT_NE(std::find(got.begin(), got.end(), "C:up(40,40) b0 n1"), got.end()) << ::testing::PrintToString(got);
        EXPECT_FALSE(c->m_is_down);
        EXPECT_EQ(t.m.m_captured_widget, nullptr);
    }
}

TEST(WidgetTreeInput, FocusFollowsPressesAndTheApplicationsFocus) {
    Tree t;
    auto* f1 = t.add("F1", Rect(0, 0, 50, 50), nullptr, true);
    auto* f2 = t.add("F2", Rect(60, 0, 50, 50), nullptr, true);
    auto* n = t.add("N", Rect(120, 0, 50, 50));
    for (auto* w : {f1, f2, n}) w->log_moves = false;

    // The focus is handed over before the down, so a widget already has it when it handles the
    // press.
    t.mouse.click(10, 10);
    EXPECT_EQ(t.log.take(), (Strings{"F1:enter", "F1:got_focus", "F1:down(10,10) b0 n1", "F1:drag(10,10)",
                                     "F1:up(10,10) b0 n1"}));
    // A widget that does not want the focus leaves it where it is.
    t.mouse.click(130, 10);
    t.log.take();
    // Key 65 is not released here. It stays held on purpose, for the deactivation below.
    t.m.key_down(65);
    t.m.key_char(L'a');
    t.m.mouse_wheel(-2);
    EXPECT_EQ(t.log.take(), (Strings{"F1:key_down 65", "F1:char 97", "F1:wheel -2"}));

    // Deactivation releases the held keys to the focus widget first.
    t.m.app_lost_focus();
    EXPECT_EQ(t.log.take(), (Strings{"F1:key_up 65", "F1:lost_focus"}));
    EXPECT_FALSE(t.m.key_held(65));
    // The manager remembers which widget had the focus and gives it back. The key released on
    // deactivation is not pressed again.
    t.m.app_got_focus();
    EXPECT_EQ(t.log.take(), Strings{"F1:got_focus"});

    t.m.set_focus(f2);
    EXPECT_EQ(t.log.take(), (Strings{"F1:lost_focus", "F2:got_focus"}));
    // A widget outside the tree cannot take the focus.
    RecordingWidget stray("S", &t.log, Rect(0, 0, 1, 1));
    // The old focus widget loses the focus even though the new one is refused, so the call ends
    // with no focus widget at all.
    t.m.set_focus(&stray);
    EXPECT_EQ(t.log.take(), Strings{"F2:lost_focus"});
    EXPECT_EQ(t.m.m_focus_widget, nullptr);
}

TEST(WidgetTreeInput, CtrlTabReachesTheFocusWidgetOnlyAsAKeyDown) {
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "with Ctrl" : "without Ctrl");
        Tree t;
        auto* f = t.add("F", Rect(0, 0, 50, 50), nullptr, true);
        t.m.set_focus(f);
        t.log.take();
        // Key 17 is Ctrl and 9 is Tab. The Ctrl press reaches the focus widget too, so the log is
        // emptied once more before the Tab is sent.
        if (ctrl) t.m.key_down(17);
        t.log.take();
        t.m.key_down(9);
        t.m.key_char(L'\t');
        t.m.key_up(9);
        // With Ctrl held the character and the key-up are kept back, so a widget must not wait for
        // a key-up after each key-down.
        EXPECT_EQ(t.log.take(), ctrl ? Strings{"F:key_down 9"} : (Strings{"F:key_down 9", "F:char 9", "F:key_up 9"}));
    }
}

TEST(WidgetTreeInput, HitTestHonoursVisibilityDisablingInsetsAndFlags) {
    struct Case {
        const char* name;
        std::function<void(RecordingWidget& upper, RecordingWidget& inner)> setup;
        int x, y;
        const char* expected;  // "" for none
    };
    // In the manager's coordinates L spans 0 to 149, U 0 to 99 and K, a child of U, 10 to 29. So
    // (50,50) lies in U and L, and (15,15) in all three. A disabled widget still takes the hit and
    // gives none, while one that is invisible or not mouse-visible lets it through to L. With the
    // left inset of 60, U can be hit only from x 60 on: 50 falls through and 70 does not. In the
    // last case x 100 is the first column outside U, while y 99 is still inside.
    const std::vector<Case> cases = {
        {"plain", [](RecordingWidget&, RecordingWidget&) {}, 50, 50, "U"},
        {"child over its parent", [](RecordingWidget&, RecordingWidget&) {}, 15, 15, "K"},
        {"disabled upper hides what is below", [](RecordingWidget& u, RecordingWidget&) { u.m_disabled = true; }, 50, 50,
         ""},
        {"invisible upper hides its subtree", [](RecordingWidget& u, RecordingWidget&) { u.m_visible = false; }, 15, 15,
         "L"},
        {"not mouse-visible: passes through",
         [](RecordingWidget& u, RecordingWidget&) { u.m_mouse_visible = false; }, 50, 50, "L"},
        {"not mouse-visible: children still hit",
         [](RecordingWidget& u, RecordingWidget&) { u.m_mouse_visible = false; }, 15, 15, "K"},
        {"inset left edge", [](RecordingWidget& u, RecordingWidget&) { u.m_inset_left = 60; }, 50, 50, "L"},
        {"inside the inset", [](RecordingWidget& u, RecordingWidget&) { u.m_inset_left = 60; }, 70, 50, "U"},
        {"mouse bit removed from the subtree",
         [](RecordingWidget& u, RecordingWidget&) { u.m_flag_changes.remove_flags = 16; }, 15, 15, "L"},
        {"right and bottom edges are outside", [](RecordingWidget&, RecordingWidget&) {}, 100, 99, "L"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        t.add("L", Rect(0, 0, 150, 150));
        auto* u = t.add("U", Rect(0, 0, 100, 100));
        auto* k = t.add("K", Rect(10, 10, 20, 20), u);
        c.setup(*u, *k);
        // Casting a null result is allowed and gives null, so the check on the next line still
        // works.
        auto* hit = static_cast<RecordingWidget*>(t.m.widget_at(c.x, c.y));
        EXPECT_EQ(hit ? hit->name : std::string(), c.expected);
    }
}

TEST(WidgetTreeInput, ModalLayerTakesMouseFocusAndCaptureFromLowerSiblings) {
    Tree t;
    auto* lower = t.add("L", Rect(0, 0, 50, 50), nullptr, true);
    auto* dialog = t.add("D", Rect(100, 0, 80, 80));
    t.add("K", Rect(10, 10, 20, 20), dialog);
    for (auto& w : t.widgets) w->log_moves = false;

    t.mouse.press(10, 10);
    EXPECT_EQ(t.log.take(), (Strings{"L:enter", "L:got_focus", "L:down(10,10) b0 n1"}));
    // The button is still held on L when the layer opens. L has to get its leave, up and
    // lost_focus now, since the layer keeps the later release from it.
    t.m.add_base_modal_default(dialog);
    EXPECT_EQ(t.log.take(), (Strings{"L:leave", "L:up(10,10) b0 n1", "L:lost_focus"}));
    EXPECT_EQ(t.m.m_down_buttons, 0);

    // The lower sibling cannot be hit; the dialog's own widgets can.
    t.mouse.click(10, 10);
    EXPECT_EQ(t.log.take(), Strings{});
    // K's corner is at (110,10), so the click is (5,5) in K. Neither K nor the dialog wants the
    // focus, so nobody gets it while the layer is open.
    t.mouse.click(115, 15);
    EXPECT_EQ(t.log.take(), (Strings{"K:enter", "K:down(5,5) b0 n1", "K:drag(5,5)", "K:up(5,5) b0 n1"}));

    // Closing the layer gives the focus back.
    t.m.remove_base_modal(dialog);
    EXPECT_EQ(t.log.take(), Strings{"L:got_focus"});
    EXPECT_EQ(t.m.m_focus_widget, lower);
    EXPECT_EQ(t.m.m_base_modal_widget, nullptr);
    // K kept the over role from the click before and leaves only now. L has the focus already, so
    // no second got_focus comes before the down.
    t.mouse.click(10, 10);
    EXPECT_EQ(t.log.take(),
              (Strings{"K:leave", "L:enter", "L:down(10,10) b0 n1", "L:drag(10,10)", "L:up(10,10) b0 n1"}));
}

TEST(WidgetTreeInput, ModalChangesApplyToLowerSiblingsInThePasses) {
    Tree t;
    auto* lower = t.add("L", Rect(0, 0, 10, 10));
    auto* dialog = t.add("D", Rect(0, 0, 10, 10));
    auto* above = t.add("A", Rect(0, 0, 10, 10));
    for (auto* w : {lower, dialog, above}) w->log_updates = true;
    // The second value holds the flags taken away from the siblings below the dialog. L loses its
    // updates, while the dialog and A, which lies above it, keep theirs.
    t.m.add_base_modal(dialog, Kiln::WidgetFlagChanges{0, Kiln::WIDGETFLAGS_UPDATE});
    t.m.update_frame();
    EXPECT_EQ(t.log.take(), (Strings{"D:update", "A:update"}));
    // Nothing is stored in L itself: once the layer is gone, the next pass updates it again.
    t.m.remove_base_modal(dialog);
    t.m.update_frame();
    EXPECT_EQ(t.log.take(), (Strings{"L:update", "D:update", "A:update"}));
}

TEST(WidgetTreeInput, PressOutsideThePopupRemovesItFirst) {
    Tree t;
    auto* under = t.add("U", Rect(0, 0, 100, 100));
    under->log_moves = false;
    RecordingWidget popup("P", &t.log, Rect(0, 0, 30, 30));
    // The call also puts the popup into the manager, on top of U, as has_widget shows below.
    t.m.set_popup_command_widget(&popup);
    t.mouse.press(10, 10);  // inside: it stays
    t.mouse.release(10, 10);
    EXPECT_TRUE(t.m.has_widget(&popup));
    t.log.take();
    // The press is not used up by closing the popup. It goes on to U, which enters and gets the
    // down. The popup leaves before that.
    t.mouse.press(50, 50);
    EXPECT_FALSE(t.m.has_widget(&popup));
    EXPECT_EQ(t.m.m_popup_command_widget, nullptr);
    EXPECT_EQ(t.log.take(), (Strings{"P:leave", "U:enter", "U:down(50,50) b0 n1"}));
    t.mouse.release(50, 50);
}

TEST(WidgetTreeInput, DisablingAndEnablingUnderTheCursor) {
    Tree t;
    auto* a = t.add("A", Rect(0, 0, 50, 50), nullptr, true);
    a->log_moves = false;
    t.mouse.press(10, 10);
    t.log.take();
    // A held widget that is disabled gets everything that ends its roles at once: leave, the up at
    // the last cursor position and the loss of the focus.
    a->set_disabled(true);
    EXPECT_EQ(t.log.take(), (Strings{"A:leave", "A:up(10,10) b0 n1", "A:lost_focus"}));
    // The up was sent on disabling, so the real release must not produce a second one.
    t.mouse.release(10, 10);
    t.mouse.move(12, 12);
    EXPECT_EQ(t.log.take(), Strings{});
    // A enters without a mouse move, because the cursor already rests on it at (12,12). The focus
    // does not come back by itself.
    a->set_disabled(false);
    EXPECT_EQ(t.log.take(), Strings{"A:enter"});
}

// --- Tree changes during passes ---

TEST(WidgetTreePasses, ChangingTheListDuringTheUpdatePassNeitherSkipsNorRepeats) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> in_b_update;
        Strings expected;
    };
    // The indexes 0 to 3 are A to D in the order of creation, which is also the order of the pass.
    // In the last two cases B ends up behind D in the list, where the pass comes by again; B must
    // not be updated a second time in that frame.
    const std::vector<Case> cases = {
        {"B removes itself", [](Tree& t) { t.m.remove_widget(t.widgets[1].get()); },
         {"A:update", "B:update", "C:update", "D:update"}},
        {"B removes the next sibling", [](Tree& t) { t.m.remove_widget(t.widgets[2].get()); },
         {"A:update", "B:update", "D:update"}},
        {"B removes an earlier sibling", [](Tree& t) { t.m.remove_widget(t.widgets[0].get()); },
         {"A:update", "B:update", "C:update", "D:update"}},
        {"B removes itself and the next",
         [](Tree& t) {
             // Once B is out, C is the next one due, and then C goes as well. The pass has to find
             // its place twice, from B to C and from C to D.
             t.m.remove_widget(t.widgets[1].get());
             t.m.remove_widget(t.widgets[2].get());
         },
         {"A:update", "B:update", "D:update"}},
        {"B moves to the front", [](Tree& t) { t.m.bring_to_front(t.widgets[1].get()); },
         {"A:update", "B:update", "C:update", "D:update"}},
        {"B is removed and added again", [](Tree& t) {
             t.m.remove_widget(t.widgets[1].get());
             t.m.add_widget(t.widgets[1].get());
         },
         {"A:update", "B:update", "C:update", "D:update"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        for (const char* name : {"A", "B", "C", "D"}) t.add(name, Rect(0, 0, 10, 10))->log_updates = true;
        Tree* tree = &t;
        const auto action = c.in_b_update;
        // The action runs from inside B's own update, while the manager is walking its list. The
        // hook gets its own copy of the action and a pointer to the tree.
        t.widgets[1]->on_update = [tree, action] { action(*tree); };
        t.m.update_frame();
        EXPECT_EQ(t.log.take(), c.expected);
        t.widgets[1]->on_update = nullptr;
    }
}

TEST(WidgetTreePasses, RemovingAChildWhileItDrawsNeitherSkipsNorRepeats) {
    Tree t;
    Kiln::MemoryImage screen(nullptr);
    screen.allocate(50, 50);
    t.m.set_screen_image(&screen);
    auto* parent = t.add("P", Rect(0, 0, 50, 50));
    for (const char* name : {"A", "B", "C"}) t.add(name, Rect(0, 0, 10, 10), parent)->log_draws = true;
    // P is widgets[0], so its children A, B and C are 1, 2 and 3.
    RecordingWidget* b = t.widgets[2].get();
    // The widget leaves its parent while the parent is still drawing its children. C has to follow
    // all the same, and B has to be gone afterwards.
    b->on_draw = [parent, b] { parent->remove_widget(b); };
    EXPECT_TRUE(t.m.draw_screen());
    EXPECT_EQ(t.log.take(), (Strings{"A:draw", "B:draw", "C:draw"}));
    EXPECT_EQ(t.names(*parent), (Strings{"A", "C"}));
}

TEST(WidgetTreePasses, UpdateRunsOncePerFrameAndTheManagerStaysDirty) {
    Tree t;
    auto* a = t.add("A", Rect(0, 0, 10, 10));
    a->log_updates = true;
    EXPECT_TRUE(t.m.update_frame());  // adding marked it
    // Drawing uses up the mark left by adding A, so the true result of the next update does not
    // come from there.
    t.m.draw_screen();
    EXPECT_TRUE(t.m.update_frame());
    // A second pass in the same frame does not update again.
    Kiln::ModalFlagState state;
    // The flag state has to be filled in before a pass uses it.
    t.m.init_modal_flags(state);
    t.m.update_all(state);
    EXPECT_EQ(t.log.take(), (Strings{"A:update", "A:update"}));
    // Two frames ran and three passes, so the count is 2: an update is tied to the frame and not
    // to the pass.
    EXPECT_EQ(a->m_update_count, 2);
}

// --- Dirty redraw ---

struct Screen {
    Tree t;
    Kiln::MemoryImage image{nullptr};
    // The image is smaller than the manager's 200 x 200. Widgets whose pixels are read have to lie
    // within 100 x 20.
    Screen() {
        image.allocate(100, 20);
        t.m.set_screen_image(&image);
    }
    // The value is laid out as 0xAARRGGBB, so opaque red reads as 0xFFFF0000.
    std::uint32_t at(int x, int y) { return kiln_test::pixel(image, x, y); }
};

TEST(WidgetTreeDrawing, OnlyDirtyTopLevelWidgetsAreRedrawn) {
    Screen s;
    auto* a = s.t.add("A", Rect(0, 0, 20, 20));
    auto* b = s.t.add("B", Rect(30, 0, 20, 20));
    auto* c = s.t.add("C", Rect(60, 0, 20, 20));
    a->fill = Kiln::Color(255, 0, 0);
    b->fill = Kiln::Color(0, 255, 0);
    c->fill = Kiln::Color(0, 0, 255);
    EXPECT_TRUE(s.t.m.draw_screen());
    EXPECT_EQ(s.at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(s.at(35, 5), 0xFF00FF00u);
    EXPECT_EQ(s.at(65, 5), 0xFF0000FFu);

    // Setting fill marks nothing. All three widgets would now draw white, so one that keeps its
    // old colour was not drawn again.
    for (auto* w : {a, b, c}) w->fill = Kiln::Color(255, 255, 255);
    b->mark_dirty();
    EXPECT_TRUE(s.t.m.draw_screen());
    EXPECT_EQ(s.at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(s.at(35, 5), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(65, 5), 0xFF0000FFu);

    // Nothing dirty: nothing drawn.
    EXPECT_FALSE(s.t.m.draw_screen());
    // A child's marking redraws its whole top-level widget.
    auto* inner = s.t.add("I", Rect(2, 2, 4, 4), c);
    // Adding the child marked C. This draw uses that mark up, so the one after it depends on
    // mark_dirty alone.
    s.t.m.draw_screen();
    c->fill = Kiln::Color(1, 2, 3);
    inner->mark_dirty();
    EXPECT_TRUE(s.t.m.draw_screen());
    // The point is (10,10) inside C and outside the child, which spans 2 to 5. The new colour
    // there shows that C itself was drawn and not just the child.
    EXPECT_EQ(s.at(70, 10), 0xFF010203u);
    EXPECT_EQ(s.at(5, 5), 0xFFFF0000u);
}

TEST(WidgetTreeDrawing, WidgetShownAgainIsRedrawn) {
    for (bool top_level : {false, true}) {
        SCOPED_TRACE(top_level ? "top-level widget under another" : "child widget");
        Screen s;
        // Shown spans x 10 to 29 and Cover 20 to 39, both in front of Back. The columns 10 to 19
        // show Shown alone, and 20 to 29 lie under Cover.
        auto* back = s.t.add("Back", Rect(0, 0, 100, 20));
        back->fill = Kiln::Color(0, 0, 255);
        auto* shown = s.t.add("Shown", Rect(10, 0, 20, 20), top_level ? nullptr : back);
        shown->fill = Kiln::Color(255, 0, 0);
        auto* cover = s.t.add("Cover", Rect(20, 0, 20, 20));
        cover->fill = Kiln::Color(0, 255, 0);
        // The order is now Back, Shown, Cover, so Shown really has a widget on each side.
        if (top_level) s.t.m.put_behind(shown, cover);
        s.t.m.draw_screen();
        // Hiding has to repaint what lay underneath, or the red would stay in the image.
        shown->set_visible(false);
        s.t.m.draw_screen();
        EXPECT_EQ(s.at(top_level ? 15 : 12, 5), 0xFF0000FFu);
        shown->set_visible(true);
        s.t.m.draw_screen();
        EXPECT_EQ(s.at(top_level ? 15 : 12, 5), 0xFFFF0000u);
        // Column 25 belongs to Shown and Cover. Redrawing Shown alone would paint red over the
        // green, so Cover has to be drawn after it.
        EXPECT_EQ(s.at(25, 5), 0xFF00FF00u);  // what lies above stays above
    }
}

TEST(WidgetTreeDrawing, MarkingRepaintsOverlappingSiblings) {
    struct Case {
        const char* name;
        bool transparent_top;
        bool translucent_middle;
        Strings drawn;
    };
    // L covers everything, M covers T's area, T lies on top.
    const std::vector<Case> cases = {
        {"opaque top: it and what lies above", false, false, {"T:draw"}},
        {"transparent top: down to the first full cover", true, false, {"M:draw", "T:draw"}},
        {"transparent top over a translucent cover", true, true, {"L:draw", "M:draw", "T:draw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        auto* l = s.t.add("L", Rect(0, 0, 100, 20));
        auto* m = s.t.add("M", Rect(0, 0, 50, 20));
        auto* top = s.t.add("T", Rect(10, 0, 20, 20));
        // This uses up the marks from adding. Logging is switched on only afterwards, so the log
        // holds just the redraw caused by mark_dirty.
        s.t.m.draw_screen();
        for (auto* w : {l, m, top}) w->log_draws = true;
        top->m_transparent = c.transparent_top;
        m->m_translucent = c.translucent_middle;
        top->mark_dirty();
        s.t.m.draw_screen();
        EXPECT_EQ(s.t.log.take(), c.drawn);
    }
    // Marking a lower widget redraws the overlapping one above it.
    Screen s;
    // Low and High share the columns 20 to 29. Apart begins at 60 and touches neither, so it must
    // not appear in the second log.
    auto* low = s.t.add("Low", Rect(0, 0, 30, 20));
    auto* high = s.t.add("High", Rect(20, 0, 30, 20));
    s.t.add("Apart", Rect(60, 0, 10, 10))->log_draws = true;
    s.t.m.draw_screen();
    s.t.log.take();
    low->log_draws = high->log_draws = true;
    low->mark_dirty();
    s.t.m.draw_screen();
    EXPECT_EQ(s.t.log.take(), (Strings{"Low:draw", "High:draw"}));
}

TEST(WidgetTreeDrawing, OverlaysDrawLowestPriorityFirstAndBeforeHigherWidgets) {
    Screen s;
    auto* a = s.t.add("A", Rect(0, 0, 10, 10));
    auto* b = s.t.add("B", Rect(0, 0, 10, 10));
    auto* c = s.t.add("C", Rect(0, 0, 10, 10));
    auto* gone = s.t.add("Gone", Rect(0, 0, 10, 10));
    // The drawing order becomes Gone, A, B, C.
    s.t.m.put_behind(gone, a);
    for (auto* w : {a, b, c, gone}) w->log_draws = true;
    // Queued overlays below this priority have to be drawn before B is. A's overlay of 5 therefore
    // comes between A and B.
    b->m_overlay_priority = 10;
    // Gone queues its overlay first and with the lowest priority. It would come ahead of A's if it
    // were not dropped together with the widget.
    gone->on_draw = [&] { s.t.m.add_deferred_overlay(gone, 1); };
    a->on_draw = [&] {
        s.t.m.add_deferred_overlay(a, 5);
        s.t.m.remove_widget(gone);  // its queued overlay goes with it
    };
    // The overlays are queued as 20 and then 15 but drawn as 15 and then 20: priority decides, not
    // the order of the calls. They come after C, as no widget is left to draw.
    c->on_draw = [&] {
        s.t.m.add_deferred_overlay(c, 20);
        s.t.m.add_deferred_overlay(c, 15);
    };
    s.t.m.draw_screen();
    EXPECT_EQ(s.t.log.take(),
              (Strings{"Gone:draw", "A:draw", "A:overlay 5", "B:draw", "C:draw", "C:overlay 15", "C:overlay 20"}));
}

TEST(WidgetTreeDrawing, DrawNumberShowsOnlyEachDigitsCell) {
    // Cell d of the strip has blue 20 * d + 20 (blending may round it by 1).
    std::vector<std::uint32_t> colours;
    for (std::uint32_t d = 0; d < 10; ++d) colours.push_back(0xFF000000u | (d * 20 + 20));
    // Ten cells of 3 x 4 pixels, one for each digit. The caller owns the image it gets, hence the
    // unique_ptr.
    std::unique_ptr<Kiln::MemoryImage> digits(kiln_test::striped_image(3, 4, colours));
    // Gives the digit whose cell shows at column x, or -1 where nothing was drawn. Digit 3 has
    // blue 80: (80 + 10) / 20 = 4, less 1 is 3. The 10 added makes 79 and 81 give the same digit.
    auto digit_at = [](Kiln::MemoryImage& image, int x) {
        const std::uint32_t p = kiln_test::pixel(image, x, 1);
        return (p >> 24) == 0 ? -1 : int(((p & 0xFF) + 10) / 20) - 1;
    };
    // Zero has to show as one digit and not as nothing. 1203 has a zero inside, which must not be
    // dropped.
    for (const auto& [n, expected] : std::vector<std::pair<int, std::vector<int>>>{{0, {0}}, {1203, {1, 2, 0, 3}}}) {
        SCOPED_TRACE(n);
        Kiln::MemoryImage target(nullptr);
        target.allocate(30, 4);
        Kiln::Graphics g(&target);
        Kiln::Widget w;
        EXPECT_EQ(w.digit_count(n), int(expected.size()));
        // The number starts at x 1 with a gap of 1 between the digits. The cells are 3 wide, so
        // the digits of 1203 begin at 1, 5, 9 and 13.
        w.draw_number(g, n, 1, 0, digits.get(), 1);
        std::vector<int> shown;
        for (int x = 0; x < 30; ++x) shown.push_back(digit_at(target, x));
        // Every column not covered by a digit has to stay empty, including the gaps. A
        // neighbouring cell of the strip showing through would fail here.
        std::vector<int> want(30, -1);
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int c = 0; c < 3; ++c) want[std::size_t(1 + int(i) * 4 + c)] = expected[i];
        EXPECT_EQ(shown, want);
    }
}

// --- Layout ---

TEST(WidgetTreeLayout, ChildrenStayInZOrderAndMoveWithTheOrderOperations) {
    Tree t;
    struct Entry {
        const char* name;
        int z;
    };
    for (const Entry& e : {Entry{"A", 0}, Entry{"Top", 5}, Entry{"B", 0}, Entry{"Bottom", -1}, Entry{"C", 0}}) {
        // Tree::add is not used, because the z order has to be set before the widget joins the
        // manager, which sorts it in at that moment.
        t.widgets.push_back(std::make_unique<RecordingWidget>(e.name, &t.log, Rect()));
        t.widgets.back()->m_z_order = e.z;
        t.m.add_widget(t.widgets.back().get());
    }
    // Lower keys come first, and widgets with equal keys keep the order in which they were added.
    EXPECT_EQ(t.names(t.m), (Strings{"Bottom", "A", "B", "C", "Top"}));
    // The indexes follow the order of creation, not the z order: Top is 1 and Bottom is 3.
    auto* a = t.widgets[0].get();
    auto* b = t.widgets[2].get();
    auto* c = t.widgets[4].get();
    t.m.bring_to_front(a);  // stays below the higher key
    EXPECT_EQ(t.names(t.m), (Strings{"Bottom", "B", "C", "A", "Top"}));
    t.m.send_to_back(a);  // stays above the lower key
    EXPECT_EQ(t.names(t.m), (Strings{"Bottom", "A", "B", "C", "Top"}));
    // Puts a directly above c, so it passes both B and C. put_behind below puts it directly under
    // b again.
    t.m.put_in_front(a, c);
    EXPECT_EQ(t.names(t.m), (Strings{"Bottom", "B", "C", "A", "Top"}));
    t.m.put_behind(a, b);
    EXPECT_EQ(t.names(t.m), (Strings{"Bottom", "A", "B", "C", "Top"}));
    EXPECT_TRUE(t.m.is_below(a, c));
    EXPECT_FALSE(t.m.is_below(c, a));
}

TEST(WidgetTreeLayout, WidgetsMoveBetweenContainersSafely) {
    Tree t;
    RecordingWidget child("C", &t.log, Rect(0, 0, 5, 5));
    auto* holder = t.add("H", Rect(0, 0, 50, 50));
    holder->add_widget(&child);
    // Added elsewhere, it leaves its old container.
    t.m.add_widget(&child);
    EXPECT_FALSE(holder->has_widget(&child));
    EXPECT_EQ(child.parent(), &t.m);
    t.m.remove_widget(&child);
    // A container destroyed with children leaves them free to join another.
    {
        RecordingWidget parent("P", &t.log, Rect(0, 0, 50, 50));
        parent.add_widget(&child);
    }
    // The child outlives its parent here, so its pointer back has to be cleared and not left
    // pointing at a destroyed container.
    EXPECT_EQ(child.parent(), nullptr);
    t.m.add_widget(&child);
    EXPECT_EQ(child.manager(), &t.m);
    // The child was declared after the tree and is destroyed before it, so it has to be out of the
    // manager by then.
    t.m.remove_widget(&child);
}

TEST(WidgetTreeLayout, MouseMappingScalesWindowPointsIntoTheManager) {
    struct Case {
        Rect dest, source;
        int x, y, mx, my;
    };
    // A point is scaled by dest size over source size and then moved by the corner of dest. In the
    // second case x is 100 * 800 / 400 + 10 = 210 and y is 50 * 600 / 300 + 20 = 120. In the
    // third, -1.5 becomes -1 and 1.5 becomes 1. The last has no size to divide by, so only the
    // corners count: 10 - 2 + 5 = 13.
    const std::vector<Case> cases = {
        {Rect(0, 0, 800, 600), Rect(0, 0, 800, 600), 123, 45, 123, 45},
        {Rect(10, 20, 800, 600), Rect(0, 0, 400, 300), 100, 50, 210, 120},
        {Rect(0, 0, 800, 600), Rect(0, 0, 1600, 1200), -3, 3, -1, 1},  // truncates toward zero
        {Rect(5, 5, 100, 100), Rect(2, 2, 0, 0), 10, 10, 13, 13},      // an empty source only moves
    };
    for (const auto& c : cases) {
        Kiln::WidgetManager m(nullptr);
        m.set_mouse_mapping(c.dest, c.source);
        int x = c.x, y = c.y;
        m.map_mouse(x, y);
        EXPECT_EQ(x, c.mx);
        EXPECT_EQ(y, c.my);
        // The manager takes the margin on both sides into its width: 800 + 2 * 10 = 820 in the
        // second case.
        EXPECT_EQ(m.width, c.dest.width + 2 * c.dest.x);
    }
}

// --- The application's widget tree ---

TEST(WidgetTreeApp, ApplicationOwnsARealManagerThatItsFrameDrives) {
    // The log and the widget are declared before the app, so they outlive it and the manager it
    // owns.
    EventLog log;
    RecordingWidget w("W", &log, Rect(0, 0, 10, 10));
    w.log_updates = w.log_draws = true;
    kiln_test::CursorApp app;
    Kiln::WidgetManager* m = app.widget_tree();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->app(), &app);
    m->add_widget(&w);
    app.update_all();
    EXPECT_TRUE(app.widget_manager()->draw_screen());
    EXPECT_EQ(log.take(), (Strings{"W:update", "W:draw"}));
    m->remove_widget(&w);

    // The hand cursor follows the over role.
    w.m_hand_cursor = true;
    m->set_areas(0, 0, 100, 100);
    m->add_widget(&w);
    // The point is inside W, so it gets the over role and the app changes to cursor kind 1. The
    // next move leaves W and brings back kind 0, which makes two updates in all.
    m->mouse_move(5, 5);
    EXPECT_EQ(app.cursor_kind(), 1);
    m->mouse_move(50, 50);
    EXPECT_EQ(app.cursor_kind(), 0);
    EXPECT_EQ(app.cursor_updates, 2);
    m->remove_widget(&w);
}

TEST(WidgetTreeApp, FakeTreesStillReplaceTheManager) {
    kiln_test::FakeApp app;
    // An app with a fake manager has no real tree, so code that asks for one has to expect null.
    // The general widget_manager gives the fake.
    EXPECT_EQ(app.widget_tree(), nullptr);
    EXPECT_EQ(app.widget_manager(), app.widgets);
}

}  // namespace
