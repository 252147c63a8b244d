/*
 * The tests feed window messages to a ScreenSystem and compare the events its controls receive.
 * Taker controls write each event to a shared log as text, together with the control that had
 * already consumed it, so one comparison covers the kind, fields, receivers and order. Top-level
 * controls are placed in a widget manager and may carry children. The last tests use hover
 * messages and direct searches to find which tooltip is shown, and where.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/widget_manager.h"
#include "platform/window_messages.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/kiln/gui/tooltip.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::kiln;
using namespace platform;
using Log = std::vector<std::string>;

// The event as text: its class and its fields.
std::string describe(const events::Event& e) {
    // Only cursor events have a position; the text shows it for moves, wheel turns and select
    // presses, so a wrong position in another event would not be noticed.
    auto pos = [](const CursorEvent& c) {
        return " @" + std::to_string(c.position().x) + "," + std::to_string(c.position().y);
    };
    if (auto* p = dynamic_cast<const PositionEvent*>(&e))
        return "move " + std::to_string(p->delta().x) + "," + std::to_string(p->delta().y) + pos(*p);
    if (auto* w = dynamic_cast<const WheelEvent*>(&e)) return "wheel " + std::to_string(w->delta()) + pos(*w);
    if (dynamic_cast<const OpenEvent_*>(&e)) return "open";
    if (dynamic_cast<const ContextOpenEvent*>(&e)) return "context_open";
    if (auto* c = dynamic_cast<const SelectPressEvent*>(&e)) return "select_press" + pos(*c);
    if (dynamic_cast<const SelectReleaseEvent*>(&e)) return "select_release";
    if (dynamic_cast<const ContextPressEvent*>(&e)) return "context_press";
    if (dynamic_cast<const ContextReleaseEvent*>(&e)) return "context_release";
    if (dynamic_cast<const MiddlePressEvent*>(&e)) return "middle_press";
    if (dynamic_cast<const MiddleReleaseEvent*>(&e)) return "middle_release";
    if (auto* k = dynamic_cast<const KeyPressEvent*>(&e))
        return "key_press " + std::to_string(k->key()) + " r" + std::to_string(k->repeat());
    if (auto* k = dynamic_cast<const KeyReleaseEvent*>(&e)) return "key_release " + std::to_string(k->key());
    // The cast to unsigned char keeps characters above 127 positive: 0xE0 is written as 224, not
    // -32.
    if (auto* c = dynamic_cast<const CharEvent*>(&e))
        return "char " + std::to_string(static_cast<unsigned char>(c->character())) + " r" +
               std::to_string(c->repeat());
    return "?";
}

// A control whose answers are set by the test. `take` decides whether it receives an event at all,
// while `consume` decides what it reports after receiving one.
struct Taker : Control {
    Taker(Log& log, std::string name) : log(log), name(std::move(name)) {}
    Log& log;
    std::string name;
    bool take = true;          // accepts
    bool consume = false;      // on_event reports taken
    std::function<void()> on_receive;
    std::shared_ptr<Tooltip> tip;

    EventResult accepts(const events::Event&) override { return {take}; }
    EventResult on_event(events::Event& e) override {
        // The consumer is read before this control returns its own answer, so a line names an
        // earlier consumer and never the control's own consumption of this event.
        const Taker* consumer = dynamic_cast<const Taker*>(e.consumer());
        log.push_back(name + ":" + describe(e) + (consumer ? " (by " + consumer->name + ")" : ""));
        if (on_receive) on_receive();
        return {consume};
    }
    std::shared_ptr<Tooltip> tooltip() override { return tip; }
};

struct InputDelivery : ::testing::Test {
    Kiln::WidgetManager widgets{nullptr};
    // The system keeps working on `widgets`, which is therefore declared first and destroyed last.
    ScreenSystem system{&widgets};
    Log log;

    // The tooltip tests depend on this size: their tips are kept inside a width of 640.
    void SetUp() override { set_screen_size(640, 480); }
    void TearDown() override { widgets.remove_all_widgets(); }
    void show(Control& c) { widgets.add_widget(c.widget()); }
    void send(std::uint32_t m, std::uint32_t w = 0, std::uint32_t l = 0) { system.on_window_message(m, w, l); }
};

TEST_F(InputDelivery, EachMessageBecomesItsEvents) {
    Taker t(log, "t");
    show(t);
    struct Case {
        std::uint32_t message, wparam, lparam;
        Log expected;
    };
    // The cases share one system and run in order, so the cursor position carries over. The second
    // move goes from (-5, 7) to (10, 20) and gives the delta 15, 13. Later clicks and wheel turns
    // pass (99, 99) or 0, but their events report the position of the last move.
    const std::vector<Case> cases = {
        {WM_MOUSEMOVE, 0, make_lparam(-5, 7), {"t:move -5,7 @-5,7"}},  // the first delta counts from (0, 0)
        {WM_MOUSEMOVE, 0, make_lparam(10, 20), {"t:move 15,13 @10,20"}},
        {WM_MOUSEWHEEL, make_lparam(0, -120), make_lparam(99, 99), {"t:wheel -120 @10,20"}},
        {WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(99, 99), {"t:select_press @10,20"}},
        {WM_LBUTTONUP, 0, 0, {"t:select_release"}},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, 0, {"t:select_press @10,20", "t:open"}},
        {WM_RBUTTONDOWN, 0, 0, {"t:context_press"}},
        {WM_RBUTTONUP, 0, 0, {"t:context_release"}},
        {WM_RBUTTONDBLCLK, 0, 0, {"t:context_press", "t:context_open"}},
        {WM_MBUTTONDOWN, 0, 0, {"t:middle_press"}},
        {WM_MBUTTONUP, 0, 0, {"t:middle_release"}},
        {WM_KEYDOWN, 'A', 1, {"t:key_press 65 r0"}},
        {WM_KEYDOWN, 'A', 1 | KF_REPEAT, {"t:key_press 65 r1"}},
        {WM_SYSKEYDOWN, VK_MENU, 1, {"t:key_press 18 r0"}},
        {WM_KEYUP, 'A', 1 | KF_REPEAT | KF_UP, {"t:key_release 65"}},
        {WM_CHAR, 0xE0, 1 | KF_REPEAT, {"t:char 224 r1"}},
        {WM_SYSCHAR, 'x', 1, {"t:char 120 r0"}},
        {WM_MBUTTONDBLCLK, 0, 0, {}},
        {WM_TIMER, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        send(c.message, c.wparam, c.lparam);
        // The exchange empties the log after each case, so a message expected to give nothing
        // cannot hide behind the events of the one before.
        EXPECT_EQ(std::exchange(log, {}), c.expected);
    }
    // VK_MENU was pressed and never released in the cases, while 'A' had a matching key up; system
    // key messages count for the key state too.
    EXPECT_TRUE(system.input().key_down(VK_MENU));
    EXPECT_FALSE(system.input().key_down('A'));
}

TEST_F(InputDelivery, MessagesInAStepWithAQueuedChangeAreDropped) {
    Taker t(log, "t");
    show(t);
    tovik::screens::Screen screen(system);
    system.queue_push_screen(&screen);
    send(WM_MOUSEMOVE, 0, make_lparam(3, 3));
    send(WM_KEYDOWN, 'A', 1);
    EXPECT_TRUE(log.empty());
    // The dropped move leaves the stored position alone as well, so a later delta would still be
    // counted from (0, 0).
    EXPECT_EQ(system.input().position(), (tovik::math::Point2<int>{0, 0})) << "not delayed either";
    // Carries out the queued push; from here on messages are delivered again.
    system.calculate();
    send(WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(log, (Log{"t:key_press 65 r0"}));
}

TEST_F(InputDelivery, EveryTakerReceivesTheEventTopmostFirst) {
    // lower and upper overlap as top-level widgets; upper has two children.
    Taker lower(log, "lower"), upper(log, "upper");
    Taker a(log, "a"), b(log, "b"), skipped(log, "skipped");
    upper.add_child(a);
    upper.add_child(b);
    show(lower);
    show(upper);
    // Added last, it lies topmost among the children, but a control that does not accept an event
    // is passed over and does not block those below.
    skipped.take = false;
    upper.add_child(skipped);
    a.consume = true;
    lower.consume = true;
    send(WM_LBUTTONDOWN);
    // Children come before their parent, and the last added comes first. b and a are logged
    // without a consumer because a reports taking the event only after writing its line; upper and
    // lower then see a. Consuming marks the event but does not stop it.
    EXPECT_EQ(log, (Log{"b:select_press @0,0", "a:select_press @0,0", "upper:select_press @0,0 (by a)",
                        "lower:select_press @0,0 (by a)"}));
}

TEST_F(InputDelivery, HiddenOrDisabledParentsAndDestroyedTakersGetNothing) {
    Taker root(log, "root");
    auto victim = std::make_unique<Taker>(log, "victim");
    Taker killer(log, "killer");
    Taker hidden(log, "hidden"), under_hidden(log, "under_hidden");
    // The child is neither hidden nor disabled itself; it must be left out because of its parent.
    hidden.add_child(under_hidden);
    hidden.hide();
    Taker disabled(log, "disabled");
    disabled.disable();
    root.add_child(*victim);
    root.add_child(killer);
    root.add_child(hidden);
    root.add_child(disabled);
    show(root);
    // killer was added after victim and so receives the event first. It destroys victim while the
    // event is still being delivered, and the delivery must not reach the destroyed control.
    killer.on_receive = [&] { victim.reset(); };
    send(WM_KEYUP, 'B');
    EXPECT_EQ(log, (Log{"killer:key_release 66", "root:key_release 66"}));
}

TEST_F(InputDelivery, HoverShowsTheTooltipOfTheTopmostControlAndPlacesIt) {
    auto tip = std::make_shared<Tooltip>();
    tip->set_dimensions({100, 30});
    Taker base(log, "base"), button(log, "button");
    base.set_dimensions({640, 480});
    button.set_position({600, 10});
    button.set_dimensions({40, 40});
    button.tip = tip;
    base.add_child(button);
    show(base);

    send(WM_MOUSEHOVER, 0, make_lparam(630, 15));
    ASSERT_EQ(system.tooltip(), tip);
    EXPECT_EQ(widgets.m_popup_command_widget, tip->widget());
    // Centring the 100 wide tip on x 630 would start it at 580 and end it at 680, so it moves left
    // to 640 - 100 = 540. Its place 28 above y 15 would be -13, which becomes 0.
    EXPECT_EQ(tip->position(), (tovik::math::Point2<int>{540, 0})) << "shifted left to the edge, clamped at y 0";

    // The tip covers x 540 to 640 and y 0 to 30, so this point is on it although it is off the
    // button.
    send(WM_MOUSEHOVER, 0, make_lparam(580, 5));  // on the tooltip itself: it stays
    EXPECT_EQ(system.tooltip(), tip);
    send(WM_MOUSEMOVE, 0, make_lparam(100, 300));  // the cursor left the tooltip
    EXPECT_EQ(system.tooltip(), nullptr);
    EXPECT_EQ(widgets.m_popup_command_widget, nullptr);

    button.set_position({200, 200});
    send(WM_MOUSEHOVER, 0, make_lparam(220, 220));
    // Away from the edges nothing is clamped: x is 220 - 50 = 170 and y is 220 - 28 = 192.
    EXPECT_EQ(tip->position(), (tovik::math::Point2<int>{170, 192}));
    // Only the base is hidden; the button below it keeps its own visible state.
    base.hide();
    send(WM_MOUSEHOVER, 0, make_lparam(225, 225));
    EXPECT_EQ(system.tooltip(), nullptr) << "a hidden parent hides its subtree's tooltips";
}

TEST_F(InputDelivery, TooltipsOfCoveredScreensNeverShow) {
    tovik::screens::Screen lower_screen(system), upper_screen(system);
    ScreenControl lower("", lower_screen), upper("", upper_screen);
    lower.set_dimensions({640, 480});
    upper.set_dimensions({100, 100});
    auto tip = std::make_shared<Tooltip>();
    Taker with_tip(log, "with_tip");
    with_tip.set_dimensions({640, 480});
    with_tip.tip = tip;
    lower.add_child(with_tip);
    show(lower);
    EXPECT_EQ(system.find_tooltip_control({300, 300}), tip);
    show(upper);
    // The upper screen is only 100 x 100 and does not cover the point (300, 300). The search still
    // stops there, so a small screen on top blocks the tooltips of the whole screen below.
    EXPECT_EQ(system.find_tooltip_control({300, 300}), nullptr) << "the search ends at the top screen's root";
}

}  // namespace
