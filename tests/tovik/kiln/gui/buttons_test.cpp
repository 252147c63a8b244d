/*
 * Tests push, check and text buttons on a real screen stack: hits, state changes, clicks, looks,
 * sizes and sounds. ButtonTest::start builds the skin and pushes a screen, and the buttons then
 * hang on its root control. The helpers move, press and release change the shared Input or read
 * it, and dispatch events through the screen system, so a button is reached along the same path as
 * in the menus. Traced wraps a button class and logs its state hooks in the order they fire.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/sound_front.h"
#include "framework/app/sound_manager.h"
#include "platform/audio_device.h"
#include "platform/paths.h"
#include "tests/tovik/kiln/gui/skinned_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/sound.h"

namespace {

using namespace tovik::kiln;
using namespace skinned_test;
using Log = std::vector<std::string>;
using Point = tovik::math::Point2<int>;

// Notes every state hook.
template <class Base>
struct Traced : Base {
    // The log is held by reference and must outlive the button. Without a name the notes carry no
    // prefix, which suits tests with a single button.
    Traced(Control& parent, const std::string& key, Log& log, std::string name = std::string())
        : Base(parent, key), m_log(log), m_name(std::move(name)) {}
    // Notes first and then calls the base, so the button behaves as it would untraced, and a hook
    // fired from inside the base call is logged after this one.
    void on_selected() override { note("selected"), Base::on_selected(); }
    void on_deselected() override { note("deselected"), Base::on_deselected(); }
    void on_activated() override { note("activated"), Base::on_activated(); }
    void on_deactivated() override { note("deactivated"), Base::on_deactivated(); }
    void note(const std::string& what) { m_log.push_back(m_name.empty() ? what : m_name + " " + what); }
    Log& m_log;
    std::string m_name;
};

class ButtonTest : public SkinnedFixture {
protected:
    // The screen all buttons hang on, on top of the stack.
    void start(const std::string& body) {
        // The skin comes first because screen and buttons read their nodes from it when they are
        // built. Tests that need pictures or fonts register them before calling start.
        make_skin(body);
        screen = std::make_unique<BasicScreen>(system, "");
        screen->control().set_dimensions({320, 240});
        system.queue_push_screen(screen.get());
        system.calculate();
    }
    Input& input() { return const_cast<Input&>(system.input()); }
    void move(Point p) {
        // The old position is read before it is overwritten, because the event carries the
        // difference: from (100, 100) to (15, 15) it is (-85, -85).
        const Point previous = system.input().position();
        input().set_position(p);
        PositionEvent e(input(), {p.x - previous.x, p.y - previous.y});
        system.dispatch_event(e);
    }
    // Sends no position of its own; the press happens wherever the Input was last put.
    void press() {
        SelectPressEvent e(input());
        system.dispatch_event(e);
    }
    void release() {
        SelectReleaseEvent e(input());
        system.dispatch_event(e);
    }
    // Takes the screen off the stack while both it and the system still exist. The buttons, locals
    // of the test body, are gone by then. A test that never called start has no screen to pop.
    ~ButtonTest() override {
        if (screen) {
            system.queue_pop_screen();
            system.calculate();
        }
    }
    std::unique_ptr<BasicScreen> screen;
};

// The nodes b and c cover x from 10 to 30 and from 20 to 40 in the same rows, so they overlap
// between 20 and 30.
const char* const button_skin =
    "<menu><b position=\"10;10\" dimensions=\"20;20\"/><c position=\"20;10\" dimensions=\"20;20\"/></menu>";

// A click needs a press over the button that is still in force when the release comes over it.
// Leaving before the release still gives "deselected" but no click, and a second press ends the
// selection, so the release after it finds nothing to click.
TEST_F(ButtonTest, TheStateMachineClicksOnlyWhenPressAndReleaseAreOverTheButton) {
    start(button_skin);
    const Point on{15, 15}, off{100, 100};
    struct Step {
        char kind;  // m: move, p: press, r: release
        Point at;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Log trace;
        int clicks;
    };
    const std::vector<Case> cases = {
        {"a click", {{'m', on}, {'p', on}, {'r', on}}, {"activated", "selected", "deselected"}, 1},
        {"enter, press, leave, release", {{'m', on}, {'p', on}, {'m', off}, {'r', off}},
         {"activated", "selected", "deactivated", "deselected"}, 0},
        {"press outside, enter, release", {{'p', off}, {'m', on}, {'r', on}}, {"activated"}, 0},
        {"a second press deselects", {{'m', on}, {'p', on}, {'p', on}, {'r', on}},
         {"activated", "selected", "deselected"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log trace;
        int clicks = 0;
        // Each case builds a new button and starts with the pointer outside, so that the first
        // move onto it counts as entering.
        input().set_position(off);
        Traced<ImagePushButton> button(screen->control(), "menu/b", trace);
        button.set_on_click([&] { ++clicks; });
        for (const Step& s : c.steps) {
            if (s.kind == 'm') move(s.at);
            // Places the pointer for a press or release without sending a move event. After a move
            // step it changes nothing.
            input().set_position(s.at);
            if (s.kind == 'p') press();
            if (s.kind == 'r') release();
        }
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_FALSE(button.selected());
    }
}

// The button built later lies on top and takes the pointer in the shared strip. When the pointer
// moves on to the lower one, "upper deactivated" is noted before "lower activated", so the two are
// not active together.
TEST_F(ButtonTest, OfTwoOverlappingSiblingsTheTopmostBecomesActive) {
    start(button_skin);
    Log trace;
    Traced<ImagePushButton> lower(screen->control(), "menu/b", trace, "lower");
    Traced<ImagePushButton> upper(screen->control(), "menu/c", trace, "upper");
    move({25, 15});  // on both
    EXPECT_EQ(trace, Log{"upper activated"});
    move({12, 15});  // only on the lower one
    EXPECT_EQ(trace, (Log{"upper activated", "upper deactivated", "lower activated"}));
    EXPECT_EQ(lower.state(), 1);
    // Disabling wins over the pointer still resting on the button: the state goes from 1 to 3.
    lower.disable();
    EXPECT_EQ(lower.state(), 3);
}

TEST_F(ButtonTest, TheMaskDecidesHitsAndAPointOutsideItMisses) {
    // The left half of a 10 x 10 mask is opaque; the button is 20 x 20.
    image("menu/b/input_mask", 10, 10, [](int x, int) { return x < 5 ? 0xFF000000u : 0x00000000u; });
    start(button_skin);
    ImagePushButton button(screen->control(), "menu/b");
    ASSERT_NE(button.input_mask(), nullptr);
    // The button starts at (10, 10), so this point is mask pixel (2, 2), and (17, 12) below is (7,
    // 2). The mask is not stretched to the button; at double size (7, 2) would fall on opaque
    // column 3. The point (25, 25) gives (15, 15), past the 10 x 10 mask.
    EXPECT_TRUE(button.hit({12, 12}));
    EXPECT_FALSE(button.hit({17, 12})) << "transparent mask pixel";
    EXPECT_FALSE(button.hit({25, 25})) << "inside the button, outside the mask";
    EXPECT_FALSE(button.hit({9, 12})) << "outside the button";
    button.set_input_mask(nullptr);
    // Without a mask the whole rectangle of the button counts.
    EXPECT_TRUE(button.hit({25, 25}));
}

// The checked state changes whenever a selection ends, even where no click results. The callback
// runs on real changes alone, whether they come from the pointer or from set_checked.
TEST_F(ButtonTest, CheckButtonsToggleOnEveryDeselectionAndOnSetChecked) {
    image("menu/b/normal", 20, 20, solid(0xFF000001));
    image("menu/b/active", 20, 20, solid(0xFF000002));
    image("menu/b/checked-normal", 20, 20, solid(0xFF000003));
    image("menu/b/checked-selected", 20, 20, solid(0xFF000004));
    start(button_skin);
    ImageCheckButton button(screen->control(), "menu/b");
    std::vector<bool> changes;
    int clicks = 0;
    button.set_on_checked_changed([&](bool checked) { changes.push_back(checked); });
    button.set_on_click([&] { ++clicks; });
    Skin& s = skin();

    // Puts the pointer on the button without a move event; the press selects it all the same.
    input().set_position({15, 15});
    press();
    move({100, 100});
    input().set_position({100, 100});
    release();
    EXPECT_EQ(changes, std::vector<bool>{true}) << "released off the button: toggled anyway";
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.current_image(), s.find_image("menu/b/checked-selected"))
        << "the release picks the selected variant of the new state";
    // Entering and leaving once more brings the picture from the selected variant back to the
    // normal one, still checked.
    move({15, 15});
    move({100, 100});
    EXPECT_EQ(button.current_image(), s.find_image("menu/b/checked-normal"));

    button.set_checked(true);
    EXPECT_EQ(changes.size(), 1u) << "no change, no callback";
    button.set_checked(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << "code changes call back too";
    EXPECT_EQ(button.current_image(), s.find_image("menu/b/normal"));
}

// The type attribute points to a node under menu/buttons. From it come pictures, colours, fonts,
// sound path and size, so the button is 80 x 24 despite its own 1;1. Position and text path are
// read from the button's own node. A button without a type uses its own node for the look as well.
TEST_F(ButtonTest, TextButtonsTakeTheirLookFromATemplateAndTheirTextAndPlaceFromTheirOwnNode) {
    image("menu/buttons/wide/normal", 60, 20, solid(0xFF101010));
    image("menu/buttons/wide/active", 60, 20, solid(0xFF202020));
    image("menu/own/normal", 30, 30, solid(0xFF303030));
    font("menu/buttons/wide/font", "DejaVu Sans", 10);
    start(
        "<menu><buttons><wide dimensions=\"80;24\" sound_path=\"sound/wide_%state%\"><normal color=\"1;2;3\"/>"
        "<active color=\"4;5;6;7\"/></wide></buttons>"
        "<ok type=\"wide\" position=\"5;6\" dimensions=\"1;1\" text_path=\"ok\"><normal/></ok>"
        "<own position=\"7;8\" text_path=\"own\"><sound path=\"sound/own\"/></own></menu>");
    ImageTextPushButton ok(screen->control(), "menu/ok");
    EXPECT_EQ(ok.position(), (Point{5, 6}));
    EXPECT_EQ(ok.dimensions(), (tovik::math::Dimensions2<int>{80, 24}));
    EXPECT_EQ(ok.state_image(0), skin().find_image("menu/buttons/wide/normal"));
    EXPECT_EQ(ok.state_image(4), nullptr);
    // The fourth number of a colour is its alpha, here 7 from "4;5;6;7".
    EXPECT_EQ(ok.look(1).color.alpha, 7);
    EXPECT_EQ(ok.look(0).color.blue, 3);
    EXPECT_NE(ok.look(2).font, nullptr) << "the template's font serves every state";
    EXPECT_EQ(ok.text(), L"menu/buttons/ok");
    EXPECT_EQ(ok.sound_path(), "sound/wide_%state%") << "the template's sound path as written";
    EXPECT_FALSE(ok.auto_size());

    ImageTextPushButton own(screen->control(), "menu/own");
    EXPECT_EQ(own.state_image(0), skin().find_image("menu/own/normal"));
    EXPECT_EQ(own.look(0).font, nullptr);
    EXPECT_EQ(own.sound_path(), dir.path() + "sound/own") << "the node's own sound under the data root";
    // Neither a template nor the node gives a size, so the button takes that of its 30 x 30
    // picture.
    EXPECT_TRUE(own.auto_size());
    EXPECT_EQ(own.dimensions(), (tovik::math::Dimensions2<int>{30, 30}));
}

// At (50, 60) with 100 x 40 the centre is (100, 80). The active picture is 120 x 48, so the corner
// moves to (100 - 60, 80 - 24) = (40, 56). Going back must give exactly (50, 60), or the button
// would drift each time the pointer passed.
TEST_F(ButtonTest, AnAutoSizedButtonKeepsItsCentreWhenItsLookGrows) {
    image("menu/grow/normal", 100, 40, solid(0xFF101010));
    image("menu/grow/active", 120, 48, solid(0xFF202020));
    start("<menu><grow position=\"50;60\"/></menu>");
    ImageTextPushButton button(screen->control(), "menu/grow");
    ASSERT_TRUE(button.auto_size());
    EXPECT_EQ(button.dimensions(), (tovik::math::Dimensions2<int>{100, 40}));
    Kiln::MemoryImage frame;
    frame.allocate(320, 240);
    Kiln::Graphics g(&frame);
    move({60, 70});
    EXPECT_TRUE(button.active());
    // Size and place are checked after a draw, not right after the move.
    button.widget()->draw(g);
    EXPECT_EQ(button.dimensions(), (tovik::math::Dimensions2<int>{120, 48}));
    EXPECT_EQ(button.position(), (Point{40, 56}));
    move({0, 0});
    button.widget()->draw(g);
    EXPECT_EQ(button.position(), (Point{50, 60}));
}

TEST_F(ButtonTest, AButtonWithoutFontsDrawsNoTextAndSaysSo) {
    start("<menu><plain dimensions=\"40;20\" text_path=\"x\"/></menu>");
    // Set up before the button, so that messages from its construction are caught as well as those
    // from drawing.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    ImageTextPushButton button(screen->control(), "menu/plain");
    Kiln::MemoryImage frame;
    frame.allocate(40, 20);
    frame.clear();
    Kiln::Graphics g(&frame);
    button.widget()->draw(g);
    // The middle of the cleared frame stays 0, so neither text nor picture was drawn there.
    EXPECT_EQ(pixel(frame, 20, 10), 0u);
    const std::string text = errors.text();
    for (const char* line : {"No normal.font for menu/plain", "No disabled.font for menu/plain",
                             "!m->current->font, base = menu/plain"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
}

// The state sounds go through the sound helpers on the null audio device:
// a missing sound leaves its silent placeholder at the path played.
TEST_F(ButtonTest, StateSoundsPlayThePathWithTheStateWord) {
    // The sound path is relative, so the temporary folder is made current for the placeholder
    // files to land there.
    kiln_test::ScopedCwd cwd(dir.path());
    platform::ScopedAudioDeviceFactory factory([] { return std::make_shared<platform::NullAudioDevice>(); });
    Kiln::SoundFront front;
    front.set_sound_objects(std::make_unique<Kiln::DSoundManager>(reinterpret_cast<void*>(1), false), nullptr);
    Kiln::SoundFront* previous = set_sound_front(&front);
    start(
        "<menu><buttons><loud dimensions=\"20;20\" sound_path=\"data/sound/loud_%state%\"/></buttons>"
        "<b type=\"loud\" position=\"10;10\"/><quiet position=\"40;10\" dimensions=\"20;20\"/></menu>");
    ImageTextPushButton loud(screen->control(), "menu/b");
    ImageTextPushButton quiet(screen->control(), "menu/quiet");
    move({15, 15});
    // This one move leaves the loud button and enters the quiet one, which covers x from 40 to 60.
    // There is no press, so the file for "selected" must not appear.
    move({45, 15});
    EXPECT_TRUE(platform::path_exists(dir.file("data/sound/loud_activated.wav")));
    EXPECT_TRUE(platform::path_exists(dir.file("data/sound/loud_deactivated.wav")));
    EXPECT_FALSE(platform::path_exists(dir.file("data/sound/loud_selected.wav")));
    EXPECT_TRUE(quiet.sound_path().empty()) << "no sound node: silent";
    // The front is a local object, so the previous one is put back before it is destroyed. The
    // checks above are EXPECTs, which let the test run on to this line even when one fails.
    set_sound_front(previous);
}

}  // namespace
