#include "framework/rasteriser/triangle_entry.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Kiln;
using namespace raster_test;

namespace {

class TriangleEntry : public ::testing::Test {
protected:
    void SetUp() override { init_software_triangle_fillers(); }
};

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

TriangleVertex tv(float x, float y, uint32_t colour = kOpaqueWhite, float u = 0, float v = 0) {
    return TriangleVertex{x, y, u, v, colour};
}

int bytes_for(int format) { return format == 0x565 || format == 0x555 ? 2 : 4; }

// Draws with vertex colours into a 32 x 32 destination of zeros.
Canvas draw(const std::vector<TriangleVertex>& vertices, TriangleClip clip = {0, 0, 32, 32}, int format = 0x8888,
            int draw_mode = 0, const FillerColor& colour = white) {
    Canvas canvas(32, 32, bytes_for(format), 0);
    draw_triangles_software(vertices.data(), static_cast<int>(vertices.size()), nullptr, colour, draw_mode, clip,
                            canvas.data(), static_cast<int>(canvas.pitch()), format, false, true);
    return canvas;
}

int drawn_count(const Canvas& c) {
    int n = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) n += c.at(x, y) != 0;
    return n;
}

}  // namespace

TEST(TriangleDispatch, FeaturesAndFormatSelectTheSlot) {
    struct Case {
        int format;
        bool textured, texture_alpha, smooth, vertex_colours;
        FillerColor colour;
        int slot;
    };
    const FillerColor almost_white{254, 255, 255, 255};
    const Case cases[] = {
        {0x8888, false, false, false, false, white, 0},
        {0x8888, false, true, false, false, white, 0},     // texture alpha means nothing untextured
        {0x8888, false, false, true, true, white, 5},
        {0x8888, true, false, false, false, white, 16},
        {0x8888, true, true, false, false, white, 24},     // a transparent or translucent texel
        {0x8888, true, false, true, false, white, 25},     // smooth implies the alpha-texture fillers
        {0x8888, true, false, false, false, almost_white, 18},  // alpha 254 is a tint
        {0x888, true, true, false, true, FillerColor{255, 255, 255, 254}, 62},
        {0x565, false, false, true, true, white, 69},
        {0x565, true, true, true, true, almost_white, 95},
        {0x555, true, false, false, false, white, 112},
        {0x555, false, false, false, true, FillerColor{255, 0, 0, 0}, 102},
        {0x1234, true, false, false, false, white, 16},    // any other code draws as ARGB
        {0, true, true, false, false, white, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(triangle_filler_index(c.format, c.textured, c.texture_alpha, c.smooth, c.vertex_colours, c.colour),
                  c.slot)
            << "format " << std::hex << c.format;
    }
}

TEST_F(TriangleEntry, FourVerticesDrawTwoTrianglesCoveringTheQuad) {
    // P0 P1 / P2 P3: triangles (P0, P1, P2) and (P1, P3, P2).
    const Canvas strip = draw({tv(4, 4), tv(20, 4), tv(4, 12), tv(20, 12)});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(strip.at(x, y), (x >= 4 && x < 20 && y >= 4 && y < 12) ? kOpaqueWhite : 0u) << x << "," << y;
    // Fewer than three vertices draw nothing.
    EXPECT_EQ(drawn_count(draw({tv(4, 4), tv(20, 4)})), 0);
}

TEST_F(TriangleEntry, ClipRectangleKeepsItsLastColumnAndRowUnwritten) {
    struct Case {
        TriangleClip clip;
        int x_lo, x_hi, y_lo, y_hi;  // drawn: [lo, hi)
    };
    const Case cases[] = {
        {{0, 0, 32, 32}, 2, 30, 2, 30},
        {{10, 5, 8, 12}, 10, 17, 5, 16},  // cut by all four bounds
        {{10, 5, 2, 12}, 10, 11, 5, 16},  // two pixels wide: at most its first column
        {{10, 5, 1, 12}, 0, 0, 0, 0},     // one pixel wide: nothing
    };
    for (const Case& c : cases) {
        const Canvas canvas = draw({tv(2, 2), tv(30, 2), tv(2, 30), tv(30, 30)}, c.clip);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.x_lo && x < c.x_hi && y >= c.y_lo && y < c.y_hi;
                ASSERT_EQ(canvas.at(x, y) != 0, inside) << "clip x " << c.clip.x << " pixel " << x << "," << y;
            }
    }
}

TEST_F(TriangleEntry, ClippedFanPiecesShareTheirColours) {
    // A vertex-coloured triangle with a translucent tint, cut into up to five
    // fan triangles, shows one colour everywhere.
    const uint32_t colour = 0xC080A0E0;
    const Canvas canvas =
        draw({tv(15, -10, colour), tv(45, 40, colour), tv(-15, 40, colour)}, {3, 3, 26, 26}, 0x8888, 0,
             FillerColor{128, 255, 255, 255});
    uint32_t seen = 0;
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = canvas.at(x, y);
            if (!p) continue;
            if (!seen) seen = p;
            ASSERT_EQ(p, seen) << x << "," << y;
            ++drawn;
        }
    EXPECT_GT(drawn, 300);
}

TEST_F(TriangleEntry, DrawModeAndUnknownFormatCodesChangeNothing) {
    const std::vector<TriangleVertex> tri = {tv(3.5f, 1.2f, 0x80FF8040), tv(28.1f, 9.7f, 0xFF20C0FF),
                                             tv(7.3f, 29.9f, 0x40FFFFFF)};
    const Canvas normal = draw(tri);
    EXPECT_GT(drawn_count(normal), 100);
    EXPECT_EQ(draw(tri, {0, 0, 32, 32}, 0x8888, 1).bytes, normal.bytes);
    EXPECT_EQ(draw(tri, {0, 0, 32, 32}, 0x1234).bytes, normal.bytes);
}

TEST_F(TriangleEntry, NothingIsDrawnBeforeTheTableIsFilled) {
    TriangleFiller saved[triangle_filler_table_size];
    std::copy(std::begin(triangle_filler_table), std::end(triangle_filler_table), saved);
    std::fill(std::begin(triangle_filler_table), std::end(triangle_filler_table), nullptr);
    const int drawn = drawn_count(draw({tv(2, 2), tv(30, 2), tv(2, 30)}));
    std::copy(saved, saved + triangle_filler_table_size, triangle_filler_table);
    EXPECT_EQ(drawn, 0);
}

TEST_F(TriangleEntry, TexturesAreScaledToTexelsAndMissingPixelsDrawNothing) {
    // A 2 x 2 texture over a 16 x 16 square: each texel covers an 8 x 8 block.
    const uint32_t texels[4] = {0xFF000011, 0xFF000022, 0xFF000033, 0xFF000044};
    const TriangleTexture texture{texels, 2, 2, false, false};
    const std::vector<TriangleVertex> quad = {tv(0, 0, 0, 0, 0), tv(16, 0, 0, 1, 0), tv(0, 16, 0, 0, 1),
                                              tv(16, 16, 0, 1, 1)};
    Canvas canvas(32, 32, 4, 0);
    draw_triangles_software(quad.data(), 4, &texture, white, 0, {0, 0, 32, 32}, canvas.data(),
                            static_cast<int>(canvas.pitch()), 0x8888, false, false);
    EXPECT_EQ(canvas.at(1, 1), 0xFF000011u);
    EXPECT_EQ(canvas.at(12, 3), 0xFF000022u);
    EXPECT_EQ(canvas.at(3, 12), 0xFF000033u);
    EXPECT_EQ(canvas.at(15, 15), 0xFF000044u);
    EXPECT_EQ(canvas.at(16, 16), 0u);

    const TriangleTexture missing{nullptr, 2, 2, false, false};
    Canvas untouched(32, 32, 4, 0);
    draw_triangles_software(quad.data(), 4, &missing, white, 0, {0, 0, 32, 32}, untouched.data(),
                            static_cast<int>(untouched.pitch()), 0x8888, true, true);
    EXPECT_EQ(drawn_count(untouched), 0);
}

TEST_F(TriangleEntry, SliversAndHugeSlopesNeverWriteOutsideTheClip) {
    // A destination with guard bands all round the clip rectangle.
    constexpr int size = 64;
    const TriangleClip clip{16, 16, 32, 32};
    const uint32_t texels[4] = {0xFFFFFFFF, 0x80FFFFFF, 0x00000000, 0xFF123456};
    const TriangleTexture texture{texels, 2, 2, true, true};
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> near(10.0f, 54.0f);
    std::uniform_real_distribution<float> far(-3e9f, 3e9f);
    std::uniform_real_distribution<float> hair(-1e-4f, 1e-4f);
    for (int format : {0x8888, 0x888, 0x565, 0x555}) {
        const uint32_t guard = format == 0x565 || format == 0x555 ? 0x5A5A : 0x5A5A5A5A;
        Canvas canvas(size, size, bytes_for(format), guard);
        for (int n = 0; n < 3000; ++n) {
            TriangleVertex v[3];
            const float x = near(rng), y = near(rng);
            switch (n % 4) {
            case 0:  // a few 1/65536 of a pixel high, wide across
                v[0] = tv(x, y);
                v[1] = tv(near(rng), y + hair(rng));
                v[2] = tv(near(rng), y + hair(rng));
                break;
            case 1:  // a few 1/65536 of a pixel wide, tall
                v[0] = tv(x, y);
                v[1] = tv(x + hair(rng), near(rng));
                v[2] = tv(x + hair(rng), near(rng));
                break;
            case 2:  // vertices far outside, cut by the clipper
                v[0] = tv(far(rng), far(rng));
                v[1] = tv(far(rng), far(rng));
                v[2] = tv(x, y);
                break;
            default:  // nearly collinear, long
                v[0] = tv(x, y);
                v[1] = tv(x + 1000.0f, y + hair(rng));
                v[2] = tv(x - 1000.0f, y + hair(rng));
                break;
            }
            for (TriangleVertex& p : v) {
                p.u = hair(rng) * 2e4f;
                p.v = hair(rng) * 2e4f;
                p.color = rng();
            }
            const bool textured = rng() % 2;
            draw_triangles_software(v, 3, textured ? &texture : nullptr, FillerColor{200, 255, 128, 255}, 0, clip,
                                    canvas.data(), static_cast<int>(canvas.pitch()), format, rng() % 2, true);
        }
        int written = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool in_clip = x >= clip.x && x < clip.x + clip.width - 1 && y >= clip.y &&
                                     y < clip.y + clip.height - 1;
                if (!in_clip) {
                    ASSERT_EQ(canvas.at(x, y), guard) << "format " << std::hex << format << std::dec << " " << x << "," << y;
                }
                written += in_clip && canvas.at(x, y) != guard;
            }
        EXPECT_GT(written, 0);
    }
}

// A strip draws as its triangles drawn one by one (odd ones as k, k + 2,
// k + 1): a strip that no clip bound cuts converts each vertex once for the
// triangles sharing it, and must give what each triangle gives alone. Random
// strips of 3 to 7 vertices, textured with a translucent texture or with
// vertex colours, onto destinations of every alpha; every other strip has
// vertices outside the clip, so its uncut triangles meet the clipper's path;
// every third one has vertices sharing rows and columns.
TEST_F(TriangleEntry, AStripDrawsAsItsTrianglesOneByOne) {
    std::mt19937 rng(54u);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    std::vector<uint32_t> texels(12 * 9);
    for (uint32_t& t : texels) t = uint32_t(pick(0, 0xFFFF)) << 16 | uint32_t(pick(0, 0xFFFF));
    const TriangleTexture texture{texels.data(), 12, 9, true, true};
    const TriangleClip clip{2, 3, 27, 26};
    for (int round = 0; round < 400; ++round) {
        const bool textured = round % 4 < 2;
        const float reach = round % 2 ? 36.0f : 0.0f;  // past the clip on odd rounds
        std::vector<TriangleVertex> strip(static_cast<std::size_t>(pick(3, 7)));
        for (TriangleVertex& v : strip) {
            const float low_x = round % 2 ? -4.0f : 2.0f, low_y = round % 2 ? -4.0f : 3.0f;
            // Every third round on a half-pixel grid, where vertices share
            // rows and the order of a triangle's vertices decides ties.
            const float span_x = reach > 0 ? reach : 26.0f, span_y = reach > 0 ? reach : 25.0f;
            if (round % 3 == 1) {
                v.x = low_x + float(pick(0, int(span_x) * 2)) / 2.0f;
                v.y = low_y + float(pick(0, int(span_y) * 2)) / 2.0f;
            } else {
                v.x = low_x + float(pick(0, 1000)) / 1000.0f * span_x;
                v.y = low_y + float(pick(0, 1000)) / 1000.0f * span_y;
            }
            v.u = float(pick(-100, 1100)) / 1000.0f;
            v.v = float(pick(-100, 1100)) / 1000.0f;
            v.color = uint32_t(pick(0, 0xFFFF)) << 16 | uint32_t(pick(0, 0xFFFF));
        }
        const FillerColor colour = round % 3 ? white : FillerColor{pick(0, 255), pick(0, 255), pick(0, 255), 200};
        const int format = round % 5 == 4 ? 0x565 : 0x8888;
        Canvas whole(32, 32, bytes_for(format), 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) whole.set(x, y, uint32_t(pick(0, 0xFFFF)) << 16 | uint32_t(pick(0, 0xFFFF)));
        Canvas parts = whole;
        auto draw_on = [&](Canvas& canvas, const TriangleVertex* v, int count) {
            draw_triangles_software(v, count, textured ? &texture : nullptr, colour, 0, clip, canvas.data(),
                                    static_cast<int>(canvas.pitch()), format, false, !textured);
        };
        draw_on(whole, strip.data(), static_cast<int>(strip.size()));
        for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
            const TriangleVertex one[3] = {strip[k], strip[k + (k & 1 ? 2 : 1)], strip[k + (k & 1 ? 1 : 2)]};
            draw_on(parts, one, 3);
        }
        ASSERT_EQ(whole.bytes, parts.bytes) << "round " << round;
    }
}
