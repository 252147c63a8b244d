#include "tovik/kiln/gui/string_spot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/graphics/sys_font.h"
#include "tests/tovik/kiln/gui/spot_test_support.h"

namespace {

using spot_test::BlockFont;
using tovik::kiln::OrientedString;
using tovik::kiln::StringSpot;
using Size = tovik::math::Dimensions2<int>;
using Picture = std::vector<std::string>;

const Kiln::Color red(255, 0, 0);
const Kiln::Color blue(0, 0, 255);
const std::map<std::uint32_t, char> names{{0xFFFF0000u, 'r'}, {0xFF0000FFu, 'b'}};

Picture drawn(StringSpot& spot, int width, int height) {
    Kiln::MemoryImage target;
    spot_test::blank(target, width, height);
    Kiln::Graphics g(&target);
    spot.draw(g);
    return spot_test::picture(target, names);
}

TEST(StringSpot, MeasuresTheTextWithTenPixelsOnEachSide) {
    BlockFont font;
    StringSpot spot;
    EXPECT_EQ(spot.size(), (Size{0, 0}));
    spot.set_text(L"ab");
    EXPECT_EQ(spot.size(), (Size{0, 0}));  // no font yet
    spot.set_font(&font);
    EXPECT_EQ(spot.size(), (Size{26, 5}));
    spot.set_text(L"");
    EXPECT_EQ(spot.size(), (Size{0, 0}));

    OrientedString oriented;
    oriented.set_font(&font);
    EXPECT_EQ(oriented.size(), (Size{20, 5}));
    oriented.set_text(L"abc");
    EXPECT_EQ(oriented.size(), (Size{29, 5}));
}

TEST(StringSpot, DrawsNoWiderThanTheSpot) {
    BlockFont font;
    StringSpot spot;
    spot.set_font(&font);
    spot.set_color(red);
    spot.set_text(L"ab");
    spot.set_position({1, 1});
    // Never sized: nothing.
    EXPECT_EQ(drawn(spot, 20, 7), Picture(7, std::string(20, '.')));

    // The text starts 10 pixels into its image: a width of 12 shows "a".
    spot.set_size({12, 5});
    EXPECT_EQ(drawn(spot, 20, 7), (Picture{
                                      "....................",
                                      "...........rr.......",
                                      "...........rr.......",
                                      "...........rr.......",
                                      "...........rr.......",
                                      "...........rr.......",
                                      "....................",
                                  }));
    spot.set_size(spot.size());
    EXPECT_EQ(drawn(spot, 20, 7)[1], "...........rr.rr....");

    // A new colour renders the image again; centred, the spot's left edge
    // is the middle of the drawn part.
    spot.set_color(blue);
    spot.set_centered();
    spot.set_position({13, 1});
    EXPECT_EQ(drawn(spot, 20, 7)[3], "..........bb.bb.....");

    // The font's own drawing happened once per rendering, not per draw.
    EXPECT_EQ(font.runs.size(), 2u);
}

TEST(StringSpot, AnOrientedStringTurnsAboutItsMiddle) {
    BlockFont font;
    OrientedString spot;
    spot.set_font(&font);
    spot.set_color(red);
    spot.set_text(L"a");
    spot.set_size(spot.size());  // 23 x 5: "a" in columns 10 and 11
    spot.set_position({1, 1});
    Kiln::MemoryImage target;
    spot_test::blank(target, 26, 7);
    {
        Kiln::Graphics g(&target);
        spot.draw(g);
    }
    EXPECT_EQ(spot_test::picture(target, names)[3], "...........rr.............");
    EXPECT_EQ(font.runs.size(), 1u);

    // Half a turn mirrors the columns about the middle of the 23 drawn
    // (turned about column 11: columns 10 and 11 land on 11 and 12).
    spot.set_angle(float(M_PI));
    spot_test::blank(target, 26, 7);
    {
        Kiln::Graphics g(&target);
        spot.draw(g);
    }
    EXPECT_EQ(spot_test::picture(target, names)[3], "............rr............");
    EXPECT_EQ(font.runs.size(), 2u);  // rendered again for the new angle
}

// The font the program draws with: the text is rendered once, and the
// spot shows no more of it than its width.
TEST(StringSpot, ASystemFontStringIsCutAtTheSpotsWidth) {
    Kiln::SysFont font("SansSerif", 14);
    StringSpot spot;
    spot.set_font(&font);
    spot.set_color(Kiln::Color(255, 255, 255));
    spot.set_text(L"Lantern");
    const Size measured = spot.size();
    EXPECT_EQ(measured, (Size{font.string_width(std::wstring(L"Lantern")) + 20, font.height()}));

    auto columns_drawn = [&](int width) {
        spot.set_size({width, measured.height});
        Kiln::MemoryImage target;
        spot_test::blank(target, measured.width + 10, measured.height);
        Kiln::Graphics g(&target);
        spot.draw(g);
        int last = -1;
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x)
                if (target.pixels()[y * target.width + x] >> 24) last = std::max(last, x);
        return last + 1;
    };
    const int whole = columns_drawn(measured.width);
    EXPECT_GT(whole, 20);
    EXPECT_LE(whole, measured.width - 10 + 2);
    EXPECT_LE(columns_drawn(20), 20);
    EXPECT_GT(columns_drawn(20), 10);
}

}  // namespace
