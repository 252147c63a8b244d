// The overlay of rectangle holders over real skinned controls.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "framework/app/widget_manager.h"
#include "framework/graphics/graphics.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"
#include "tests/framework/app/widget_test_support.h"
#include "tests/tovik/kiln/gui/gui_test_support.h"
#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/gui/app.h"
#include "tovik/kiln/gui/app_impl.h"
#include "tovik/kiln/gui/control_property_holder.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/screens.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/property_kiln.h"

namespace {

using namespace tovik::kiln;
using Point = tovik::math::Point2<int>;

struct Editable : Control {
    using Control::Control;
    bool visual_editable() override { return true; }
};

// Two screens, each with a root control; the overlay published.
class OverlayTest : public ::testing::Test {
protected:
    // Publishes the overlay before a test makes its controls, so that they register with it, and
    // keeps the earlier manager for the destructor to put back.
    OverlayTest() {
        previous = visual_holders_manager();
        set_visual_holders_manager(&overlay);
    }
    ~OverlayTest() override { set_visual_holders_manager(previous); }

    // The push is only queued; calculate() carries it out, so the screen is in place when this
    // returns.
    void push(tovik::screens::Screen& screen) {
        system.queue_push_screen(&screen);
        system.calculate();
    }

    // The order of these members matters: the skin comes first because controls take their
    // positions from it, the screens need the system, and the roots need their screens.
    // Destruction runs the other way round. Control a covers 10 to 59 on both axes, b 30 to 79 and
    // c 100 to 119.
    gui_test::ScopedLanguageSkin skin{
        "<menu><a position=\"10; 10\" dimensions=\"50; 50\"/><b position=\"30; 30\" dimensions=\"50; 50\"/>"
        "<c position=\"100; 100\" dimensions=\"20; 20\"/></menu>"};
    KilnVisualHoldersManager overlay;
    KilnVisualHoldersManager* previous = nullptr;
    tovik::screens::ScreenSystem system;
    tovik::screens::Screen lower{system}, upper{system};
    ScreenControl lower_root{"", lower}, upper_root{"", upper};
};

// (40, 40) lies in both a and b, and b was made later; (15, 15) lies in a alone. The far edge of b
// is 30 + 50 = 80, which makes 79 its last pixel.
TEST_F(OverlayTest, TheLaterRegisteredOfOverlappingControlsIsPicked) {
    Editable a(lower_root, "menu/a"), b(lower_root, "menu/b");
    push(lower);
    ASSERT_EQ(overlay.holders().size(), 2u);
    EXPECT_EQ(overlay.holder_at(40, 40), b.property_holder());
    EXPECT_EQ(overlay.holder_at(15, 15), a.property_holder());
    EXPECT_EQ(overlay.holder_at(79, 79), b.property_holder());
    EXPECT_EQ(overlay.holder_at(80, 80), nullptr) << "right and bottom edges lie outside";
    b.hide();
    EXPECT_EQ(overlay.holder_at(40, 40), a.property_holder()) << "a hidden control is not offered";
    Control plain(lower_root, "menu/c");
    EXPECT_EQ(overlay.holder_at(105, 105), nullptr) << "a control that is not editable";
}

// Covering is judged by screen, not by place: the upper screen has no editable control at (105,
// 105), yet the one below is no longer offered.
TEST_F(OverlayTest, AControlOnACoveredScreenIsNeverPicked) {
    Editable covered(lower_root, "menu/c");
    push(lower);
    EXPECT_EQ(overlay.holder_at(105, 105), covered.property_holder());
    push(upper);
    EXPECT_EQ(overlay.holder_at(105, 105), nullptr);
}

TEST_F(OverlayTest, ADragWritesThePositionAndMovesTheControlAtOnce) {
    Editable a(lower_root, "menu/a");
    push(lower);
    Kiln::Widget& widget = overlay.widget();
    widget.mouse_down(20, 20, 1, 1);  // the right button does nothing
    widget.mouse_drag(25, 17);
    EXPECT_EQ(a.position(), (Point{10, 10}));

    // The pointer goes from (20, 20) to (25, 17), a shift of 5 and -3, so the control goes from
    // (10, 10) to (15, 7). The stop at (23, 19) on the way leaves no mark on the result.
    widget.mouse_down(20, 20, 0, 1);
    widget.mouse_drag(23, 19);
    widget.mouse_drag(25, 17);
    EXPECT_EQ(skin_test::property_text(skin.managers.language, "menu/a", "position"), "15; 7");
    EXPECT_EQ(a.position(), (Point{15, 7}));
    widget.mouse_up(25, 17, 0, 1);
    widget.mouse_drag(40, 40);
    EXPECT_EQ(a.position(), (Point{15, 7})) << "released: nothing is dragged";

    // A control that goes while it is dragged is forgotten.
    auto doomed = std::make_unique<Editable>(lower_root, "menu/c");
    widget.mouse_down(105, 105, 0, 1);
    // The press on menu/c made it the dragged control. The overlay must let go of it here, or the
    // drag, the move and the draw below would reach a destroyed object.
    doomed.reset();
    widget.mouse_drag(110, 110);
    widget.mouse_move(105, 105);
    auto screen = kiln_test::screen_image(200, 200);
    Kiln::Graphics g(screen.get());
    widget.draw(g);
}

TEST_F(OverlayTest, TheHoveredOrDraggedControlIsOutlined) {
    Editable a(lower_root, "menu/a");
    push(lower);
    auto screen = kiln_test::screen_image(100, 100);
    Kiln::Graphics g(screen.get());
    g.set_color(Kiln::Color(1, 2, 3));
    Kiln::Widget& widget = overlay.widget();
    widget.mouse_move(5, 5);
    widget.draw(g);
    EXPECT_EQ(kiln_test::pixel(*screen, 10, 10), kiln_test::pixel(*screen, 0, 0)) << "nothing under the cursor";

    widget.mouse_move(20, 20);
    widget.draw(g);
    EXPECT_EQ(kiln_test::pixel(*screen, 10, 10) & 0xFFFFFF, 0xFF0000u) << "the red outline";
    EXPECT_EQ(kiln_test::pixel(*screen, 59, 59) & 0xFFFFFF, 0xFF0000u) << "on the control's last pixels";
    EXPECT_NE(kiln_test::pixel(*screen, 60, 60) & 0xFFFFFF, 0xFF0000u);
    // (30, 30) lies inside the outline, which runs from 10 to 10 + 50 - 1 = 59, so it shows the
    // fill alone.
    const std::uint32_t hovered = kiln_test::pixel(*screen, 30, 30);
    EXPECT_EQ(g.get_color(), Kiln::Color(1, 2, 3)) << "the colour is restored";

    widget.mouse_down(20, 20, 0, 1);
    // A second image, since a fill drawn over the first would mix with the hovered one and give
    // another alpha.
    auto again = kiln_test::screen_image(100, 100);
    Kiln::Graphics dragged_g(again.get());
    widget.draw(dragged_g);
    const std::uint32_t dragged = kiln_test::pixel(*again, 30, 30);
    // White over the empty target keeps the fill's alpha: 75 hovered, 25
    // dragged.
    EXPECT_EQ(hovered >> 24, 75u);
    EXPECT_EQ(dragged >> 24, 25u);
}

// The last child in the list is the one in front, so the overlay has to remain the last entry even
// when a widget is added after it. A second show() must not add a second entry.
TEST_F(OverlayTest, ShowingAddsTheWidgetOverTheWholeTreeOnce) {
    Kiln::Widget tree;
    EXPECT_FALSE(overlay.shown());
    overlay.show(tree, 640, 480);
    overlay.show(tree, 640, 480);
    EXPECT_TRUE(overlay.shown());
    EXPECT_EQ(tree.children().size(), 1u);
    EXPECT_EQ(overlay.widget().width, 640);
    EXPECT_EQ(overlay.widget().height, 480);
    Kiln::Widget later;
    tree.add_widget(&later);
    EXPECT_EQ(tree.children().back(), &overlay.widget()) << "a widget added later stays behind the overlay";
    tree.remove_widget(&later);
    overlay.hide();
    EXPECT_FALSE(overlay.shown());
    EXPECT_TRUE(tree.children().empty());
    overlay.show(tree, 640, 480);
    // Destroying a shown overlay takes its widget out of the tree.
    {
        KilnVisualHoldersManager other;
        other.show(tree, 10, 10);
        EXPECT_EQ(tree.children().size(), 2u);
    }
    EXPECT_EQ(tree.children().size(), 1u);
    // The tree is a local and goes before the fixture's overlay, so the overlay leaves it while it
    // still exists.
    overlay.hide();
}

}  // namespace

// --- The whole way: the real application with the overlay switched on ------------

namespace {

class OverlayApp : public gui_test::SmallApp {
public:
    OverlayApp() : SmallApp("KilnOverlayTest") {}
};

// An editable control that counts the events the screen system gives it.
struct Counting : Editable {
    using Editable::Editable;
    int events = 0;
    // Accepts whatever it is offered, so that an event of any type that gets past the overlay is
    // counted.
    EventResult accepts(const events::Event&) override { return {true}; }
    EventResult on_event(events::Event&) override {
        ++events;
        return {};
    }
};

void push_sdl(SDL_Event e) { SDL_PushEvent(&e); }

void key(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    push_sdl(e);
}

// SDL_Event is a union, so only the part that belongs to the type is filled in. The held argument
// counts for motion alone: it is the mask of the buttons that are down, which tells a drag from a
// plain move.
void mouse(Uint32 type, int x, int y, Uint32 held = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = held;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    push_sdl(e);
}

// Follows input from SDL's event queue through the application to the overlay and, once that is
// hidden, to the control. The clock is moved by hand: each tick() comes after advance_ms() with
// the length of one step, so that a step is due.
TEST(OverlayInTheApplication, CtrlHThenAMouseDragMovesTheControlAndQueuesNothing) {
    platform::ManualClock clock{1000000000ull};
    platform::ScopedClock use_clock{clock};
    kiln_test::TempDir dir;
    platform::set_registry_file(dir.file("registry.dat"));
    Kiln::AppBase::set_process_command_line("game");
    // The process id keeps test runs side by side from sharing their config files.
    const std::string name = "overlaytest" + std::to_string(::getpid());
    PathManager::reset();
    PathManager::set_postfix("KilnGuiTest/" + name);
    const std::string app_file = platform::program_folder() + "config/" + name + ".cfg.xml";
    const std::string user_file = PathManager::user_data_path("config/" + name + "_user.cfg.xml");
    // Written before init_app(), which publishes the application's overlay because of this switch.
    kiln_test::write_file(platform::os_path(app_file), "<root><app use_visual_property_holders=\"true\"/></root>");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        // The inner block ends the application and the skin before SDL's video part is shut down
        // and the files are removed.
        gui_test::ScopedLanguageSkin skin("<menu><a position=\"100; 100\" dimensions=\"40; 30\"/></menu>");
        OverlayApp app;
        app.set_config_name(name);
        app.init_app();
        ASSERT_EQ(visual_holders_manager(), &app.impl().m_overlay);
        ScreenSystem& system = *app.screen_system();
        tovik::screens::Screen screen(system);
        ScreenControl root("", screen);
        root.set_dimensions({320, 240});
        Counting control(root, "menu/a");
        app.widget_tree()->add_widget(root.widget());
        system.queue_push_screen(&screen);
        clock.advance_ms(app.step_ms());
        app.impl().tick();
        ASSERT_TRUE(control.on_top_screen());

        key(SDL_SCANCODE_LCTRL, true);
        key(SDL_SCANCODE_H, true);
        key(SDL_SCANCODE_H, false);
        key(SDL_SCANCODE_LCTRL, false);
        // The keys may take several updates to arrive; the limit of 20 keeps a failure from
        // becoming an endless loop.
        for (int i = 0; i < 20 && !app.overlay_shown(); ++i) app.run_one_update();
        ASSERT_TRUE(app.overlay_shown());
        // The Ctrl press came before the overlay: its step hands it on.
        clock.advance_ms(app.step_ms());
        app.impl().tick();
        control.events = 0;

        mouse(SDL_MOUSEMOTION, 110, 110);
        mouse(SDL_MOUSEBUTTONDOWN, 110, 110);
        mouse(SDL_MOUSEMOTION, 115, 107, SDL_BUTTON_LMASK);
        mouse(SDL_MOUSEBUTTONUP, 115, 107);
        for (int i = 0; i < 20 && control.position() == Point{100, 100}; ++i) app.run_one_update();
        EXPECT_EQ(control.position(), (Point{105, 97}));
        EXPECT_EQ(skin_test::property_text(app.impl().m_language_properties, "menu/a", "position"), "105; 97");
        // One more step, so that an event wrongly left for the screens would reach the control and
        // be counted.
        clock.advance_ms(app.step_ms());
        app.impl().tick();
        EXPECT_EQ(control.events, 0) << "nothing reaches the screens while the overlay shows";
        EXPECT_TRUE(app.impl().m_input_queue.empty());

        // Hidden again, a click reaches the control at the next step.
        key(SDL_SCANCODE_LCTRL, true);
        key(SDL_SCANCODE_H, true);
        key(SDL_SCANCODE_LCTRL, false);
        for (int i = 0; i < 20 && app.overlay_shown(); ++i) app.run_one_update();
        ASSERT_FALSE(app.overlay_shown());
        // (110, 110) is still inside the moved control, which now covers x 105 to 144 and y 97 to
        // 126.
        mouse(SDL_MOUSEBUTTONDOWN, 110, 110);
        for (int i = 0; i < 5; ++i) app.run_one_update();
        clock.advance_ms(app.step_ms());
        app.impl().tick();
        EXPECT_GT(control.events, 0);

        // The root is destroyed before the application, whose tree would be left holding the
        // root's widget.
        app.widget_tree()->remove_widget(root.widget());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (const std::string& f : {app_file, app_file + ".bak", user_file})
        std::remove(platform::os_path(f).c_str());
    PathManager::reset();
    platform::set_registry_file("");
}

}  // namespace
