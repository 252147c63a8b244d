#include "framework/rasteriser/triangle_fillers.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Kiln;
using namespace raster_test;

namespace {

class TriangleFillers : public ::testing::Test {
protected:
    void SetUp() override { init_software_triangle_fillers(); }
};

// Fills the 4 x 4 square at (1, 1) of a 6 x 6 destination, as two triangles
// whose records all carry `attributes`, and returns the pixel at (2, 2).
uint32_t fill_square(int slot, uint32_t destination, FixedVertex attributes, const FillerTexture* texture,
                     const FillerColor& colour) {
    Canvas canvas = Canvas::for_slot(slot, 6, 6, destination);
    const FixedVertex upper[3] = {vertex(1, 1, attributes), vertex(5, 1, attributes), vertex(1, 5, attributes)};
    const FixedVertex lower[3] = {vertex(5, 1, attributes), vertex(5, 5, attributes), vertex(1, 5, attributes)};
    EXPECT_TRUE(fill(slot, upper, canvas, texture, colour)) << "slot " << slot << " changed its records";
    EXPECT_TRUE(fill(slot, lower, canvas, texture, colour)) << "slot " << slot << " changed its records";
    return canvas.at(2, 2);
}

FixedVertex texel_centre() {
    FixedVertex v;
    v.u = 0x8000;
    v.v = 0x8000;
    return v;
}

FixedVertex vertex_colour(int32_t a, int32_t r, int32_t g, int32_t b) {
    FixedVertex v;
    v.a = a;
    v.r = r;
    v.g = g;
    v.b = b;
    return v;
}

std::vector<uint8_t> coverage(const Canvas& canvas, uint32_t background) {
    std::vector<uint8_t> covered(canvas.width * canvas.height);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) covered[y * canvas.width + x] = canvas.at(x, y) != background;
    return covered;
}

// An opaque white vertex-colour triangle (slot 4) into a 32 x 32 destination.
Canvas opaque_triangle(double x0, double y0, double x1, double y1, double x2, double y2) {
    Canvas canvas(32, 32, 4, 0);
    const FixedVertex c = vertex_colour(255 << 16, 255 << 16, 255 << 16, 255 << 16);
    const FixedVertex tri[3] = {vertex(x0, y0, c), vertex(x1, y1, c), vertex(x2, y2, c)};
    fill(4, tri, canvas, nullptr, white);
    return canvas;
}

// A channel value for the random fillers' tests: clear (0-8), nearly
// opaque (240-255), opaque, or anything, as the rule's thresholds part them.
int random_channel(std::mt19937& rng) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    switch (pick(0, 4)) {
    case 0: return pick(0, 8);
    case 1: return pick(240, 255);
    case 2: return 255;
    default: return pick(0, 255);
    }
}

// A destination pixel's alpha in round `round` of the random tests: opaque
// in odd rounds, `any` in every fourth round, and in the rest opaque but for
// one pixel in sixteen or so (`one_in_16` 0) of alpha `any`: eight-pixel
// windows then come both ways side by side.
uint32_t opaque_or_not(int round, int one_in_16, int any) {
    if (round % 2) return 255;
    if (round % 4 == 0) return uint32_t(any);
    return one_in_16 == 0 ? uint32_t(any) : 255;
}

// A random tw x th texture of such alphas and any colours; a sparse one is
// clear or nearly so (alpha 0 to 10, any colour: up to 8 the rule leaves the
// pixel alone, 9 and 10 it draws) but for a few scattered texels, as a
// sparkle's corners are: whole runs of clear texels, next to faint and drawn
// ones, meet one span.
std::vector<uint32_t> random_texels(std::mt19937& rng, int tw, int th, bool sparse) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    std::vector<uint32_t> texels(static_cast<std::size_t>(tw * th));
    for (uint32_t& t : texels)
        t = uint32_t(random_channel(rng)) << 24 | uint32_t(pick(0, 255)) << 16 | uint32_t(pick(0, 255)) << 8 |
            uint32_t(pick(0, 255));
    if (sparse)
        for (uint32_t& t : texels)
            if (pick(0, 5) != 0) t = uint32_t(pick(0, 10)) << 24 | (t & 0x00FFFFFFu);
    return texels;
}

}  // namespace

// The worked examples of every pixel-format group, nearest and bilinear, with
// the alpha thresholds and a source alpha of 0.
TEST_F(TriangleFillers, TexturedPixelsOfEveryGroupMatchTheWorkedExamples) {
    struct Case {
        int slot;
        uint32_t texel;
        FillerColor colour;
        uint32_t destination;
        uint32_t expected;
    };
    const FillerColor clear_tint{0, 255, 255, 255};
    const Case cases[] = {
        // ARGB: alpha compositing over the destination's alpha.
        {24, 0x80C86432, white, 0xFF000000, 0xFF643219},
        {24, 0x80C86432, white, 0x00000000, 0x7FC86432},
        {24, 0x08FFFFFF, white, 0x12345678, 0x12345678},  // alpha 8: untouched
        {24, 0x09FF0000, white, 0xFF000000, 0xFF080000},  // alpha 9 blends
        {24, 0xEFFF0000, white, 0xFF000000, 0xFFEE0000},  // alpha 239 blends
        {24, 0xF0FF0000, white, 0xFF000000, 0xFFFF0000},  // alpha 240 written opaque
        {16, 0x00FFFFFF, white, 0x00000000, 0xFFFFFFFF},  // opaque texture: alpha dropped
        {25, 0xFFFFFFFF, white, 0x00000000, 0xFFFDFDFD},  // bilinear at a texel centre: 254 x 255 / 256
        {18, 0xFF808080, clear_tint, 0x00123456, 0x00123456},  // sa = 0 over alpha 0: unchanged
        // XRGB: a weighted sum, top byte written 0xFF.
        {56, 0x80C86432, white, 0xFF0A141E, 0xFF683B27},
        {56, 0x80C86432, white, 0x000A141E, 0xFF683B27},
        {56, 0x80C86432, white, 0x00000000, 0xFF643219},
        {56, 0x08FFFFFF, white, 0x00123456, 0x00123456},  // untouched keeps its top byte
        {56, 0xEFFF0000, white, 0x00000000, 0xFFEE0000},
        {56, 0xF0FF0000, white, 0x00000000, 0xFFFF0000},
        {50, 0xFF808080, clear_tint, 0x00FF8001, 0xFFFE7F00},  // sa = 0 still written
        {48, 0x80C86432, white, 0x00000000, 0xFFC86432},
        // 5-6-5.
        {88, 0x80C86432, white, 0xFFFF, 0xD531},
        {88, 0x80C86432, white, 0x0000, 0x6183},
        {88, 0x08FFFFFF, white, 0x1234, 0x1234},
        {88, 0xEFFF0000, white, 0x0000, 29u << 11},
        {88, 0xF0FF0000, white, 0x0000, 0xF800},
        {82, 0xFF808080, clear_tint, 0xFFFF, 0xF7BE},
        {80, 0x00FFFFFF, white, 0x0000, 0xFFFF},
        // 5-5-5: bit 15 is always clear.
        {120, 0x80C86432, white, 0x7FFF, 0x6A91},
        {120, 0x80C86432, white, 0x0000, 0x30C3},
        {120, 0x80C86432, white, 0xFFFF, 0x6A91},
        {120, 0x08FFFFFF, white, 0x1234, 0x1234},
        {114, 0xFF808080, clear_tint, 0x7FFF, 0x7BDE},  // every field d becomes (d x 31) >> 5
        {114, 0xFF080808, FillerColor{255, 255, 255, 254}, 0x7FFF, 0x0000},  // stored, channels one lower
        {112, 0xFF123456, white, 0x7FFF, 0x08CA},
    };
    for (const Case& c : cases) {
        const FillerTexture texture{&c.texel, 1, 1};
        EXPECT_EQ(fill_square(c.slot, c.destination, texel_centre(), &texture, c.colour), c.expected)
            << "slot " << c.slot << " texel " << std::hex << c.texel << " over " << c.destination;
    }
}

TEST_F(TriangleFillers, UntexturedVertexColoursAndTheirThresholds) {
    struct Case {
        int slot;
        FixedVertex colour;
        uint32_t destination;
        uint32_t expected;
    };
    const int32_t full = 255 << 16;
    const Case cases[] = {
        {4, vertex_colour(full, full, 0, 0), 0, 0xFFFF0000},
        {68, vertex_colour(full, full, 128 << 16, 0), 0, 0xFC00},
        {100, vertex_colour(full, full, 128 << 16, 0), 0, 0x7E00},
        {4, vertex_colour(8 << 16, full, full, full), 0xFF000000, 0xFF000000},            // 8.0: untouched
        {4, vertex_colour((8 << 16) + 1, full, full, full), 0xFF000000, 0xFF070707},      // just above: blends
        {4, vertex_colour(240 << 16, full, full, full), 0xFF000000, 0xFFEFEFEF},          // 240.0 blends
        {4, vertex_colour((240 << 16) + 1, full, full, full), 0xFF000000, 0xFFFFFFFF},    // just above: written
        // Red 101.9 at sa 200: the ARGB group lets the fraction in (79), the
        // others take the integer part (78).
        {4, vertex_colour(200 << 16, 0x0065E666, 0, 0), 0xFF000000, 0xFF4F0000},
        {36, vertex_colour(200 << 16, 0x0065E666, 0, 0), 0x00000000, 0xFF4E0000},
        // The tint scales working copies of the records.
        {6, vertex_colour(full, full, full, full), 0, 0xFF7F7F7F},
        {70, vertex_colour(full, full, full, full), 0, 0x7BEF},
    };
    const FillerColor half{255, 128, 128, 128};
    for (const Case& c : cases) {
        const FillerColor& colour = (c.slot & FILL_TINT) ? half : white;
        EXPECT_EQ(fill_square(c.slot, c.destination, c.colour, nullptr, colour), c.expected)
            << "slot " << c.slot << " alpha " << std::hex << c.colour.a;
    }
}

TEST_F(TriangleFillers, UntexturedTrianglesWithoutVertexColoursChangeNothing) {
    for (int group : {FILL_GROUP_ARGB, FILL_GROUP_XRGB, FILL_GROUP_565, FILL_GROUP_555}) {
        for (int low : {0, 1, 2, 3, 8, 9, 10, 11}) {
            const FixedVertex c = vertex_colour(255 << 16, 255 << 16, 0, 0);
            EXPECT_EQ(fill_square(group + low, 0x1234, c, nullptr, FillerColor{255, 10, 20, 30}), 0x1234u);
        }
    }
}

TEST_F(TriangleFillers, FillRuleDrawsLeftAndTopEdgesButNotRightAndBottom) {
    // Rows that all round up to the same row, and a middle vertex on the long
    // edge, draw nothing.
    for (const Canvas& empty : {opaque_triangle(1, 4.2, 20, 4.5, 9, 4.9), opaque_triangle(0, 0, 10, 10, 20, 20)}) {
        for (uint8_t c : coverage(empty, 0)) ASSERT_EQ(c, 0);
    }

    // A rectangle from (3, 2) to (7, 9) split on its diagonal: columns 3..6
    // and rows 2..8, each pixel drawn by exactly one of the two triangles.
    const Canvas a = opaque_triangle(3, 2, 7, 2, 3, 9);
    const Canvas b = opaque_triangle(7, 2, 7, 9, 3, 9);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool in_rect = x >= 3 && x <= 6 && y >= 2 && y <= 8;
            const int count = (a.at(x, y) != 0) + (b.at(x, y) != 0);
            EXPECT_EQ(count, in_rect ? 1 : 0) << x << "," << y;
        }
    }
}

TEST_F(TriangleFillers, QuadsSplitOnADiagonalCoverEveryInnerPixelExactlyOnce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0.0, 31.0);
    for (int n = 0; n < 200; ++n) {
        double p[4][2];
        for (auto& q : p) q[0] = coord(rng), q[1] = coord(rng);
        // Use the quad only when it is convex: P0 P1 P2 P3 in order.
        int sign = 0;
        bool convex = true;
        for (int i = 0; i < 4; ++i) {
            const double* u = p[i];
            const double* v = p[(i + 1) % 4];
            const double* w = p[(i + 2) % 4];
            const double cross = (v[0] - u[0]) * (w[1] - v[1]) - (v[1] - u[1]) * (w[0] - v[0]);
            const int s = cross > 0 ? 1 : -1;
            if (sign == 0) sign = s;
            convex &= s == sign && std::fabs(cross) > 1.0;
        }
        if (!convex) continue;
        const Canvas a = opaque_triangle(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        const Canvas b = opaque_triangle(p[0][0], p[0][1], p[2][0], p[2][1], p[3][0], p[3][1]);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int count = (a.at(x, y) != 0) + (b.at(x, y) != 0);
                ASSERT_LE(count, 1) << "quad " << n << " pixel " << x << "," << y;
                // A point well inside the quad is drawn.
                bool inside = true;
                for (int i = 0; i < 4; ++i) {
                    const double* u = p[i];
                    const double* v = p[(i + 1) % 4];
                    const double len = std::hypot(v[0] - u[0], v[1] - u[1]);
                    const double d = ((v[0] - u[0]) * (y - u[1]) - (v[1] - u[1]) * (x - u[0])) / len * sign;
                    inside &= d > 0.01;
                }
                if (inside) {
                    ASSERT_EQ(count, 1) << "quad " << n << " pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(TriangleFillers, VertexColoursInterpolateLinearlyAcrossTheTriangle) {
    // Red runs from 0 at x = 0 to 255 at x = 30; green from 0 at y = 0 to 255
    // at y = 30.
    Canvas canvas(32, 32, 4, 0);
    const FixedVertex v0 = vertex(0, 0, vertex_colour(255 << 16, 0, 0, 0));
    const FixedVertex v1 = vertex(30, 0, vertex_colour(255 << 16, 255 << 16, 0, 0));
    const FixedVertex v2 = vertex(0, 30, vertex_colour(255 << 16, 0, 255 << 16, 0));
    const FixedVertex tri[3] = {v0, v1, v2};
    ASSERT_TRUE(fill(4, tri, canvas, nullptr, white));
    int drawn = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x + y < 30; ++x) {
            const uint32_t p = canvas.at(x, y);
            ASSERT_NE(p, 0u) << x << "," << y;
            ++drawn;
            EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 255.0 * x / 30, 1.01) << x << "," << y;
            EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 255.0 * y / 30, 1.01) << x << "," << y;
        }
    }
    EXPECT_GT(drawn, 400);
}

TEST_F(TriangleFillers, TexelIndexingIsBoundedByTheLinearIndexOnly) {
    // 2 x 2 texture: A B / C D.
    const uint32_t texels[4] = {0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD};
    const FillerTexture texture{texels, 2, 4};
    struct Case {
        int slot;
        int32_t u, v;
        uint32_t expected;
    };
    const Case cases[] = {
        {16, 0x10000, 0x10000, 0xFF0000DD},
        {16, 0x20000, 0x00000, 0xFF0000CC},  // one column past the row: first texel of the next row
        {16, 0x00000, 0x20000, 0xFF000000},  // past the last texel: transparent black, drawn opaque
        {24, 0x00000, 0x20000, 0x12345678},  // ... and skipped where the alpha counts
        {16, -0x10000, 0x0000, 0xFF000000},  // before the first texel
        {80, 0x00000, 0x20000, 0x0000},
        {112, 0x00000, 0x20000, 0x0000},
    };
    for (const Case& c : cases) {
        FixedVertex at;
        at.u = c.u;
        at.v = c.v;
        EXPECT_EQ(fill_square(c.slot, c.slot >= 64 ? 0x1234 : 0x12345678, at, &texture, white), c.expected)
            << "slot " << c.slot << " u " << c.u << " v " << c.v;
    }

    // A row index times the width that would wrap 32 bits back onto texel 0
    // (row 0xFFFF of a 65537-texel row) reads nothing.
    std::vector<uint32_t> wide(65537, 0xFF00FF00);
    wide[1] = 0xFFFF0000;
    const FillerTexture wide_texture{wide.data(), 65537, 65537};
    FixedVertex wrap;
    wrap.u = 0x10000;
    wrap.v = static_cast<int32_t>(0xFFFF0000u);
    EXPECT_EQ(fill_square(16, 0, wrap, &wide_texture, white), 0xFF000000u);

    // Bilinear sampling at the first texel's centre reads that texel.
    const uint32_t red[4] = {0xFFFF0000, 0x00000000, 0x00000000, 0x00000000};
    const FillerTexture red_texture{red, 2, 4};
    EXPECT_EQ(fill_square(25, 0, texel_centre(), &red_texture, white), 0xFFFD0000u);
}

TEST_F(TriangleFillers, TexturedSlotsWithoutPixelsDrawNothing) {
    const FillerTexture missing{nullptr, 4, 16};
    for (int group : {FILL_GROUP_ARGB, FILL_GROUP_XRGB, FILL_GROUP_565, FILL_GROUP_555}) {
        for (int low = 16; low < 32; ++low) {
            EXPECT_EQ(fill_square(group + low, 0x1234, texel_centre(), &missing, white), 0x1234u);
            EXPECT_EQ(fill_square(group + low, 0x1234, texel_centre(), nullptr, white), 0x1234u);
        }
    }
}

TEST_F(TriangleFillers, RoundingBelowZeroAtAFadedEdgeLeavesThePixelAlone) {
    // Alpha 0, 0 and 113 at the corners: at pixel (19, 37) the interpolated
    // alpha comes out a hair below 0. Read as unsigned it would be written
    // opaque: a bright speck on the faded edge.
    for (int slot : {4, 36, 68, 100, 6, 38, 70, 102}) {
        Canvas canvas = Canvas::for_slot(slot, 64, 64, 0);
        // (54.1997, 16.4622), (6.6293, 44.2179), (51.7769, 0.8199) in 16.16,
        // rounded to the nearest unit.
        FixedVertex tri[3] = {
            vertex_colour(0, 255 << 16, 255 << 16, 255 << 16),
            vertex_colour(0, 255 << 16, 255 << 16, 255 << 16),
            vertex_colour(113 << 16, 255 << 16, 255 << 16, 255 << 16),
        };
        const int32_t xy[3][2] = {{3552032, 1078867}, {434458, 2897864}, {3393251, 53733}};
        for (int i = 0; i < 3; ++i) tri[i].x = xy[i][0], tri[i].y = xy[i][1];
        ASSERT_TRUE(fill(slot, tri, canvas, nullptr, white));
        EXPECT_EQ(canvas.at(19, 37), 0u) << "slot " << slot;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t p = canvas.at(x, y);
                // No pixel comes out more opaque than the most opaque corner.
                if (slot >= 96) {
                    ASSERT_EQ(p & 0x8000, 0u);
                } else if (slot >= 32 && slot < 64) {
                    ASSERT_LE((p >> 16) & 0xFF, 113u) << x << "," << y << " slot " << slot;
                } else if (slot < 32) {
                    ASSERT_LE(p >> 24, 113u) << x << "," << y << " slot " << slot;
                }
            }
    }
}

TEST_F(TriangleFillers, SliversStayInsideTheirBoundingBox) {
    // Triangles a few 1/65536 of a pixel high or wide, whose 16.16 slopes do
    // not fit: every write stays inside the box of the three vertices.
    struct Sliver {
        FixedVertex a, b, c;
    };
    const int32_t base = fx(20);
    auto v = [](int32_t x, int32_t y) {
        FixedVertex r;
        r.x = x;
        r.y = y;
        r.a = r.r = r.g = r.b = 255 << 16;
        return r;
    };
    const Sliver slivers[] = {
        {v(fx(10), base), v(fx(30), base + 1), v(fx(40), base + 3)},
        {v(fx(10), base - 1), v(fx(40), base + 1), v(fx(25), base)},
        {v(fx(20), fx(10)), v(fx(20) + 1, fx(40)), v(fx(20) + 3, fx(25))},
        {v(fx(10), fx(10)), v(fx(40), fx(40)), v(fx(40) + 1, fx(40) - 1)},
        {v(fx(10), base), v(fx(40), base + 0xFFFF), v(fx(10) + 2, base + 0x10001)},
    };
    for (int slot : {4, 36, 68, 100}) {
        for (const Sliver& s : slivers) {
            Canvas canvas = Canvas::for_slot(slot, 64, 64, 0);
            const FixedVertex tri[3] = {s.a, s.b, s.c};
            fill(slot, tri, canvas, nullptr, white);
            const int32_t xs[3] = {s.a.x, s.b.x, s.c.x};
            const int32_t ys[3] = {s.a.y, s.b.y, s.c.y};
            const int x_lo = (*std::min_element(xs, xs + 3) + 0xFFFF) >> 16;
            const int x_hi = (*std::max_element(xs, xs + 3) + 0xFFFF) >> 16;
            const int y_lo = (*std::min_element(ys, ys + 3) + 0xFFFF) >> 16;
            const int y_hi = (*std::max_element(ys, ys + 3) + 0xFFFF) >> 16;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if (x < x_lo || x >= x_hi || y < y_lo || y >= y_hi) {
                        ASSERT_EQ(canvas.at(x, y), 0u) << "slot " << slot << " pixel " << x << "," << y;
                    }
        }
    }
}

// Every textured slot of the table against the per-pixel rule, on random
// triangles (rotated, scaled, partly off the texture so that its edge and
// outside texels are read), random textures mixing clear, faint, translucent
// and opaque texels (every third round mostly clear ones), random
// destinations (every other round an opaque one, every alpha in the rest),
// and random colours; once with the table's AVX2 fillers (where the
// processor has them: the stars' eight-pixel spans, windows pushed back from
// the triangle's right column, destinations not all opaque) and once without.
TEST_F(TriangleFillers, TableFillersEqualThePlainPerPixelRule) {
    for (const bool avx2 : {true, false}) {
        const bool wide = allow_avx2_triangle_fillers(avx2);
        SCOPED_TRACE(wide ? "AVX2 fillers" : "baseline fillers");
        std::mt19937 rng(20261215u);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        auto channel_value = [&] { return random_channel(rng); };
        auto destination_alpha = [&](int round) { return opaque_or_not(round, pick(0, 15), channel_value()); };
        constexpr int size = 40;
        int compared_triangles = 0;
        for (int round = 0; round < 300; ++round) {
            const int tw = pick(1, 20), th = pick(1, 20);
            // Every third round the texture is a sparse one.
            std::vector<uint32_t> texels = random_texels(rng, tw, th, round % 3 == 2);
            const FillerTexture texture{texels.data(), tw, static_cast<uint32_t>(texels.size())};
            const FillerColor colour = pick(0, 1) ? white : FillerColor{channel_value(), pick(0, 255), pick(0, 255), pick(0, 255)};
            // A quad of texels turned and scaled about a random centre; its
            // texture square reaches a little past the texture on each side.
            const double cx = pick(-10, size + 10), cy = pick(-10, size + 10);
            const double angle = pick(0, 6283) / 1000.0, scale = pick(20, 3000) / 1000.0;
            const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
            const double hw = tw / 2.0 + pick(0, 2), hh = th / 2.0 + pick(0, 2);
            FixedVertex corner[4];
            const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
            for (int k = 0; k < 4; ++k) {
                FixedVertex attributes;
                attributes.u = fx(local[k][0] + tw / 2.0);
                attributes.v = fx(local[k][1] + th / 2.0);
                attributes.a = pick(0, 255) << 16;
                attributes.r = pick(0, 255) << 16;
                attributes.g = pick(0, 255) << 16;
                attributes.b = pick(0, 255) << 16;
                corner[k] = vertex(std::clamp(cx + local[k][0] * c - local[k][1] * s, 0.0, size - 1.0),
                                   std::clamp(cy + local[k][0] * s + local[k][1] * c, 0.0, size - 1.0), attributes);
            }
            const FixedVertex halves[2][3] = {{corner[0], corner[1], corner[2]}, {corner[1], corner[3], corner[2]}};
            for (int group : {FILL_GROUP_ARGB, FILL_GROUP_XRGB, FILL_GROUP_565, FILL_GROUP_555}) {
                for (int features = FILL_TEXTURED; features < 32; ++features) {
                    const int slot = group | features;
                    Canvas fast = Canvas::for_slot(slot, size, size, 0);
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x)
                            fast.set(x, y, destination_alpha(round) << 24 | uint32_t(pick(0, 0xFFFFFF)));
                    Canvas plain = fast;
                    for (const auto& half : halves) {
                        fill(slot, half, fast, &texture, colour);
                        plain_triangle_filler(slot)(half, plain.data(), plain.pitch(), &texture, &colour);
                    }
                    ASSERT_EQ(fast.bytes, plain.bytes) << "slot " << slot << ", round " << round;
                    ++compared_triangles;
                }
            }
        }
        EXPECT_EQ(compared_triangles, 300 * 4 * 16);
    }
    allow_avx2_triangle_fillers(true);
}

// Every quad filler of the table against its slot's plain rule drawn as the
// two triangles 0, 1, 2 and 1, 3, 2. Random quads: turned and scaled texel
// rectangles as the particles are (most of them), sheared and folded ones
// (the two triangles' spans of a row then overlap or leave a gap), corners on
// a half-pixel grid that share rows and columns, narrow ones under eight
// columns, and quads reaching the destination's edges; textures and
// destinations as in the test above. The records must stay as they were.
TEST_F(TriangleFillers, QuadFillersEqualTheirSlotsTwoTriangles) {
    allow_avx2_triangle_fillers(true);
    std::vector<int> slots;
    for (int slot = 0; slot < triangle_filler_table_size; ++slot)
        if (quad_filler_table[slot]) slots.push_back(slot);
    if (slots.empty()) GTEST_SKIP() << "no quad filler on this processor";
    std::mt19937 rng(5402u);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    auto channel_value = [&] { return random_channel(rng); };
    auto destination_alpha = [&](int round) { return opaque_or_not(round, pick(0, 15), channel_value()); };
    constexpr int width = 45, height = 38;
    int folded_or_apart = 0;
    for (int round = 0; round < 3000; ++round) {
        const int tw = pick(1, 24), th = pick(1, 24);
        std::vector<uint32_t> texels = random_texels(rng, tw, th, round % 3 == 2);
        const FillerTexture texture{texels.data(), tw, static_cast<uint32_t>(texels.size())};
        const double hw = tw / 2.0 + pick(0, 2), hh = th / 2.0 + pick(0, 2);
        const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
        double corner_xy[4][2];
        const int kind = round % 8;
        if (kind < 5) {
            // A turned, scaled rectangle about a random centre.
            const double cx = pick(-10, width + 10), cy = pick(-10, height + 10);
            const double angle = pick(0, 6283) / 1000.0, scale = pick(20, 2500) / 1000.0;
            const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
            for (int k = 0; k < 4; ++k) {
                corner_xy[k][0] = cx + local[k][0] * c - local[k][1] * s;
                corner_xy[k][1] = cy + local[k][0] * s + local[k][1] * c;
            }
        } else {
            // Any four corners: sheared, folded, apart; on a half-pixel grid
            // every other time.
            for (auto& xy : corner_xy) {
                if (kind == 5) {
                    xy[0] = pick(0, 2 * width) / 2.0;
                    xy[1] = pick(0, 2 * height) / 2.0;
                } else {
                    xy[0] = pick(-5000, width * 1000 + 5000) / 1000.0;
                    xy[1] = pick(-5000, height * 1000 + 5000) / 1000.0;
                }
            }
        }
        FixedVertex corner[4];
        for (int k = 0; k < 4; ++k) {
            FixedVertex attributes;
            attributes.u = fx(local[k][0] + tw / 2.0);
            attributes.v = fx(local[k][1] + th / 2.0);
            corner[k] = vertex(std::clamp(corner_xy[k][0], 0.0, width - 1.0),
                               std::clamp(corner_xy[k][1], 0.0, height - 1.0), attributes);
        }
        const FixedVertex halves[2][3] = {{corner[0], corner[1], corner[2]}, {corner[1], corner[3], corner[2]}};
        for (const int slot : slots) {
            Canvas fast = Canvas::for_slot(slot, width, height, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    fast.set(x, y, destination_alpha(round) << 24 | uint32_t(pick(0, 0xFFFFFF)));
            Canvas plain = fast;
            const FixedVertex before[4] = {corner[0], corner[1], corner[2], corner[3]};
            quad_filler_table[slot](corner, fast.data(), fast.pitch(), &texture, &white);
            for (int k = 0; k < 4; ++k) ASSERT_TRUE(same_record(before[k], corner[k])) << "round " << round;
            for (const auto& half : halves)
                plain_triangle_filler(slot)(half, plain.data(), plain.pitch(), &texture, &white);
            ASSERT_EQ(fast.bytes, plain.bytes) << "slot " << slot << ", round " << round;
        }
        folded_or_apart += kind >= 5;
    }
    EXPECT_GT(folded_or_apart, 0);
}

// Quads nine to twenty-four texels wide on opaque destinations, where every
// row of the eight-pixel spans ends in a window pushed back over the one
// before it (read before that one is written, written first): upright,
// turned by 45 degrees, by a small angle, and at sub-pixel offsets, each
// against its slot's two triangles, and the pixels beside the quad left as
// they were. Shrunk and enlarged ones reach quads of one window to a row
// and fewer than eight columns, and quads too wide for the rows of up to
// four windows worked together.
TEST_F(TriangleFillers, QuadFillersWithWindowsPushedBackEqualTheirSlotsTwoTriangles) {
    allow_avx2_triangle_fillers(true);
    std::vector<int> slots;
    for (int slot = 0; slot < triangle_filler_table_size; ++slot)
        if (quad_filler_table[slot]) slots.push_back(slot);
    if (slots.empty()) GTEST_SKIP() << "no quad filler on this processor";
    struct Case {
        const char* name;
        double angle, offset, scale;
    };
    const Case cases[] = {{"upright", 0.0, 0.0, 1.0},
                          {"upright, sub-pixel", 0.0, 0.37, 1.0},
                          {"45 degrees", 0.7853981634, 0.0, 1.0},
                          {"a small turn", 0.05, 0.61, 1.0},
                          {"shrunk, turned", 0.3, 0.21, 0.6},
                          {"upright, shrunk", 0.0, 0.5, 0.5},
                          {"enlarged, turned", 0.9, 0.13, 1.7}};
    std::mt19937 rng(909u);
    constexpr int width = 48, height = 48;
    for (const Case& c : cases) {
        for (int tw = 9; tw <= 24; ++tw) {
            SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(tw));
            const int th = 10;
            std::vector<uint32_t> texels = random_texels(rng, tw, th, false);
            const FillerTexture texture{texels.data(), tw, static_cast<uint32_t>(texels.size())};
            const double local[4][2] = {{-tw / 2.0, -th / 2.0}, {tw / 2.0, -th / 2.0}, {-tw / 2.0, th / 2.0},
                                        {tw / 2.0, th / 2.0}};
            const double cx = width / 2.0 + c.offset, cy = height / 2.0 + c.offset;
            FixedVertex corner[4];
            for (int k = 0; k < 4; ++k) {
                FixedVertex attributes;
                attributes.u = fx(local[k][0] + tw / 2.0);
                attributes.v = fx(local[k][1] + th / 2.0);
                const double cos = std::cos(c.angle) * c.scale, sin = std::sin(c.angle) * c.scale;
                corner[k] = vertex(cx + local[k][0] * cos - local[k][1] * sin, cy + local[k][0] * sin + local[k][1] * cos,
                                   attributes);
            }
            const FixedVertex halves[2][3] = {{corner[0], corner[1], corner[2]}, {corner[1], corner[3], corner[2]}};
            for (const int slot : slots) {
                Canvas fast = Canvas::for_slot(slot, width, height, 0);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) fast.set(x, y, 0xFF000000u | uint32_t(rng() & 0xFFFFFF));
                Canvas plain = fast;
                quad_filler_table[slot](corner, fast.data(), fast.pitch(), &texture, &white);
                for (const auto& half : halves)
                    plain_triangle_filler(slot)(half, plain.data(), plain.pitch(), &texture, &white);
                ASSERT_EQ(fast.bytes, plain.bytes) << "slot " << slot;
            }
        }
    }
}
