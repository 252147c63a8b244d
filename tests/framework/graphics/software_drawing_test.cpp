// Fills, lines, blits and stretches of memory images, checked against pixel
// values worked out by hand from the drawing arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "framework/graphics/stretch.h"
#include "tests/framework/graphics/fake_host.h"

using Kiln::Color;
using Kiln::MemoryImage;
using Kiln::Rect;
using Kiln::Span;
using kiln_test::fill_image;

namespace {

// A w x h image filled with one pixel value, its alpha flags scanned.
void solid(MemoryImage& image, int w, int h, std::uint32_t value) {
    image.allocate(w, h);
    std::fill_n(image.pixels(), image.pixel_count(), value);
    image.bits_changed();
    image.scan_alpha_after_change();
}

std::uint32_t at(MemoryImage& image, int x, int y) { return image.pixels()[y * image.width + x]; }

// The image as rows of '#' (pixel differs from `background`) and '.'.
std::vector<std::string> mask(MemoryImage& image, std::uint32_t background) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) row += at(image, x, y) == background ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(FillTest, BlendsByColourAlpha) {
    struct Case {
        std::uint32_t dest;
        Color color;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0xFF204060, Color(200, 100, 50, 255), 0xFFC86432},  // opaque: stored as packed
        {0x00000000, Color(200, 100, 50, 128), 0x80C76331},  // onto transparent: (s * 255 + d) >> 8
        {0x00FFFFFF, Color(200, 100, 50, 128), 0x80C86432},
        {0xFF204060, Color(200, 100, 50, 128), 0xFF745249},  // onto opaque: (s * 128 + d * 128) >> 8
        {0xFF204060, Color(200, 100, 50, 0), 0xFF204060},
    };
    for (const Case& c : cases) {
        MemoryImage image(nullptr);
        solid(image, 3, 2, c.dest);
        image.fill_rect(Rect(1, 0, 2, 2), c.color, 0);
        EXPECT_EQ(at(image, 1, 0), c.expected) << std::hex << c.expected;
        EXPECT_EQ(at(image, 2, 1), c.expected);
        EXPECT_EQ(at(image, 0, 0), c.dest);
    }
}

TEST(FillTest, OutlineAndCoverage) {
    MemoryImage image(nullptr);
    solid(image, 8, 6, 0xFF000000);
    image.draw_rect(Rect(1, 1, 5, 3), Color(255, 255, 255), 0);
    EXPECT_EQ(mask(image, 0xFF000000), (std::vector<std::string>{
                                           "........",
                                           ".######.",
                                           ".#....#.",
                                           ".#....#.",
                                           ".######.",
                                           "........",
                                       }));

    // Coverage 0 at alpha 255 gives alpha (255 * 1) >> 8 = 0: untouched.
    MemoryImage covered(nullptr);
    solid(covered, 5, 3, 0xFF000000);
    const std::uint8_t map[] = {9, 9, 9, 0, 255, 127};  // map origin (1, 0), pitch 3
    const Span spans[] = {{1, 1, 3}};
    covered.fill_spans_with_coverage(spans, 1, Color(255, 255, 255), 0, map, 1, 0, 3, 0);
    EXPECT_EQ(at(covered, 1, 1), 0xFF000000u);
    EXPECT_EQ(at(covered, 2, 1), 0xFFFEFEFEu);
    EXPECT_EQ(at(covered, 3, 1), 0xFF7E7E7Eu);
    EXPECT_EQ(at(covered, 4, 1), 0xFF000000u);
}

TEST(LineTest, NormalAndAdditivePainting) {
    struct Case {
        std::uint32_t dest;
        Color color;
        int mode;
        double x1, y1, x2, y2;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // A sloped opaque line scales its colour by 255/256; a horizontal one is a fill.
        {0xFF000000, Color(255, 255, 255), 0, 0, 0, 3, 3, 0xFFFEFEFE},
        {0xFF000000, Color(255, 255, 255), 0, 0, 0, 3, 0, 0xFFFFFFFF},
        {0x00102030, Color(255, 255, 255, 128), 0, 0, 0, 3, 3, 0xFF878F97},
        {0x80808080, Color(255, 255, 255), 1, 0, 0, 3, 3, 0xFFFFFFFF},  // additive replaces alpha
        {0xFF808080, Color(10, 20, 30), 1, 0, 0, 3, 0, 0xFF0A141E},     // horizontal additive: a fill
        {0xFF808080, Color(10, 20, 30), 1, 0, 0, 0, 3, 0xFF0A141E},     // vertical likewise
        // Colours outside 0..255 clamp where the saturation index is formed.
        {0xFF808080, Color(600, -300, 255, 255), 1, 0, 0, 3, 3, 0xFFFF00FF},
    };
    for (const Case& c : cases) {
        MemoryImage image(nullptr);
        solid(image, 4, 4, c.dest);
        image.draw_line(c.x1, c.y1, c.x2, c.y2, c.color, c.mode);
        EXPECT_EQ(at(image, 0, 0), c.expected) << std::hex << c.expected;
        EXPECT_EQ(at(image, int(c.x2), int(c.y2)), c.expected);
    }

    MemoryImage untouched(nullptr);
    solid(untouched, 4, 4, 0xFF000000);
    const int changes = untouched.change_count;
    untouched.draw_line(0, 0, 3, 3, Color(255, 255, 255), 2);
    EXPECT_EQ(at(untouched, 1, 1), 0xFF000000u);
    EXPECT_GT(untouched.change_count, changes);
}

TEST(LineTest, PixelsOfAFlatLine) {
    // (10, 0)-(0, 3) is drawn from (0, 3) towards (10, 0), one step up at a time.
    MemoryImage image(nullptr);
    solid(image, 11, 4, 0xFF000000);
    image.draw_line(10, 0, 0, 3, Color(255, 255, 255), 0);
    EXPECT_EQ(mask(image, 0xFF000000), (std::vector<std::string>{
                                           ".........##",
                                           "......###..",
                                           "..####.....",
                                           "##.........",
                                       }));
}

TEST(LineTest, AntialiasedLineStaysInsideTheImage) {
    // Steep line down the last column: the neighbour column would be the
    // image width, so only the main pixels are painted.
    MemoryImage edge(nullptr);
    solid(edge, 4, 9, 0xFF000000);
    edge.draw_line_aa(3.5, 0.0, 3.9, 8.0, Color(255, 255, 255), 0);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(at(edge, x, y), 0xFF000000u) << x << "," << y;
    }
    EXPECT_EQ(at(edge, 3, 0), 0xFFFEFEFEu);  // weight 255
    EXPECT_EQ(at(edge, 3, 1), 0xFFF2F2F2u);  // weight 243
    EXPECT_EQ(at(edge, 3, 8), 0xFFA5A5A5u);  // end pixel, weight 166

    // Leftward steep line whose neighbour column becomes -1 on row 2: that
    // neighbour is skipped, not painted at the end of row 1.
    MemoryImage left(nullptr);
    solid(left, 3, 4, 0xFF000000);
    left.draw_line_aa(2.99, 0.99, 0.0, 3.0, Color(255, 255, 255), 0);
    EXPECT_EQ(mask(left, 0xFF000000), (std::vector<std::string>{
                                          "..#",
                                          "##.",
                                          "#..",
                                          "#..",
                                      }));

    MemoryImage additive(nullptr);
    solid(additive, 4, 4, 0xFF000000);
    additive.draw_line_aa(0, 0, 3, 2, Color(255, 255, 255), 1);
    EXPECT_EQ(mask(additive, 0xFF000000), std::vector<std::string>(4, "...."));
}

TEST(BlitTest, FastPathOnlyForOpaqueUntintedDestinations) {
    // Only the run-table path copies an opaque source pixel bit for bit; the
    // per-pixel path blends it with weight 255.
    struct Case {
        bool transparency, translucency;
        Color color;
        std::uint32_t opaque_result;
    };
    const Case cases[] = {
        {false, false, Kiln::white_color, 0xFFABCDEF},
        {true, false, Kiln::white_color, 0xFFAACCEE},
        {false, true, Kiln::white_color, 0xFFAACCEE},
        {false, false, Color(255, 255, 255, 254), 0xFFA8CAEC},
    };
    for (const Case& c : cases) {
        MemoryImage source(nullptr);
        fill_image(source, 3, 1, {0x00112233, 0xFFABCDEF, 0x80FFFFFF});
        MemoryImage dest(nullptr);
        solid(dest, 3, 1, 0xFF000000);
        dest.force_alpha_flags(c.transparency, c.translucency);
        dest.copy_area(&source, 0, 0, Rect(0, 0, 3, 1), c.color, 0);
        EXPECT_TRUE(source.drawn);
        EXPECT_EQ(at(dest, 0, 0), 0xFF000000u);
        EXPECT_EQ(at(dest, 1, 0), c.opaque_result) << std::hex << c.opaque_result;
    }
}

TEST(BlitTest, NormalBlitArithmetic) {
    struct Case {
        std::uint32_t dest, source;
        Color color;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // Fast path: alpha 0 skipped, alpha 128 blended with l = 128 and alpha 255.
        {0xFF000000, 0x80FFFFFF, Kiln::white_color, 0xFF7F7F7F},
        {0xFF000000, 0x00FFFFFF, Kiln::white_color, 0xFF000000},
        // Onto a transparent pixel the source alpha is kept and l = 255.
        {0x00000000, 0x80FFFFFF, Kiln::white_color, 0x80FEFEFE},
        // Grey tint: m = 128 * sa / 255.
        {0xFF000000, 0xFFFFFFFF, Color(255, 255, 255, 128), 0xFF7F7F7F},
        // Red tint of white over black: red 253, not 255.
        {0xFF000000, 0xFFFFFFFF, Color(255, 0, 0, 255), 0xFFFD0000},
        {0xFF000000, 0xFFFFFFFF, Color(255, 0, 0, 0), 0xFF000000},
    };
    for (const Case& c : cases) {
        MemoryImage source(nullptr);
        fill_image(source, 1, 1, {c.source});
        MemoryImage dest(nullptr);
        solid(dest, 1, 1, c.dest);
        dest.copy_area(&source, 0, 0, Rect(0, 0, 1, 1), c.color, 0);
        EXPECT_EQ(at(dest, 0, 0), c.expected) << std::hex << c.expected;
    }
}

TEST(BlitTest, AdditiveBlitArithmetic) {
    struct Case {
        std::uint32_t dest;
        std::initializer_list<std::uint32_t> source;  // the first pixel is drawn
        Color color;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0x4064C8FA, {0xFFC86432}, Kiln::white_color, 0x40FFFFFF},  // saturates, alpha kept
        {0xFF010101, {0x00102030, 0xFFFFFFFF}, Kiln::white_color, 0xFF112131},  // transparent colour added
        {0xFF000000, {0x80C86432}, Kiln::white_color, 0xFF643219},  // translucent: s * sa / 256
        {0xFF000000, {0xFFC86432}, Color(255, 255, 255, 128), 0xFF643219},
        // Channels outside 0..255 from an unclamped colour clamp at the table.
        {0xFFC80A00, {0xFFFFFFFF}, Color(510, -100, 255, 255), 0xFFFF00FE},
        {0xFFC80A00, {0x80FFFFFF}, Color(510, -100, 255, 255), 0xFFFF007F},
    };
    for (const Case& c : cases) {
        MemoryImage source(nullptr);
        fill_image(source, int(c.source.size()), 1, c.source);
        source.scan_alpha_after_change();
        MemoryImage dest(nullptr);
        solid(dest, 1, 1, c.dest);
        dest.copy_area(&source, 0, 0, Rect(0, 0, 1, 1), c.color, 1);
        EXPECT_EQ(at(dest, 0, 0), c.expected) << std::hex << c.expected;
    }
}

TEST(BlitTest, SourcesAndModesThatDrawNothingOrFromThePalette) {
    MemoryImage source(nullptr);
    fill_image(source, 2, 1, {0xFF0000FF, 0xFF00FF00});
    MemoryImage dest(nullptr);
    solid(dest, 2, 1, 0xFF000000);
    const int changes = dest.change_count;
    dest.copy_area(&source, 0, 0, Rect(0, 0, 2, 1), Kiln::white_color, 2);
    EXPECT_EQ(dest.change_count, changes);
    EXPECT_TRUE(source.drawn);

    Kiln::Image plain;
    dest.copy_area(&plain, 0, 0, Rect(0, 0, 0, 0), Kiln::white_color, 0);
    EXPECT_TRUE(plain.drawn);
    EXPECT_EQ(at(dest, 0, 0), 0xFF000000u);

    ASSERT_TRUE(source.palettise());
    dest.copy_area(&source, 0, 0, Rect(1, 0, 1, 1), Kiln::white_color, 0);
    EXPECT_EQ(at(dest, 0, 0), 0xFF00FF00u);
    EXPECT_NE(source.palette, nullptr);  // drawn from the palette form as it is
}

TEST(StretchTest, ClipMapsTheDestinationCutOntoTheSource) {
    Kiln::DoubleRect source;
    Rect dest;
    ASSERT_TRUE(Kiln::stretch_clip(Rect(2, 0, 10, 10), Rect(0, 0, 100, 100), Rect(-10, 0, 20, 20), source, dest));
    EXPECT_EQ(dest, Rect(0, 0, 10, 20));
    EXPECT_EQ(source, Kiln::DoubleRect(7, 0, 5, 10));

    ASSERT_TRUE(
        Kiln::stretch_clip_mirrored(Rect(2, 0, 10, 10), Rect(0, 0, 100, 100), Rect(-10, 0, 20, 20), source, dest));
    EXPECT_EQ(source, Kiln::DoubleRect(2, 0, 5, 10));

    EXPECT_FALSE(Kiln::stretch_clip(Rect(0, 0, 10, 10), Rect(50, 50, 10, 10), Rect(0, 0, 20, 20), source, dest));
    EXPECT_FALSE(Kiln::stretch_clip(Rect(0, 0, 10, 10), Rect(0, 0, 50, 50), Rect(0, 0, -20, 20), source, dest));
}

TEST(StretchTest, Nearest) {
    MemoryImage source(nullptr);
    fill_image(source, 3, 2, {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040, 0xFF000050, 0xFF000060});
    MemoryImage dest(nullptr);
    solid(dest, 4, 4, 0xFF000000);
    dest.stretch_area(&source, Rect(0, 0, 4, 4), Rect(1, 0, 2, 2), Rect(0, 0, 4, 4), Kiln::white_color, 0, true);
    // Each source pixel k (blue 0x10 * k) is blended with weight 255 over black.
    const std::vector<std::uint32_t> expected = {2, 2, 3, 3, 2, 2, 3, 3, 5, 5, 6, 6, 5, 5, 6, 6};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dest.pixels()[i], 0xFF000000u | (expected[i] * 0x10 - 1)) << i;

    // A tint draws nothing but still counts as a change.
    MemoryImage tinted(nullptr);
    solid(tinted, 4, 4, 0xFF000000);
    const int changes = tinted.change_count;
    tinted.stretch_area(&source, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color(255, 0, 0), 0, true);
    EXPECT_EQ(mask(tinted, 0xFF000000), std::vector<std::string>(4, "...."));
    EXPECT_GT(tinted.change_count, changes);
}

TEST(StretchTest, Filtered) {
    // 2 x 1 black and white shrunk to one pixel: 127 filtered, 126 after the
    // final blend over black.
    MemoryImage pair(nullptr);
    fill_image(pair, 2, 1, {0xFF000000, 0xFFFFFFFF});
    MemoryImage one(nullptr);
    solid(one, 1, 1, 0xFF000000);
    one.stretch_area(&pair, Rect(0, 0, 1, 1), Rect(0, 0, 2, 1), Rect(0, 0, 1, 1), Kiln::white_color, 1, false);
    EXPECT_EQ(at(one, 0, 0), 0xFF7E7E7Eu);

    // 2 x 2 enlarged to 3 x 3: end-aligned, the corners come from the corner
    // pixels alone.
    MemoryImage checker(nullptr);
    fill_image(checker, 2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000});
    MemoryImage big(nullptr);
    solid(big, 3, 3, 0xFF000000);
    big.stretch_area(&checker, Rect(0, 0, 3, 3), Rect(0, 0, 2, 2), Rect(0, 0, 3, 3), Kiln::white_color, 0, false);
    EXPECT_EQ(at(big, 0, 0), 0xFF000000u);
    EXPECT_EQ(at(big, 2, 0), 0xFFFEFEFEu);
    EXPECT_EQ(at(big, 0, 2), 0xFFFEFEFEu);
    EXPECT_EQ(at(big, 2, 2), 0xFF000000u);
    EXPECT_EQ(at(big, 1, 1), 0xFF7E7E7Eu);

    // A transparent source leaves the destination as it was.
    MemoryImage clear(nullptr);
    fill_image(clear, 2, 1, {0x00FFFFFF, 0x00FFFFFF});
    MemoryImage under(nullptr);
    solid(under, 3, 1, 0xFF102030);
    under.stretch_area(&clear, Rect(0, 0, 3, 1), Rect(0, 0, 2, 1), Rect(0, 0, 3, 1), Kiln::white_color, 0, false);
    EXPECT_EQ(mask(under, 0xFF102030), std::vector<std::string>{"..."});
}
