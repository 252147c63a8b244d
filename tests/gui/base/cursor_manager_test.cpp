// The game's cursors: pictures and hot spots from the skin, selection by
// kind, drawing with alpha into the frame, and the framework's cursors when
// custom cursors are off.
#include <gtest/gtest.h>

#include "framework/graphics/graphics.h"
#include "gui/base/cursor_manager.h"
#include "logic/cursor_kinds.h"
#include "platform/cursors.h"
#include "tests/framework/app/fake_app.h"
#include "tests/gui/gui_test_support.h"
#include "tests/tovik/log_capture.h"

namespace {

using tovik::game::CursorManager;
using tovik::game::cursor_kind_of;
using namespace gui_test;
namespace kind = tovik::game::logic::cursor_kind;

// Writes small one-colour pictures and a skin, switches a CursorManager on so that it loads them,
// and draws it into a black frame. The pixels that change show both the picture chosen and its hot
// spot, since the pointer is red, the candle green and the hand blue. Switching on comes first in
// the drawing tests because it does the loading; kind, position and alpha follow before the draw.
// A FakeApp holds the framework's cursor kind, which the manager follows for the hand when it is
// on and sets when it is off.
constexpr std::uint32_t pointer_colour = 0xFFFF0000u;
constexpr std::uint32_t candle_colour = 0xFF00FF00u;
constexpr std::uint32_t hand_colour = 0xFF0000FFu;

class CursorTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // The pointer 6 x 8 with a hot spot from the skin; the candle 5 x 7
        // and the hand 4 x 4 without; the match has no picture.
        write_picture("data/gui/cursors/pointer.png", 6, 8, pointer_colour);
        write_picture("data/gui/cursors/candle.png", 5, 7, candle_colour);
        write_picture("data/gui/cursors/hand.png", 4, 4, hand_colour);
        make_skins("<cursors><pointer offset=\"1;2\"/><candle/></cursors>");
    }

    void draw(Kiln::MemoryImage& frame) {
        Kiln::Graphics g(&frame);
        cursors.draw(g);
    }

    // Declared before the manager, so that it is built first and destroyed last: the manager is
    // given its address.
    kiln_test::FakeApp app;
    CursorManager cursors{&app};
};

TEST_F(CursorTest, HotSpotsFromTheSkinOrTheCellCentre) {
    // The capture has to start before set_enabled, which loads the pictures and logs the missing
    // one without giving up on the others.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    cursors.set_enabled(true);
    EXPECT_NE(errors.text().find("EXPECT: Could not load image: data/gui/cursors/match\n"), std::string::npos);
    EXPECT_EQ(cursors.current_kind(), kind::pointer);
    EXPECT_EQ(cursors.hot_spot(), (tovik::math::Point2<int>(1, 2)));
    cursors.set_cursor(kind::candle);
    // With no offset the hot spot is half the picture's size in whole numbers: 5 x 7 gives (2, 3).
    EXPECT_EQ(cursors.hot_spot(), (tovik::math::Point2<int>(2, 3)));

    // A missing picture: selectable, but with nothing to draw.
    cursors.set_cursor(kind::match);
    EXPECT_EQ(cursors.current_kind(), kind::match);
    ASSERT_TRUE(cursors.current_cursor());
    EXPECT_FALSE(cursors.current_cursor()->image);
    EXPECT_EQ(cursors.hot_spot(), (tovik::math::Point2<int>(0, 0)));
    auto frame = canvas(20, 20);
    cursors.set_position(10, 10);
    draw(*frame);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(pixel(*frame, x, y), 0xFF000000u);

    // A kind with no entry: none.
    cursors.set_cursor(-1);
    EXPECT_EQ(cursors.current_kind(), -1);
    EXPECT_FALSE(cursors.current_cursor());
    EXPECT_EQ(cursors.hot_spot(), (tovik::math::Point2<int>(0, 0)));
}

TEST_F(CursorTest, DrawnAtTheHotSpotWithItsAlpha) {
    cursors.set_enabled(true);
    cursors.set_position(10, 10);
    auto frame = canvas(20, 20);
    draw(*frame);
    // The pointer covers (9, 8) to (14, 15).
    EXPECT_TRUE(near(pixel(*frame, 9, 8), pointer_colour));
    EXPECT_TRUE(near(pixel(*frame, 14, 15), pointer_colour));
    EXPECT_EQ(pixel(*frame, 8, 8), 0xFF000000u);
    EXPECT_EQ(pixel(*frame, 15, 15), 0xFF000000u);

    auto faded = canvas(20, 20);
    cursors.set_alpha(0);
    draw(*faded);
    EXPECT_EQ(pixel(*faded, 10, 10), 0xFF000000u);

    // Hidden or off: nothing.
    cursors.set_alpha(255);
    cursors.hide_system_cursor();
    EXPECT_FALSE(cursors.is_system_cursor_shown());
    auto hidden = canvas(20, 20);
    draw(*hidden);
    EXPECT_EQ(pixel(*hidden, 10, 10), 0xFF000000u);
    // Showing the cursor again first leaves switching off as the one reason that nothing is drawn.
    cursors.show_system_cursor();
    EXPECT_TRUE(cursors.is_system_cursor_shown());
    cursors.set_enabled(false);
    draw(*hidden);
    EXPECT_EQ(pixel(*hidden, 10, 10), 0xFF000000u);
}

TEST_F(CursorTest, TheFrameworkHandShowsTheHandPicture) {
    cursors.set_enabled(true);
    cursors.set_cursor(kind::candle);
    app.set_cursor_kind(tovik::game::system_cursor::hand);
    cursors.set_position(5, 5);
    auto frame = canvas(12, 12);
    draw(*frame);
    EXPECT_TRUE(near(pixel(*frame, 3, 3), hand_colour));  // hot spot (2, 2)
    // A candle at (5, 5) would cover (3, 2) to (7, 8), so a black pixel at (7, 7) shows that the
    // hand is drawn in its place, not on top of it.
    EXPECT_EQ(pixel(*frame, 7, 7), 0xFF000000u);

    app.set_cursor_kind(tovik::game::system_cursor::pointer);
    auto own = canvas(12, 12);
    draw(*own);
    EXPECT_TRUE(near(pixel(*own, 3, 2), candle_colour));  // hot spot (2, 3)
}

TEST_F(CursorTest, OffAndOnAgainReloadsAndOffUsesTheFrameworkCursors) {
    cursors.set_enabled(true);
    const auto before = cursors.cursor("pointer");
    cursors.set_enabled(false);
    EXPECT_FALSE(cursors.is_enabled());
    EXPECT_EQ(cursors.current_kind(), kind::pointer);  // the kind stays
    cursors.set_enabled(true);
    // A different entry shows that switching on loads the cursors again instead of keeping the old
    // ones.
    EXPECT_NE(cursors.cursor("pointer"), before);

    cursors.set_enabled(false);
    // The framework cursor for each kind from 0 to 12: 0 and 10 give 0, 12 gives 2, and the rest
    // give 1. While off, set_cursor passes this to the app and leaves the manager's own kind
    // alone.
    const int expected[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2};
    for (int k = 0; k < 13; ++k) {
        cursors.set_cursor(k);
        EXPECT_EQ(app.cursor_kind(), expected[k]) << k;
        EXPECT_EQ(cursors.current_kind(), kind::pointer);
    }
    cursors.set_cursor(-1);
    EXPECT_EQ(app.cursor_kind(), 11);
}

TEST(CursorTables, NamesAndTheReverseMapping) {
    EXPECT_STREQ(CursorManager::cursor_name(-1), "");
    EXPECT_STREQ(CursorManager::cursor_name(0), "pointer");
    EXPECT_STREQ(CursorManager::cursor_name(9), "ghost_inside");
    EXPECT_STREQ(CursorManager::cursor_name(12), "dragging");
    // Several kinds share one framework cursor, so the way back picks one: 1 becomes 11, although
    // kinds 1 to 9 lead to it too. The values 3 and 10 fall back to the pointer, and 11 gives -1.
    const struct {
        int system;
        int kind;
    } cases[] = {{0, 0}, {1, 11}, {2, 12}, {3, 0}, {10, 0}, {11, -1}};
    for (const auto& c : cases) EXPECT_EQ(cursor_kind_of(c.system), c.kind) << c.system;
}

TEST(CursorManagerSystemCursor, ChangesThePlatformShowCount) {
    CursorManager cursors;
    // Reads the show count without changing it: one call raises it, the other lowers it again and
    // returns the result. The checks are relative to the starting value, which can differ between
    // machines.
    auto count = [] {
        platform::show_cursor(true);
        return platform::show_cursor(false);
    };
    const int start = count();
    cursors.hide_system_cursor();
    EXPECT_EQ(count(), start - 1);
    cursors.show_system_cursor();
    EXPECT_EQ(count(), start);
}

}  // namespace
