// System fonts over fontconfig and FreeType: face choice and fallback, the
// Windows-style metrics, measuring and drawing 8-bit and wide text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/sys_font.h"

using Kiln::Color;
using Kiln::Graphics;
using Kiln::Rect;
using Kiln::SysFont;

namespace {

// Rows and columns of the image that differ from its background.
Rect inked_area(Kiln::MemoryImage& image, std::uint32_t background) {
    // The edges start reversed, so the first differing pixel sets all four of them, and right
    // stays at -1 when no pixel differs.
    int left = image.width, top = image.height, right = -1, bottom = -1;
    const std::uint32_t* p = image.pixels();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (p[y * image.width + x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Without this exit an unmarked image 200 wide would give a width of -1 - 200 + 1 = -200
    // instead of an empty rectangle.
    if (right < 0) return Rect();
    return Rect(left, top, right - left + 1, bottom - top + 1);
}

TEST(SysFont, FacesAndMetricsFollowTheWindowsMapping) {
    // DejaVu Sans: 2048 units per em, Windows ascent 1901 and descent 483.
    // Twelve points at 96 dpi are a 16-pixel character height.
    SysFont plain("DejaVu Sans", 12);
    EXPECT_EQ(plain.face_family(), "DejaVu Sans");
    // 1901 x 16 / 2048 = 14.85 rounds to 15, and 483 x 16 / 2048 = 3.77 rounds to 4, which
    // together make the height of 19.
    EXPECT_EQ(plain.ascent(), 15);
    EXPECT_EQ(plain.height(), 19);
    EXPECT_EQ(plain.ascent_padding(), 0);
    EXPECT_EQ(plain.line_spacing(), 19);

    SysFont bold("DejaVu Sans", 12, true);
    EXPECT_NE(bold.face_file().find("Bold"), std::string::npos);
    EXPECT_GT(bold.string_width(std::string("Hello")), plain.string_width(std::string("Hello")));

    // The family falls back but the requested slant must survive, so the file found is still an
    // oblique one.
    SysFont missing("No Such Face On This Machine", 12, false, true);
    EXPECT_EQ(missing.face_family(), "DejaVu Sans");
    EXPECT_NE(missing.face_file().find("Oblique"), std::string::npos);
}

TEST(SysFont, MeasuresNarrowTextAsWindows1251AndLinesApart) {
    SysFont font("DejaVu Sans", 10);
    EXPECT_GT(font.string_width(std::string("Hi")), 0);
    EXPECT_EQ(font.string_width(std::string("Hi")), font.string_width(std::wstring(L"Hi")));
    // In Windows-1251 the bytes CF, F0 and E8 are the letters U+041F, U+0440 and U+0438, so both
    // strings must measure the same.
    EXPECT_EQ(font.string_width(std::string("\xCF\xF0\xE8")), font.string_width(std::wstring(L"\u041f\u0440\u0438")));
    // The width of several lines is that of the widest, here "abcd"; the line breaks, with or
    // without a carriage return, add nothing.
    EXPECT_EQ(font.string_width(std::string("ab\r\nabcd\nab")), font.string_width(std::string("abcd")));
    EXPECT_EQ(font.string_width(std::string()), 0);
    EXPECT_EQ(font.char_width(L'W'), font.string_width(std::wstring(L"W")));
}

TEST(SysFont, DrawsAntialiasedTextInsideTheClip) {
    SysFont font("DejaVu Sans", 12);
    Kiln::MemoryImage image;
    image.allocate(200, 60);
    // White has full red, so blending red text over it can lower only green and blue. The loop
    // over the pixels below relies on this.
    image.fill_rect(Rect(0, 0, 200, 60), Color(255, 255, 255), 0);
    Graphics g(&image);
    g.translate(10, 5);
    font.draw_string(g, 0, 20, std::string("Mm"), Color(255, 0, 0, 0), g.clip);
    const Rect inked = inked_area(image, 0xFFFFFFFF);
    // Drawn in red whatever the colour's alpha, left end at x + 10, the
    // baseline one row below the given y.
    EXPECT_GE(inked.x, 10);
    EXPECT_LE(inked.x, 12);
    EXPECT_LE(inked.x + inked.width, 10 + font.string_width(std::string("Mm")) + 1);
    // The sum is the row just past the ink, so the last inked row is 25, the translation of 5 plus
    // the given y of 20.
    EXPECT_EQ(inked.y + inked.height, 5 + 20 + 1);
    bool saw_full = false, saw_partial = false;
    for (std::uint32_t p : std::vector<std::uint32_t>(image.pixels(), image.pixels() + 200 * 60)) {
        if (p == 0xFFFF0000) saw_full = true;
        if (p != 0xFFFFFFFF && p != 0xFFFF0000) saw_partial = true;
        EXPECT_EQ(p & 0xFF0000, 0xFF0000u);
    }
    EXPECT_TRUE(saw_full);
    EXPECT_TRUE(saw_partial);

    // Nothing reaches outside the clip.
    Kiln::MemoryImage clipped;
    clipped.allocate(200, 60);
    Graphics c(&clipped);
    // The text starts at column 5 and four capitals need far more than the 10 columns left, so the
    // clip has to cut it.
    c.clip_rect(0, 0, 15, 60);
    font.draw_string(c, 5, 30, std::wstring(L"MMMM"), Color(0, 0, 0), c.clip);
    // This image was never filled: its untouched pixels count as 0, and black text shows up
    // through its alpha alone.
    const Rect cut = inked_area(clipped, 0);
    EXPECT_GT(cut.width, 0);
    EXPECT_LE(cut.x + cut.width, 15);

    // A context without an image draws nothing and does not fail.
    Graphics none(nullptr);
    font.draw_string(none, 0, 0, std::wstring(L"x"), Color(0, 0, 0), none.clip);
}

TEST(SysFont, UnderlineRunsUnderTheWholeText) {
    SysFont font("DejaVu Sans", 12, false, false, true);
    Kiln::MemoryImage image;
    image.allocate(100, 40);
    Graphics g(&image);
    font.draw_string(g, 0, 20, std::string("i i"), Color(255, 255, 255), g.clip);
    const int width = font.string_width(std::string("i i"));
    const std::uint32_t* p = image.pixels();
    bool full_row = false;
    // One complete row among 22 to 25, just below the baseline, is enough, so the line's exact
    // position and thickness stay open.
    for (int y = 22; y < 26 && !full_row; ++y) {
        bool all = true;
        // Glyphs alone can't pass this, since the space and the gaps beside each letter would
        // leave columns without full alpha.
        for (int x = 0; x < width; ++x) all = all && (p[y * 100 + x] >> 24) == 0xFF;
        full_row = all;
    }
    EXPECT_TRUE(full_row);
}

TEST(SysFont, DuplicatesHaveTheirOwnHandle) {
    auto original = std::make_unique<SysFont>("DejaVu Sans", 14, true);
    const int width = original->string_width(std::string("copy"));
    std::unique_ptr<Kiln::Font> copy(original->duplicate());
    EXPECT_EQ(copy->height(), original->height());
    EXPECT_EQ(copy->ascent(), original->ascent());
    // The original goes before the copy measures again, so a copy that borrowed its font handle
    // would be caught here.
    original.reset();
    EXPECT_EQ(copy->string_width(std::string("copy")), width);
}

}  // namespace
