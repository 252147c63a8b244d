/*
 * Checks the order in which a screen system and its screens hear of changes to the screen stack.
 * The tracing system and the tracing screens write their hooks into one shared list, so the
 * interleaving of both sides can be compared as a whole. Queue calls put a change in a queue, and
 * calculate applies what is queued before it calculates the screens, so the tests queue something,
 * step, and then read the trace and the stack. Besides the table of hook orders there are tests of
 * the notices sent at queueing time, of the modal flag, of raw actions and of a system destroyed
 * before its screen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tovik/exception.h"
#include "tovik/kiln/gui/screens.h"

namespace {

using tovik::screens::Screen;
using tovik::screens::ScreenActionKind;
using tovik::screens::ScreenSystem;
using Trace = std::vector<std::string>;

// System lines start with "sys:" and screen lines with the screen's name, so the two cannot be
// confused in the shared trace. The using declaration makes queue_action public here, which lets a
// test queue an action kind directly.
class TraceSystem : public ScreenSystem {
public:
    Trace trace;
    void on_push_queued(Screen*) override { trace.push_back("sys:push_queued"); }
    void on_push_modal_queued(Screen*) override { trace.push_back("sys:push_modal_queued"); }
    void on_pop_queued() override { trace.push_back("sys:pop_queued"); }
    void on_screen_pushed(Screen*) override { trace.push_back("sys:pushed"); }
    void on_modal_screen_pushed(Screen*) override { trace.push_back("sys:modal_pushed"); }
    void on_screen_popped() override { trace.push_back("sys:popped"); }
    void on_calculating() override { trace.push_back("sys:calculating"); }

    using ScreenSystem::queue_action;
};

// Appends to the trace owned by the system it was built with. That trace is held by reference, so
// no noted hook may run once the system is gone.
class TraceScreen : public Screen {
public:
    TraceScreen(TraceSystem& system, std::string name) : Screen(system), m_trace(system.trace), m_name(std::move(name)) {}
    // Runs inside on_activated after the hook is noted, so whatever it queues shows up in the
    // trace behind "activated".
    std::function<void()> activated;

    void on_enabled() override { note("enabled"); }
    void on_disabled() override { note("disabled"); }
    void on_change_queued_nonmodal() override { note("queued_nonmodal"); }
    void on_activated() override {
        note("activated");
        if (activated) activated();
    }
    void on_deactivated() override { note("deactivated"); }
    void on_change_queued() override { note("queued"); }
    void on_calculate() override { note("calculate"); }

private:
    void note(const char* hook) { m_trace.push_back(m_name + ":" + hook); }
    Trace& m_trace;
    std::string m_name;
};

// The system is declared first and therefore destroyed last. Screens still alive at the end of a
// test then go while their system exists, which matters because a dying screen can change the
// system's queue and stack.
struct Stack {
    TraceSystem system;
    std::unique_ptr<TraceScreen> a = std::make_unique<TraceScreen>(system, "a");
    std::unique_ptr<TraceScreen> b = std::make_unique<TraceScreen>(system, "b");
    std::unique_ptr<TraceScreen> c = std::make_unique<TraceScreen>(system, "c");

    // Applies a push of each screen, one step each, and forgets the trace.
    void push_all(std::initializer_list<TraceScreen*> screens) {
        for (TraceScreen* s : screens) {
            system.queue_push_screen(s);
            system.calculate();
        }
        system.trace.clear();
    }
    // Drops the lines that queueing left, such as "sys:push_queued", so the result holds just the
    // hooks called by this calculate. The exchange leaves the trace empty again.
    Trace step() {
        system.trace.clear();
        system.calculate();
        return std::exchange(system.trace, {});
    }
};

TEST(ScreenStack, ChangesCallTheHooksInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(Stack&)> act;  // queues the change (trace cleared after)
        Trace expected;                   // what the next calculate traces
        std::vector<std::string> stack;   // the stack afterwards, bottom first ("-" for null)
    };
    const std::vector<Case> cases = {
        {"two pushes in one step",
         [](Stack& s) {
             // The pushes are applied one after the other, so a is fully activated and enabled
             // before b disables it. Screens calculate after the queue is drained, which is why a,
             // disabled by then, has no calculate line.
             s.system.queue_push_screen(s.a.get());
             s.system.queue_push_screen(s.b.get());
         },
         {"sys:pushed", "a:activated", "a:enabled", "a:disabled", "a:deactivated", "sys:pushed", "b:activated",
          "b:enabled", "sys:calculating", "b:calculate"},
         {"a", "b"}},
        {"push of a screen below the top",
         [](Stack& s) {
             // The pushed screen moves instead of being entered twice: a leaves the bottom and the
             // stack has two entries, b below a.
             s.push_all({s.a.get(), s.b.get()});
             s.system.queue_push_screen(s.a.get());
         },
         {"b:disabled", "b:deactivated", "sys:pushed", "a:activated", "a:enabled", "sys:calculating", "a:calculate"},
         {"b", "a"}},
        {"push of the top itself",
         [](Stack& s) {
             // Even the top screen is disabled, deactivated and activated again by its own push,
             // and it keeps a single entry.
             s.push_all({s.a.get()});
             s.system.queue_push_screen(s.a.get());
         },
         {"a:disabled", "a:deactivated", "sys:pushed", "a:activated", "a:enabled", "sys:calculating", "a:calculate"},
         {"a"}},
        {"modal over plain: the plain one keeps calculating",
         [](Stack& s) {
             // A modal push deactivates the screen below without disabling it, so both calculate,
             // bottom first.
             s.push_all({s.a.get()});
             s.system.queue_push_modal_screen(s.b.get());
         },
         {"a:deactivated", "sys:modal_pushed", "b:activated", "b:enabled", "sys:calculating", "a:calculate",
          "b:calculate"},
         {"a", "b"}},
        {"pop of a modal",
         [](Stack& s) {
             s.push_all({s.a.get()});
             s.system.queue_push_modal_screen(s.b.get());
             // Applies the modal push in a step of its own, so the trace compared later holds the
             // hooks of the pop alone.
             s.system.calculate();
             s.system.queue_pop_screen();
         },
         {"b:disabled", "b:deactivated", "sys:popped", "a:activated", "sys:calculating", "a:calculate"},
         {"a"}},
        {"pop over a plain push",
         [](Stack& s) {
             // The plain push of b disabled a, so this pop must enable a again. After a modal pop,
             // a hears "activated" alone because it was never disabled.
             s.push_all({s.a.get(), s.b.get()});
             s.system.queue_pop_screen();
         },
         {"b:disabled", "b:deactivated", "sys:popped", "a:activated", "a:enabled", "sys:calculating", "a:calculate"},
         {"a"}},
        {"destroyed on top: it queued its own pop",
         [](Stack& s) {
             s.push_all({s.a.get(), s.b.get()});
             // No hook of b is expected, since the screen no longer exists when calculate applies
             // the pop.
             s.b.reset();
         },
         {"sys:popped", "a:activated", "a:enabled", "sys:calculating", "a:calculate"},
         {"a"}},
        {"destroyed deeper: the null entry goes with the pop that uncovers it",
         [](Stack& s) {
             // One queued pop gives two "sys:popped" lines: the first for c, the second for the
             // null entry that b left behind. A null entry therefore does not stay on top.
             s.push_all({s.a.get(), s.b.get(), s.c.get()});
             s.b.reset();
             s.system.queue_pop_screen();
         },
         {"c:disabled", "c:deactivated", "sys:popped", "sys:popped", "a:activated", "a:enabled", "sys:calculating",
          "a:calculate"},
         {"a"}},
        {"an action queued from on_activated applies in the same step",
         [](Stack& s) {
             s.a->activated = [&s] {
                 s.a->activated = nullptr;
                 s.system.queue_push_modal_screen(s.b.get());
             };
             // While a is being activated it is already the top screen, so the modal push queued
             // there notifies a at once, ahead of "a:enabled". The same calculate then goes on to
             // the new action before any screen calculates.
             s.system.queue_push_screen(s.a.get());
         },
         {"sys:pushed", "a:activated", "sys:push_modal_queued", "a:queued_nonmodal", "a:queued", "a:enabled",
          "a:deactivated", "sys:modal_pushed", "b:activated", "b:enabled", "sys:calculating", "a:calculate",
          "b:calculate"},
         {"a", "b"}},
        {"destroyed while its push is queued: the push goes with it",
         [](Stack& s) {
             s.push_all({s.a.get()});
             s.system.queue_push_screen(s.b.get());
             EXPECT_FALSE(s.system.actions_empty());
             // Being queued but not yet on the stack, b takes its waiting push along and queues no
             // pop. The queue is empty before any calculate, and a is not disturbed.
             s.b.reset();
             EXPECT_TRUE(s.system.actions_empty());
         },
         {"sys:calculating", "a:calculate"},
         {"a"}},
        {"pops on an empty stack do nothing",
         [](Stack& s) { s.system.queue_pop_screen(); },
         {"sys:calculating"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stack for each case keeps screens destroyed or callbacks set by one case out of
        // the next.
        Stack s;
        c.act(s);
        EXPECT_EQ(s.step(), c.expected);
        EXPECT_TRUE(s.system.actions_empty());
        std::vector<std::string> names;
        // The null test has to come first: a destroyed screen's pointer is null too, so a null
        // entry would otherwise be given that screen's letter.
        for (Screen* entry : s.system.stack())
            names.push_back(!entry ? "-" : entry == s.a.get() ? "a" : entry == s.b.get() ? "b" : "c");
        EXPECT_EQ(names, c.stack);
    }
}

// These hooks come from the queue calls themselves, so the trace is read before calculate runs. A
// plain top screen hears the nonmodal notice and then the general one.
TEST(ScreenStack, QueueingTellsTheTopScreen) {
    Stack s;
    s.push_all({s.a.get()});
    s.system.queue_pop_screen();
    EXPECT_EQ(s.system.trace, (Trace{"sys:pop_queued", "a:queued_nonmodal", "a:queued"}));
    EXPECT_TRUE(s.system.pop_queued());
    s.system.calculate();
    // The pop has emptied the stack, so b becomes its sole entry, as a modal.
    s.system.queue_push_modal_screen(s.b.get());
    s.system.calculate();
    s.system.trace.clear();
    s.system.queue_push_screen(s.c.get());
    EXPECT_EQ(s.system.trace, (Trace{"sys:push_queued", "b:queued"})) << "a modal top hears no nonmodal call";
    // The earlier pop was applied by calculate, and a waiting push does not count as one.
    EXPECT_FALSE(s.system.pop_queued());
}

TEST(ScreenStack, ModalFlagStaysAndQueriesFollowTheStack) {
    Stack s;
    s.system.queue_push_modal_screen(s.a.get());
    s.system.calculate();
    EXPECT_TRUE(s.a->modal());
    EXPECT_TRUE(s.a->is_top());
    s.system.queue_push_screen(s.b.get());
    // Pushing a again brings it up from below b, this time as a plain push. Afterwards b is still
    // on the stack but disabled under a.
    s.system.queue_push_screen(s.a.get());
    s.system.calculate();
    EXPECT_TRUE(s.a->modal()) << "a plain push keeps the modal flag";
    EXPECT_EQ(s.system.top_screen(), s.a.get());
    EXPECT_TRUE(s.system.contains(s.b.get()));
    EXPECT_FALSE(s.b->enabled());
}

TEST(ScreenStack, ActivateIsNotImplementedAndPopToStopsAtItsScreen) {
    Stack s;
    s.push_all({s.a.get(), s.b.get(), s.c.get()});
    // Takes off c and b and stops at a. No line of b appears, as it was already disabled and
    // deactivated when c covered it, and this action makes no "sys:popped" lines.
    s.system.queue_action(ScreenActionKind::pop_screen_to, s.a.get());
    EXPECT_EQ(s.step(), (Trace{"c:disabled", "c:deactivated", "a:activated", "a:enabled", "sys:calculating",
                               "a:calculate"}));
    EXPECT_EQ(s.system.stack(), (std::vector<Screen*>{s.a.get()}));

    s.system.queue_action(ScreenActionKind::activate_screen, s.a.get());
    try {
        s.system.calculate();
        // Records the failure without leaving the test, so the checks below still run.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("NOT IMPLEMENTED"), std::string::npos);
    }
    // The next calculate would throw again if the refused action were still waiting in the queue.
    s.system.queue_action(ScreenActionKind::pop_all_screens, nullptr);
    s.system.calculate();
    EXPECT_TRUE(s.system.stack_empty());
}

// Held by pointer so that the system can be ended before the screen; as plain locals they would be
// destroyed the other way round. The screen must then answer without a system.
TEST(ScreenStack, AScreenOutlivingItsSystemForgetsIt) {
    auto system = std::make_unique<TraceSystem>();
    TraceScreen screen(*system, "a");
    system->queue_push_screen(&screen);
    system->calculate();
    system.reset();
    EXPECT_EQ(screen.system(), nullptr);
    EXPECT_FALSE(screen.is_top());
}

}  // namespace
