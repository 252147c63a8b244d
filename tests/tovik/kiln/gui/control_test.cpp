/*
 * Drives GUI controls directly and through the widget each one owns, checking geometry, parenting,
 * weak references, mouse input, skin values and screen lookup. A recording subclass logs the
 * virtual hooks it receives, so a test can compare both which hooks ran and in what order. Tests
 * that look at one step clear that log first. Objects are declared in a deliberate order, because
 * several results depend on which of parent, child, skin or screen is destroyed first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/widget_manager.h"
#include "tests/tovik/kiln/gui/gui_test_support.h"
#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/gui/control_property_holder.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/screens.h"

namespace {

using tovik::kiln::Control;
using tovik::kiln::ControlWeakRef;
using Point = tovik::math::Point2<int>;
using Size = tovik::math::Dimensions2<int>;

// Appends one name per hook call, so comparing the whole list also catches extra, missing or
// reordered calls.
struct HookControl : Control {
    using Control::Control;
    std::vector<std::string> calls;
    bool keep_position = false;
    void adjust_position(Point& p) override {
        calls.push_back("adjust_position");
        // Writing the current position back into the proposed one turns the move into no change,
        // which lets a test veto set_position().
        if (keep_position) p = position();
    }
    void on_position_changed() override { calls.push_back("position_changed"); }
    void adjust_dimensions(Size&) override { calls.push_back("adjust_dimensions"); }
    void on_dimensions_changed() override { calls.push_back("dimensions_changed"); }
    void on_child_added() override { calls.push_back("child_added"); }
    void on_left_press(int, int) override { calls.push_back("left_press"); }
    void on_left_double_click(int, int) override { calls.push_back("left_double"); }
    void on_left_release(int, int) override { calls.push_back("left_release"); }
    void on_right_press(int, int) override { calls.push_back("right_press"); }
    void on_right_double_click(int, int) override { calls.push_back("right_double"); }
    void on_right_release(int, int) override { calls.push_back("right_release"); }
    bool visual_editable() override { return !multi_instance(); }
};

TEST(Control, SizeAndPositionChangeOnlyWhenTheyDiffer) {
    HookControl c;
    // The negative width is raised to 0 before it is stored, while the height of 10 passes
    // unchanged.
    c.set_dimensions({-5, 10});
    EXPECT_EQ(c.dimensions(), (Size{0, 10}));
    EXPECT_EQ(c.calls, (std::vector<std::string>{"adjust_dimensions", "dimensions_changed"}));
    c.calls.clear();
    c.set_dimensions({0, 10});
    // {-1, 10} becomes {0, 10}, which equals the stored size. The comparison therefore has to come
    // after the clamping, or this call would run the hooks.
    c.set_dimensions({-1, 10});
    EXPECT_TRUE(c.calls.empty()) << "the current size calls neither hook";

    c.set_position({3, 4});
    EXPECT_EQ(c.position(), (Point{3, 4}));
    c.calls.clear();
    c.keep_position = true;
    // {7, 8} differs from {3, 4}, so the adjusting hook runs. It puts {3, 4} back, and the second
    // comparison then finds nothing to announce.
    c.set_position({7, 8});
    EXPECT_EQ(c.position(), (Point{3, 4}));
    EXPECT_EQ(c.calls, (std::vector<std::string>{"adjust_position"})) << "no move, no position hook";
}

TEST(Control, HitExcludesTheRightAndBottomEdges) {
    Control parent;
    parent.set_position({5, 5});
    Control c;
    parent.add_child(c);
    c.set_position({5, 5});  // (10, 10) on the screen
    c.set_dimensions({20, 20});
    EXPECT_EQ(c.absolute_position(), (Point{10, 10}));
    EXPECT_TRUE(c.hit({10, 10}));
    // The control starts at 10 and is 20 wide, so it covers 10 to 29; 30 is the first coordinate
    // outside.
    EXPECT_TRUE(c.hit({29, 29}));
    EXPECT_FALSE(c.hit({30, 10}));
    EXPECT_FALSE(c.hit({10, 30}));
    EXPECT_FALSE(c.hit({9, 10}));
}

TEST(Control, AddingAChildWithAParentMovesIt) {
    HookControl first, second;
    Control child;
    first.add_child(child);
    // Drops the child_added entry from the first add, so that the later check proves losing a
    // child calls no recorded hook on the old parent.
    first.calls.clear();
    second.add_child(child);
    EXPECT_EQ(child.parent(), &second);
    EXPECT_FALSE(first.widget()->has_widget(child.widget()));
    EXPECT_EQ(second.widget()->children().back(), child.widget());
    EXPECT_EQ(second.calls, (std::vector<std::string>{"child_added"}));
    EXPECT_TRUE(first.calls.empty());
    child.detach();
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_TRUE(second.widget()->children().empty());
}

TEST(Control, WeakReferencesOutliveTheControl) {
    auto c = std::make_unique<Control>();
    ControlWeakRef first = ControlWeakRef::make(c.get());
    ControlWeakRef second = ControlWeakRef::make(c.get());
    // Two references give a count of 3: the living control accounts for the remaining one, so the
    // record can outlast either side.
    EXPECT_EQ(c->liveness_record()->count, 3);
    ControlWeakRef copy = first;
    EXPECT_EQ(copy.get(), c.get());
    // Destroying the control must empty the references already made, since they hold no ownership
    // that would keep it alive.
    c.reset();
    EXPECT_EQ(first.get(), nullptr);
    ControlWeakRef late = second;
    EXPECT_EQ(late.get(), nullptr) << "a copy of a dead reference is empty";
    // The record goes with the last reference (leak-checked under ASan).
}

TEST(Control, AParentGoingFirstDetachesItsChildren) {
    Control child;
    {
        Control parent;
        // Declared after parent, so it is destroyed first and leaves child; then parent goes and
        // must clear the link in child, which outlives both.
        Control grandchild(child, "");
        parent.add_child(child);
        EXPECT_EQ(grandchild.parent(), &child);
    }
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_TRUE(child.widget()->children().empty()) << "the grandchild left with its own destruction";
    EXPECT_EQ(child.widget()->parent(), nullptr);
}

TEST(Control, TheWidgetForwardsTheFrameworksMouseCalls) {
    HookControl c;
    // The third argument selects the button, 0 for left and 1 for right, and the fourth is the
    // click count. Nine calls yield six hooks: a release with count 2, button 2 and a press with
    // count 3 reach none.
    c.widget()->mouse_down(1, 1, 0, 1);
    c.widget()->mouse_down(1, 1, 0, 2);
    c.widget()->mouse_up(1, 1, 0, 1);
    c.widget()->mouse_up(1, 1, 0, 2);
    c.widget()->mouse_down(1, 1, 1, 1);
    c.widget()->mouse_down(1, 1, 1, 2);
    c.widget()->mouse_up(1, 1, 1, 1);
    c.widget()->mouse_down(1, 1, 2, 1);
    c.widget()->mouse_down(1, 1, 0, 3);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"left_press", "left_double", "left_release", "right_press",
                                                 "right_double", "right_release"}));
}

TEST(Control, ASkinnedControlTakesItsRectangleAndPropertiesFromTheSkin) {
    // Declared before the controls, so the skin is still there while they are destroyed.
    gui_test::ScopedLanguageSkin skin(
        "<menu><ok position=\"10; 20\" dimensions=\"30; 40\"/>"
        "<item position=\"1; 2\" dimensions=\"3; 4\" multi_instances=\"TRUE\"/></menu>");
    HookControl ok("menu/ok");
    EXPECT_EQ(ok.position(), (Point{10, 20}));
    EXPECT_EQ(ok.dimensions(), (Size{30, 40}));
    ASSERT_NE(ok.property_holder(), nullptr);
    EXPECT_EQ(skin_test::property_text(skin.managers.language, "menu/ok", "position"), "10; 20");

    // Editing the property moves the control at once.
    ok.property_holder()->set_position({15, 25});
    EXPECT_EQ(ok.position(), (Point{15, 25}));
    EXPECT_EQ(ok.property_holder()->position(), (Point{15, 25}));
    // A size set through the property holder gets the same clamping as set_dimensions(): -3
    // becomes 0.
    ok.property_holder()->set_dimensions({-3, 9});
    EXPECT_EQ(ok.dimensions(), (Size{0, 9}));

    HookControl item("menu/item");
    EXPECT_EQ(item.position(), (Point{1, 2}));
    EXPECT_TRUE(item.multi_instance());
    // multi_instances="TRUE" leaves the control without a property holder, so callers must check
    // for null before editing through it.
    EXPECT_EQ(item.property_holder(), nullptr);
    EXPECT_FALSE(item.visual_editable());

    HookControl child(ok, "menu/missing");
    EXPECT_EQ(child.dimensions(), (Size{0, 0})) << "absent values read as (0, 0)";
    EXPECT_EQ(child.parent(), &ok);
}

TEST(Control, OnTopScreenAsksTheScreenItLiesOn) {
    gui_test::ScopedLanguageSkin skin("<menu/>");
    tovik::screens::ScreenSystem system;
    tovik::screens::Screen lower(system), upper(system);
    tovik::kiln::ScreenControl lower_root("", lower), upper_root("", upper);
    Control inside(lower_root, "");
    Control deeper(inside, "");
    Control loose;
    // The push is only queued; calculate() has to run before the screen counts as being on top.
    system.queue_push_screen(&lower);
    system.calculate();
    // The answer is found through the ancestors: deeper lies in inside, which lies in lower_root,
    // which belongs to lower. A control with no such chain, like loose, gets false.
    EXPECT_TRUE(deeper.on_top_screen());
    EXPECT_FALSE(loose.on_top_screen());
    system.queue_push_screen(&upper);
    system.calculate();
    EXPECT_FALSE(deeper.on_top_screen());
    EXPECT_TRUE(upper_root.on_top_screen());
}

}  // namespace
