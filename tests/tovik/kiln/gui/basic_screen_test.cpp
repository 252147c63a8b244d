/*
 * Tests how the screen system stacks screens: shades, modal counting, enabling, event routing,
 * push effects, backgrounds and screen images. The queue_ calls only note a push or pop and
 * system.calculate() carries it out, so checks of the stack follow a calculate. LoggingScreen and
 * Child write hooks and events into a log that a test shares between them, and the order of its
 * lines shows who was called first. CountingEffect counts its own starts and updates, while
 * top_level_controls turns the widget list into controls so that a test can compare the whole
 * layering at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/graphics.h"
#include "tests/tovik/kiln/gui/skinned_test_support.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/push_screen_effect.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/statics.h"

namespace {

using namespace tovik::kiln;
using namespace skinned_test;
using Log = std::vector<std::string>;

// Writes hook calls to a log as name, space and word, for instance "second removed". The log and
// the effect belong to the test and are set after construction, so they must stay alive for as
// long as the screen may still use them.
class LoggingScreen : public BasicScreen {
public:
    LoggingScreen(ScreenSystem& system, const std::string& name, const std::string& key = std::string())
        : BasicScreen(system, key), m_name(name) {}
    Log* log = nullptr;
    PushScreenEffect* effect = nullptr;
    void note(const std::string& what) {
        // Without a log the note is dropped, so a test sets one just on the screens it watches.
        if (log) log->push_back(m_name + " " + what);
    }
    void on_back() override { note("back"); }
    void on_forward() override { note("forward"); }
    void on_select() override { note("select"); }
    void on_removed() override { note("removed"); }
    // Supplies the effect that a push starts. With null, the default, the screen comes up without
    // an effect control.
    PushScreenEffect* push_screen_effect() override { return effect; }
    void on_push_effect_finished() override { note("effect finished"); }

private:
    std::string m_name;
};

// A child that takes every event and consumes none, noting who had
// consumed it by the time it came.
struct Child : Control {
    Child(Control& parent, Log& log, std::string name) : Control(parent, ""), m_log(log), m_name(std::move(name)) {}
    EventResult accepts(const events::Event&) override { return {true}; }
    // Reads consumer() at the moment of the call, so the note depends on who was asked earlier.
    // The empty result leaves the event as it came.
    EventResult on_event(events::Event& e) override {
        m_log.push_back(m_name + (e.consumer() ? " saw it consumed" : " saw it free"));
        return {};
    }
    // Held by reference, so the log has to be declared before the child and outlive it.
    Log& m_log;
    std::string m_name;
};

// Steps of update: true while fewer than `steps` ran.
struct CountingEffect : PushScreenEffect {
    CountingEffect(BasicScreen& screen, int steps) : PushScreenEffect(screen), m_steps(steps) {}
    void start() override { ++starts; }
    // Counts first and compares afterwards: with 3 steps the calls return true, true, false. With
    // 0 steps the first call already returns false, but it is still counted.
    bool update() override { return ++updates < m_steps; }
    int starts = 0, updates = 0;
    int m_steps;
};

using BasicScreenTest = SkinnedFixture;

// Keeps the child order of the widget manager, in which later pushed screens come later. A screen
// contributes its shade, then its root control, then its effect control while an effect runs.
std::vector<Control*> top_level_controls(Kiln::WidgetManager& widgets) {
    std::vector<Control*> out;
    for (Kiln::Widget* w : widgets.children()) out.push_back(Control::of_widget(w));
    return out;
}

// The expected alphas are 128 divided by one more than the number of modal screens on the stack,
// cut to a whole number: 128 / 1 = 128, 128 / 2 = 64, 128 / 3 = 42. The screens are built between
// the pushes for this reason; built up front, they would each get 128.
TEST_F(BasicScreenTest, ModalScreensShadeWhatLiesBelowByTheirCountAtConstruction) {
    make_skin("<menu/>");
    LoggingScreen plain(system, "plain");
    EXPECT_EQ(plain.shade_alpha(), 128 / 255.0f);
    system.queue_push_screen(&plain);
    system.calculate();
    EXPECT_EQ(top_level_controls(widgets), (std::vector<Control*>{&plain.shade_control(), &plain.control()}));
    EXPECT_FALSE(plain.shade_control().visible()) << "only a modal screen shows its shade";

    LoggingScreen first(system, "first");
    system.queue_push_modal_screen(&first);
    system.calculate();
    EXPECT_EQ(system.modal_count(), 1);
    EXPECT_TRUE(first.shade_control().visible());
    // The alpha of 128 is 0x80 in the top byte, over black.
    EXPECT_EQ(pixel(*static_cast<Kiln::MemoryImage*>(first.shade_control().image()), 5, 5), 0x80000000u);

    LoggingScreen second(system, "second");
    EXPECT_EQ(second.shade_alpha(), 64 / 255.0f);
    system.queue_push_modal_screen(&second);
    system.calculate();
    LoggingScreen third(system, "third");
    EXPECT_EQ(third.shade_alpha(), 42 / 255.0f);
    EXPECT_EQ(system.modal_count(), 2);

    Log log;
    second.log = &log;
    // Pops second, because third was built but never pushed.
    system.queue_pop_screen();
    system.calculate();
    EXPECT_EQ(system.modal_count(), 1);
    EXPECT_EQ(log, Log{"second removed"});
    EXPECT_EQ(top_level_controls(widgets), (std::vector<Control*>{&plain.shade_control(), &plain.control(),
                                                                  &first.shade_control(), &first.control()}));
    // A modal cover leaves the screen below enabled, with its flags still in add_flags. Under a
    // plain cover they turn up in remove_flags, as the test of covered screens shows.
    EXPECT_EQ(plain.control().widget()->m_flag_changes.add_flags, 63) << "covered only by a modal screen";

    third.set_shade_alpha(0.5f);
    // 0.5 * 255 is 127.5, and the expected 128 requires rounding up here.
    EXPECT_EQ(third.shade_alpha(), 128 / 255.0f);
    third.fill_shade(0);
    EXPECT_EQ(pixel(*static_cast<Kiln::MemoryImage*>(third.shade_control().image()), 0, 0), 0u);
}

// The screen leaves the stack through its destructor, without a pop. After the next calculate the
// count is back to 0, so the screen built last gets the full 128 and not 64.
TEST_F(BasicScreenTest, AModalScreenDestroyedOnTheStackNoLongerCounts) {
    make_skin("<menu/>");
    LoggingScreen plain(system, "plain");
    system.queue_push_screen(&plain);
    {
        LoggingScreen modal(system, "modal");
        system.queue_push_modal_screen(&modal);
        system.calculate();
        EXPECT_EQ(system.modal_count(), 1);
    }
    system.calculate();
    EXPECT_EQ(system.modal_count(), 0);
    EXPECT_EQ(top_level_controls(widgets), (std::vector<Control*>{&plain.shade_control(), &plain.control()}));
    LoggingScreen next(system, "next");
    EXPECT_EQ(next.shade_alpha(), 128 / 255.0f);
}

TEST_F(BasicScreenTest, ACoveredScreenIsDisabledAndAModalOneIsCentred) {
    make_skin("<menu><dialog dimensions=\"100;50\"/></menu>");
    LoggingScreen below(system, "below");
    LoggingScreen cover(system, "cover");
    system.queue_push_screen(&below);
    system.queue_push_screen(&cover);
    system.calculate();
    EXPECT_EQ(below.control().widget()->m_flag_changes.remove_flags, 63);
    EXPECT_EQ(cover.control().widget()->m_flag_changes.add_flags, 63);

    LoggingScreen dialog(system, "dialog", "menu/dialog");
    // Starts from a cursor other than 0, so that the 0 found after the push must come from the
    // activation.
    system.set_cursor(1);
    system.queue_push_modal_screen(&dialog);
    system.calculate();
    // This is the middle of a 320 by 240 area: (320 - 100) / 2 = 110 and (240 - 50) / 2 = 95.
    EXPECT_EQ(dialog.control().position(), (tovik::math::Point2<int>{110, 95}));
    EXPECT_EQ(system.cursor(), 0) << "activation shows the pointer";
    // False selects cursor 11, and true goes back to 0.
    system.set_busy_cursor(false);
    EXPECT_EQ(system.cursor(), 11);
    system.set_busy_cursor(true);
    EXPECT_EQ(system.cursor(), 0);
}

// The top screen is served before the lower one, and a child before the screen it belongs to. The
// lower child still gets the event, already consumed, while the hooks of the lower screen stay
// silent. Both screens and both children share one log, so a stray "below forward" would fail the
// comparison.
TEST_F(BasicScreenTest, KeysAndFreeClicksReachOnlyTheTopScreen) {
    make_skin("<menu/>");
    Log log;
    LoggingScreen below(system, "below"), top(system, "top");
    below.log = top.log = &log;
    below.control().set_dimensions({320, 240});
    top.control().set_dimensions({320, 240});
    Child under(below.control(), log, "child below");
    Child over(top.control(), log, "child on top");
    system.queue_push_screen(&below);
    system.queue_push_modal_screen(&top);
    system.calculate();

    struct Case {
        const char* name;
        std::function<void(Input&)> send;
        Log expected;
    };
    Input& input = const_cast<Input&>(system.input());
    const std::vector<Case> cases = {
        {"Enter", [&](Input& in) { KeyPressEvent e(in, 13, 0); system.dispatch_event(e); },
         {"child on top saw it free", "top forward", "child below saw it consumed"}},
        {"Escape", [&](Input& in) { KeyPressEvent e(in, 27, 0); system.dispatch_event(e); },
         {"child on top saw it free", "top back", "child below saw it consumed"}},
        {"another key: the modal root still consumes it",
         [&](Input& in) {
             KeyPressEvent e(in, 'A', 0);
             system.dispatch_event(e);
         },
         {"child on top saw it free", "child below saw it consumed"}},
        {"a click", [&](Input& in) { SelectPressEvent e(in); system.dispatch_event(e); },
         {"child on top saw it free", "top select", "child below saw it consumed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one stack and one log, so the lines of the previous case have to go
        // first.
        log.clear();
        c.send(input);
        EXPECT_EQ(log, c.expected);
    }
}

// A drawn frame of the effect control allows one update, which the next calculate performs. This
// keeps steps from being spent before anything of them was on the screen.
TEST_F(BasicScreenTest, AnEffectAdvancesOnlyAfterADrawnFrameAndHidesTheControls) {
    make_skin("<menu/>");
    Log log;
    LoggingScreen screen(system, "screen");
    screen.log = &log;
    CountingEffect effect(screen, 3);
    // Has to be set before calculate performs the push, since that is when the effect is fetched
    // and started.
    screen.effect = &effect;
    Kiln::MemoryImage frame;
    frame.allocate(320, 240);
    Kiln::Graphics g(&frame);
    auto draw = [&] { screen.effect_control().draw_at(g, 0, 0); };

    system.queue_push_screen(&screen);
    system.calculate();
    EXPECT_EQ(top_level_controls(widgets),
              (std::vector<Control*>{&screen.shade_control(), &screen.control(), &screen.effect_control()}));
    EXPECT_EQ(effect.starts, 1);
    EXPECT_TRUE(effect.running());
    EXPECT_FALSE(screen.control().visible());
    system.calculate();
    system.calculate();
    EXPECT_EQ(effect.updates, 0) << "no frame drawn yet";

    // A click on the screen beneath goes to the effect control.
    {
        SelectPressEvent click(system.input());
        system.dispatch_event(click);
        // The effect control takes the click, so on_select of the screen is not called and the log
        // stays empty.
        EXPECT_EQ(click.consumer(), &screen.effect_control());
        EXPECT_TRUE(log.empty());
    }
    // Two calculates follow each frame, yet updates rises by one per frame: 1, 2, 3. The third
    // update returns false, which ends the effect, notifies the screen, shows its controls again
    // and removes the effect control from the list.
    for (int frames = 1; frames <= 3; ++frames) {
        draw();
        system.calculate();
        system.calculate();
        EXPECT_EQ(effect.updates, frames);
    }
    EXPECT_EQ(log, Log{"screen effect finished"});
    EXPECT_FALSE(effect.running());
    EXPECT_TRUE(screen.control().visible());
    EXPECT_EQ(top_level_controls(widgets), (std::vector<Control*>{&screen.shade_control(), &screen.control()}));
}

// Being covered by a plain screen cuts an effect short: the controls return, but
// on_push_effect_finished is not called. An effect that ends by itself does call it.
TEST_F(BasicScreenTest, DisablingTheScreenStopsItsEffectAndAnEffectThatEndsAtOnceGoesAfterOneFrame) {
    make_skin("<menu/>");
    Log log;
    LoggingScreen screen(system, "screen"), cover(system, "cover");
    screen.log = &log;
    CountingEffect long_effect(screen, 100);
    screen.effect = &long_effect;
    system.queue_push_screen(&screen);
    system.calculate();
    system.queue_push_screen(&cover);
    system.calculate();
    EXPECT_FALSE(long_effect.running());
    EXPECT_EQ(screen.push_effect(), nullptr);
    EXPECT_TRUE(screen.control().visible());
    EXPECT_TRUE(log.empty()) << "a stopped effect did not finish";
    system.queue_pop_screen();
    system.calculate();

    LoggingScreen quick(system, "quick");
    quick.log = &log;
    // With 0 steps the first update returns false. That update still waits for a drawn frame, so
    // the effect is shown once.
    CountingEffect once(quick, 0);
    quick.effect = &once;
    system.queue_push_modal_screen(&quick);
    system.calculate();
    EXPECT_FALSE(quick.shade_control().visible()) << "the effect shows in place of shade and controls";
    Kiln::MemoryImage frame;
    frame.allocate(320, 240);
    Kiln::Graphics g(&frame);
    quick.effect_control().draw_at(g, 0, 0);
    system.calculate();
    EXPECT_EQ(once.updates, 1);
    // The first screen writes to the same log, so this also shows that its stopped effect was not
    // reported later, after the cover was popped.
    EXPECT_EQ(log, Log{"quick effect finished"});
    EXPECT_TRUE(quick.shade_control().visible());
    EXPECT_TRUE(quick.control().visible());
}

// The node menu/filed has both a blue file and a red resource, and the blue pixel checked at the
// end shows that the file wins. The node menu/none is not in the skin, so that screen has no
// background.
TEST_F(BasicScreenTest, TheBackgroundComesFromAFileOrAResourceAndIsStretchedToTheControl) {
    file_image("bg.png", 16, 8, solid(0xFF0000FF));
    image("menu/plain/background", 4, 4, solid(0xFF00FF00));
    image("menu/filed/background", 4, 4, solid(0xFFFF0000));
    make_skin(
        "<menu><filed><background-image path=\"bg.png\"/></filed>"
        "<plain dimensions=\"40;20\"/></menu>");
    LoggingScreen filed(system, "filed", "menu/filed"), plain(system, "plain", "menu/plain"),
        bare(system, "bare", "menu/none");
    EXPECT_EQ(filed.size(), (tovik::math::Dimensions2<int>{16, 8})) << "a control without a size takes the file's";
    EXPECT_EQ(bare.control().background(), nullptr);

    Kiln::MemoryImage frame;
    frame.allocate(40, 20);
    frame.clear();
    Kiln::Graphics g(&frame);
    // The picture is 4 x 4, so the far corner (39, 19) can be green only if the picture was
    // stretched.
    plain.control().draw_at(g, 0, 0);
    EXPECT_TRUE(close_to(pixel(frame, 0, 0), 0xFF00FF00u));
    EXPECT_TRUE(close_to(pixel(frame, 39, 19), 0xFF00FF00u)) << "stretched to 40 x 20";
    // Painted over the green of the previous screen, so (15, 7), the last pixel of the 16 x 8
    // file, turns blue only if the file is drawn in full.
    filed.control().draw_at(g, 0, 0);
    EXPECT_TRUE(close_to(pixel(frame, 15, 7), 0xFF0000FFu));
}

// The image takes its 8 x 6 size from the background, and (7, 5) is its last pixel. The root must
// be shown for the drawing and hidden again afterwards, or taking a picture would change the
// screen.
TEST_F(BasicScreenTest, AScreenImageShowsAHiddenRootAndLeavesItHidden) {
    image("menu/shot/background", 8, 6, solid(0xFF123456));
    make_skin("<menu/>");
    LoggingScreen screen(system, "shot", "menu/shot");
    screen.hide_control();
    std::unique_ptr<Kiln::MemoryImage> shot = create_screen_image(screen);
    ASSERT_EQ(shot->get_width(), 8);
    EXPECT_TRUE(close_to(pixel(*shot, 7, 5), 0xFF123456u));
    EXPECT_FALSE(screen.control().visible());
}

}  // namespace
