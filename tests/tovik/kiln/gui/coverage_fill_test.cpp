/*
 * Checks a software triangle fill that weights each pixel by the area the triangle covers in it.
 * For a pixel, the covered share multiplies the average colour of the texture patch the pixel maps
 * to, and the product is added to what the image already holds, stopping at 255. Small cases with
 * areas known by hand come first, then bad input, and last a randomised comparison that rebuilds
 * each pixel from the clipping, mapping and averaging helpers. Pixels are 32-bit words with alpha
 * in the top byte, then red, green and blue.
 */
#include "tovik/kiln/gui/coverage_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/graphics/memory_image.h"

namespace {

using tovik::kiln::ConvexPolygon;
using tovik::kiln::TexVertex;
using tovik::kiln::clipped_pixel_area;
using tovik::kiln::coverage_fill_triangle;

// Writes the raw pixels after allocate() has sized the image, and calls bits_changed() only once
// all of them are set.
void fill(Kiln::MemoryImage& image, int w, int h, std::uint32_t colour) {
    image.allocate(w, h);
    for (int k = 0; k < w * h; ++k) image.pixels()[k] = colour;
    image.bits_changed();
}

// Rows are stored one after another, so y is multiplied by the width. Nothing checks the range; x
// and y must lie inside the image.
std::uint32_t at(Kiln::MemoryImage& image, int x, int y) { return image.pixels()[y * image.width + x]; }

TEST(CoverageFill, HalfCoveredPixelsGetHalfTheColourAndUntouchedOnesStayClear) {
    Kiln::MemoryImage texture(nullptr), out(nullptr);
    fill(texture, 2, 2, 0xFFFF0000u);
    fill(out, 2, 2, 0);
    // Each vertex is x, y, u, v. The slanted side runs along x + y = 2, so it covers pixel (0, 0)
    // fully, halves (1, 0) and (0, 1), and meets (1, 1) only at a corner.
    coverage_fill_triangle(out, texture, {0, 0, 0, 0}, {2, 0, 1, 0}, {0, 2, 0, 1});
    EXPECT_EQ(at(out, 0, 0), 0xFFFF0000u);
    // Half of 255 is 127.5, cut to 127 or 0x7F, and alpha is scaled along with the colour.
    EXPECT_EQ(at(out, 1, 0), 0x7F7F0000u);
    EXPECT_EQ(at(out, 0, 1), 0x7F7F0000u);
    EXPECT_EQ(at(out, 1, 1), 0u);
}

TEST(CoverageFill, TwoTrianglesSharingAnEdgeSumToFullCoverage) {
    Kiln::MemoryImage texture(nullptr), out(nullptr);
    fill(texture, 4, 4, 0xFF20C040u);
    fill(out, 3, 3, 0);
    const TexVertex p0{0, 0, 0, 0}, p1{3, 0, 1, 0}, p2{3, 3, 1, 1}, p3{0, 3, 0, 1};
    coverage_fill_triangle(out, texture, p0, p1, p3);
    // This half is wound the opposite way from the first one, so the fill must not depend on
    // vertex order. On the shared diagonal the alpha is 127 + 127 = 254.
    coverage_fill_triangle(out, texture, p2, p1, p3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t p = at(out, x, y);
            // Each half is truncated on its own: a diagonal pixel may lose one.
            EXPECT_GE(p >> 24, 254u) << x << "," << y;
            EXPECT_NEAR(double((p >> 16) & 0xFF), 0x20, 1) << x << "," << y;
            EXPECT_NEAR(double((p >> 8) & 0xFF), 0xC0, 1) << x << "," << y;
            EXPECT_NEAR(double(p & 0xFF), 0x40, 1) << x << "," << y;
        }
}

TEST(CoverageFill, SumsAboveFullStopAt255) {
    Kiln::MemoryImage texture(nullptr), out(nullptr);
    fill(texture, 2, 2, 0xFFFFFFFFu);
    // A non-zero start shows that the fill adds: at (0, 0) the sum would be 128 + 255 = 383 and
    // has to stop at 255 instead of spilling into the next channel.
    fill(out, 2, 2, 0x80808080u);
    coverage_fill_triangle(out, texture, {0, 0, 0, 0}, {2, 0, 1, 0}, {0, 2, 0, 1});
    EXPECT_EQ(at(out, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(out, 1, 1), 0x80808080u);
}

TEST(CoverageFill, APixelWhoseTexturePatchReachesPastTheEdgeComesOutFainter) {
    Kiln::MemoryImage texture(nullptr), out(nullptr);
    fill(texture, 2, 2, 0xFFFFFFFFu);
    fill(out, 4, 2, 0);
    // u runs to 2: the right half of the triangle maps beyond the texture.
    const TexVertex p0{0, 0, 0, 0}, p1{4, 0, 2, 0}, p2{4, 2, 2, 1}, p3{0, 2, 0, 1};
    coverage_fill_triangle(out, texture, p0, p1, p3);
    coverage_fill_triangle(out, texture, p2, p1, p3);
    EXPECT_GE(at(out, 0, 0) >> 24, 254u);
    // Here u equals x / 2, so this pixel covers u from 1.5 to 2, wholly beyond the texture, and
    // adds nothing. Pixel (0, 0) covers 0 to 0.5 and keeps its full strength.
    EXPECT_EQ(at(out, 3, 1) >> 24, 0u);
}

TEST(CoverageFill, ATrianglePartlyOffTheImageDrawsOnlyTheVisiblePart) {
    Kiln::MemoryImage texture(nullptr), out(nullptr);
    fill(texture, 1, 1, 0xFF0000FFu);
    fill(out, 2, 2, 0);
    // The square spans -2 to 4 on both axes around a 2 by 2 image. Its diagonal x + y = 2 still
    // crosses the visible part and halves pixels (1, 0) and (0, 1), hence the tolerance of one
    // below 255.
    const TexVertex p0{-2, -2, 0, 0}, p1{4, -2, 1, 0}, p2{4, 4, 1, 1}, p3{-2, 4, 0, 1};
    coverage_fill_triangle(out, texture, p0, p1, p3);
    coverage_fill_triangle(out, texture, p2, p1, p3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_GE(at(out, x, y) >> 24, 254u);
}

TEST(CoverageFill, AVertexOnAPixelSideAddsNoPointAndKeepsTheArea) {
    const ConvexPolygon square{{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    EXPECT_FLOAT_EQ(clipped_pixel_area(1, 1, square), 1.0f);
    // The long side lies on x + y = 4. It passes through the far corner of pixel (1, 1), leaving
    // it full, halves (2, 1), and only touches (2, 2) at a corner, which has no area.
    const ConvexPolygon corner_triangle{{1, 1}, {3, 1}, {1, 3}};
    EXPECT_FLOAT_EQ(clipped_pixel_area(1, 1, corner_triangle), 1.0f);
    EXPECT_FLOAT_EQ(clipped_pixel_area(2, 1, corner_triangle), 0.5f);
    EXPECT_FLOAT_EQ(clipped_pixel_area(2, 2, corner_triangle), 0.0f);
    EXPECT_FLOAT_EQ(clipped_pixel_area(0, 0, corner_triangle), 0.0f);
}

TEST(CoverageFill, DegenerateOrNonFiniteTrianglesDrawNothing) {
    Kiln::MemoryImage texture(nullptr), out(nullptr);
    fill(texture, 2, 2, 0xFFFFFFFFu);
    fill(out, 4, 4, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        TexVertex a, b, c;
    } cases[] = {
        {{0, 0, 0, 0}, {2, 2, 1, 0}, {4, 4, 0, 1}},      // on one line
        {{1, 1, 0, 0}, {1, 1, 1, 0}, {3, 3, 0, 1}},      // two equal points
        {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}},      // zero texture area
        {{nan, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 0, 1}},    // NaN
        {{0, 0, 0, 0}, {inf, 0, 1, 0}, {0, 4, 0, 1}},    // infinite
        {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 1e30f, 0, 1}},  // huge: clipped to the image
    };
    // Stops before the last case, which is a valid triangle and may colour pixels; the first five
    // must leave the image all zero.
    for (std::size_t k = 0; k + 1 < std::size(cases); ++k)
        coverage_fill_triangle(out, texture, cases[k].a, cases[k].b, cases[k].c);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out.pixels()[k], 0u);
    // The huge one only has to stay inside the image.
    coverage_fill_triangle(out, texture, cases[5].a, cases[5].b, cases[5].c);
    // Index 16 is the word just past the 4 by 4 pixels. A fill that ran over the end would
    // overwrite the marker there.
    EXPECT_EQ(out.pixels()[16], Kiln::MemoryImage::end_marker);
}

// The fill passes over the pixels wholly outside the triangle without
// clipping them: thin, steep, tiny, turned either way and partly off the
// picture, the result is the rule applied to every pixel of the picture
// (its share of the triangle times the average of its patch of texture).
TEST(CoverageFill, PassingOverPixelsOutsideTheTriangleChangesNoPixel) {
    Kiln::MemoryImage texture(nullptr);
    texture.allocate(16, 16);
    // The unsigned product wraps, and the shift leaves 24 bits for the colour channels, so alpha
    // stays 0x80 while neighbouring texels differ. A patch taken from the wrong place then changes
    // the result.
    for (int k = 0; k < 16 * 16; ++k) texture.pixels()[k] = 0x80000000u | std::uint32_t(k * 2654435761u >> 8);
    texture.bits_changed();
    // A fixed seed gives the same triangles on every run, so a reported round number can be
    // reproduced.
    std::uint32_t seed = 12345;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits of the seed divided by 2^24 give a fraction from 0 to just under 1,
        // which a float holds exactly.
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    for (int round = 0; round < 200; ++round) {
        // Every fourth round keeps the corners within 0.7 of the centre, giving triangles about a
        // pixel in size; the others reach 14 away and often leave the 12 by 12 image.
        const float spread = round % 4 == 0 ? 0.7f : 14.0f;
        const float cx = next(-2, 14), cy = next(-2, 14);
        TexVertex v[3];
        // Values inside braces are evaluated left to right, so the random sequence is assigned to
        // x, y, u and v in a fixed order.
        for (TexVertex& p : v) p = {cx + next(-spread, spread), cy + next(-spread, spread), next(0, 1), next(0, 1)};
        // Moves the third corner to 0.01 beside the midpoint of the other two, which makes a
        // sliver.
        if (round % 5 == 1) v[2] = {(v[0].x + v[1].x) / 2 + 0.01f, (v[0].y + v[1].y) / 2, 0.5f, 0.5f};
        Kiln::MemoryImage out(nullptr);
        // Four different background bytes make swapped channels visible, and untouched pixels must
        // keep exactly this value.
        fill(out, 12, 12, 0x10203040u);
        coverage_fill_triangle(out, texture, v[0], v[1], v[2]);
        const tovik::kiln::TriangleMap map(v[0], v[1], v[2]);
        if (!map.valid()) continue;
        const ConvexPolygon triangle{{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}};
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                std::uint32_t expected = 0x10203040u;
                const float share = clipped_pixel_area(x, y, triangle);
                if (share > 0) {
                    ConvexPolygon patch;
                    // The corners go round the pixel in order, because the mapped points form the
                    // outline of the patch. Multiplying by 16, the texture's side, turns u and v
                    // into texels.
                    for (const auto& corner : {tovik::kiln::CoveragePoint{float(x), float(y)},
                                               {float(x + 1), float(y)}, {float(x + 1), float(y + 1)},
                                               {float(x), float(y + 1)}}) {
                        const auto uv = map.map(corner);
                        patch.push_back({uv.x * 16, uv.y * 16});
                    }
                    const auto average = tovik::kiln::average_texture_colour(texture, patch);
                    auto add = [share](std::uint32_t old, float part) {
                        const float sum = std::min(float(old) + share * part, 255.0f);
                        // The test for sum > 0 also sends NaN to 0; converting NaN or a negative
                        // float to unsigned would be undefined. The fraction is cut off, not
                        // rounded.
                        return std::uint32_t(sum > 0 ? sum : 0.0f);
                    };
                    expected = add(0x10, average.alpha) << 24 | add(0x20, average.red) << 16 |
                               add(0x30, average.green) << 8 | add(0x40, average.blue);
                }
                // Compares for equality with no tolerance, so a change in the order of the float
                // operations on either side can fail this test.
                EXPECT_EQ(at(out, x, y), expected) << "round " << round << " pixel " << x << "," << y;
            }
        }
    }
}

}  // namespace
