#include "framework/rasteriser/quad_memo.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace Kiln;
using namespace raster_test;

namespace {

class QuadMemoTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { allow_avx2_triangle_fillers(GetParam()); }
    void TearDown() override { allow_avx2_triangle_fillers(true); }
};

// A destination of random pixels: opaque but for one in `one_in` of any
// alpha (every one of any alpha for 1), so that windows come both ways.
Canvas random_destination(std::mt19937& rng, int width, int height, int one_in) {
    Canvas canvas(width, height, 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t alpha = rng() % one_in == 0 ? rng() & 0xFF : 0xFF;
            canvas.set(x, y, alpha << 24 | (rng() & 0xFFFFFF));
        }
    return canvas;
}

// Texels as a sparkle's: mostly clear or nearly (alpha 0 to 10, 9 and 10
// drawing), the rest translucent, nearly opaque or opaque.
std::vector<uint32_t> sparkle_texels(std::mt19937& rng, int tw, int th) {
    std::vector<uint32_t> texels(static_cast<std::size_t>(tw * th));
    const uint32_t alphas[] = {0, 5, 8, 9, 10, 100, 239, 240, 255};
    for (uint32_t& t : texels) t = alphas[rng() % 9] << 24 | (rng() & 0xFFFFFF);
    return texels;
}

// The four corners of a tw x th texel rectangle turned by `angle`, scaled,
// centred on (cx, cy), as the quad fillers take them.
void turned_quad(FixedVertex (&corner)[4], int tw, int th, double cx, double cy, double angle, double scale) {
    const double local[4][2] = {{-tw / 2.0, -th / 2.0}, {tw / 2.0, -th / 2.0}, {-tw / 2.0, th / 2.0},
                                {tw / 2.0, th / 2.0}};
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    for (int k = 0; k < 4; ++k) {
        FixedVertex attributes;
        attributes.u = fx(local[k][0] + tw / 2.0);
        attributes.v = fx(local[k][1] + th / 2.0);
        corner[k] = vertex(cx + local[k][0] * c - local[k][1] * s, cy + local[k][0] * s + local[k][1] * c, attributes);
    }
}

FixedVertex shifted(const FixedVertex& v, int dx, int dy) {
    FixedVertex out = v;
    out.x += dx * 65536;
    out.y += dy * 65536;
    return out;
}

// The slot's plain rule: the two triangles 0, 1, 2 and 1, 3, 2.
void plain_quad(const FixedVertex (&corner)[4], Canvas& canvas, const FillerTexture& texture) {
    const FixedVertex halves[2][3] = {{corner[0], corner[1], corner[2]}, {corner[1], corner[3], corner[2]}};
    for (const auto& half : halves)
        plain_triangle_filler(quad_memo_slot)(half, canvas.data(), canvas.pitch(), &texture, &white);
}

// What the caller of a memo does when it answers false: the table's quad
// filler of the slot, or its two triangles where it has none.
void table_quad(const FixedVertex (&corner)[4], Canvas& canvas, const FillerTexture& texture) {
    if (quad_filler_table[quad_memo_slot]) {
        quad_filler_table[quad_memo_slot](corner, canvas.data(), canvas.pitch(), &texture, &white);
        return;
    }
    const FixedVertex halves[2][3] = {{corner[0], corner[1], corner[2]}, {corner[1], corner[3], corner[2]}};
    for (const auto& half : halves)
        triangle_filler_table[quad_memo_slot](half, canvas.data(), canvas.pitch(), &texture, &white);
}

}  // namespace

// A particle drawn again and again: each draw through the memo (replayed
// from the texels resolved on the first, at the same place or shifted by
// whole pixels, by its moved draw where it takes it) against the plain rule
// on the same destination. Turned, scaled quads of sparkle texels at
// sub-pixel places, on destinations opaque, mostly opaque and of any alpha;
// the last rounds' quads are wider than 64 columns, so that the windows of a
// row are found across more than one word of the row's cells. In every
// fourth round the texture is cut short in its last rows (its texel count
// below width x height): pixels that read past it read as clear.
TEST_P(QuadMemoTest, ReplayedQuadsEqualThePlainRule) {
    std::mt19937 rng(7311u);
    const int shifts[][2] = {{0, 0}, {0, 0}, {3, 0}, {0, -2}, {-5, 4}, {1, 1}};
    constexpr int rounds = 300, wide_rounds = 40;
    int replayed = 0;
    for (int round = 0; round < rounds + wide_rounds; ++round) {
        const bool wide = round >= rounds;
        const int width = wide ? 200 : 64, height = wide ? 200 : 56;
        const int tw = wide ? 64 + int(rng() % 16) : 6 + int(rng() % 14);
        const int th = wide ? 20 + int(rng() % 30) : 6 + int(rng() % 14);
        std::vector<uint32_t> texels = sparkle_texels(rng, tw, th);
        const uint32_t cut = round % 4 == 3 ? static_cast<uint32_t>(tw * (th / 3) + 1) : 0u;
        const FillerTexture texture{texels.data(), tw, static_cast<uint32_t>(texels.size()) - cut};
        FixedVertex corner[4];
        const double scale = wide ? 0.9 + (rng() % 300) / 1000.0 : 0.5 + (rng() % 1000) / 1000.0;
        turned_quad(corner, tw, th, width / 2 - 2 + (rng() % 1000) / 1000.0, height / 2 - 2 + (rng() % 1000) / 1000.0,
                    wide ? (rng() % 700) / 1000.0 : (rng() % 6283) / 1000.0, scale);
        QuadMemo memo;
        for (const auto& shift : shifts) {
            SCOPED_TRACE("round " + std::to_string(round) + ", shift " + std::to_string(shift[0]) + "," +
                         std::to_string(shift[1]));
            FixedVertex at[4];
            for (int k = 0; k < 4; ++k) at[k] = shifted(corner[k], shift[0], shift[1]);
            Canvas drawn = random_destination(rng, width, height, round % 3 == 0 ? 1 : (round % 3 == 1 ? 16 : 1000000));
            Canvas plain = drawn;
            // Only the places change within a round: the memo's moved draw
            // goes first, as a caller that knows it does.
            if (memo.draw_moved(at, drawn.data(), drawn.pitch(), 0, 0, width, height) ||
                memo.draw(at, texture, 1, drawn.data(), drawn.pitch(), 0, 0, width, height))
                ++replayed;
            else
                table_quad(at, drawn, texture);
            plain_quad(at, plain, texture);
            ASSERT_EQ(drawn.bytes, plain.bytes);
        }
    }
    // Every draw (no quad here folds or nears an edge).
    EXPECT_EQ(replayed, (rounds + wide_rounds) * static_cast<int>(std::size(shifts)));
}

INSTANTIATE_TEST_SUITE_P(Kernels, QuadMemoTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Avx2" : "Baseline"; });

// Draws after which the memo must not replay what it resolved before, and
// quads it cannot stand for: each case draws the same quad five times,
// changed as the case says before the draws it names, and gives what the
// memo answers each time; every draw is checked against the plain rule. The
// first quad, and one changed after the memo drew the last one, is resolved
// at once (the particle mostly stays put), unless the last one was itself
// resolved at once and drawn only then (the particle moves on).
TEST_P(QuadMemoTest, TheMemoLeavesToTheCallerWhatItCannotReplay) {
    constexpr int width = 48, height = 40;
    struct Case {
        const char* name;
        // Changes the corners, the texels or the version before each draw
        // whose bit is set in `changed_at`.
        void (*change)(FixedVertex (&corner)[4], std::vector<uint32_t>& texels, uint64_t& version);
        unsigned changed_at;
        bool answers[5];
        // Those draws' clip ends right after the quad's last column, where a
        // window of a row is bound to reach past it.
        bool tight_clip = false;
    };
    const auto unchanged = [](FixedVertex(&)[4], std::vector<uint32_t>&, uint64_t&) {};
    const auto moved = [](FixedVertex(&c)[4], std::vector<uint32_t>&, uint64_t&) {
        for (FixedVertex& v : c) v.x += 0x1000;
    };
    const Case cases[] = {
        {"unchanged", unchanged, 0, {true, true, true, true, true}},
        {"moved by a fraction once it was drawn", moved, 1u << 2, {true, true, true, true, true}},
        {"moved by a fraction on two draws in a row", moved, 1u << 2 | 1u << 3, {true, true, true, false, true}},
        {"moved by a fraction right after its first draw, and again", moved, 1u << 1 | 1u << 2,
         {true, false, false, true, true}},
        {"moved by a fraction on every draw", moved, 0x1E, {true, false, false, false, false}},
        {"texels changed",
         [](FixedVertex(&)[4], std::vector<uint32_t>& t, uint64_t& version) {
             for (uint32_t& texel : t) texel ^= 0xFF00FF;
             ++version;
         },
         1u << 3,
         {true, true, true, true, true}},
        {"other texture coordinates over the same corners",
         [](FixedVertex(&c)[4], std::vector<uint32_t>&, uint64_t&) {
             for (FixedVertex& v : c) {
                 v.u += 0x30000;
                 v.v += 0x18000;
             }
         },
         1u << 3,
         {true, true, true, true, true}},
        {"the clip's right edge just past the quad's pixels", unchanged, 1u << 3, {true, true, true, false, true},
         true},
        {"folded over itself",
         [](FixedVertex(&c)[4], std::vector<uint32_t>&, uint64_t&) { std::swap(c[1], c[3]); },
         1u << 3,
         {true, true, true, false, false}},
    };
    std::mt19937 rng(4242u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> texels(12 * 12);
        for (uint32_t& t : texels) t = 0xFF000000u | (rng() & 0xFFFFFF);  // every texel draws
        uint64_t version = 3;
        FixedVertex corner[4];
        turned_quad(corner, 12, 12, 14.3, 20.6, 0.4, 1.0);
        QuadMemo memo;
        for (int draw = 0; draw < 5; ++draw) {
            const bool changed = (c.changed_at >> draw) & 1;
            if (changed) c.change(corner, texels, version);
            const FillerTexture texture{texels.data(), 12, static_cast<uint32_t>(texels.size())};
            Canvas drawn = random_destination(rng, width, height, 16);
            Canvas plain = drawn;
            int right = width;
            if (changed && c.tight_clip) {
                int32_t max_x = corner[0].x;
                for (const FixedVertex& v : corner) max_x = std::max(max_x, v.x);
                right = (max_x + 0xFFFF) >> 16;
            }
            const bool answer = memo.draw(corner, texture, version, drawn.data(), drawn.pitch(), 0, 0, right, height);
            EXPECT_EQ(answer, c.answers[draw]) << "draw " << draw;
            if (!answer) table_quad(corner, drawn, texture);
            plain_quad(corner, plain, texture);
            ASSERT_EQ(drawn.bytes, plain.bytes) << "draw " << draw;
        }
    }
}

// The moved draw after a draw of the memo: what it answers for each move of
// the places, every draw checked against the plain rule (the caller fills
// the quad where it answers false).
TEST_P(QuadMemoTest, TheMovedDrawTakesOnlyWholePixelMovesThatFit) {
    constexpr int width = 48, height = 40;
    struct Case {
        const char* name;
        int dx, dy;           // whole pixels, every corner
        int32_t fraction;     // added to one corner's x
        int corner;           // that corner
        int clip_right;       // the clip's right edge
        bool after_a_draw;    // the memo drew the last quad
        bool answer;
    };
    const Case cases[] = {
        {"in place", 0, 0, 0, 0, width, true, true},
        {"by whole pixels", 3, -2, 0, 0, width, true, true},
        {"the first corner by a fraction", 1, 0, 0x800, 0, width, true, false},
        {"the last corner by a fraction", 1, 0, 0x800, 3, width, true, false},
        {"the last corner by one 65536th", 0, 0, 1, 3, width, true, false},
        {"windows past the clip", 8, 0, 0, 0, 30, true, false},
        {"after a draw the memo left to the caller", 1, 1, 0, 0, width, false, false},
    };
    std::mt19937 rng(5150u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> texels = sparkle_texels(rng, 12, 12);
        const FillerTexture texture{texels.data(), 12, static_cast<uint32_t>(texels.size())};
        FixedVertex corner[4];
        turned_quad(corner, 12, 12, 17.3, 18.6, 0.9, 1.1);
        QuadMemo memo;
        Canvas first = random_destination(rng, width, height, 16);
        ASSERT_TRUE(memo.draw(corner, texture, 1, first.data(), first.pitch(), 0, 0, width, height));
        if (!c.after_a_draw) memo.forget_last_draw();
        FixedVertex at[4];
        for (int k = 0; k < 4; ++k) at[k] = shifted(corner[k], c.dx, c.dy);
        at[c.corner].x += c.fraction;
        Canvas drawn = random_destination(rng, width, height, 16);
        Canvas plain = drawn;
        const bool answer = memo.draw_moved(at, drawn.data(), drawn.pitch(), 0, 0, c.clip_right, height);
        EXPECT_EQ(answer, c.answer);
        if (!answer) table_quad(at, drawn, texture);
        plain_quad(at, plain, texture);
        ASSERT_EQ(drawn.bytes, plain.bytes);
    }
}
