/*
 * Checks how a text area breaks its text into lines, fits itself around them and reveals them
 * character by character. Each test gives a TextSpot a font, a size and a text, then reads lines()
 * or calls draw() over an image in memory. Drawing is checked from two sides: BlockFont notes the
 * strings it is asked to draw in runs, and the image shows which pixels were really set. The runs
 * gather in the font, so a test that draws again clears them first.
 */
#include "tovik/kiln/gui/text_spot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/sys_font.h"
#include "tests/tovik/kiln/gui/spot_test_support.h"

namespace {

using spot_test::BlockFont;
using tovik::kiln::TextSpot;
using Lines = std::vector<std::wstring>;
using Runs = std::vector<BlockFont::Run>;

const Kiln::Color ink(200, 10, 10, 255);
// The ink at a fade of 0.5: 255 * 0.5 is 127.5, cut down to 127.
const Kiln::Color faded_ink(200, 10, 10, 127);

TEST(TextSpot, WrapsAtSpacesLineFeedsAndInsideLongWords) {
    struct Case {
        const char* name;
        std::wstring text;
        int width;
        // When false, a word wider than the spot stays whole on its line instead of being cut.
        bool break_words;
        Lines lines;
    };
    // The block font: letters 3 pixels, a space 2; "abc d" is 14 wide.
    const Case cases[] = {
        {"two short words", L"abc def", 14, true, {L"abc", L"def"}},
        {"the first word alone fits", L"abc def", 9, true, {L"abc", L"def"}},
        {"everything fits", L"abc def", 100, true, {L"abc def"}},
        {"a long word is cut after what fits", L"abcdefgh", 9, true, {L"abc", L"def", L"gh"}},
        {"an unbroken word grows past the width", L"abcdefgh", 9, false, {L"abcdefgh"}},
        {"until a space", L"abcdefgh ij", 9, false, {L"abcdefgh", L"ij"}},
        {"a trailing line feed adds no line", L"ab\n", 100, true, {L"ab"}},
        {"two line feeds give an empty line", L"ab\n\ncd", 100, true, {L"ab", L"", L"cd"}},
        {"written line feed", L"ab\\ncd", 100, true, {L"ab", L"cd"}},
        {"written tab is one space", L"a\\tb", 100, true, {L"a b"}},
        {"a trailing space is kept", L"ab ", 100, true, {L"ab "}},
        {"no text", L"", 100, true, {}},
    };
    BlockFont font;
    for (const Case& c : cases) {
        TextSpot spot;
        spot.set_font(&font);
        spot.set_break_words(c.break_words);
        spot.set_size({c.width, 50});
        spot.set_text(c.text);
        EXPECT_EQ(spot.lines(), c.lines) << c.name;
    }

    // The block: the widest line, and the lines' heights with the spacing
    // between them.
    TextSpot spot;
    spot.set_font(&font);
    spot.set_size({14, 50});
    spot.set_text(L"abc de");
    // The text takes 9 + 2 + 6 = 17 pixels and has wrapped at 14. The spot shrinks around those
    // lines: width 9 from "abc", height 5 + 1 + 5 = 11. At 9 wide "abc" still just fits, so the
    // lines must stay the same.
    spot.fit_size();
    EXPECT_EQ(spot.size(), (tovik::math::Dimensions2<int>{9, 11}));
    EXPECT_EQ(spot.lines(), (Lines{L"abc", L"de"}));
    spot.set_text(L"");
    spot.fit_size();
    EXPECT_EQ(spot.size(), (tovik::math::Dimensions2<int>{0, 0}));
}

// Every character 6 pixels wide.
class WideBlockFont : public BlockFont {
public:
    int char_width(wchar_t) override { return 6; }
};

// The lines follow the font and the size without the text being set again. At a width of 30 the
// text takes 20 pixels and stays on one line; the wider font makes it 42 and it breaks.
TEST(TextSpot, ANewFontOrSizeWrapsAgain) {
    BlockFont font;
    WideBlockFont wide_font;
    TextSpot spot;
    spot.set_size({100, 20});
    EXPECT_TRUE(spot.lines().empty());  // no font: nothing to wrap with
    spot.set_font(&font);
    spot.set_text(L"abc def");
    EXPECT_EQ(spot.lines(), (Lines{L"abc def"}));
    spot.set_size({9, 20});
    EXPECT_EQ(spot.lines(), (Lines{L"abc", L"def"}));
    spot.set_size({30, 20});
    EXPECT_EQ(spot.lines(), (Lines{L"abc def"}));
    spot.set_font(&wide_font);  // 42 pixels now
    EXPECT_EQ(spot.lines(), (Lines{L"abc", L"def"}));
}

TEST(TextSpot, ShowsTheVisibleCharactersThenTheFadingOnes) {
    BlockFont font;
    TextSpot spot;
    spot.set_font(&font);
    spot.set_color(ink);
    spot.set_position({1, 1});
    spot.set_size({40, 5});
    spot.set_text(L"abcdefghijk");
    EXPECT_EQ(spot.visible_count(), 11);
    spot.set_visible_count(5);
    // Characters 6 to 8 fade, starting at x = 1 + 5 * 3 = 16. "ijk" lies beyond both counts and is
    // not drawn.
    spot.set_fading(3, 0.5f);

    Kiln::MemoryImage target;
    spot_test::blank(target, 36, 7);
    Kiln::Graphics g(&target);
    spot.draw(g);
    EXPECT_EQ(font.runs, (Runs{{1, 5, L"abcde", ink}, {16, 5, L"fgh", faded_ink}}));
    const std::vector<std::string> expected{
        "....................................",
        ".AA.AA.AA.AA.AA.ff.ff.ff............",
        ".AA.AA.AA.AA.AA.ff.ff.ff............",
        ".AA.AA.AA.AA.AA.ff.ff.ff............",
        ".AA.AA.AA.AA.AA.ff.ff.ff............",
        ".AA.AA.AA.AA.AA.ff.ff.ff............",
        "....................................",
    };
    // 0x7FC80A0A is faded_ink written as alpha, red, green and blue: 127, 200, 10, 10. Over the
    // blank image the letters keep their own alpha.
    EXPECT_EQ(spot_test::picture(target, {{ink.to_argb(), 'A'}, {0x7FC80A0Au, 'f'}}), expected);

    // Hidden, the spot draws nothing.
    font.runs.clear();
    spot.hide();
    spot.draw(g);
    EXPECT_TRUE(font.runs.empty());
}

// Both counts run over the characters of the wrapped lines, and the space where a line broke is
// not among them: 5 visible characters are "abc" and "de". The fading ones start where the visible
// ones end, may cross into the next line and stop with the text, so 9 fading with one letter left
// gives just "f".
TEST(TextSpot, TheRevealRunsOverTheLines) {
    struct Case {
        const char* name;
        std::wstring text;
        int visible;
        int fading;
        Runs runs;
    };
    // Lines of 9 pixels wrap at 14: "abc" / "def"; each line 6 apart.
    const Case cases[] = {
        {"a whole line, then fading on the next", L"abc def", 3, 2, {{0, 4, L"abc", ink}, {0, 10, L"de", faded_ink}}},
        {"into the second line",
         L"abc def",
         5,
         9,
         {{0, 4, L"abc", ink}, {0, 10, L"de", ink}, {6, 10, L"f", faded_ink}}},
        {"fading alone", L"abc def", 0, 4, {{0, 4, L"abc", faded_ink}, {0, 10, L"d", faded_ink}}},
        {"nothing", L"abc def", 0, 0, {}},
        // "i" follows "f" one pixel closer: the fading part starts there.
        {"kerning at the split", L"fi", 1, 1, {{0, 4, L"f", ink}, {2, 4, L"i", faded_ink}}},
    };
    BlockFont font;
    Kiln::MemoryImage target;
    spot_test::blank(target, 20, 20);
    for (const Case& c : cases) {
        TextSpot spot;
        spot.set_font(&font);
        spot.set_color(ink);
        spot.set_size({14, 20});
        spot.set_text(c.text);
        spot.set_visible_count(c.visible);
        spot.set_fading(c.fading, 0.5f);
        font.runs.clear();
        Kiln::Graphics g(&target);
        spot.draw(g);
        EXPECT_EQ(font.runs, c.runs) << c.name;
    }
}

// The cut is made on pixels, not on lines: the font is asked for both lines, but only the first
// leaves a mark. The second starts at y = 6 while a spot 5 high ends at row 4, so row 6 would show
// letters without the cut.
TEST(TextSpot, CentresLinesAndCutsTheTextToTheSpot) {
    BlockFont font;
    TextSpot spot;
    spot.set_font(&font);
    spot.set_color(ink);
    spot.set_line_centering(true);
    spot.set_size({14, 5});
    spot.set_text(L"abc de");
    Kiln::MemoryImage target;
    spot_test::blank(target, 16, 12);
    Kiln::Graphics g(&target);
    spot.draw(g);
    // (14 - 9) / 2 and (14 - 6) / 2; the second line lies below the spot.
    EXPECT_EQ(font.runs, (Runs{{2, 4, L"abc", ink}, {4, 10, L"de", ink}}));
    const std::vector<std::string> rows = spot_test::picture(target, {{ink.to_argb(), 'A'}});
    EXPECT_EQ(rows[0], "..AA.AA.AA......");
    EXPECT_EQ(rows[6], "................");
}

// The font the program draws with: lines stay inside the width, and the
// drawn pixels inside the spot.
TEST(TextSpot, WrapsAndDrawsWithASystemFont) {
    Kiln::SysFont font("SansSerif", 14);
    TextSpot spot;
    spot.set_font(&font);
    spot.set_color(Kiln::Color(255, 255, 255));
    spot.set_position({10, 10});
    spot.set_size({120, 40});
    spot.set_text(L"The lantern glows beside the old mill by the river");
    const Lines lines = spot.lines();
    ASSERT_GT(lines.size(), 2u);
    for (const std::wstring& line : lines) EXPECT_LE(font.string_width(line), 120);

    Kiln::MemoryImage target;
    spot_test::blank(target, 160, 80);
    Kiln::Graphics g(&target);
    spot.draw(g);
    int inside = 0;
    const std::uint32_t* p = target.pixels();
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x) {
            // Alpha 0 means nothing was drawn here. A painted pixel must lie in columns 10 to 129
            // and rows 10 to 49.
            if ((p[y * 160 + x] >> 24) == 0) continue;
            ASSERT_TRUE(x >= 10 && x < 130 && y >= 10 && y < 50) << x << "," << y;
            ++inside;
        }
    // Without this an image left empty would pass, as the loop only judges painted pixels.
    EXPECT_GT(inside, 50);
}

}  // namespace
