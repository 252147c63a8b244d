// The stretch fast paths (the nearest sampler's column table and opaque
// shortcut, the filtered sampler's row-by-row sums) against the
// straightforward samplers they replaced, bit for bit, on random pictures,
// scales and clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_math.h"
#include "framework/graphics/stretch.h"

using Kiln::DoubleRect;
using Kiln::MemoryImage;
using Kiln::Rect;

namespace reference {

using Kiln::pixel::alpha_of;
using Kiln::pixel::blit_over;
using Kiln::pixel::trunc_int;
using namespace Kiln;

// One accumulator cell: blue, green, red, alpha.
struct Acc {
    int c[4] = {0, 0, 0, 0};
};

void add_pixel(Acc& acc, std::uint32_t p, int weight) {
    acc.c[0] += int(p & 0xFF) * weight;
    acc.c[1] += int((p >> 8) & 0xFF) * weight;
    acc.c[2] += int((p >> 16) & 0xFF) * weight;
    acc.c[3] += int(p >> 24) * weight;
}

void add_scaled(Acc& acc, const Acc& from, int weight) {
    for (int k = 0; k < 4; ++k) acc.c[k] += from.c[k] * weight;
}

void nearest_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r) {
    const std::uint32_t* src = source.pixels();
    std::uint32_t* out = dest.pixels();
    const double step_x = r.width / c.width;
    const double step_y = r.height / c.height;
    const int last_col = source.width - 1;
    const int last_row = source.height - 1;
    for (int i = 0; i < c.height; ++i) {
        const int sy = std::clamp(trunc_int(r.y + i * step_y), 0, last_row);
        const std::uint32_t* src_row = src + std::size_t(sy) * std::size_t(source.width);
        std::uint32_t* row = out + std::size_t(c.y + i) * std::size_t(dest.width) + std::size_t(c.x);
        for (int j = 0; j < c.width; ++j) {
            const int sx = std::clamp(trunc_int(r.x + j * step_x), 0, last_col);
            row[j] = blit_over(row[j], src_row[sx]);
        }
    }
}

// Returns false when the source area is empty (nothing drawn, nothing changed).
bool filtered_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r) {
    const int W = c.width;
    const int H = c.height;
    int x0 = trunc_int(std::floor(r.x));
    int y0 = trunc_int(std::floor(r.y));
    int n = trunc_int(std::ceil(r.x - x0 + r.width));
    int m = trunc_int(std::ceil(r.y - y0 + r.height));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    n = std::min(n, source.width - x0);
    m = std::min(m, source.height - y0);
    if (n < 1 || m < 1) return false;

    const std::uint32_t* src = source.pixels();
    const std::size_t src_pitch = std::size_t(source.width);
    const int cols = W + 4;
    // Column k of a buffer row stands for destination column k - 1; row r of
    // the second buffer for destination row r - 1. Contributions that would
    // fall outside the buffers are dropped.
    std::vector<Acc> a(std::size_t(m) * std::size_t(cols));
    auto a_at = [&](int row, int col) -> Acc* {
        if (col < 0 || col >= cols) return nullptr;
        return &a[std::size_t(row) * std::size_t(cols) + std::size_t(col)];
    };

    if (W <= r.width) {
        const double l = W / r.width;
        for (int i = 0; i < n; ++i) {
            const double p = l * (x0 - r.x) + 1 + l * i;
            const int first = trunc_int(p);
            const int second = trunc_int(p + l);
            int w1, w2 = 0;
            if (first == second) {
                w1 = trunc_int(l * 257);
            } else {
                w1 = trunc_int((second - p) * 257);
                w2 = trunc_int((p + l - second) * 257);
            }
            for (int row = 0; row < m; ++row) {
                const std::uint32_t px = src[std::size_t(y0 + row) * src_pitch + std::size_t(x0 + i)];
                if (Acc* cell = a_at(row, first)) add_pixel(*cell, px, w1);
                if (w2)
                    if (Acc* cell = a_at(row, first + 1)) add_pixel(*cell, px, w2);
            }
        }
    } else {
        const double g = W == 1 ? r.width / W : (r.width - 1) / (W - 1);
        const int last_col = source.width - 1;
        for (int k = 1; k <= W; ++k) {
            const double u = r.x + g * (k - 1);
            const int ui = trunc_int(u);
            const int weight = trunc_int((1 - (u - ui)) * 257);
            // The right-hand neighbour of the last column is the last column
            // itself: never a read past the end of the row.
            const int left = std::clamp(ui, 0, last_col);
            const int right = std::clamp(ui + 1, 0, last_col);
            for (int row = 0; row < m; ++row) {
                const std::uint32_t* src_row = src + std::size_t(y0 + row) * src_pitch;
                Acc* cell = a_at(row, k);
                add_pixel(*cell, src_row[left], weight);
                add_pixel(*cell, src_row[right], 257 - weight);
            }
        }
    }

    const int brows = H + 4;
    std::vector<Acc> b(std::size_t(brows) * std::size_t(cols));
    auto b_row = [&](int row) -> Acc* {
        if (row < 0 || row >= brows) return nullptr;
        return &b[std::size_t(row) * std::size_t(cols)];
    };
    auto add_row = [&](int to, int from, int weight, int col_begin, int col_end) {
        Acc* out = b_row(to);
        if (!out) return;
        const Acc* in = &a[std::size_t(from) * std::size_t(cols)];
        for (int col = col_begin; col < col_end; ++col) add_scaled(out[col], in[col], weight);
    };

    if (H <= r.height) {
        const double f = H / r.height;
        for (int i = 0; i < m; ++i) {
            const double u = (y0 - r.y) * f + 1 + f * i;
            const int first = trunc_int(std::floor(u));
            const int second = trunc_int(std::floor(u + f));
            if (first == second) {
                add_row(first, i, trunc_int(f * 256), 0, cols);
            } else {
                add_row(first, i, trunc_int((second - u) * 256), 0, cols);
                add_row(first + 1, i, trunc_int((u + f - second) * 256), 0, cols);
            }
        }
    } else {
        const double g = H == 1 ? r.height / H : (r.height - 1) / (H - 1);
        for (int row = 1; row <= H; ++row) {
            const double v = (r.y - trunc_int(r.y)) + g * (row - 1);
            const int t = std::clamp(trunc_int(v), 0, m - 1);
            const int weight = trunc_int((1 - (v - trunc_int(v))) * 256);
            const int below = t + 1 < m ? t + 1 : t;
            add_row(row, t, weight, 1, std::min(W + 3, cols));
            add_row(row, below, 256 - weight, 1, std::min(W + 3, cols));
        }
    }

    std::uint32_t* out = dest.pixels();
    for (int i = 0; i < H; ++i) {
        const Acc* in = b_row(i + 1);
        std::uint32_t* row = out + std::size_t(c.y + i) * std::size_t(dest.width) + std::size_t(c.x);
        for (int j = 0; j < W; ++j) {
            const Acc& cell = in[j + 1];
            auto value = [&](int k) { return std::clamp(cell.c[k] >> 16, 0, 255); };
            const int t = value(3);
            if (t == 0) continue;
            const std::uint32_t d = row[j];
            auto mix = [&](int shift, int sc) {
                const int dc = int((d >> shift) & 0xFF);
                return std::uint32_t(std::min(((dc * (256 - t)) >> 8) + ((t * sc) >> 8), 255));
            };
            const std::uint32_t da = alpha_of(d);
            const std::uint32_t na = da + (255 - da) * std::uint32_t(t) / 255;
            row[j] = (na << 24) | mix(16, value(2)) << 16 | mix(8, value(1)) << 8 | mix(0, value(0));
        }
    }
    return true;
}


}  // namespace reference

namespace {

struct StretchCase {
    const char* name;
    bool nearest;
    int min_scale_percent, max_scale_percent;
};

class FastPathStretch : public ::testing::TestWithParam<StretchCase> {};

// Random sizes and pixels for the pictures below: of ten pixels, those
// picked below `clear` are clear, those from `solid` up (or all, with
// `opaque`) opaque, the others of any alpha.
struct RandomPictures {
    std::mt19937 engine;
    explicit RandomPictures(unsigned seed) : engine(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    std::uint32_t pixel(int clear, int solid, bool opaque = false) {
        const int pick = range(0, 9);
        const std::uint32_t a = opaque || pick >= solid ? 255 : pick < clear ? 0 : std::uint32_t(range(0, 255));
        return a << 24 | std::uint32_t(range(0, 0xFFFFFF));
    }
};


TEST_P(FastPathStretch, MatchesPlainSampler) {
    const StretchCase& sc = GetParam();
    RandomPictures random(4242);
    auto range = [&](int lo, int hi) { return random.range(lo, hi); };
    auto pixel = [&](bool opaque) { return random.pixel(3, 7, opaque); };
    int drawn = 0;
    // Every other picture with the blit kernels' AVX2 forms turned off.
    for (int trial = 0; trial < 60; ++trial) {
        Kiln::blit_rows::allow_avx2(trial % 2 == 1);
        const int sw = range(1, 40), sh = range(1, 30), dw = range(8, 60), dh = range(8, 50);
        std::vector<std::uint32_t> src(std::size_t(sw) * sh), before(std::size_t(dw) * dh);
        for (auto& v : src) v = pixel(false);
        const bool opaque_dest = range(0, 1) == 1;
        for (auto& v : before) v = pixel(opaque_dest);
        const Rect source_rect(range(0, sw / 2), range(0, sh / 2), range(1, sw), range(1, sh));
        const int scale_x = range(sc.min_scale_percent, sc.max_scale_percent);
        const int scale_y = range(sc.min_scale_percent, sc.max_scale_percent);
        const Rect dest_rect(range(-3, dw / 2), range(-3, dh / 2), std::max(1, source_rect.width * scale_x / 100),
                             std::max(1, source_rect.height * scale_y / 100));
        const Rect clip(range(-2, 6), range(-2, 6), range(dw - 6, dw + 2), range(dh - 6, dh + 2));

        MemoryImage source(nullptr), fast(nullptr), plain(nullptr);
        source.set_pixels(src.data(), sw, sh, true);
        fast.set_pixels(before.data(), dw, dh, true);
        plain.set_pixels(before.data(), dw, dh, true);
        fast.stretch_area(&source, dest_rect, source_rect, clip, Kiln::white_color, 0, sc.nearest);

        DoubleRect r;
        Rect c;
        if (Kiln::stretch_clip(source_rect, clip.intersect(Rect(0, 0, dw, dh)), dest_rect, r, c) && c.width > 0 &&
            c.height > 0) {
            if (sc.nearest)
                reference::nearest_stretch(plain, source, c, r);
            else
                reference::filtered_stretch(plain, source, c, r);
        }
        const std::uint32_t* a = fast.pixels();
        drawn += !std::equal(before.begin(), before.end(), a);
        const std::uint32_t* b = plain.pixels();
        ASSERT_EQ(std::vector<std::uint32_t>(a, a + fast.pixel_count()),
                  std::vector<std::uint32_t>(b, b + plain.pixel_count()))
            << sc.name << ", trial " << trial << ": " << source_rect.width << "x" << source_rect.height << " to "
            << dest_rect.width << "x" << dest_rect.height << (trial % 2 ? "" : " (four-pixel kernels)");
    }
    Kiln::blit_rows::allow_avx2(true);
    EXPECT_GT(drawn, 35);  // the comparison saw pixels actually drawn
}

// The filtered sampler blends its row of source pixels with the blit
// kernels: every source alpha against every channel value, onto
// destinations of every alpha, gives the rule, in both kernel widths.
TEST(FastPathStretchTest, BlendEveryAlphaAndChannelMatches) {
    std::mt19937 engine(91);
    std::vector<std::uint32_t> src(256 * 256), before(256 * 256);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t v = std::uint32_t(i / 256);
        src[i] = std::uint32_t(i % 256) << 24 | v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF);
        before[i] = std::uint32_t(engine());
    }
    auto rule = [](std::uint32_t d, std::uint32_t s) {
        const std::uint32_t t = s >> 24;
        if (t == 0) return d;
        std::uint32_t out = 0;
        for (const int shift : {0, 8, 16}) {
            const std::uint32_t dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
            out |= std::min(((dc * (256 - t)) >> 8) + ((t * sc) >> 8), 255u) << shift;
        }
        const std::uint32_t da = d >> 24;
        return out | (da + (255 - da) * t / 255) << 24;
    };
    for (const bool avx2 : {false, true}) {
        Kiln::blit_rows::allow_avx2(avx2);
        // Rows of 253 pixels, so that every kernel's row end is worked too.
        std::vector<std::uint32_t> got = before;
        for (std::size_t at = 0; at < got.size(); at += 253)
            Kiln::blit_rows::over_stretched(got.data() + at, src.data() + at, std::min<std::size_t>(253, got.size() - at));
        for (std::size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(got[i], rule(before[i], src[i])) << "pixel " << i << (avx2 ? "" : " (four-pixel kernels)");
    }
    Kiln::blit_rows::allow_avx2(true);
}

// Whole-number shrinks give each output row source rows of one weight,
// which the filtered sampler adds up before weighing (and a halving, whose
// pixels take two neighbouring columns of one weight each, shifts the sum
// of each pair): wide pictures (so
// that every loop of four columns and its end run) shrunk to a half, a
// third and a quarter, from whole and offset source areas.
TEST(FastPathStretchTest, WholeNumberShrinksMatchPlainSampler) {
    RandomPictures random(77);
    auto range = [&](int lo, int hi) { return random.range(lo, hi); };
    auto pixel = [&] { return random.pixel(2, 6); };
    for (const int factor : {2, 3, 4}) {
        for (int trial = 0; trial < 12; ++trial) {
            const int w = range(1, 70), h = range(1, 9);
            const int sw = factor * w + range(0, 5), sh = factor * h + range(0, 5);
            std::vector<std::uint32_t> src(std::size_t(sw) * sh), before(std::size_t(w + 4) * (h + 4));
            for (auto& v : src) v = pixel();
            for (auto& v : before) v = pixel();
            const Rect source_rect(range(0, sw - factor * w), range(0, sh - factor * h), factor * w, factor * h);
            const Rect dest_rect(range(0, 4), range(0, 4), w, h), clip(0, 0, w + 4, h + 4);
            MemoryImage source(nullptr), fast(nullptr), plain(nullptr);
            source.set_pixels(src.data(), sw, sh, true);
            fast.set_pixels(before.data(), w + 4, h + 4, true);
            plain.set_pixels(before.data(), w + 4, h + 4, true);
            fast.stretch_area(&source, dest_rect, source_rect, clip, Kiln::white_color, 0, false);
            DoubleRect r;
            Rect c;
            ASSERT_TRUE(Kiln::stretch_clip(source_rect, clip, dest_rect, r, c));
            reference::filtered_stretch(plain, source, c, r);
            ASSERT_EQ(std::vector<std::uint32_t>(fast.pixels(), fast.pixels() + fast.pixel_count()),
                      std::vector<std::uint32_t>(plain.pixels(), plain.pixels() + plain.pixel_count()))
                << "1/" << factor << ", trial " << trial << ": " << sw << "x" << sh << " to " << w << "x" << h;
        }
    }
}

// Small pictures, as animation frames are: one frame cut from a strip of
// frames, drawn at many scales up and down, whole or clipped on any side
// (which leaves a source area that starts and ends between pixels). The
// draws follow one another with sizes going up and down, and a wide picture
// is drawn now and then, so that what one stretch leaves behind is never
// read by the next.
TEST(FastPathStretchTest, SmallFramesAtManyScalesMatchPlainSampler) {
    RandomPictures random(2024);
    auto range = [&](int lo, int hi) { return random.range(lo, hi); };
    auto pixel = [&] { return random.pixel(3, 6); };
    struct Frame {
        int width, height;
    };
    const Frame frames[] = {{16, 16}, {13, 17}, {8, 24}, {3, 5}, {1, 1}, {32, 9}};
    // Destination size in percent of the frame's.
    const int scales[] = {7, 25, 33, 40, 50, 62, 75, 90, 99, 101, 110, 125, 150, 199, 200, 300, 425};
    struct Cut {
        const char* name;
        int left, top, right, bottom;  // destination pixels clipped away
    };
    const Cut cuts[] = {{"whole", 0, 0, 0, 0}, {"left and top", 3, 2, 0, 0}, {"right and bottom", 0, 0, 2, 5},
                        {"all sides", 1, 4, 3, 1}};
    int compared = 0, drawn = 0;
    auto compare = [&](MemoryImage& source, const Rect& source_rect, const Rect& dest_rect, const Rect& clip,
                       int dw, int dh) {
        std::vector<std::uint32_t> before(std::size_t(dw) * dh);
        for (auto& v : before) v = pixel();
        MemoryImage fast(nullptr), plain(nullptr);
        fast.set_pixels(before.data(), dw, dh, true);
        plain.set_pixels(before.data(), dw, dh, true);
        fast.stretch_area(&source, dest_rect, source_rect, clip, Kiln::white_color, 0, false);
        DoubleRect r;
        Rect c;
        if (Kiln::stretch_clip(source_rect, clip.intersect(Rect(0, 0, dw, dh)), dest_rect, r, c) && c.width > 0 &&
            c.height > 0)
            reference::filtered_stretch(plain, source, c, r);
        ++compared;
        drawn += !std::equal(before.begin(), before.end(), fast.pixels());
        return std::vector<std::uint32_t>(fast.pixels(), fast.pixels() + fast.pixel_count()) ==
               std::vector<std::uint32_t>(plain.pixels(), plain.pixels() + plain.pixel_count());
    };
    for (const Frame& f : frames) {
        // A strip of four frames with a border row and column around it.
        const int sw = 4 * f.width + 2, sh = f.height + 2;
        std::vector<std::uint32_t> strip(std::size_t(sw) * sh);
        for (auto& v : strip) v = pixel();
        MemoryImage source(nullptr);
        source.set_pixels(strip.data(), sw, sh, true);
        for (std::size_t s = 0; s < std::size(scales); ++s) {
            // Scales taken up and down in turn: small after large and back.
            const int scale = scales[s % 2 ? std::size(scales) - 1 - s / 2 : s / 2];
            for (const Cut& cut : cuts) {
                const Rect source_rect(1 + range(0, 3) * f.width, 1, f.width, f.height);
                const int w = std::max(1, (f.width * scale + 50) / 100), h = std::max(1, (f.height * scale + 50) / 100);
                const int dw = w + 8, dh = h + 8;
                const Rect dest_rect(range(-1, 4), range(-1, 4), w, h);
                const Rect clip(dest_rect.x + cut.left, dest_rect.y + cut.top, w - cut.left - cut.right,
                                h - cut.top - cut.bottom);
                ASSERT_TRUE(compare(source, source_rect, dest_rect, clip, dw, dh))
                    << f.width << "x" << f.height << " frame at " << scale << "% (" << w << "x" << h << "), "
                    << cut.name;
            }
            if (s % 5 == 4) {
                // A wide picture in between: the strip across a long row.
                const Rect dest_rect(0, 0, 3 * sw + 7, 2 * sh + 1);
                ASSERT_TRUE(compare(source, Rect(0, 0, sw, sh), dest_rect, dest_rect, dest_rect.width,
                                    dest_rect.height))
                    << "strip of " << f.width << "x" << f.height << " frames stretched wide";
            }
        }
    }
    EXPECT_GT(drawn, compared / 2);  // the comparison saw pixels actually drawn
}

INSTANTIATE_TEST_SUITE_P(Cases, FastPathStretch,
                         ::testing::Values(StretchCase{"nearest_up", true, 100, 400},
                                           StretchCase{"nearest_down", true, 20, 100},
                                           StretchCase{"filtered_up", false, 101, 400},
                                           StretchCase{"filtered_down", false, 20, 100},
                                           StretchCase{"filtered_half", false, 50, 50},
                                           StretchCase{"filtered_mixed", false, 30, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
