/*
 * Checks colors and rectangles against tables of worked values. Colors are built from packed or
 * separate channels and packed again, including channels outside 0 to 255; rectangles are
 * intersected in integer and floating-point form, where touching edges and disjoint areas give
 * different results.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"

using Kiln::Color;
using Kiln::DoubleRect;
using Kiln::Rect;

TEST(ColorTest, PackedConstructionAndPacking) {
    struct Case {
        Color color;
        int r, g, b, a;
        std::uint32_t argb;
    };
    // Channels are stored unclamped, and packing does not mask them: red 256 shifted left by 16 is
    // 0x01000000, the lowest alpha bit. With alpha 255 that bit is already set and the result
    // stays 0xFF000000, where adding would have carried out of the top.
    const Case cases[] = {
        {Color(0x80FF8040u), 255, 128, 64, 128, 0x80FF8040u},
        {Color(0x00FF8040u), 255, 128, 64, 255, 0xFFFF8040u},  // zero top byte means opaque
        {Color(0x00000000u), 0, 0, 0, 255, 0xFF000000u},
        {Color(0xFFFF8040u, 7), 255, 128, 64, 7, 0x07FF8040u},  // top byte ignored
        {Color(), 0, 0, 0, 255, 0xFF000000u},
        {Color(1, 2, 3), 1, 2, 3, 255, 0xFF010203u},
        {Color(256, 0, 0, 0), 256, 0, 0, 0, 0x01000000u},  // red overflow lands in alpha
        {Color(256, 0, 0, 255), 256, 0, 0, 255, 0xFF000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.red, c.r);
        EXPECT_EQ(c.color.green, c.g);
        EXPECT_EQ(c.color.blue, c.b);
        EXPECT_EQ(c.color.alpha, c.a);
        EXPECT_EQ(c.color.to_argb(), c.argb) << std::hex << c.argb;
    }
    EXPECT_EQ(Kiln::white_color, Color(255, 255, 255, 255));
    EXPECT_NE(Kiln::white_color, Color(255, 255, 255, 254));
    EXPECT_EQ(Kiln::black_color, Color(0, 0, 0, 255));
}

TEST(RectTest, Intersect) {
    struct Case {
        Rect a, b, expected;
    };
    // In the last case the right edge would be 2147485000, beyond the int range; the width left is
    // 2147483647 - 2147483000 = 647.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},  // touching: zero width, position kept
        {{0, 0, 10, 10}, {11, 0, 5, 5}, {0, 0, 0, 0}},   // disjoint: all zero
        {{0, 0, 10, 10}, {0, -7, 10, 3}, {0, 0, 0, 0}},
        {{2, 3, 4, 5}, {0, 0, 100, 100}, {2, 3, 4, 5}},
        // Far-off edges do not overflow.
        {{2147483000, 0, 2000, 10}, {0, 0, 2147483647, 10}, {2147483000, 0, 647, 10}},
    };
    for (const Case& c : cases) {
        // Checked both ways round, as the order of the operands must not matter.
        EXPECT_EQ(c.a.intersect(c.b), c.expected);
        EXPECT_EQ(c.b.intersect(c.a), c.expected);
    }
}

TEST(RectTest, DoubleIntersect) {
    // The right edge is cut at 10, so the width is 10 - 2.5 = 7.5.
    EXPECT_EQ(DoubleRect(0, 0, 10, 10).intersect(DoubleRect(2.5, 1.5, 10, 2)), DoubleRect(2.5, 1.5, 7.5, 2));
    EXPECT_EQ(DoubleRect(0, 0, 10, 10).intersect(DoubleRect(10, 0, 1, 1)), DoubleRect(10, 0, 0, 1));
    EXPECT_EQ(DoubleRect(0, 0, 10, 10).intersect(DoubleRect(10.5, 0, 1, 1)), DoubleRect());
}
