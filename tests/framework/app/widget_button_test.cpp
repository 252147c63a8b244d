// Buttons: what they report for scripted input, and their looks.
#include <gtest/gtest.h>

#include <memory>

#include "framework/app/widget_fonts.h"
#include "tests/framework/app/widget_test_support.h"

namespace {

using kiln_test::EventLog;
using kiln_test::FakeFont;
using kiln_test::MouseScript;
using kiln_test::RecordingListener;
using Kiln::Rect;
using Strings = std::vector<std::string>;

constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t black = 0xFF000000;

// The member order matters: the listener takes the log's address, the button takes the listener's
// and the mouse script holds a reference to the manager, so each is built after what it points to.
// The setup adds the button to the manager but has no destructor that takes it out again, so a
// test ends by calling remove_widget itself.
struct ButtonSetup {
    EventLog log;
    RecordingListener listener{&log};
    Kiln::ButtonWidget button{7, &listener};
    Kiln::WidgetManager m{nullptr};
    MouseScript mouse{m};
    ButtonSetup() {
        m.set_areas(0, 0, 200, 200);
        // Covers x 10 to 59 and y 10 to 29, so (20, 20) in the scripts is on the button, while
        // (150, 150) is off it but still inside the manager's area.
        button.resize(10, 10, 50, 20);
        m.add_widget(&button);
    }
};

// Compares the whole log, so an extra or misplaced report fails just as a missing one does. A
// press gives two entries because the recording listener logs the click count and then calls the
// base class, which goes on to button_press.
TEST(ButtonInput, ReportsPressesAndOnlyReleasesThatCount) {
    struct Case {
        const char* name;
        std::function<void(ButtonSetup&)> script;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"left click", [](ButtonSetup& s) { s.mouse.click(20, 20); },
         {"enter 7", "press_with_clicks 7 1", "press 7", "depress 7"}},
        {"right click reports its click count like a left one", [](ButtonSetup& s) { s.mouse.click(20, 20, -1); },
         {"enter 7", "press_with_clicks 7 1", "press 7", "depress 7"}},
        {"double click", [](ButtonSetup& s) { s.mouse.click(20, 20, 2); },
         {"enter 7", "press_with_clicks 7 2", "press 7", "depress 7"}},
        {"release off the button",
         [](ButtonSetup& s) {
             s.mouse.press(20, 20);
             // release() moves the mouse before letting go, so the widget is left first. That logs
             // "leave 7", and the release that follows counts for nothing.
             s.mouse.release(150, 150);
         },
         {"enter 7", "press_with_clicks 7 1", "press 7", "leave 7"}},
        {"release while the application lacks the focus",
         [](ButtonSetup& s) {
             s.mouse.press(20, 20);
             // The cursor stays at (20, 20) throughout, so it is the lost focus alone that cancels
             // the "depress 7" here, and no "leave 7" is logged either.
             s.m.app_lost_focus();
             s.mouse.release(20, 20);
         },
         {"enter 7", "press_with_clicks 7 1", "press 7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new setup per case keeps the held and hover state of one script from leaking into the
        // next.
        ButtonSetup s;
        c.script(s);
        // Compared before the removal below, so whatever removing the widget might report is not
        // part of the expected list.
        EXPECT_EQ(s.log.take(), c.expected);
        s.m.remove_widget(&s.button);
    }
}

TEST(ButtonInput, TicksEveryUpdateOnlyWhileHeldAndOver) {
    ButtonSetup s;
    s.mouse.press(20, 20);
    // Throws away the enter and press entries, so the next take holds just what the updates
    // caused.
    s.log.take();
    s.m.update_frame();
    s.m.update_frame();
    // Two updates give two ticks: ticking starts with the first update after the press, with no
    // initial delay.
    EXPECT_EQ(s.log.take(), (Strings{"tick 7", "tick 7"}));
    s.mouse.move(150, 150);
    s.m.update_frame();
    // The mouse button is still held, but off the widget the update adds no tick.
    EXPECT_EQ(s.log.take(), Strings{"leave 7"});
    s.mouse.move(20, 20);
    s.m.update_frame();
    // Coming back while still held resumes the ticks without a second press report.
    EXPECT_EQ(s.log.take(), (Strings{"enter 7", "tick 7"}));
    s.mouse.release(20, 20);
    s.m.update_frame();
    // The update after the release must add nothing behind the depress entry.
    EXPECT_EQ(s.log.take(), Strings{"depress 7"});
    s.m.remove_widget(&s.button);
}

// Draws `b` (at the origin, its own size) into a fresh image.
std::unique_ptr<Kiln::MemoryImage> draw_alone(Kiln::Widget& b) {
    // The image takes its size from the widget, so callers set width and height first. No manager
    // is involved: the widget's own x and y are not applied, and pixel (0, 0) is its top left
    // corner.
    auto image = kiln_test::screen_image(b.width, b.height);
    Kiln::Graphics g(image.get());
    b.draw(g);
    return image;
}

struct LookCase {
    const char* name;
    bool down, over, inverted, disabled;
    bool pressed_look;
};
// The expected look is (down and over and not disabled), flipped by inverted. "Inverted pressed"
// is true flipped to false, so it looks raised; "held off the button" lacks over, so it looks
// raised as well.
const std::vector<LookCase> look_cases = {
    {"idle", false, false, false, false, false},
    {"pressed", true, true, false, false, true},
    {"held off the button", true, false, false, false, false},
    {"disabled while held", true, true, false, true, false},
    {"inverted idle", false, false, true, false, true},
    {"inverted pressed", true, true, true, false, false},
};

TEST(ButtonLooks, BevelFollowsThePressedState) {
    for (const auto& c : look_cases) {
        SCOPED_TRACE(c.name);
        Kiln::ButtonWidget b(1, nullptr);
        b.width = 10;
        b.height = 10;
        // The state is written straight into the fields, which allows combinations without
        // scripting a mouse for them.
        b.m_is_down = c.down;
        b.m_is_over = c.over;
        b.m_inverted = c.inverted;
        b.m_disabled = c.disabled;
        auto image = draw_alone(b);
        // Light edge top-left when up, bottom-right when down.
        EXPECT_EQ(kiln_test::pixel(*image, 0, 0), c.pressed_look ? black : white);
        EXPECT_EQ(kiln_test::pixel(*image, 9, 9), c.pressed_look ? white : black);
        EXPECT_EQ(kiln_test::pixel(*image, 5, 5), 0xFFD4D4D4u);  // the face
    }
}

// The disabled image wins over the hover image, and a button held with the cursor elsewhere shows
// the hover image, not the pressed one. The two probes at (0, 0) and (1, 1) tell an image drawn in
// place from one moved by a pixel.
TEST(ButtonLooks, ImageStatesPickTheFirstPresentOne) {
    std::unique_ptr<Kiln::MemoryImage> normal(kiln_test::solid_image(10, 10, 0xFFFF0000));
    std::unique_ptr<Kiln::MemoryImage> over(kiln_test::solid_image(10, 10, 0xFF00FF00));
    std::unique_ptr<Kiln::MemoryImage> down(kiln_test::solid_image(10, 10, 0xFF0000FF));
    std::unique_ptr<Kiln::MemoryImage> disabled(kiln_test::solid_image(10, 10, 0xFF808080));
    struct Case {
        const char* name;
        bool with_normal, with_over, with_down, with_disabled;
        bool is_down, is_over, is_disabled;
        std::uint32_t at_origin, at_one;
    };
    // In the case without a down image, the green image is drawn one pixel right and down, so (0,
    // 0) keeps the target's initial 0 and (1, 1) is green. With a down image, the pressed state is
    // drawn in place and both probes see blue.
    const std::vector<Case> cases = {
        {"all: idle", true, true, true, true, false, false, false, 0xFFFF0000, 0xFFFF0000},
        {"all: over", true, true, true, true, false, true, false, 0xFF00FF00, 0xFF00FF00},
        {"all: held off", true, true, true, true, true, false, false, 0xFF00FF00, 0xFF00FF00},
        {"all: pressed", true, true, true, true, true, true, false, 0xFF0000FF, 0xFF0000FF},
        {"all: disabled", true, true, true, true, false, true, true, 0xFF808080, 0xFF808080},
        {"no down image: pressed shows over, moved", true, true, false, false, true, true, false, 0, 0xFF00FF00},
        {"only down image: idle draws nothing", false, false, true, false, false, false, false, 0, 0},
        {"only down image: pressed", false, false, true, false, true, true, false, 0xFF0000FF, 0xFF0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kiln::ButtonWidget b(1, nullptr);
        b.width = 10;
        b.height = 10;
        // The button gets raw pointers while the unique_ptrs above keep ownership, so one set of
        // images serves the whole loop and must outlive the buttons.
        b.m_button_image = c.with_normal ? normal.get() : nullptr;
        b.m_over_image = c.with_over ? over.get() : nullptr;
        b.m_down_image = c.with_down ? down.get() : nullptr;
        b.m_disabled_image = c.with_disabled ? disabled.get() : nullptr;
        b.m_is_down = c.is_down;
        b.m_is_over = c.is_over;
        b.m_disabled = c.is_disabled;
        auto image = draw_alone(b);
        EXPECT_EQ(kiln_test::pixel(*image, 0, 0), c.at_origin);
        EXPECT_EQ(kiln_test::pixel(*image, 1, 1), c.at_one);
    }
    // States given as rectangles of the button image.
    std::unique_ptr<Kiln::MemoryImage> atlas(kiln_test::striped_image(10, 10, {0xFFFF0000, 0xFF00FF00}));
    Kiln::ButtonWidget b(1, nullptr);
    b.width = b.height = 10;
    b.m_button_image = atlas.get();
    b.m_normal_rect = Rect(0, 0, 10, 10);
    // The atlas is 20 x 10, red in columns 0 to 9 and green in 10 to 19. This rectangle picks the
    // green half, which is drawn at the button's own origin, so (5, 5) must be green.
    b.m_over_rect = Rect(10, 0, 10, 10);
    b.m_is_over = true;
    EXPECT_EQ(kiln_test::pixel(*draw_alone(b), 5, 5), 0xFF00FF00u);
}

TEST(ButtonLooks, LabelIsPlacedByJustificationAndPressedState) {
    std::vector<FakeFont::Drawn> drawn;
    FakeFont font(&drawn, 12, 15);
    struct Case {
        int justification;
        bool pressed, over;
        int x, y;
        int colour_index;
    };
    // Label "abcd" is 20 wide on a 100 x 30 button; y = (30 - 2 + 12 - 1) / 2.
    const std::vector<Case> cases = {
        {0, false, false, 40, 19, 0}, {1, false, false, 80, 19, 0}, {-1, false, false, 0, 19, 0},
        {0, false, true, 40, 19, 1},  {0, true, true, 41, 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "justification " << c.justification << " pressed " << c.pressed);
        drawn.clear();
        Kiln::ButtonWidget b(1, nullptr);
        b.width = 100;
        b.height = 30;
        b.m_label = L"abcd";
        b.m_label_justification = c.justification;
        b.set_colour(1, Kiln::Color(9, 9, 9));
        b.set_font(&font);
        b.m_is_down = c.pressed;
        b.m_is_over = c.over;
        draw_alone(b);
        // Stops the test here if no label was drawn, since drawn[0] below would read past an empty
        // vector.
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, L"abcd");
        EXPECT_EQ(drawn[0].x, c.x);
        EXPECT_EQ(drawn[0].y, c.y);
        EXPECT_EQ(drawn[0].colour, b.colour(c.colour_index));
    }
}

// The charset starts at -1 because 0 is one of the expected requests, so a request that never came
// cannot pass for it.
struct AskedFont {
    std::string face;
    int points = 0, charset = -1, calls = 0;
};
// The font makers are plain functions with no parameter for test state, so what they see goes into
// these two globals. The test resets both before it relies on them.
AskedFont asked;
std::vector<FakeFont::Drawn> made_font_drawn;

Kiln::Font* make_fake_system_font(Kiln::AppBase*, const std::string& face, int points, int charset, bool, bool,
                                  bool) {
    asked.face = face;
    asked.points = points;
    asked.charset = charset;
    ++asked.calls;
    return new FakeFont(&made_font_drawn, 10, 12);
}

Kiln::Font* make_no_font(Kiln::AppBase*, const std::string&, int, int, bool, bool, bool) { return nullptr; }

// Follows one button through a failed request, a successful one and repeated drawing, then checks
// the default maker on a second button.
TEST(ButtonLooks, ButtonsWithoutAFontAskForTheirOwn) {
    std::unique_ptr<Kiln::MemoryImage> component(kiln_test::solid_image(9, 9, 0xFF102030));
    struct Case {
        const char* name;
        bool dialog;
        int points, charset;
    };
    for (const Case& c : {Case{"button", false, 10, 0}, Case{"dialog button", true, 12, 1}}) {
        SCOPED_TRACE(c.name);
        auto make = [&] {
            std::unique_ptr<Kiln::ButtonWidget> b;
            if (c.dialog) b = std::make_unique<Kiln::DialogButton>(component.get(), 1, nullptr);
            else b = std::make_unique<Kiln::ButtonWidget>(1, nullptr);
            b->width = 40;
            b->height = 20;
            b->m_label = L"OK";
            return b;
        };
        // No font to be had: no label, no failure.
        Kiln::set_system_font_maker(make_no_font);
        auto b = make();
        draw_alone(*b);
        EXPECT_EQ(b->font(), nullptr);

        // The same button is drawn again after its failed request, so this also checks that a
        // failure is not remembered: the next draw asks once more.
        Kiln::set_system_font_maker(make_fake_system_font);
        asked = AskedFont{};
        made_font_drawn.clear();
        draw_alone(*b);
        draw_alone(*b);
        // Two draws but one request: the button keeps the font it was given. The label itself is
        // drawn both times, as the count of 2 below shows.
        EXPECT_EQ(asked.calls, 1);
        EXPECT_EQ(asked.face, "Arial Unicode MS");
        EXPECT_EQ(asked.points, c.points);
        EXPECT_EQ(asked.charset, c.charset);
        EXPECT_EQ(made_font_drawn.size(), 2u);

        // By default the font is a system font.
        Kiln::set_system_font_maker(nullptr);
        // A new button is needed because the first one already has its fake font and would not ask
        // again.
        auto plain = make();
        draw_alone(*plain);
        ASSERT_NE(plain->font(), nullptr);
        // The real font depends on the system, so no exact height is expected.
        EXPECT_GT(plain->font()->height(), 0);
    }
}

TEST(ButtonLooks, DialogButtonFramesTheStatePartAndMovesTheLabelWhenDown) {
    // Four 3 x 3 parts side by side: normal, over, down, disabled.
    const std::vector<std::uint32_t> part_colours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080};
    std::vector<std::uint32_t> columns;
    // Three columns per colour give a 12 x 3 image whose parts start at x 0, 3, 6 and 9, matching
    // the rectangles set in the loop.
    for (std::uint32_t c : part_colours) columns.insert(columns.end(), 3, c);
    std::unique_ptr<Kiln::MemoryImage> component(kiln_test::striped_image(1, 3, columns));
    std::vector<FakeFont::Drawn> drawn;
    FakeFont font(&drawn, 12, 15);
    struct Case {
        const char* name;
        bool down, over, disabled;
        std::uint32_t centre;
        int label_x, label_y;
    };
    // Label "ab" (10 wide) on 30 x 20: x = 10, y = (20 - 2 - 0 + 12 - 1) / 2 = 14.
    const std::vector<Case> cases = {
        {"idle", false, false, false, 0xFFFF0000, 10, 14},
        {"over", false, true, false, 0xFF00FF00, 10, 14},
        {"pressed", true, true, false, 0xFF0000FF, 11, 15},
        {"disabled", false, true, true, 0xFF808080, 10, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawn.clear();
        Kiln::DialogButton b(component.get(), 1, nullptr);
        b.width = 30;
        b.height = 20;
        b.m_label = L"ab";
        b.set_font(&font);
        b.m_normal_rect = Rect(0, 0, 3, 3);
        b.m_over_rect = Rect(3, 0, 3, 3);
        b.m_down_rect = Rect(6, 0, 3, 3);
        b.m_disabled_rect = Rect(9, 0, 3, 3);
        b.m_is_down = c.down;
        b.m_is_over = c.over;
        b.m_disabled = c.disabled;
        auto image = draw_alone(b);
        EXPECT_EQ(kiln_test::pixel(*image, 15, 10), c.centre);
        // The frame does not move with the label.
        EXPECT_EQ(kiln_test::pixel(*image, 0, 0), c.centre);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].x, c.label_x);
        EXPECT_EQ(drawn[0].y, c.label_y);
    }
}

TEST(ButtonLooks, ArrowButtonsPointByIdTypeAndOrientation) {
    struct Case {
        int id, arrow_type;
        bool horizontal;
        const char* points;  // "up", "down", "left", "right"
    };
    // With type 0, the id gives the direction along the bar and the orientation gives the axis: id
    // 0 is up or left, id 1 down or right. The other types listed override the orientation, and
    // type 4 still depends on the id: right for 1, left for 0.
    const std::vector<Case> cases = {
        {0, 0, false, "up"},    {1, 0, false, "down"}, {0, 0, true, "left"}, {1, 0, true, "right"},
        {1, 1, false, "up"},    {1, 3, false, "left"}, {1, 4, false, "right"}, {0, 4, false, "left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " type " << c.arrow_type << " horizontal "
                                        << c.horizontal);
        Kiln::ScrollbuttonWidget b(c.id, nullptr, c.arrow_type);
        b.width = b.height = 16;
        b.m_horizontal = c.horizontal;
        auto image = draw_alone(b);
        // The arrow's tip is one pixel; its base, three rows or columns
        // further on, is seven. Rows (or columns) 6 to 9 hold the arrow.
        auto black_at = [&](int x, int y) { return kiln_test::pixel(*image, x, y) == black; };
        // Copied into a string so that the comparisons below look at the text and not at pointers.
        const std::string p = c.points;
        if (p == "up") {
            // The tip is at column 7 of row 6 and the base spans columns 4 to 10 of row 9. Column
            // 4 is therefore clear in the tip's row and black in the base's, which tells up from
            // down. The sideways checks do the same with x and y swapped.
            EXPECT_TRUE(!black_at(4, 6) && black_at(7, 6) && black_at(4, 9));
        }
        if (p == "down") {
            EXPECT_TRUE(black_at(4, 6) && !black_at(4, 9) && black_at(7, 9));
        }
        if (p == "left") {
            EXPECT_TRUE(!black_at(6, 4) && black_at(6, 7) && black_at(9, 4));
        }
        if (p == "right") {
            EXPECT_TRUE(black_at(6, 4) && !black_at(9, 4) && black_at(9, 7));
        }
    }
}

}  // namespace
