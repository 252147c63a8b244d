// Sub-pixel, rotated, matrix and triangle drawing of memory images.
#include "framework/graphics/transformed_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "framework/graphics/matrix_draw_memo.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/triangle_entry.h"
#include "tests/framework/graphics/fake_host.h"

using namespace Kiln;

namespace {

class TransformedDrawing : public ::testing::Test {
protected:
    void SetUp() override { init_software_triangle_fillers(); }
};

void fill_solid(MemoryImage& image, int w, int h, uint32_t value) {
    image.allocate(w, h);
    std::fill_n(image.pixels(), image.pixel_count(), value);
    image.bits_changed();
    image.scan_alpha_after_change();
}

uint32_t pixel_at(MemoryImage& image, int x, int y) { return image.pixels()[y * image.width + x]; }

const Rect everything(0, 0, 1000, 1000);

}  // namespace

TEST_F(TransformedDrawing, FloatCopyAtAWholePositionSkipsTheFirstAndLastColumnAndLastRow) {
    MemoryImage source;
    fill_solid(source, 4, 3, 0xFFFFFFFF);
    MemoryImage dest;
    fill_solid(dest, 32, 32, 0x00000000);
    dest.copy_area_at_float(&source, 10, 20, Rect(0, 0, 4, 3), Rect(0, 0, 32, 32), white_color, 0);
    EXPECT_TRUE(source.drawn);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Coverage 254 alone: opaque, each channel 254 x 255 / 256.
            const bool drawn = x >= 11 && x <= 12 && y >= 20 && y <= 21;
            EXPECT_EQ(pixel_at(dest, x, y), drawn ? 0xFFFDFDFDu : 0u) << x << "," << y;
        }
}

TEST_F(TransformedDrawing, RotatedBlendRules) {
    struct Case {
        uint32_t texel;
        uint32_t destination;
        Color colour;
        int mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0x00000000, white_color, 0, 0xFFFDFDFD},
        // Onto a fully transparent destination A = T: alpha T - 1, channels 256 Q / T.
        {0x80FFFFFF, 0x00000000, white_color, 0, 0x7EFDFDFD},
        // A translucent colour weights the coverage: T = 127 over opaque black.
        {0xFFFFFFFF, 0xFF000000, Color(255, 255, 255, 128), 0, 0xFF7E7E7E},
        // Additive drawing keeps the destination's alpha.
        {0xFF101010, 0x40102030, white_color, 1, 0x401F2F3F},
        {0xFFFFFFFF, 0x40F0F0F0, white_color, 7, 0x40FFFFFF},
    };
    for (const Case& c : cases) {
        MemoryImage source;
        fill_solid(source, 4, 4, c.texel);
        MemoryImage dest;
        fill_solid(dest, 8, 8, c.destination);
        dest.draw_rotated(&source, 2, 2, Rect(0, 0, 4, 4), everything, c.colour, c.mode, 0.0, 0, 0);
        EXPECT_EQ(pixel_at(dest, 3, 3), c.expected) << std::hex << c.texel << " over " << c.destination;
        EXPECT_EQ(pixel_at(dest, 2, 2), c.destination);  // the first column is never drawn
    }
}

TEST_F(TransformedDrawing, QuarterTurnSwapsTheBox) {
    // 8 x 6 source: rows 0-2 red, rows 3-5 blue.
    MemoryImage source;
    fill_solid(source, 8, 6, 0xFFFF0000);
    std::fill_n(source.pixels() + 3 * 8, 3 * 8, 0xFF0000FFu);
    source.bits_changed();
    const double angle = std::numbers::pi / 2;

    DoubleRect box;
    ASSERT_TRUE(rotated_bounds(10, 10, Rect(0, 0, 8, 6), everything, angle, box, 0, 0));
    EXPECT_NEAR(box.x, 10, 1e-4);
    EXPECT_NEAR(box.y, 2, 1e-4);
    EXPECT_NEAR(box.width, 6, 1e-4);
    EXPECT_NEAR(box.height, 8, 1e-4);
    DoubleRect untouched(1, 2, 3, 4);
    EXPECT_FALSE(rotated_bounds(10, 10, Rect(0, 0, 8, 6), Rect(0, 0, 5, 5), angle, untouched, 0, 0));
    EXPECT_EQ(untouched, DoubleRect(1, 2, 3, 4));

    MemoryImage dest;
    fill_solid(dest, 32, 32, 0);
    dest.draw_rotated(&source, 10, 10, Rect(0, 0, 8, 6), everything, white_color, 0, angle, 0, 0);
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = pixel_at(dest, x, y);
            if (!p) continue;
            ++drawn;
            EXPECT_TRUE(x >= 10 && x < 16 && y >= 2 && y < 10) << x << "," << y;
            // The source's rows run across the destination's columns.
            if (x == 11) {
                EXPECT_GT((p >> 16) & 0xFF, p & 0xFF) << y;
            }
            if (x == 14) {
                EXPECT_GT(p & 0xFF, (p >> 16) & 0xFF) << y;
            }
        }
    EXPECT_GT(drawn, 12);
}

TEST_F(TransformedDrawing, RotatedSamplesNeverLeaveTheSourceRectangle) {
    // A white source rectangle inside a green frame: any sample of the frame
    // would bring green into the result.
    MemoryImage source;
    fill_solid(source, 20, 20, 0xFF00FF00);
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x) source.pixels()[y * 20 + x] = 0xFFFFFFFF;
    source.bits_changed();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(-7, 7);
    std::uniform_real_distribution<float> pos(-10, 40);
    std::uniform_real_distribution<float> centre(-3, 15);
    for (int n = 0; n < 300; ++n) {
        MemoryImage dest;
        fill_solid(dest, 48, 48, 0xFF000000);
        dest.draw_rotated(&source, pos(rng), pos(rng), Rect(4, 4, 12, 12), Rect(2, 3, 40, 41), white_color,
                          n % 2, angle(rng), centre(rng), centre(rng));
        for (int i = 0; i < 48 * 48; ++i) {
            const uint32_t p = dest.pixels()[i];
            ASSERT_EQ((p >> 8) & 0xFF, (p >> 16) & 0xFF) << "draw " << n << " pixel " << i;
        }
        ASSERT_EQ(dest.pixels()[48 * 48], MemoryImage::end_marker);
    }
    // A source rectangle reaching past the image draws only its inside part.
    MemoryImage dest;
    fill_solid(dest, 8, 8, 0);
    dest.draw_rotated(&source, 0, 0, Rect(15, 15, 30, 30), everything, white_color, 0, 0.3, 0, 0);
    EXPECT_EQ(dest.pixels()[64], MemoryImage::end_marker);
}

TEST_F(TransformedDrawing, OnePixelWideSourceDrawsNothing) {
    MemoryImage source;
    fill_solid(source, 1, 8, 0xFFFFFFFF);
    MemoryImage dest;
    fill_solid(dest, 16, 16, 0);
    dest.draw_rotated(&source, 3.5f, 2.25f, Rect(0, 0, 1, 8), everything, white_color, 0, 0.0, 0, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(dest.pixels()[i], 0u);
}

TEST_F(TransformedDrawing, IdentityMatrixPutsTheSourceCentreAtXYLessHalfAPixel) {
    MemoryImage source;
    source.allocate(4, 4);
    for (int i = 0; i < 16; ++i) source.pixels()[i] = 0xFF000000u | uint32_t(i * 16 + 1);
    source.bits_changed();
    MemoryImage dest;
    fill_solid(dest, 32, 32, 0);
    dest.draw_with_matrix(&source, 10.5f, 20.5f, Matrix3x3{}, Rect(0, 0, 32, 32), white_color, 0, Rect(0, 0, 4, 4),
                          false);
    EXPECT_TRUE(source.drawn);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 8 && x < 12 && y >= 18 && y < 22;
            const uint32_t expected = inside ? 0xFF000000u | uint32_t(((y - 18) * 4 + (x - 8)) * 16 + 1) : 0u;
            EXPECT_EQ(pixel_at(dest, x, y), expected) << x << "," << y;
        }
    // A part of the source, scaled and moved by the matrix.
    fill_solid(dest, 32, 32, 0);
    Matrix3x3 twice;
    twice.m[0][0] = 2;
    twice.m[1][1] = 2;
    twice.m[0][2] = 4;
    twice.m[2][2] = 7;  // the third row plays no part
    dest.draw_with_matrix(&source, 10.5f, 10.5f, twice, Rect(0, 0, 32, 32), white_color, 0, Rect(2, 2, 2, 2), false);
    EXPECT_EQ(pixel_at(dest, 12, 8), 0xFF000000u | uint32_t(10 * 16 + 1));   // texel (2, 2)
    EXPECT_EQ(pixel_at(dest, 15, 11), 0xFF000000u | uint32_t(15 * 16 + 1));  // texel (3, 3)
    EXPECT_EQ(pixel_at(dest, 16, 12), 0u);

    // A source of a class derived from the memory image draws as the plain
    // one; a source that is no memory image draws nothing but counts as drawn.
    struct DerivedImage : MemoryImage {};
    DerivedImage derived;
    derived.allocate(4, 4);
    std::copy(source.pixels(), source.pixels() + 16, derived.pixels());
    derived.bits_changed();
    MemoryImage plain_result;
    fill_solid(plain_result, 32, 32, 0);
    plain_result.draw_with_matrix(&source, 10.5f, 10.5f, twice, Rect(0, 0, 32, 32), white_color, 0, Rect(0, 0, 4, 4),
                                  false);
    fill_solid(dest, 32, 32, 0);
    dest.draw_with_matrix(&derived, 10.5f, 10.5f, twice, Rect(0, 0, 32, 32), white_color, 0, Rect(0, 0, 4, 4), false);
    EXPECT_TRUE(derived.drawn);
    EXPECT_TRUE(std::equal(dest.pixels(), dest.pixels() + 32 * 32, plain_result.pixels()));
    EXPECT_NE(pixel_at(dest, 12, 8), 0u);
    Image not_memory;
    fill_solid(dest, 32, 32, 0);
    dest.draw_with_matrix(&not_memory, 10.5f, 10.5f, twice, Rect(0, 0, 32, 32), white_color, 0, Rect(0, 0, 4, 4),
                          false);
    EXPECT_TRUE(not_memory.drawn);
    EXPECT_TRUE(std::all_of(dest.pixels(), dest.pixels() + 32 * 32, [](uint32_t p) { return p == 0; }));
}

TEST_F(TransformedDrawing, TriangleListsTakeVertexColoursOnlyWhenAnyIsSet) {
    MemoryImage texture;
    fill_solid(texture, 2, 2, 0xFF8040C0);
    const TriangleVertex plain[3] = {{0, 0, 0, 0, 0}, {16, 0, 1, 0, 0}, {0, 16, 0, 1, 0}};
    const TriangleVertex coloured[3] = {{0, 0, 0, 0, 0xFFFFFFFF}, {16, 0, 1, 0, 0xFFFFFFFF}, {0, 16, 0, 1, 0xFFFFFFFF}};
    struct Case {
        const TriangleVertex* vertices;
        Image* source;
        uint32_t expected;
    };
    Image not_in_memory;
    const Case cases[] = {
        {plain, &texture, 0xFF8040C0},     // all colours 0: textured, no vertex colours
        {coloured, &texture, 0xFF7F3FBF},  // vertex colours 255 scale each channel by 255/256
        {coloured, &not_in_memory, 0xFFFFFFFF},  // untextured: the vertex colours alone
        {coloured, nullptr, 0xFFFFFFFF},
        {plain, &not_in_memory, 0x00000000},  // untextured, no vertex colours: nothing
    };
    for (const Case& c : cases) {
        MemoryImage dest;
        fill_solid(dest, 16, 16, 0);
        dest.draw_triangles(c.source, c.vertices, 1, Rect(0, 0, 16, 16), white_color, 0, 1, 2, false);
        EXPECT_EQ(pixel_at(dest, 3, 4), c.expected);
        EXPECT_EQ(pixel_at(dest, 0, 1), 0u);  // moved by the offset (1, 2)
        if (c.source) {
            EXPECT_TRUE(c.source->drawn);
        }
    }
}

TEST_F(TransformedDrawing, TrianglesKeepToTheDestinationAndItsFormat) {
    MemoryImage texture;
    fill_solid(texture, 1, 1, 0x80C86432);
    const TriangleVertex big[3] = {{-50, -50, 0.5f, 0.5f, 0}, {200, -50, 0.5f, 0.5f, 0}, {-50, 200, 0.5f, 0.5f, 0}};

    // A clip larger than the image still writes only the image.
    MemoryImage small;
    fill_solid(small, 8, 8, 0x000A141E);
    small.draw_triangles(&texture, big, 1, Rect(-100, -100, 1000, 1000), white_color, 0, 0, 0, false);
    EXPECT_EQ(small.pixels()[64], MemoryImage::end_marker);
    EXPECT_EQ(pixel_at(small, 3, 3), 0x7FC86432u);  // alpha composited over alpha 0
    EXPECT_EQ(pixel_at(small, 7, 7), 0x000A141Eu);  // the last row and column stay unwritten

    // A destination forced opaque is drawn as 32-bit RGB: alpha not kept.
    MemoryImage opaque;
    fill_solid(opaque, 8, 8, 0x000A141E);
    opaque.force_alpha_flags(false, false);
    EXPECT_EQ(triangle_format_of(opaque), 0x888);
    opaque.draw_triangles(&texture, big, 1, Rect(0, 0, 8, 8), white_color, 0, 0, 0, false);
    EXPECT_EQ(pixel_at(opaque, 3, 3), 0xFF683B27u);

    // A texture without pixels draws nothing.
    MemoryImage empty;
    MemoryImage dest;
    fill_solid(dest, 8, 8, 0);
    dest.draw_triangles(&empty, big, 1, Rect(0, 0, 8, 8), white_color, 0, 0, 0, false);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(dest.pixels()[i], 0u);
}

TEST_F(TransformedDrawing, TextureAlphaIsRescannedBeforeTheFillerIsChosen) {
    // The texture was scanned opaque, then one texel became transparent: the
    // draw must see it and skip that texel instead of writing it as black.
    MemoryImage texture;
    fill_solid(texture, 2, 1, 0xFFFF0000);
    ASSERT_FALSE(texture.has_transparency);
    texture.pixels()[1] = 0x00000000;
    texture.bits_changed();
    const TriangleVertex quad[6] = {{0, 0, 0, 0, 0}, {8, 0, 1, 0, 0}, {0, 8, 0, 1, 0},
                                    {8, 0, 1, 0, 0}, {8, 8, 1, 1, 0}, {0, 8, 0, 1, 0}};
    MemoryImage dest;
    fill_solid(dest, 8, 8, 0xFF00FF00);
    dest.draw_triangles(&texture, quad, 2, Rect(0, 0, 8, 8), white_color, 0, 0, 0, false);
    EXPECT_EQ(pixel_at(dest, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(pixel_at(dest, 6, 1), 0xFF00FF00u);
}

// A star drawn with a memo frame after frame into the same picture, as a
// particle that stays put is: every frame equals the one drawn without the
// memo, also after the star's picture changed (its change count keys the
// memo), after a move by whole pixels and by a fraction, under a clip that
// leaves the windows no room, under a tint (which the memo leaves to the
// filler), after a move by the matrix's own translation alone (as a spot
// places its turn), and through moves by whole pixels (which the memo draws
// without the quad's set-up where it can), out over an edge too.
TEST_F(TransformedDrawing, MatrixDrawsWithAMemoEqualThoseWithout) {
    MemoryImage star;
    star.allocate(12, 12);
    std::mt19937 rng(77u);
    auto paint = [&] {
        for (int i = 0; i < 144; ++i) star.pixels()[i] = uint32_t(rng() % 3 == 0 ? 0 : rng() & 0xFF) << 24 | (rng() & 0xFFFFFF);
        star.bits_changed();
    };
    paint();
    Matrix3x3 turn;
    turn.m[0][0] = turn.m[1][1] = std::cos(0.7f);
    turn.m[0][1] = -std::sin(0.7f);
    turn.m[1][0] = std::sin(0.7f);
    struct Frame {
        float x, y;
        bool repaint;
        Color colour;
        Rect clip;
        float tx = 0.0f, ty = 0.0f;  // the matrix's translation
    };
    const Color tinted(255, 200, 255, 180);
    const Rect tight(0, 0, 33, 36);  // ends right after the last column of the star at (23.3, 15.6)
    const Frame frames[] = {{20.3f, 17.6f, false, white_color, everything}, {20.3f, 17.6f, false, white_color, everything},
                            {20.3f, 17.6f, false, white_color, everything}, {20.3f, 17.6f, true, white_color, everything},
                            {20.3f, 17.6f, false, white_color, everything}, {20.3f, 17.6f, false, white_color, everything},
                            {23.3f, 15.6f, false, white_color, everything}, {23.3f, 15.6f, false, white_color, everything},
                            {23.3f, 15.6f, false, white_color, tight},      {23.3f, 15.6f, false, white_color, tight},
                            {23.55f, 15.6f, false, white_color, everything}, {23.55f, 15.6f, false, tinted, everything},
                            {23.55f, 15.6f, false, tinted, everything},
                            {23.55f, 15.6f, false, white_color, everything},
                            {23.55f, 15.6f, false, white_color, everything, 0.0f, 1.25f},
                            {23.55f, 15.6f, false, white_color, everything, 0.0f, 1.25f},
                            {23.55f, 15.6f, false, white_color, everything, -2.0f, 1.25f},
                            {23.55f, 15.6f, false, white_color, everything, -2.0f, 1.25f},
                            // Moves by whole pixels, through the translation
                            // and through (x, y), drawn again after each.
                            {23.55f, 15.6f, false, white_color, everything, -1.0f, 2.25f},
                            {23.55f, 15.6f, false, white_color, everything, -1.0f, 2.25f},
                            {22.55f, 15.6f, false, white_color, everything, -1.0f, 2.25f},
                            {22.55f, 15.6f, false, white_color, everything, -1.0f, 2.25f},
                            // The same place through a far translation: the
                            // sums round to other fractions of a pixel.
                            {22.55f - 1024.0f, 15.6f, false, white_color, everything, 1023.0f, 2.25f},
                            {22.55f - 1024.0f, 15.6f, false, white_color, everything, 1023.0f, 2.25f},
                            {22.55f, 15.6f, false, white_color, everything, -1.0f, 2.25f},
                            // A move under a tint, a move after it, and one
                            // with a new picture.
                            {22.55f, 15.6f, false, tinted, everything, -1.0f, 3.25f},
                            {22.55f, 15.6f, false, white_color, everything, -1.0f, 4.25f},
                            {22.55f, 15.6f, false, white_color, everything, -1.0f, 4.25f},
                            {22.55f, 15.6f, true, white_color, everything, -1.0f, 5.25f},
                            {22.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {22.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            // Moves by whole pixels out over the left edge
                            // and back.
                            {11.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {11.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {10.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {9.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {8.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {7.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {8.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {9.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f},
                            {10.55f, 15.6f, false, white_color, everything, -1.0f, 5.25f}};
    MatrixDrawMemo memo;
    MemoryImage with, without;
    std::vector<uint32_t> background(40 * 36);
    for (std::size_t f = 0; f < std::size(frames); ++f) {
        if (frames[f].repaint) paint();
        for (uint32_t& p : background) p = rng() % 8 == 0 ? rng() : 0xFF000000u | rng();
        with.set_pixels(background.data(), 40, 36, true);
        without.set_pixels(background.data(), 40, 36, true);
        Matrix3x3 placed = turn;
        placed.m[0][2] = frames[f].tx;
        placed.m[1][2] = frames[f].ty;
        with.draw_with_matrix_memo(&star, frames[f].x, frames[f].y, placed, frames[f].clip, frames[f].colour, 0,
                                   Rect(0, 0, 12, 12), false, &memo);
        without.draw_with_matrix(&star, frames[f].x, frames[f].y, placed, frames[f].clip, frames[f].colour, 0,
                                 Rect(0, 0, 12, 12), false);
        ASSERT_TRUE(std::equal(with.pixels(), with.pixels() + 40 * 36, without.pixels())) << "frame " << f;
    }
}
