// The blit fast paths (the four-pixel row kernels for the opaque-destination
// blit and the additive blit, and the settled-once colour cases of the tinted
// blit) against the straightforward per-pixel rules, bit for bit, on random
// pictures whose widths and offsets leave every kind of row tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_format.h"
#include "framework/graphics/pixel_math.h"
#include "tests/support/test_support.h"

using Kiln::Color;
using Kiln::MemoryImage;
using Kiln::Rect;

namespace {

// ---------------------------------------------------------------------------
// The per-pixel rules, written out plainly, one pixel at a time.

std::uint32_t ref_packed_over(std::uint32_t d, std::uint32_t s, std::uint32_t l) {
    const std::uint32_t rb = ((((d & 0x00FF00FF) * (256 - l)) >> 8) + (((s & 0x00FF00FF) * l) >> 8)) & 0x00FF00FF;
    const std::uint32_t g = ((((d & 0xFF00) * (256 - l)) >> 8) + (((s & 0xFF00) * l) >> 8)) & 0xFF00;
    return rb | g;
}

// The run-table blit onto an opaque destination: opaque runs copied,
// transparent runs skipped, the rest blended with their own alpha.
std::uint32_t ref_runs(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t sa = s >> 24;
    if (sa == 255) return s;
    if (sa == 0) return d;
    return ref_packed_over(d, s, sa) | 0xFF000000;
}

std::uint32_t ref_tinted(std::uint32_t d, std::uint32_t s, const Color& c) {
    const std::uint32_t sa = s >> 24;
    const std::uint32_t da = d >> 24;
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    if (c == Kiln::white_color) {
        if (sa == 0) return d;
        const std::uint32_t na = da + (255 - da) * sa / 255;
        const std::uint32_t l = 255 * sa / na;
        return ref_packed_over(d, s, l) | (na << 24);
    }
    const std::uint64_t cr = std::uint32_t(clamp(c.red));
    const std::uint64_t cg = std::uint32_t(clamp(c.green));
    const std::uint64_t cb = std::uint32_t(clamp(c.blue));
    const std::uint32_t ca = std::uint32_t(clamp(c.alpha));
    const std::uint32_t m = ca * sa / 255;
    if (m == 0) return d;
    const std::uint32_t na = da + (255 - da) * m / 255;
    const std::uint64_t l = 255 * m / na;
    if (c.red == c.green && c.green == c.blue) {
        const std::uint32_t tinted = std::uint32_t(((s & 0x00FF00FF) * cr >> 8) & 0x00FF00FF);
        const std::uint32_t rb = ref_packed_over(d, tinted, std::uint32_t(l)) & 0x00FF00FF;
        const std::uint32_t g =
            std::uint32_t((((s & 0xFF00) * l * cr) >> 16) + (((d & 0xFF00) * (256 - l)) >> 8)) & 0xFF00;
        return rb | g | (na << 24);
    }
    const std::uint32_t r =
        std::uint32_t(((((s & 0xFF0000) * l) >> 8) * cr >> 8) + (((d & 0xFF0000) * (256 - l)) >> 8)) & 0xFF0000;
    const std::uint32_t g = std::uint32_t((((s & 0xFF00) * l * cg) >> 16) + (((d & 0xFF00) * (256 - l)) >> 8)) & 0xFF00;
    const std::uint32_t b = std::uint32_t((((s & 0xFF) * l * cb) >> 16) + (((d & 0xFF) * (256 - l)) >> 8)) & 0xFF;
    return r | g | b | (na << 24);
}

std::uint32_t ref_additive(std::uint32_t d, std::uint32_t s, const Color& c, bool translucent) {
    auto ch = [](std::uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
    auto with = [&](int r, int g, int b) {
        return (d & 0xFF000000) | std::uint32_t(Kiln::saturate(r)) << 16 | std::uint32_t(Kiln::saturate(g)) << 8 |
               std::uint32_t(Kiln::saturate(b));
    };
    const int dr = ch(d, 16), dg = ch(d, 8), db = ch(d, 0), sr = ch(s, 16), sg = ch(s, 8), sb = ch(s, 0);
    const int sa = int(s >> 24);
    if (c == Kiln::white_color) {
        if (!translucent) return with(dr + sr, dg + sg, db + sb);
        return with(dr + sr * sa / 256, dg + sg * sa / 256, db + sb * sa / 256);
    }
    const long long kr = (long long)c.red * c.alpha / 255, kg = (long long)c.green * c.alpha / 255,
                    kb = (long long)c.blue * c.alpha / 255;
    auto sum = [](int dc, long long add) { return int(std::clamp<long long>(dc + add, -1, 512)); };
    if (!translucent) return with(sum(dr, kr * sr / 256), sum(dg, kg * sg / 256), sum(db, kb * sb / 256));
    return with(sum(dr, kr * sr * sa / 65536), sum(dg, sa * sg * kg / 65536), sum(db, sa * (kb * sb / 256) / 256));
}

// ---------------------------------------------------------------------------

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    // Alphas bunched at 0 and 255 as in real sprites, with every other value
    // still drawn now and then; colours anywhere.
    std::uint32_t pixel() {
        const int pick = range(0, 9);
        const std::uint32_t a = pick < 3 ? 0 : pick < 7 ? 255 : std::uint32_t(range(0, 255));
        return a << 24 | std::uint32_t(range(0, 0xFFFFFF));
    }

private:
    std::mt19937 engine_;
};

std::vector<std::uint32_t> random_pixels(Random& random, int w, int h, bool opaque) {
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    for (auto& v : p) v = random.pixel() | (opaque ? 0xFF000000u : 0u);
    return p;
}

// Writes runs of 1 to 40 pixels that add nothing over the pixels: black
// and opaque for an opaque source, clear with any colour otherwise.
void blank_runs(Random& random, std::vector<std::uint32_t>& p, bool opaque) {
    for (std::size_t i = std::size_t(random.range(0, 20)); i < p.size(); i += std::size_t(random.range(1, 30))) {
        const std::size_t end = std::min(p.size(), i + std::size_t(random.range(1, 40)));
        for (; i < end; ++i) p[i] = opaque ? 0xFF000000u : std::uint32_t(random.range(0, 0xFFFFFF));
    }
}

struct BlitCase {
    const char* name;
    Color colour;
    int mode;
    bool opaque_destination;  // flagged opaque: the run-table path
    bool palette_source;
    bool opaque_source = false;
    // Runs of source pixels that add nothing (alpha 0, or black where the
    // source is opaque), some a whole cache line of the destination long,
    // which the additive kernel leaves unread and unwritten; every picture
    // is wide enough for the kernel to line its rows up with the cache.
    bool blank_runs = false;

    // What the plain rule makes of destination pixel d under source pixel s.
    std::uint32_t rule(std::uint32_t d, std::uint32_t s, bool translucent) const {
        if (mode == Kiln::DRAW_MODE_ADDITIVE) return ref_additive(d, s, colour, translucent);
        if (opaque_destination && colour == Kiln::white_color) return ref_runs(d, s);
        return ref_tinted(d, s, colour);
    }
};

class FastPathBlit : public ::testing::TestWithParam<BlitCase> {};

// Runs `check` with the kernels' AVX2 forms turned off (the four-pixel
// forms), then with them as the processor allows.
template <class Check>
void with_each_kernel_width(Check check) {
    for (const bool avx2 : {false, true}) {
        Kiln::blit_rows::allow_avx2(avx2);
        check(avx2);
    }
    Kiln::blit_rows::allow_avx2(true);
}

// The case's blit of `rect` of the source (sw x sh) at (x, y) onto a
// destination (dw x dh) holding `before`: what the destination then holds,
// and what the case's per-pixel rule gives, pixel by pixel (source pixels
// outside `rect` or landing outside the destination leave it as it was).
struct Drawn {
    std::vector<std::uint32_t> got, expected;
};
Drawn blit_by_rule(const BlitCase& c, const std::vector<std::uint32_t>& src, int sw, int sh,
                   const std::vector<std::uint32_t>& before, int dw, int dh, const Rect& rect, int x, int y) {
    MemoryImage source(nullptr);
    source.set_pixels(src.data(), sw, sh, true);
    if (c.palette_source) {
        EXPECT_TRUE(source.palettise());
    }
    MemoryImage dest(nullptr);
    dest.set_pixels(before.data(), dw, dh, true);
    EXPECT_EQ(!dest.has_transparency && !dest.has_translucency, c.opaque_destination);
    const bool translucent = source.has_translucency;
    dest.copy_area(&source, x, y, rect, c.colour, c.mode);

    Drawn drawn{{dest.pixels(), dest.pixels() + dest.pixel_count()}, before};
    for (int row = 0; row < sh; ++row) {
        for (int col = 0; col < sw; ++col) {
            if (col < rect.x || row < rect.y || col >= rect.x + rect.width || row >= rect.y + rect.height) continue;
            const int tx = x + col - rect.x, ty = y + row - rect.y;
            if (tx < 0 || ty < 0 || tx >= dw || ty >= dh) continue;
            std::uint32_t& d = drawn.expected[std::size_t(ty) * dw + tx];
            d = c.rule(d, src[std::size_t(row) * sw + col], translucent);
        }
    }
    return drawn;
}

TEST_P(FastPathBlit, MatchesPerPixelRules) {
    with_each_kernel_width([](bool avx2) {
        const BlitCase& c = GetParam();
        Random random(20261214);
        for (int trial = 0; trial < 40; ++trial) {
            // Every fourth picture is wide, so that rows long enough for
            // the kernels to line their stores up with the cache come too.
            const bool wide = trial % 4 == 3 || c.blank_runs;
            const int sw = random.range(1, wide ? 160 : 37), sh = random.range(1, 9);
            const int dw = random.range(1, wide ? 170 : 41), dh = random.range(1, 11);
            std::vector<std::uint32_t> src = random_pixels(random, sw, sh, c.opaque_source);
            if (c.blank_runs) blank_runs(random, src, c.opaque_source);
            if (c.palette_source) {
                // Few colours, so the palette form can hold them.
                for (auto& v : src) v = (v & 0xFF000000u) | (v & 0x3);
            }
            const std::vector<std::uint32_t> before = random_pixels(random, dw, dh, c.opaque_destination);
            const Rect rect(random.range(-3, sw - 1), random.range(-2, sh - 1), random.range(1, sw + 3),
                            random.range(1, sh + 2));
            const int x = random.range(-5, dw - 1), y = random.range(-3, dh - 1);
            const Drawn drawn = blit_by_rule(c, src, sw, sh, before, dw, dh, rect, x, y);
            ASSERT_EQ(drawn.got, drawn.expected)
                << c.name << (avx2 ? " (AVX2 allowed)" : " (four-pixel kernels)") << ", trial " << trial << ": " << sw
                << "x" << sh << " onto " << dw << "x" << dh << " at " << x << "," << y;
        }
    });
}

// Whole sources as wide as the sprites whose rows the kernels write out
// group by group (16, 24, 32 and 64 pixels) and a little narrower and
// wider, each group of eight wholly clear, wholly solid or mixed (so that
// every place in a row meets each kind), drawn inside the destination at
// a random place: the per-pixel rules, pixel for pixel.
TEST_P(FastPathBlit, SpriteWidthRowsMatchPerPixelRules) {
    with_each_kernel_width([](bool avx2) {
        const BlitCase& c = GetParam();
        Random random(20261216);
        for (const int sw : {15, 16, 24, 32, 40, 63, 64, 65, 72}) {
            for (int trial = 0; trial < 6; ++trial) {
                const int sh = random.range(1, 9);
                const int dw = sw + random.range(0, 30), dh = sh + random.range(0, 4);
                std::vector<std::uint32_t> src = random_pixels(random, sw, sh, c.opaque_source);
                for (int row = 0; row < sh; ++row) {
                    for (int group = 0; group * 8 < sw; ++group) {
                        const int kind = random.range(0, 2);
                        if (kind == 2) continue;
                        for (int col = group * 8; col < std::min(sw, group * 8 + 8); ++col) {
                            std::uint32_t& v = src[std::size_t(row) * sw + std::size_t(col)];
                            v = (v & 0x00FFFFFFu) | (kind == 0 && !c.opaque_source ? 0u : 0xFF000000u);
                        }
                    }
                }
                if (c.palette_source) {
                    for (auto& v : src) v = (v & 0xFF000000u) | (v & 0x3);
                }
                const std::vector<std::uint32_t> before = random_pixels(random, dw, dh, c.opaque_destination);
                const int x = random.range(0, dw - sw), y = random.range(0, dh - sh);
                const Drawn drawn = blit_by_rule(c, src, sw, sh, before, dw, dh, Rect(0, 0, sw, sh), x, y);
                ASSERT_EQ(drawn.got, drawn.expected)
                    << c.name << (avx2 ? " (AVX2 allowed)" : " (four-pixel kernels)") << ", trial " << trial << ": "
                    << sw << "x" << sh << " onto " << dw << "x" << dh << " at " << x << "," << y;
            }
        }
    });
}

// A batch of pieces (a text line's glyphs: short rows, overlapping, cut by
// the clip and the picture's edges) drawn through one call gives the same
// pixels as the pieces drawn one by one, which the test above holds to the
// per-pixel rules; with a translation and a clip, onto opaque and
// translucent destinations.
TEST_P(FastPathBlit, BatchedPiecesMatchOneByOne) {
    with_each_kernel_width([](bool avx2) {
        const BlitCase& c = GetParam();
        Random random(20261215);
        for (int trial = 0; trial < 30; ++trial) {
            const int sw = random.range(1, 60), sh = random.range(1, 20);
            const int dw = random.range(1, 70), dh = random.range(1, 30);
            std::vector<std::uint32_t> src = random_pixels(random, sw, sh, c.opaque_source);
            if (c.palette_source) {
                for (auto& v : src) v = (v & 0xFF000000u) | (v & 0x3);
            }
            const std::vector<std::uint32_t> before = random_pixels(random, dw, dh, c.opaque_destination);
            std::vector<Kiln::AreaCopy> pieces(std::size_t(random.range(1, 90)));
            for (auto& piece : pieces) {
                piece.source_rect = Rect(random.range(-2, sw - 1), random.range(-2, sh - 1), random.range(0, 12),
                                         random.range(0, sh + 2));
                piece.x = random.range(-8, dw);
                piece.y = random.range(-8, dh);
            }
            const int shift_x = random.range(-4, 4), shift_y = random.range(-4, 4);
            const Rect clip(random.range(-2, dw / 2), random.range(-2, dh / 2), random.range(0, dw + 2),
                            random.range(0, dh + 2));

            MemoryImage source(nullptr);
            source.set_pixels(src.data(), sw, sh, true);
            if (c.palette_source) {
                ASSERT_TRUE(source.palettise());
            }
            MemoryImage one_by_one(nullptr), batched(nullptr);
            one_by_one.set_pixels(before.data(), dw, dh, true);
            batched.set_pixels(before.data(), dw, dh, true);
            auto prepare = [&](Kiln::Graphics& g) {
                g.translate(shift_x, shift_y);
                g.clip_rect(clip.x - shift_x, clip.y - shift_y, clip.width, clip.height);
                g.color = c.colour;
                g.tint_images = true;
                g.draw_mode = c.mode;
            };
            Kiln::Graphics g1(&one_by_one), g2(&batched);
            prepare(g1);
            prepare(g2);
            for (const auto& piece : pieces) g1.draw_image(&source, piece.x, piece.y, piece.source_rect);
            g2.draw_image_pieces(&source, pieces.data(), int(pieces.size()));

            const std::uint32_t* want = one_by_one.pixels();
            const std::uint32_t* got = batched.pixels();
            ASSERT_EQ(std::vector<std::uint32_t>(got, got + batched.pixel_count()),
                      std::vector<std::uint32_t>(want, want + one_by_one.pixel_count()))
                << c.name << (avx2 ? " (AVX2 allowed)" : " (four-pixel kernels)") << ", trial " << trial << ": "
                << pieces.size() << " pieces of " << sw << "x" << sh << " onto " << dw << "x" << dh;
        }
    });
}

// A text line's glyphs drawn through one call are cut once by the drawing
// context and handed to the picture already cut: against the per-pixel rules
// directly, with clips that cut glyphs at each side (and at all four at
// once), sources reaching past the glyph row's edges, translations whole and
// fractional, and positions beyond the reach of the whole-pixel sums.
TEST_P(FastPathBlit, ClippedGlyphBatchMatchesPerPixelRules) {
    with_each_kernel_width([](bool avx2) {
        const BlitCase& c = GetParam();
        Random random(20261216);
        const int gw = 10, gh = 20, glyphs = 9;
        const int sw = gw * glyphs, sh = gh;
        const int dw = 97, dh = 61;
        for (int trial = 0; trial < 26; ++trial) {
            std::vector<std::uint32_t> src = random_pixels(random, sw, sh, c.opaque_source);
            if (c.palette_source) {
                // Few colours and four alphas, so the palette form can hold them.
                for (auto& v : src) {
                    const std::uint32_t a = v >> 24, level = a < 64 ? 0 : a < 128 ? 77 : a < 192 ? 128 : 255;
                    v = level << 24 | (v & 0x3);
                }
            }
            const std::vector<std::uint32_t> before = random_pixels(random, dw, dh, c.opaque_destination);
            // Two lines of glyphs about the clip's edges: the first line
            // straddles the clip's top, the second its bottom; the first and
            // last glyphs of each straddle its left and right.
            const Rect clip(random.range(3, 12), random.range(4, 14), random.range(30, 60), random.range(12, 30));
            float shift_x = float(random.range(-3, 3)), shift_y = float(random.range(-3, 3));
            if (trial % 3 == 1) shift_x += 0.5f;
            if (trial % 3 == 2) shift_y -= 0.25f;
            // Beyond 2^24 a float holds even numbers only: positions are
            // translated as the float sum rounds them.
            if (trial % 8 == 7) shift_x = -16777200.0f;
            // The last trials draw untranslated.
            if (trial >= 24) shift_x = shift_y = 0.0f;
            std::vector<Kiln::AreaCopy> pieces;
            // First a batch's worth of pieces wholly within the image and the
            // clip, overlapping (a line of text inside its window, which
            // needs no cut), from a generator of its own.
            Random inside(unsigned(trial + 1));
            for (int i = 0; i < 64; ++i) {
                const int w = inside.range(1, std::min(gw, clip.width)), h = inside.range(1, std::min(gh, clip.height));
                const Rect source(inside.range(0, sw - w), inside.range(0, sh - h), w, h);
                pieces.push_back({clip.x + inside.range(0, clip.width - w) - int(std::floor(shift_x)),
                                  clip.y + inside.range(0, clip.height - h) - int(std::floor(shift_y)), source});
            }
            for (int line = 0; line < 2; ++line) {
                const int y = (line == 0 ? clip.y - random.range(1, gh - 1) : clip.y + clip.height - random.range(1, gh - 1)) -
                              int(shift_y);
                // On the screen, before the translation.
                for (int x = clip.x - random.range(1, gw - 1); x < clip.x + clip.width + gw;) {
                    const int g = random.range(0, glyphs - 1);
                    Rect source(g * gw, 0, gw, gh);
                    const int pick = random.range(0, 19);
                    if (pick == 0) source = Rect(-random.range(1, 4), 0, gw, gh);                    // past the left
                    if (pick == 1) source = Rect(g * gw, -random.range(1, 4), gw, gh);               // past the top
                    if (pick == 2) source = Rect(sw - gw + random.range(1, 4), 0, gw, gh);           // past the right
                    if (pick == 3) source = Rect(g * gw, random.range(1, 4), gw, gh);                // past the bottom
                    if (pick == 4) source = Rect(g * gw + 2, 3, random.range(-2, 0), gh - 5);        // empty
                    pieces.push_back({x - int(shift_x), y, source});
                    x += random.range(gw - 2, gw + 1);  // overlapping now and then
                }
            }
            // One glyph cut at all four sides, and glyphs far off.
            pieces.push_back({clip.x + 1 - int(shift_x), clip.y + 1 - int(shift_y), Rect(0, 0, sw, sh)});
            pieces.push_back({8388607, 5, Rect(0, 0, gw, gh)});
            pieces.push_back({-8388609, 5, Rect(0, 0, gw, gh)});
            pieces.push_back({2147483640, -2147483640, Rect(0, 0, gw, gh)});

            MemoryImage source(nullptr);
            source.set_pixels(src.data(), sw, sh, true);
            if (c.palette_source) {
                ASSERT_TRUE(source.palettise());
            }
            MemoryImage dest(nullptr);
            dest.set_pixels(before.data(), dw, dh, true);
            const bool translucent = source.has_translucency;
            Kiln::Graphics g(&dest);
            g.clip_rect(clip);
            g.trans_x = shift_x;
            g.trans_y = shift_y;
            g.color = c.colour;
            g.tint_images = true;
            g.draw_mode = c.mode;
            g.draw_image_pieces(&source, pieces.data(), int(pieces.size()));

            std::vector<std::uint32_t> expected = before;
            for (const auto& piece : pieces) {
                const Rect& r = piece.source_rect;
                if ((long long)r.x + r.width > sw || (long long)r.y + r.height > sh) continue;
                const long long left = (long long)Kiln::pixel::trunc_int(double(float(piece.x) + shift_x));
                const long long top = (long long)Kiln::pixel::trunc_int(double(float(piece.y) + shift_y));
                for (int row = std::max(r.y, 0); row < r.y + r.height; ++row) {
                    for (int col = std::max(r.x, 0); col < r.x + r.width; ++col) {
                        const long long tx = left + col - r.x, ty = top + row - r.y;
                        if (tx < clip.x || ty < clip.y || tx >= clip.x + clip.width || ty >= clip.y + clip.height)
                            continue;
                        std::uint32_t& d = expected[std::size_t(ty) * dw + std::size_t(tx)];
                        d = c.rule(d, src[std::size_t(row) * sw + std::size_t(col)], translucent);
                    }
                }
            }
            const std::uint32_t* got = dest.pixels();
            ASSERT_EQ(std::vector<std::uint32_t>(got, got + dest.pixel_count()), expected)
                << c.name << (avx2 ? " (AVX2 allowed)" : " (four-pixel kernels)") << ", trial " << trial << ", shift "
                << shift_x << "," << shift_y;
        }
    });
}

// Lines of text drawn by an image font give the per-pixel rules: glyphs of
// several widths (rows of one group of eight and a tail, of whole groups,
// of under eight), spaces, glyphs overlapping through a negative spacing and
// a kerning pair, lines cut by the clip at each edge, onto a picture 1024
// pixels wide (whose rows lie 4096 bytes apart) and onto a narrow one.
TEST_P(FastPathBlit, ImageFontLinesMatchPerPixelRules) {
    kiln_test::TempDir dir;
    with_each_kernel_width([&](bool avx2) {
        const BlitCase& c = GetParam();
        Random random(20261217);
        for (int trial = 0; trial < 12; ++trial) {
            const int glyphs = 12, gh = random.range(6, 21);
            std::vector<int> widths(glyphs);
            for (int& w : widths) w = random.range(3, 17);
            int sw = 0;
            for (const int w : widths) sw += w;
            std::vector<std::uint32_t> src = random_pixels(random, sw, gh, c.opaque_source);
            if (c.palette_source) {
                for (auto& v : src) {
                    const std::uint32_t a = v >> 24, level = a < 64 ? 0 : a < 128 ? 77 : a < 192 ? 128 : 255;
                    v = level << 24 | (v & 0x3);
                }
            }
            MemoryImage glyph_row(nullptr);
            glyph_row.set_pixels(src.data(), sw, gh, true);
            if (c.palette_source) {
                ASSERT_TRUE(glyph_row.palettise());
            }
            // Glyphs '!' onwards (no letters, which the font maps between cases).
            const std::string widths_path = dir.file("widths.txt");
            {
                std::ofstream out(widths_path);
                out << random.range(2, 9) << ' ' << gh - 3 << '\n';
                for (int g = 0; g < glyphs; ++g) out << char('!' + g) << ' ' << widths[std::size_t(g)] << '\n';
            }
            Kiln::ImageFont font(&glyph_row, widths_path);
            ASSERT_TRUE(font.font_data->loaded);
            Kiln::FontLayer& layer = *font.font_data->layers[0];
            layer.spacing = random.range(-5, 1);
            layer.char_data('"').kerning['#'] = std::int8_t(-4);

            const bool wide = trial % 2 == 0;
            const int dw = wide ? 1024 : 61, dh = 47;
            const std::vector<std::uint32_t> before = random_pixels(random, dw, dh, c.opaque_destination);
            MemoryImage dest(nullptr);
            dest.set_pixels(before.data(), dw, dh, true);
            const Rect clip(random.range(2, 9), random.range(gh / 2 + 1, gh), random.range(30, 52),
                            random.range(6, 20));
            const int shift_x = random.range(-3, 3), shift_y = random.range(-3, 3);
            Kiln::Graphics g(&dest);
            g.translate(shift_x, shift_y);
            g.clip_rect(clip.x - shift_x, clip.y - shift_y, clip.width, clip.height);
            g.draw_mode = c.mode;

            // The font hands each glyph the colour held to 0..255.
            BlitCase rule = c;
            auto held = [](int v) { return std::clamp(v, 0, 255); };
            rule.colour = Color(held(c.colour.red), held(c.colour.green), held(c.colour.blue), held(c.colour.alpha));
            std::vector<std::uint32_t> expected = before;
            const bool translucent = glyph_row.has_translucency;
            // One line across the clip's top edge, one across its bottom,
            // both from left of the clip to past its right.
            for (int line = 0; line < 2; ++line) {
                std::string text;
                for (int i = 0; i < 14; ++i) text += random.range(0, 6) == 0 ? ' ' : char('!' + random.range(0, glyphs - 1));
                const int x = clip.x - random.range(1, 12) - shift_x;
                const int baseline = (line == 0 ? clip.y : clip.y + clip.height) + random.range(-2, 2) - shift_y;
                std::vector<Rect> placed;
                font.draw_string_ex(g, x, baseline, text, c.colour, g.clip, &placed, nullptr);
                ASSERT_EQ(placed.size(), text.size());
                for (std::size_t i = 0; i < text.size(); ++i) {
                    const Rect* source = font.active_layers[0]->glyph_rect(static_cast<unsigned char>(text[i]));
                    if (!source || source->is_empty()) continue;
                    for (int row = 0; row < source->height; ++row)
                        for (int col = 0; col < source->width; ++col) {
                            const int tx = placed[i].x + shift_x + col, ty = placed[i].y + shift_y + row;
                            if (tx < clip.x || ty < clip.y || tx >= clip.x + clip.width || ty >= clip.y + clip.height)
                                continue;
                            std::uint32_t& d = expected[std::size_t(ty) * dw + std::size_t(tx)];
                            d = rule.rule(d, src[std::size_t(source->y + row) * sw + std::size_t(source->x + col)],
                                          translucent);
                        }
                }
            }
            const std::uint32_t* got = dest.pixels();
            ASSERT_EQ(std::vector<std::uint32_t>(got, got + dest.pixel_count()), expected)
                << c.name << (avx2 ? " (AVX2 allowed)" : " (four-pixel kernels)") << ", trial " << trial << ", "
                << dw << " wide, spacing " << layer.spacing;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastPathBlit,
    ::testing::Values(BlitCase{"runs", Kiln::white_color, Kiln::DRAW_MODE_NORMAL, true, false},
                      BlitCase{"runs_opaque_source", Kiln::white_color, Kiln::DRAW_MODE_NORMAL, true, false, true},
                      BlitCase{"runs_palette", Kiln::white_color, Kiln::DRAW_MODE_NORMAL, true, true},
                      BlitCase{"per_pixel", Kiln::white_color, Kiln::DRAW_MODE_NORMAL, false, false},
                      BlitCase{"tinted_opaque", Color(255, 200, 120), Kiln::DRAW_MODE_NORMAL, true, false},
                      BlitCase{"tinted", Color(90, 200, 120, 170), Kiln::DRAW_MODE_NORMAL, false, false},
                      BlitCase{"grey_opaque", Color(128, 128, 128, 200), Kiln::DRAW_MODE_NORMAL, true, false},
                      BlitCase{"grey", Color(300, 300, 300), Kiln::DRAW_MODE_NORMAL, false, false},
                      BlitCase{"tinted_palette", Color(10, 20, 30, 40), Kiln::DRAW_MODE_NORMAL, false, true},
                      BlitCase{"tinted_opaque_palette", Color(255, 200, 120, 170), Kiln::DRAW_MODE_NORMAL, true, true},
                      BlitCase{"tinted_solid_opaque_palette", Color(255, 200, 120), Kiln::DRAW_MODE_NORMAL, true,
                               true},
                      BlitCase{"tinted_solid_palette", Color(90, 200, 120), Kiln::DRAW_MODE_NORMAL, false, true},
                      BlitCase{"grey_palette", Color(128, 128, 128, 200), Kiln::DRAW_MODE_NORMAL, false, true},
                      BlitCase{"per_pixel_palette", Kiln::white_color, Kiln::DRAW_MODE_NORMAL, false, true},
                      BlitCase{"additive", Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE, true, false},
                      BlitCase{"additive_flagged", Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE, false, false},
                      BlitCase{"additive_blank_runs", Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE, true, false, false,
                               true},
                      BlitCase{"additive_opaque_black_runs", Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE, true, false,
                               true, true},
                      BlitCase{"additive_palette", Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE, true, true},
                      BlitCase{"additive_tinted", Color(255, 40, 90, 128), Kiln::DRAW_MODE_ADDITIVE, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The per-pixel kernels divide in single precision and truncate: every
// pair of source and destination alpha, under white, tinted and grey
// colours, gives the integer quotients of the per-pixel rule. The pairs
// come twice: the destination alpha the same along each row (the source's
// changing pixel by pixel), then the other way about, so that groups of
// pixels mix opaque, transparent and translucent destination pixels under
// one source alpha, and clear, solid and partial source pixels over one
// destination alpha. The picture goes whole, then in strips as wide as the
// sprites whose rows the kernels write out group by group (64, 32, 24 and
// 16 pixels) and a little wider (with a tail after those groups), the last
// strip narrower, each a row short so that its last row goes without a
// partner.
TEST(FastPathBlitTest, EveryAlphaPairMatches) {
    Random random(3);
    std::vector<std::uint32_t> src(2 * 256 * 256), before(2 * 256 * 256);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t along = std::uint32_t(i % 256), down = std::uint32_t((i / 256) % 256);
        const bool transposed = i >= 256 * 256;
        src[i] = (transposed ? down : along) << 24 | std::uint32_t(random.range(0, 0xFFFFFF));
        before[i] = (transposed ? along : down) << 24 | std::uint32_t(random.range(0, 0xFFFFFF));
    }
    with_each_kernel_width([&](bool avx2) {
        for (const int strip : {256, 67, 64, 36, 32, 27, 24, 16}) {
            const int height = strip == 256 ? 512 : 511;
            for (const Color& colour : {Kiln::white_color, Color(250, 3, 128), Color(77, 77, 77, 170)}) {
                MemoryImage source(nullptr), dest(nullptr);
                source.set_pixels(src.data(), 256, 512, true);
                dest.set_pixels(before.data(), 256, 512, true);
                for (int x = 0; x < 256; x += strip)
                    dest.copy_area(&source, x, 0, Rect(x, 0, std::min(strip, 256 - x), height), colour,
                                   Kiln::DRAW_MODE_NORMAL);
                const std::uint32_t* got = dest.pixels();
                for (std::size_t i = 0; i < src.size(); ++i) {
                    const bool drawn = i < std::size_t(height) * 256;
                    ASSERT_EQ(got[i], drawn ? ref_tinted(before[i], src[i], colour) : before[i])
                        << "pixel " << i << ", strips of " << strip << ", red " << colour.red
                        << (avx2 ? " (AVX2 allowed)" : "");
                }
            }
        }
    });
}

// Onto opaque destination pixels the per-pixel kernels work in 16-bit lanes
// without a division: every source alpha against every channel value, under
// white, tinted (opaque and translucent tints, a channel at 0 and at 255) and
// grey colours, gives the per-pixel rule. The destination's last row is
// translucent, so it is flagged translucent and even the untinted blit takes
// the per-pixel kernel.
TEST(FastPathBlitTest, OpaqueDestinationEveryAlphaAndChannelMatches) {
    Random random(5);
    std::vector<std::uint32_t> src(256 * 257), before(256 * 257);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t v = std::uint32_t(i / 256) & 0xFF;
        src[i] = std::uint32_t(i % 256) << 24 | v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF);
        before[i] = (i < 256 * 256 ? 0xFF000000u : std::uint32_t(random.range(0, 254)) << 24) |
                    std::uint32_t(random.range(0, 0xFFFFFF));
    }
    with_each_kernel_width([&](bool avx2) {
        for (const Color& colour : {Kiln::white_color, Color(255, 230, 160), Color(0, 255, 97, 201), Color(250, 3, 128),
                                    Color(77, 77, 77, 170), Color(255, 255, 255, 90), Color(0, 0, 0)}) {
            MemoryImage source(nullptr), dest(nullptr);
            source.set_pixels(src.data(), 256, 257, true);
            dest.set_pixels(before.data(), 256, 257, true);
            ASSERT_TRUE(dest.has_translucency);
            dest.copy_area(&source, 0, 0, Rect(0, 0, 256, 257), colour, Kiln::DRAW_MODE_NORMAL);
            const std::uint32_t* got = dest.pixels();
            for (std::size_t i = 0; i < src.size(); ++i)
                ASSERT_EQ(got[i], ref_tinted(before[i], src[i], colour))
                    << "pixel " << i << ", colour " << colour.red << "," << colour.green << "," << colour.blue << ","
                    << colour.alpha << (avx2 ? " (AVX2 allowed)" : "");
        }
    });
}

// Untinted source pixels of alpha 255 onto a translucent destination take
// the weight 255 whatever the destination's alpha, and the kernels work
// whole groups of them by bytes: every source channel value against every
// destination channel value, onto every destination alpha, gives the rule.
TEST(FastPathBlitTest, SolidSourceEveryChannelPairMatches) {
    std::vector<std::uint32_t> src(256 * 256), before(256 * 256);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t v = std::uint32_t(i % 256), u = std::uint32_t(i / 256);
        src[i] = 0xFF000000u | v << 16 | (255 - v) << 8 | v;
        before[i] = std::uint32_t((i * 7) % 256) << 24 | u << 16 | u << 8 | (255 - u);
    }
    with_each_kernel_width([&](bool avx2) {
        MemoryImage source(nullptr), dest(nullptr);
        source.set_pixels(src.data(), 256, 256, true);
        dest.set_pixels(before.data(), 256, 256, true);
        ASSERT_TRUE(dest.has_translucency);
        dest.copy_area(&source, 0, 0, Rect(0, 0, 256, 256), Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
        const std::uint32_t* got = dest.pixels();
        for (std::size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(got[i], ref_tinted(before[i], src[i], Kiln::white_color))
                << "pixel " << i << (avx2 ? " (AVX2 allowed)" : "");
    });
}

// The additive kernel weighs each channel by its alpha in 16-bit lanes:
// every pair of source alpha and channel value, onto random destinations
// of every alpha, gives the per-pixel sums.
TEST(FastPathBlitTest, AdditiveEveryAlphaAndChannelMatches) {
    Random random(11);
    std::vector<std::uint32_t> src(256 * 256), before(256 * 256);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t v = std::uint32_t(i / 256);
        src[i] = std::uint32_t(i % 256) << 24 | v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF);
        before[i] = std::uint32_t(random.range(0, 255)) << 24 | std::uint32_t(random.range(0, 0xFFFFFF));
    }
    with_each_kernel_width([&](bool avx2) {
        MemoryImage source(nullptr), dest(nullptr);
        source.set_pixels(src.data(), 256, 256, true);
        dest.set_pixels(before.data(), 256, 256, true);
        ASSERT_TRUE(source.has_translucency);
        dest.copy_area(&source, 0, 0, Rect(0, 0, 256, 256), Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE);
        const std::uint32_t* got = dest.pixels();
        for (std::size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(got[i], ref_additive(before[i], src[i], Kiln::white_color, true))
                << "pixel " << i << (avx2 ? " (AVX2 allowed)" : "");
    });
}

// An opaque source (no translucency) takes the additive kernel's unweighted
// form; the table above always has translucent pixels.
TEST(FastPathBlitTest, AdditiveOfOpaqueSourceSaturates) {
    Random random(7);
    const std::vector<std::uint32_t> src = random_pixels(random, 19, 3, true);
    const std::vector<std::uint32_t> before = random_pixels(random, 19, 3, false);
    MemoryImage source(nullptr), dest(nullptr);
    source.set_pixels(src.data(), 19, 3, true);
    dest.set_pixels(before.data(), 19, 3, true);
    ASSERT_FALSE(source.has_translucency);
    dest.copy_area(&source, 0, 0, Rect(0, 0, 19, 3), Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE);
    const std::uint32_t* got = dest.pixels();
    for (std::size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(got[i], ref_additive(before[i], src[i], Kiln::white_color, false)) << i;
}

// The additive blit weighs by alpha when the source has translucency as its
// pixels are now: a source made half-transparent after an opaque blit is
// scanned again, not added at full weight by its old flag.
TEST(FastPathBlitTest, AdditiveRescansAChangedSource) {
    const std::uint32_t opaque = 0xFF404040, black = 0xFF000000;
    MemoryImage source(nullptr), first(nullptr), second(nullptr);
    source.set_pixels(&opaque, 1, 1, true);
    first.set_pixels(&black, 1, 1, true);
    second.set_pixels(&black, 1, 1, true);
    first.copy_area(&source, 0, 0, Rect(0, 0, 1, 1), Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE);
    EXPECT_EQ(first.pixels()[0], 0xFF404040u);
    source.pixels()[0] = 0x80404040;
    source.bits_changed();
    second.copy_area(&source, 0, 0, Rect(0, 0, 1, 1), Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE);
    EXPECT_EQ(second.pixels()[0], 0xFF202020u);
}

// Glyphs drawn with a colour tint onto an opaque destination read forms of
// the glyph row made once (for a palette glyph row, its 32-bit pixels too);
// a glyph row changed since (its 32-bit pixels drawn on and marked changed,
// and palettised again where it was; or its palette entries rewritten and
// marked changed) is drawn with its new pixels, and the pixels are the
// rule's both times.
TEST(FastPathBlitTest, TintedGlyphsFollowAChangedGlyphRow) {
    enum class Change { pixels, pixels_palettised_again, palette_entries };
    struct ChangeCase {
        const char* name;
        bool palette;
        Change change;
    };
    const ChangeCase cases[] = {{"32-bit", false, Change::pixels},
                                {"palette, pixels", true, Change::pixels_palettised_again},
                                {"palette, entries", true, Change::palette_entries}};
    for (const ChangeCase& c : cases) {
        Random random(43);
        const int sw = 40, sh = 12, dw = 64, dh = 20;
        const Color colour(255, 230, 160);
        // A palette glyph row takes its pixels from 40 colours.
        std::vector<std::uint32_t> colours(40);
        for (auto& v : colours) v = random.pixel();
        auto picture = [&] {
            std::vector<std::uint32_t> p = random_pixels(random, sw, sh, false);
            if (c.palette)
                for (auto& v : p) v = colours[std::size_t(random.range(0, int(colours.size()) - 1))];
            return p;
        };
        std::vector<std::uint32_t> src = picture();
        const std::vector<std::uint32_t> before = random_pixels(random, dw, dh, true);
        MemoryImage source(nullptr);
        source.set_pixels(src.data(), sw, sh, true);
        if (c.palette) {
            ASSERT_TRUE(source.palettise());
        }
        std::vector<Kiln::AreaCopy> pieces;
        for (int i = 0; i < 6; ++i) pieces.push_back({2 + 10 * i, 3, Rect(random.range(0, 3) * 10, 0, 10, sh)});
        with_each_kernel_width([&](bool avx2) {
            for (int round = 0; round < 2; ++round) {
                if (round == 1) {
                    if (c.change == Change::palette_entries) {
                        for (int e = 0; e < 256; ++e) source.palette[std::size_t(e)] = random.pixel();
                        for (std::size_t i = 0; i < src.size(); ++i)
                            src[i] = source.palette[source.palette_indices[i]];
                        source.bits_changed();
                    } else {
                        for (auto& v : colours) v = random.pixel();
                        src = picture();
                        std::copy(src.begin(), src.end(), source.pixels());
                        source.bits_changed();
                        if (c.change == Change::pixels_palettised_again) {
                            ASSERT_TRUE(source.palettise());
                        }
                    }
                    ASSERT_EQ(bool(source.palette_indices), c.palette);
                }
                MemoryImage dest(nullptr);
                dest.set_pixels(before.data(), dw, dh, true);
                Kiln::Graphics g(&dest);
                g.color = colour;
                g.tint_images = true;
                g.draw_image_pieces(&source, pieces.data(), int(pieces.size()));
                std::vector<std::uint32_t> expected = before;
                for (const auto& piece : pieces)
                    for (int row = 0; row < sh; ++row)
                        for (int col = 0; col < 10; ++col) {
                            std::uint32_t& d = expected[std::size_t(piece.y + row) * dw + std::size_t(piece.x + col)];
                            d = ref_tinted(d, src[std::size_t(row) * sw + std::size_t(piece.source_rect.x + col)],
                                           colour);
                        }
                const std::uint32_t* got = dest.pixels();
                ASSERT_EQ(std::vector<std::uint32_t>(got, got + dest.pixel_count()), expected)
                    << c.name << ", round " << round << (avx2 ? " (AVX2 allowed)" : "");
            }
        });
    }
}

// The normal blit onto an opaque destination copies whole rows of a source
// it finds opaque; a source made transparent since its last blit is
// scanned again and its clear pixels leave the destination as it was.
TEST(FastPathBlitTest, NormalBlitFollowsAChangedSourcesAlpha) {
    const std::vector<std::uint32_t> opaque(8, 0xFF404040), black(8, 0xFF000000);
    MemoryImage source(nullptr), first(nullptr), second(nullptr);
    source.set_pixels(opaque.data(), 8, 1, true);
    first.set_pixels(black.data(), 8, 1, true);
    second.set_pixels(black.data(), 8, 1, true);
    first.copy_area(&source, 0, 0, Rect(0, 0, 8, 1), Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
    EXPECT_EQ(std::vector<std::uint32_t>(first.pixels(), first.pixels() + 8), opaque);
    source.pixels()[2] = 0x00FFFFFF;
    source.pixels()[5] = 0x80FFFFFF;
    source.bits_changed();
    second.copy_area(&source, 0, 0, Rect(0, 0, 8, 1), Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
    std::vector<std::uint32_t> expected = opaque;
    expected[2] = 0xFF000000;
    expected[5] = ref_runs(0xFF000000, 0x80FFFFFF);
    EXPECT_EQ(std::vector<std::uint32_t>(second.pixels(), second.pixels() + 8), expected);
    EXPECT_TRUE(source.has_transparency);
    EXPECT_TRUE(source.has_translucency);
}

// A changed source is not scanned whole before the normal blit onto an
// opaque destination: its rows are copied while they are opaque and the rest
// go to the row kernel. Wherever the first clear or translucent pixel sits
// (none, first, inside or at the end of a group of sixteen, last), over the
// whole source or a part of it, the pixels are the rule's and the source's
// flags afterwards are what a scan finds.
TEST(FastPathBlitTest, ChangedSourceRowsCopiedUntilOneIsNotOpaque) {
    Random random(29);
    const int w = 37, h = 9, dw = w + 2;  // the source fits at x = 2
    const std::size_t n = std::size_t(w) * h;
    for (const std::uint32_t odd : {0x00FFFFFFu, 0x80FFFFFFu}) {
        for (const std::size_t at : {n, std::size_t(0), std::size_t(15), std::size_t(16), std::size_t(2 * w + 33),
                                     std::size_t(6 * w - 1), std::size_t(5 * w + 32), n - 1}) {
            for (const Rect area : {Rect(0, 0, w, h), Rect(3, 1, 30, 7)}) {
                std::vector<std::uint32_t> src = random_pixels(random, w, h, true);
                if (at < n) src[at] = odd | (src[at] & 0x00FFFFFF);
                const std::vector<std::uint32_t> before = random_pixels(random, dw, h, true);
                MemoryImage source(nullptr), dest(nullptr);
                source.set_pixels(before.data(), w, h, true);  // flags from other pixels
                std::copy(src.begin(), src.end(), source.pixels());
                source.bits_changed();
                dest.set_pixels(before.data(), dw, h, true);
                dest.copy_area(&source, 2, 0, area, Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
                const std::uint32_t* got = dest.pixels();
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < dw; ++x) {
                        const int sx = x - 2 + area.x, sy = y + area.y;
                        const bool inside = x >= 2 && sx < area.x + area.width && sy < area.y + area.height;
                        const std::size_t i = std::size_t(y) * dw + x;
                        const std::uint32_t expected =
                            inside ? ref_runs(before[i], src[std::size_t(sy) * w + sx]) : before[i];
                        ASSERT_EQ(got[i], expected) << odd << " at " << at << " area " << area.width << " " << x
                                                    << "," << y;
                    }
                MemoryImage scanned(nullptr);
                scanned.set_pixels(src.data(), w, h, true);
                EXPECT_FALSE(source.alpha_scan_pending);
                EXPECT_EQ(source.has_transparency, scanned.has_transparency) << at;
                EXPECT_EQ(source.has_translucency, scanned.has_translucency) << at;
            }
        }
    }
}

// A changed source blitted onto an opaque destination, or added onto any
// destination, learns its alpha kinds from the blit itself (the row kernel's
// tests of each group, and a scan of only the pixels the blit did not read;
// the additive blit, whose weights hang on the whole source's translucency
// alone, reads the rows it blits up to one holding a translucent pixel and
// may leave the clear kind to a later scan).
// Whatever the source turns out to hold (all opaque, all clear, all
// translucent, mixed, with up to two odd pixels inside or outside the part
// blitted), over the whole source, a part of it, a part cut by the
// destination's edges or a rectangle reaching past the source's, after flags
// of an opaque or of a mixed picture: the pixels are the rule's, the flags
// what a scan finds (translucency at once, the clear kind once asked for),
// and a second blit, which trusts them, gives the rule's pixels again; after
// the additive blits a normal blit onto an opaque destination, which learns
// what the additive left unknown, gives the rule's pixels and flags.
TEST(FastPathBlitTest, ChangedSourceLearnsItsAlphaFromTheBlit) {
    // A source pixel's alpha, given whether the blit reads it.
    struct Fill {
        const char* name;
        std::uint32_t (*alpha)(Random&, bool read);
    };
    const Fill fills[] = {
        {"opaque", [](Random&, bool) { return 255u; }},
        {"clear", [](Random&, bool) { return 0u; }},
        {"translucent", [](Random& r, bool) { return std::uint32_t(r.range(1, 254)); }},
        {"mixed", [](Random& r, bool) { return r.pixel() >> 24; }},
        {"clear where read, opaque elsewhere", [](Random&, bool read) { return read ? 0u : 255u; }},
        // A few clear pixels among translucent ones, mostly inside the rows
        // (where the kernels take several groups at a time).
        {"translucent, a few clear where read",
         [](Random& r, bool read) { return read && r.range(0, 149) == 0 ? 0u : std::uint32_t(r.range(1, 254)); }},
    };
    // Rows of 45 and 30 pixels leave tails after groups of four and eight;
    // rows of 40 leave none (a clear source is then all clear groups).
    const int w = 45, h = 10, dw = 50, dh = 12;
    struct Placement {
        const char* name;
        Rect source_rect;
        int x, y;
    };
    const Placement placements[] = {
        {"whole", Rect(0, 0, w, h), 2, 1},
        {"part", Rect(5, 2, 30, 6), 7, 3},
        {"rows of whole groups", Rect(1, 0, 40, h), 4, 0},
        {"cut at the left and top", Rect(0, 0, w, h), -9, -4},
        {"cut at the right and bottom", Rect(3, 1, 40, 9), 20, 6},
        {"past the source's edges", Rect(-4, -2, w + 9, h + 5), 0, 0},
    };
    Random random(41);
    with_each_kernel_width([&](bool avx2) {
        for (const int mode : {Kiln::DRAW_MODE_NORMAL, Kiln::DRAW_MODE_ADDITIVE}) {
            const bool additive = mode == Kiln::DRAW_MODE_ADDITIVE;
            for (const Fill& fill : fills) {
                for (const Placement& place : placements) {
                    // The source pixels the blit reads.
                    std::vector<bool> read(std::size_t(w) * h);
                    std::vector<std::size_t> inside, outside;
                    for (int row = 0; row < h; ++row)
                        for (int col = 0; col < w; ++col) {
                            const Rect& r = place.source_rect;
                            const int tx = place.x + col - r.x, ty = place.y + row - r.y;
                            const bool is_read = col >= r.x && row >= r.y && col < r.x + r.width &&
                                                 row < r.y + r.height && tx >= 0 && ty >= 0 && tx < dw && ty < dh;
                            read[std::size_t(row) * w + col] = is_read;
                            (is_read ? inside : outside).push_back(std::size_t(row) * w + col);
                        }
                    for (int trial = 0; trial < 12; ++trial) {
                        std::vector<std::uint32_t> src(std::size_t(w) * h);
                        for (std::size_t i = 0; i < src.size(); ++i)
                            src[i] = fill.alpha(random, read[i]) << 24 | std::uint32_t(random.range(0, 0xFFFFFF));
                        // None, one or two odd pixels, clear, translucent or
                        // opaque, in the part read on even trials and outside
                        // it (where there is an outside) on odd ones.
                        const std::vector<std::size_t>& where = trial % 2 == 0 || outside.empty() ? inside : outside;
                        for (int odd = 0; odd < trial % 3; ++odd) {
                            const std::uint32_t kinds[] = {0u, std::uint32_t(random.range(1, 254)), 255u};
                            std::uint32_t& v = src[where[std::size_t(random.range(0, int(where.size()) - 1))]];
                            v = kinds[random.range(0, 2)] << 24 | (v & 0x00FFFFFF);
                        }
                        const std::vector<std::uint32_t> stale = random_pixels(random, w, h, trial % 4 < 2);
                        // The additive blit onto translucent destinations too.
                        const std::vector<std::uint32_t> before =
                            random_pixels(random, dw, dh, !additive || trial % 4 == 1 || trial % 4 == 2);
                        MemoryImage source(nullptr);
                        source.set_pixels(stale.data(), w, h, true);  // flags of other pixels
                        std::copy(src.begin(), src.end(), source.pixels());
                        source.bits_changed();

                        MemoryImage scanned(nullptr);
                        scanned.set_pixels(src.data(), w, h, true);
                        std::vector<std::uint32_t> expected = before;
                        for (const std::size_t i : inside) {
                            const int col = int(i % w), row = int(i / w);
                            std::uint32_t& d = expected[std::size_t(place.y + row - place.source_rect.y) * dw +
                                                        std::size_t(place.x + col - place.source_rect.x)];
                            d = additive ? ref_additive(d, src[i], Kiln::white_color, scanned.has_translucency)
                                         : ref_runs(d, src[i]);
                        }
                        // After the additive blits, a normal one onto an
                        // opaque destination.
                        const std::vector<std::uint32_t> opaque_before = random_pixels(random, dw, dh, true);
                        std::vector<std::uint32_t> normal_expected = opaque_before;
                        for (const std::size_t i : inside) {
                            std::uint32_t& d = normal_expected[std::size_t(place.y + i / w - place.source_rect.y) * dw +
                                                               std::size_t(place.x + i % w - place.source_rect.x)];
                            d = ref_runs(d, src[i]);
                        }
                        for (const char* blit : {"changed", "unchanged", "then normal"}) {
                            const bool then_normal = blit[0] == 't';
                            if (then_normal && !additive) break;
                            MemoryImage dest(nullptr);
                            dest.set_pixels((then_normal ? opaque_before : before).data(), dw, dh, true);
                            dest.copy_area(&source, place.x, place.y, place.source_rect, Kiln::white_color,
                                           then_normal ? Kiln::DRAW_MODE_NORMAL : mode);
                            const std::uint32_t* got = dest.pixels();
                            ASSERT_EQ(std::vector<std::uint32_t>(got, got + dest.pixel_count()),
                                      then_normal ? normal_expected : expected)
                                << (additive ? "additive, " : "") << fill.name << ", " << place.name << ", trial "
                                << trial << ", " << blit << " source"
                                << (avx2 ? " (AVX2 allowed)" : " (four-pixel kernels)");
                            // Only the additive blit leaves a kind unknown.
                            ASSERT_EQ(source.alpha_scan_pending, additive && !then_normal && source.translucency_found)
                                << fill.name << ", " << place.name << ", trial " << trial << ", " << blit;
                            ASSERT_EQ(source.has_translucency, scanned.has_translucency)
                                << fill.name << ", " << place.name << ", trial " << trial << ", " << blit;
                            if (!source.alpha_scan_pending) {
                                ASSERT_EQ(source.has_transparency, scanned.has_transparency)
                                    << fill.name << ", " << place.name << ", trial " << trial << ", " << blit;
                            }
                        }
                        source.scan_alpha_after_change();
                        ASSERT_EQ(source.has_transparency, scanned.has_transparency)
                            << fill.name << ", " << place.name << ", trial " << trial;
                        ASSERT_EQ(source.has_translucency, scanned.has_translucency)
                            << fill.name << ", " << place.name << ", trial " << trial;
                        // What a scan asked for then finds, with the
                        // translucency the additive blit found.
                        if (additive) {
                            MemoryImage again(nullptr);
                            again.set_pixels(stale.data(), w, h, true);
                            std::copy(src.begin(), src.end(), again.pixels());
                            again.bits_changed();
                            MemoryImage dest(nullptr);
                            dest.set_pixels(before.data(), dw, dh, true);
                            dest.copy_area(&again, place.x, place.y, place.source_rect, Kiln::white_color, mode);
                            again.scan_alpha_after_change();
                            ASSERT_FALSE(again.alpha_scan_pending);
                            ASSERT_EQ(again.has_transparency, scanned.has_transparency)
                                << fill.name << ", " << place.name << ", trial " << trial << ", scan after adding";
                            ASSERT_EQ(again.has_translucency, scanned.has_translucency)
                                << fill.name << ", " << place.name << ", trial " << trial << ", scan after adding";
                        }
                    }
                }
            }
        }
    });
}

// A blit of an image onto itself with overlapping areas keeps the
// pixel-by-pixel order: every pixel reads the source as already drawn.
TEST(FastPathBlitTest, OverlappingSelfBlitKeepsPixelOrder) {
    Random random(11);
    for (const bool opaque : {true, false}) {
        std::vector<std::uint32_t> p = random_pixels(random, 23, 4, opaque);
        MemoryImage image(nullptr);
        image.set_pixels(p.data(), 23, 4, true);
        const bool translucent = image.has_translucency;
        image.copy_area(&image, 3, 1, Rect(0, 0, 20, 3), Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 20; ++col) {
                std::uint32_t& d = p[std::size_t(row + 1) * 23 + col + 3];
                d = ref_additive(d, p[std::size_t(row) * 23 + col], Kiln::white_color, translucent);
            }
        const std::uint32_t* got = image.pixels();
        EXPECT_EQ(std::vector<std::uint32_t>(got, got + p.size()), p) << opaque;
    }
}

}  // namespace

// The tinted row kernel of 32-bit surfaces against the surface copy's rule
// (a grey tint in the packed words of red with blue and of green, any other
// tint channel by channel), on every source alpha with words whose colour
// bytes need not be premultiplied (so that a grey tint's low byte sum can
// pass 0xFFFF), onto random destination words, for grey and coloured tints
// of several alphas.
TEST(FastPathBlitTest, SurfaceTintedRowsMatchTheRule) {
    Random random(29);
    const int width = 37, height = 64;
    std::vector<std::uint32_t> src(std::size_t(width) * height), before(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t low = random.range(0, 3) == 0 ? 255 : std::uint32_t(random.range(0, 255));
        src[i] = std::uint32_t(i % 256) << 24 | std::uint32_t(random.range(0, 0xFFFF)) << 8 | low;
        before[i] = std::uint32_t(random.range(0, 0xFFFFFF)) | (random.range(0, 1) ? 0xFFu : 0u) |
                    std::uint32_t(random.range(0, 255)) << 24;
    }
    const Color tints[] = {Color(255, 255, 255, 128), Color(90, 90, 90), Color(255, 255, 255, 255),
                           Color(255, 200, 120), Color(10, 250, 0, 77), Color(0, 0, 0, 1)};
    with_each_kernel_width([&](bool avx2) {
        for (const Color& c : tints) {
            const std::uint64_t A = std::uint64_t(c.alpha);
            // Factors by byte: blue, green, red.
            const std::uint64_t f[3] = {std::uint64_t(c.blue) * A / 255, std::uint64_t(c.green) * A / 255,
                                        std::uint64_t(c.red) * A / 255};
            const bool grey = f[0] == f[1] && f[1] == f[2];
            std::vector<std::uint32_t> out = before;
            const Kiln::blit_rows::SurfaceTint tint{
                {std::uint32_t(f[0]), std::uint32_t(f[1]), std::uint32_t(f[2])}, std::uint32_t(A), grey};
            Kiln::blit_rows::over_premultiplied_tinted(
                Kiln::blit_rows::Rows{out.data(), std::size_t(width), src.data(), std::size_t(width),
                                      std::size_t(width), std::size_t(height)},
                tint);
            for (std::size_t i = 0; i < src.size(); ++i) {
                const std::uint64_t d = before[i], v = src[i], a = v >> 24;
                std::uint64_t want = d;
                if (a != 0) {
                    const std::uint64_t w = a == 255 && A == 255 ? 0 : 256 - a * A / 255;
                    if (grey) {
                        want = ((((d & 0xFF00u) * w + (v & 0xFF00u) * f[0]) >> 8) & 0xFF00u) |
                               ((((d & 0xFF00FFu) * w + (v & 0xFF00FFu) * f[0]) >> 8) & 0xFF00FFu);
                    } else {
                        want = 0;
                        for (int k = 0; k < 3; ++k) {
                            const std::uint64_t m = 0xFFull << (8 * k);
                            want |= (((d & m) * w + (v & m) * f[k]) >> 8) & m;
                        }
                    }
                }
                ASSERT_EQ(out[i], std::uint32_t(want))
                    << "pixel " << i << " tint " << c.red << "," << c.green << "," << c.blue << "," << c.alpha
                    << (avx2 ? " (AVX2 allowed)" : "");
            }
        }
    });
}
