// The overlay of rectangle holders over real skinned controls.
#include <gtest/gtest.h>

#include <memory>

#include "framework/graphics/graphics.h"
#include "tests/framework/app/widget_test_support.h"
#include "tests/tovik/kiln/gui/gui_test_support.h"
#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/gui/control_property_holder.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/screens.h"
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
    OverlayTest() {
        previous = visual_holders_manager();
        set_visual_holders_manager(&overlay);
    }
    ~OverlayTest() override { set_visual_holders_manager(previous); }

    void push(tovik::screens::Screen& screen) {
        system.queue_push_screen(&screen);
        system.calculate();
    }

    gui_test::ScopedLanguageSkin skin{
        "<menu><a position=\"10; 10\" dimensions=\"50; 50\"/><b position=\"30; 30\" dimensions=\"50; 50\"/>"
        "<c position=\"100; 100\" dimensions=\"20; 20\"/></menu>"};
    KilnVisualHoldersManager overlay;
    KilnVisualHoldersManager* previous = nullptr;
    tovik::screens::ScreenSystem system;
    tovik::screens::Screen lower{system}, upper{system};
    ScreenControl lower_root{"", lower}, upper_root{"", upper};
};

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
    const std::uint32_t hovered = kiln_test::pixel(*screen, 30, 30);
    EXPECT_EQ(g.get_color(), Kiln::Color(1, 2, 3)) << "the colour is restored";

    widget.mouse_down(20, 20, 0, 1);
    auto again = kiln_test::screen_image(100, 100);
    Kiln::Graphics dragged_g(again.get());
    widget.draw(dragged_g);
    const std::uint32_t dragged = kiln_test::pixel(*again, 30, 30);
    // White over the empty target keeps the fill's alpha: 75 hovered, 25
    // dragged.
    EXPECT_EQ(hovered >> 24, 75u);
    EXPECT_EQ(dragged >> 24, 25u);
}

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
    overlay.hide();
}

}  // namespace
