/*
 * The tests build list boxes from a skin written for each test and check what the list and its
 * scroll bar make of it. The fixture installs the skin, a test adds lines, and the bar that
 * appears once the lines are taller than the list is driven by direct mouse calls. List and bar
 * share one scroll position, so the tests move one and read the other. Bars that lack images, a
 * thumb size or a list are covered too, as is a list without a font.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/graphics/font.h"
#include "tests/tovik/kiln/gui/skinned_widget_test_support.h"
#include "tovik/kiln/gui/list_box.h"
#include "tovik/kiln/gui/widget_registry.h"

namespace {

using namespace tovik::kiln;

// The up arrow has all three images and the down arrow just the normal one, so one skin covers
// both the complete and the incomplete button.
const std::vector<gui_test::TestImage> scrollbar_images = {
    {"menu/list/scrollbar/thumb_normal", 16, 20},        {"menu/list/scrollbar/thumb_active", 16, 20},
    {"menu/list/scrollbar/thumb_selected", 16, 20},      {"menu/list/scrollbar/background", 16, 100},
    {"menu/list/scrollbar/buttons/up/normal", 16, 16},   {"menu/list/scrollbar/buttons/up/active", 16, 16},
    {"menu/list/scrollbar/buttons/up/selected", 16, 16}, {"menu/list/scrollbar/buttons/down/normal", 16, 16},
};

// Channels are joined as red, green, blue, alpha. A skin colour "7; 8; 9" names no alpha and is
// expected to read "7,8,9,255".
std::string rgba_text(const Kiln::Color& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha);
}

// Counts the bars among the list's children without asking list.scrollbar(), so a second bar or
// one left behind is noticed even when the list's own pointer looks right. Each successful cast
// adds 1.
int scrollbars_in(const ListBox& list) {
    int count = 0;
    for (Kiln::Widget* child : list.children()) count += dynamic_cast<ScrollBar*>(child) != nullptr;
    return count;
}

// Adds lines until they are taller than the list.
void overflow(ListBox& list) {
    while (list.optimal_height() <= list.height) list.add_line(L"line " + std::to_wstring(list.line_count()));
}

// Three sections serve different tests: list is complete, bare has a size but no scrollbar
// element, and nofont is empty. `thumb` is inserted inside the scrollbar element, so an empty
// string leaves the thumb without dimensions.
std::string skin_body(const std::string& thumb) {
    return "<menu><list position=\"3; 4\" dimensions=\"200; 100\"><text color=\"1; 2; 3\"/>"
           "<select_text color=\"4; 5; 6\"/><background color=\"7; 8; 9\"/>"
           "<scrollbar dimensions=\"16; 100\">" +
           thumb + "</scrollbar></list><bare dimensions=\"200; 30\"/><nofont/></menu>";
}

class ListBoxTest : public ::testing::Test {
protected:
    // Fonts are registered for list and bare only. The constructor test for a missing font relies
    // on menu/nofont having none.
    explicit ListBoxTest(const std::string& thumb = "<thumb dimensions=\"16; 20\"/>")
        : skin(skin_body(thumb), scrollbar_images, {"menu/list/font", "menu/bare/font"}) {}

    // The skin is declared before the parent widget and so outlives it; the lists are locals of
    // the test bodies and go before both.
    gui_test::ScopedWidgetSkin skin;
    Kiln::Widget parent;
};

// Same images as the base fixture, but no thumb element in the skin, which makes skin_thumb_size()
// report -1 instead of 20.
class ListBoxWithoutThumbSize : public ListBoxTest {
protected:
    ListBoxWithoutThumbSize() : ListBoxTest("") {}
};

TEST_F(ListBoxTest, TakesItsPlaceFontAndColoursFromTheSkin) {
    ListBox list(parent, "menu/list");
    EXPECT_EQ(list.parent(), &parent);
    EXPECT_EQ(list.x, 3);
    EXPECT_EQ(list.y, 4);
    EXPECT_EQ(list.width, 200);
    EXPECT_EQ(list.m_font, tovik::kiln::skin().font("menu/list/font"));
    EXPECT_EQ(list.background(), nullptr);
    EXPECT_EQ(rgba_text(list.colour(0)), "7,8,9,255");
    // Colour 1 has no entry in the skin and stays fully transparent black, unlike the skin's
    // colours, which get alpha 255.
    EXPECT_EQ(rgba_text(list.colour(1)), "0,0,0,0");
    EXPECT_EQ(rgba_text(list.colour(2)), "1,2,3,255");
    EXPECT_EQ(rgba_text(list.colour(5)), "4,5,6,255");
    EXPECT_EQ(list.selected_index(), -1);
    list.add_line(L"one");
    EXPECT_EQ(rgba_text(list.m_line_colours[0]), "1,2,3,255") << "lines take the skin's text colour";
}

TEST_F(ListBoxTest, WithoutAFontItCannotBeBuilt) {
    // Taken before the attempt, so the later comparison holds whatever number of list boxes is
    // registered already.
    const std::size_t registered = WidgetRegistry::instance(WidgetKind::list_box).size();
    try {
        ListBox list(parent, "menu/nofont");
        FAIL() << "built without a font";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Font resource not found: menu/nofont/font");
    }
    // The constructor throws, so no destructor of ListBox runs; neither the registry nor the
    // parent may keep a pointer to the failed object.
    EXPECT_EQ(WidgetRegistry::instance(WidgetKind::list_box).size(), registered);
    EXPECT_TRUE(parent.children().empty());
}

TEST_F(ListBoxTest, ATooWideLineIsShownCutWithDotsAndKeptWhole) {
    ListBox list(parent, "menu/list");
    Kiln::Font& font = *list.m_font;
    // The expected text width is the list's width less 30, here 170. The loop below makes the text
    // more than 10 wider than that, so it has to be cut.
    const int room = 200 - 30;
    std::wstring full = L"Wilhelmina";
    while (font.string_width(full) <= room + 10) full += L" Wilhelmina";

    EXPECT_EQ(list.add_line(L"Ann"), 0);
    EXPECT_EQ(list.add_line(full), 1);
    EXPECT_EQ(list.line_text(0), L"Ann");
    const std::wstring shown = list.line_text(1);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    const std::wstring kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(full.compare(0, kept.size(), kept), 0) << "the start of the text is kept";
    EXPECT_LE(font.string_width(shown), room);
    // Proves the cut is the longest possible: one more character of the full text, with the dots,
    // would exceed 170.
    EXPECT_GT(font.string_width(full.substr(0, kept.size() + 1) + L"..."), room) << "as much as fits is kept";
    EXPECT_EQ(list.full_texts(), (std::vector<std::wstring>{L"Ann", full}));

    // A list with no room for any text shows only the dots.
    list.resize(list.x, list.y, 30, list.height);
    // At width 30 the room is 30 - 30 = 0, so even a short name is reduced to the dots.
    list.add_line(L"Ann");
    EXPECT_EQ(list.line_text(2), L"...");
}

TEST_F(ListBoxTest, OneScrollBarWhileTheLinesOverflow) {
    ListBox list(parent, "menu/list");
    list.add_line(L"first");
    EXPECT_EQ(list.scrollbar(), nullptr);
    overflow(list);
    ASSERT_NE(list.scrollbar(), nullptr);
    ScrollBar* bar = list.scrollbar();
    EXPECT_EQ(scrollbars_in(list), 1);
    EXPECT_EQ(list.m_scrollbar, bar);
    // The bar sits against the right edge: list width 200 less bar width 16 gives x = 184.
    EXPECT_EQ(bar->x, 200 - 16);
    EXPECT_EQ(bar->height, 100);
    list.add_line(L"one more");
    list.add_line(L"and another");
    // The pointer is compared, not just the count, because replacing the bar at each added line
    // would also leave exactly one.
    EXPECT_EQ(list.scrollbar(), bar) << "the bar is made once";
    EXPECT_EQ(scrollbars_in(list), 1);
    // The bar's maximum is the number of lines itself, not the lines less the page, and it must be
    // updated as lines are added after the bar exists.
    EXPECT_DOUBLE_EQ(bar->m_max_value, list.line_count());
    EXPECT_DOUBLE_EQ(bar->m_page_size, list.m_page_size);

    list.remove_all_lines();
    EXPECT_EQ(list.scrollbar(), nullptr);
    // Both the accessor and the field must be null after the lines are removed, or a later
    // overflow could use a bar that is gone.
    EXPECT_EQ(list.m_scrollbar, nullptr);
    EXPECT_EQ(scrollbars_in(list), 0);
    EXPECT_TRUE(list.full_texts().empty());
    overflow(list);
    EXPECT_EQ(scrollbars_in(list), 1) << "overflowing again makes a new one";
}

TEST_F(ListBoxTest, TheArrowsScrollByOneLine) {
    ListBox list(parent, "menu/list");
    for (int i = 0; i < 30; ++i) list.add_line(L"line");
    ScrollBar* bar = list.scrollbar();
    ASSERT_NE(bar, nullptr);
    auto* up = dynamic_cast<ScrollBarButton*>(bar->m_up_button);
    auto* down = dynamic_cast<ScrollBarButton*>(bar->m_down_button);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->kind(), ScrollBarButton::up);
    EXPECT_EQ(up->parent(), bar);

    // The position goes from 3 to 2 with one press of the up arrow, then to 4 with two presses of
    // the down arrow.
    bar->set_value(3);
    EXPECT_DOUBLE_EQ(list.m_position, 3.0) << "the list follows its bar";
    up->mouse_down(1, 1, 0, 1);
    EXPECT_DOUBLE_EQ(bar->m_value, 2.0);
    EXPECT_DOUBLE_EQ(list.m_position, 2.0);
    down->mouse_down(1, 1, 0, 1);
    down->mouse_down(1, 1, 0, 1);
    EXPECT_DOUBLE_EQ(list.m_position, 4.0);

    // A bar attached to no list does not move.
    ScrollBar loose("menu/list/scrollbar");
    // With a maximum of 30 and a page of 5, position 3 has room to move up, so a value that stays
    // at 3 is due to the missing list and not to a limit.
    loose.set_max_value(30);
    loose.set_page_size(5);
    loose.set_value(3);
    loose.m_up_button->mouse_down(1, 1, 0, 1);
    EXPECT_DOUBLE_EQ(loose.m_value, 3.0);
}

TEST_F(ListBoxTest, TheSkinsImagesFollowTheMouse) {
    ListBox list(parent, "menu/list");
    for (int i = 0; i < 30; ++i) list.add_line(L"line");
    ScrollBar& bar = *list.scrollbar();
    EXPECT_EQ(bar.skin_thumb_size(), 20);
    EXPECT_EQ(bar.thumb_size(), 20);
    ASSERT_NE(bar.thumb_normal(), nullptr);
    EXPECT_EQ(bar.current_thumb(), bar.thumb_normal());
    EXPECT_NE(bar.background(), nullptr);

    // The thumb is 20 high, so an offset of 1 is on it and an offset of 25 is below it.
    const int thumb = bar.thumb_position();
    bar.mouse_move(5, thumb + 1);
    EXPECT_EQ(bar.current_thumb(), bar.thumb_active());
    bar.mouse_move(5, thumb + 25);
    EXPECT_EQ(bar.current_thumb(), bar.thumb_normal());
    bar.mouse_down(5, thumb + 1, 0, 1);
    EXPECT_EQ(bar.current_thumb(), bar.thumb_selected()) << "dragged";
    bar.mouse_up(5, thumb + 1, 0, 1);
    // The button is released with the cursor still over the thumb, so the image returns to active;
    // normal comes back only when the mouse leaves.
    EXPECT_EQ(bar.current_thumb(), bar.thumb_active());
    bar.mouse_leave();
    EXPECT_EQ(bar.current_thumb(), bar.thumb_normal());

    // The up arrow has all three images, the down arrow only one: it is
    // drawn by the framework.
    auto& up = dynamic_cast<ScrollBarButton&>(*bar.m_up_button);
    auto& down = dynamic_cast<ScrollBarButton&>(*bar.m_down_button);
    EXPECT_NE(up.current_image(), nullptr);
    EXPECT_EQ(down.current_image(), nullptr);
    const Kiln::Image* normal = up.current_image();
    up.mouse_enter();
    const Kiln::Image* active = up.current_image();
    EXPECT_NE(active, normal);
    up.mouse_down(1, 1, 0, 1);
    EXPECT_NE(up.current_image(), active);
    up.mouse_up(1, 1, 0, 1);
    EXPECT_EQ(up.current_image(), active);
    up.mouse_leave();
    EXPECT_EQ(up.current_image(), normal);
    down.mouse_enter();
    EXPECT_EQ(down.current_image(), nullptr);
}

TEST_F(ListBoxWithoutThumbSize, TheThumbNeverShowsActiveOrSelected) {
    ListBox list(parent, "menu/list");
    for (int i = 0; i < 30; ++i) list.add_line(L"line");
    ScrollBar& bar = *list.scrollbar();
    EXPECT_EQ(bar.skin_thumb_size(), -1);
    const int thumb = bar.thumb_position();
    bar.mouse_move(5, thumb + 1);
    EXPECT_EQ(bar.current_thumb(), bar.thumb_normal());
    bar.mouse_down(5, thumb + 1, 0, 1);
    // Without this check the test could pass merely because the press missed the thumb and no drag
    // began.
    ASSERT_TRUE(bar.m_dragging_thumb);
    bar.mouse_drag(5, thumb + 4);
    EXPECT_EQ(bar.current_thumb(), bar.thumb_normal());
}

TEST_F(ListBoxTest, ABarWithoutImagesIsDrawnByTheFramework) {
    ListBox list(parent, "menu/bare");
    // Ten lines are used because the bare list is only 30 high; the bar must exist even though the
    // skin describes none.
    for (int i = 0; i < 10; ++i) list.add_line(L"line");
    ScrollBar* bar = list.scrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->current_thumb(), nullptr);
    EXPECT_EQ(bar->background(), nullptr);
    EXPECT_EQ(bar->width, 0) << "no dimensions in the skin";
}

}  // namespace
