// The rotated draw's fast paths (the texel reader chosen once per row, the
// 32-bit quotient of the translucent blend) against the plain sampler they
// replaced, bit for bit, on random pictures, angles, centres and clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_format.h"
#include "framework/graphics/transformed_drawing.h"

namespace reference {

using namespace Kiln;

// Colour parts are cut to 0..255 before a RotatedBlend takes them, so its products and divisions
// work on byte-sized factors.
int channel(int value) { return std::clamp(value, 0, 255); }

// A source rectangle reaching outside its image would make the samplers read
// outside the pixels: only the part inside the image is drawn.
Rect inside_image(const Rect& r, const Image& image) { return r.intersect(Rect(0, 0, image.width, image.height)); }

// The 16.16 source position of a rotated row's first pixel; int64 so that a
// far-off position cannot overflow before the row's interval rejects it.
int64_t fixed_position(double value) {
    // The clamp bounds the result to about 1.5e10 pixels either way, which leaves room in 64 bits
    // for the sums and products with the row steps that follow.
    const double scaled = value * 65536.0;
    // Only NaN differs from itself. It would pass through the clamp, and casting it to an integer
    // is undefined, so it becomes a hugely negative position that every branch of the row's
    // interval rejects.
    if (!(scaled == scaled)) return INT64_MIN / 4;
    return static_cast<int64_t>(std::clamp(scaled, -1e15, 1e15));
}

// Positions are relative to rect, not to the image, so rect must already be cut to the image for
// the check below to keep reads inside the pixels.
struct RotatedSampler {
    MemoryImage& source;
    Rect rect;

    // Pixels of the row, in steps from its first pixel, whose four texels all
    // lie inside the source rectangle.
    bool usable(int64_t u, int64_t v) const {
        // The limit is size - 2 because each sample also reads the next column and row. With a
        // width of 5, column 3 is the last usable one (it reads 3 and 4), and a width of 1 has
        // none.
        return u >= 0 && v >= 0 && (u >> 16) <= rect.width - 2 && (v >> 16) <= rect.height - 2;
    }
};

// Blends the filtered sample of four texels (colours s, coverages k) into one
// destination pixel, by the rule for the draw mode and the colour.
struct RotatedBlend {
    bool additive;
    bool untinted;
    int red, green, blue, alpha;

    // The coverages k already contain the texels' alpha, so the sums over them are premultiplied
    // colours. A total coverage of zero leaves the pixel untouched in either mode.
    void apply(uint32_t& pixel, const uint32_t (&texel)[4], const uint32_t (&k)[4]) const {
        const uint32_t d = pixel;
        const int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF, da = d >> 24;
        auto sum_channel = [&](const uint32_t (&weights)[4], int shift) {
            int64_t sum = 0;
            for (int i = 0; i < 4; ++i) sum += int64_t((texel[i] >> shift) & 0xFF) * weights[i];
            return sum;
        };
        if (additive) {
            if (k[0] + k[1] + k[2] + k[3] == 0) return;
            const int64_t pr = sum_channel(k, 16), pg = sum_channel(k, 8), pb = sum_channel(k, 0);
            int r, g, b;
            if (untinted) {
                r = saturate(dr + int(pr / 256));
                g = saturate(dg + int(pg / 256));
                b = saturate(db + int(pb / 256));
            } else {
                // The tint's alpha is folded into each colour factor first, rounding down: red 20
                // with alpha 99 gives 1980 / 255 = 7.
                const int64_t qr = red * alpha / 255, qg = green * alpha / 255, qb = blue * alpha / 255;
                // Red drops the low byte of its sum before multiplying, while green and blue keep
                // it. With a factor of 200 and a sum of 511, red adds 0 and the others would add
                // 1, so the order of the divisions matters to a bit-exact comparison.
                r = saturate(dr + int(qr * (pr / 256) / 256));
                g = saturate(dg + int(qg * pg / 65536));
                b = saturate(db + int(qb * pb / 65536));
            }
            // Adding light leaves the destination's alpha as it was.
            pixel = (d & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            return;
        }
        int64_t t, qr, qg, qb;
        if (untinted) {
            t = k[0] + k[1] + k[2] + k[3];
            qr = sum_channel(k, 16) / 256;
            qg = sum_channel(k, 8) / 256;
            qb = sum_channel(k, 0) / 256;
        } else {
            uint32_t kc[4];
            // Tint alpha scales each coverage separately and rounds down each time. Alpha 180
            // turns a coverage of 254 into 45720 >> 8 = 178, so such a tint never reaches the
            // opaque branch.
            for (int i = 0; i < 4; ++i) kc[i] = (uint32_t(alpha) * k[i]) >> 8;
            t = kc[0] + kc[1] + kc[2] + kc[3];
            // The + 1 makes a full channel of 255 multiply by 256, which the division undoes
            // exactly. Red divides once at the end, green and blue in two steps, and the results
            // can differ by rounding.
            qr = sum_channel(kc, 16) * (red + 1) / 65536;
            qg = (sum_channel(kc, 8) / 256) * (green + 1) / 256;
            qb = (sum_channel(kc, 0) / 256) * (blue + 1) / 256;
        }
        // This return also protects the division below: over a fully transparent destination, zero
        // coverage would make a equal 0.
        if (t == 0) return;
        // Four opaque texels do not sum to 255, since the weights and the coverages are rounded
        // down. Their untinted total is at least 251: a sample midway between them gives 4 * 63 =
        // 252.
        if (t >= 251) {
            // Opaque, with the colour as accumulated (not divided by t).
            pixel = 0xFF000000u | uint32_t(std::min<int64_t>(qr, 255)) << 16 |
                    uint32_t(std::min<int64_t>(qg, 255)) << 8 | uint32_t(std::min<int64_t>(qb, 255));
            return;
        }
        // Combined coverage on a scale of 1..256, stored as a - 1. Over an opaque destination with
        // t = 128 it is 256 - (1 * 128) / 256 = 256, so the stored alpha stays 255.
        const int64_t a = 256 - ((256 - da) * (256 - t)) / 256;
        // The destination colour is weighted by its own alpha and by what the sample leaves
        // uncovered, then the sum is divided by a to undo the premultiplication. For q = 50, dc =
        // 200, da = 255, t = 128: (12800 + 199 * 128) / 256 = 149.
        auto out = [&](int64_t q, int dc) { return uint32_t(std::min<int64_t>((256 * q + (dc * da / 256) * (256 - t)) / a, 255)); };
        pixel = uint32_t(a - 1) << 24 | out(qr, dr) << 16 | out(qg, dg) << 8 | out(qb, db);
    }
};


// Walks the destination box row by row, maps each row's first pixel back into the source, narrows
// the row to the steps whose samples are usable, and blends those.
void draw_rotated(MemoryImage& self, Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                               const Color& color, int draw_mode, double angle, float center_x, float center_y) {
    if (!source) return;
    // The source is marked before any of the later exits, so the mark is set even when nothing
    // gets drawn.
    source->drawn = true;
    DoubleRect box;
    // The write loop has no bounds check of its own and relies on the box computed from this clip.
    const Rect dest_clip = clip.intersect(Rect(0, 0, self.width, self.height));
    if (!rotated_bounds(x, y, source_rect, dest_clip, angle, box, center_x, center_y)) return;
    auto* image = dynamic_cast<MemoryImage*>(source);
    if (!image) return;
    const Rect rect = inside_image(source_rect, *image);
    if (rect.is_empty() || !image->source_pixels_ready()) return;
    uint32_t* dest = self.pixels();

    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Source movement per destination pixel along a row, in 16.16 and truncated toward zero. At
    // angle 0 it is (65536, 0); near a quarter turn du becomes exactly 0, which the interval code
    // handles separately.
    const int64_t du = static_cast<int64_t>(c * 65536.0);
    const int64_t dv = static_cast<int64_t>(s * 65536.0);
    const int x0 = static_cast<int>(box.x);
    const int y0 = static_cast<int>(box.y);
    const int64_t last_column = static_cast<int64_t>(box.width - 1);
    const int64_t W = int64_t{rect.width} * 65536;
    const int64_t H = int64_t{rect.height} * 65536;
    const RotatedSampler sampler{*image, rect};
    const RotatedBlend blend{draw_mode != 0, color == white_color, channel(color.red), channel(color.green),
                             channel(color.blue), channel(color.alpha)};

    for (int i = 0; i < box.height; ++i) {
        const int row_y = y0 + i;
        // Offset from the rotation centre as placed on the destination. Each row starts again from
        // doubles, so the truncation of du and dv does not build up from row to row.
        const double dx = double(x0) - center_x - x;
        const double dy = double(row_y) - center_y - y;
        const int64_t u = fixed_position(center_x + dx * c - dy * s);
        const int64_t v = fixed_position(center_y + dx * s + dy * c);

        // The pixels of the row whose samples lie inside the source rectangle.
        int64_t first = 0, last = last_column;
        // Moving right: a row already past the last usable column never comes back. Otherwise it
        // enters near column 1 and leaves at width - 2. With width 10 and du = 1.0, u = -2.0 gives
        // first = 3, and u = 0 gives a last of 557057 / 65536 = 8.
        if (du > 0) {
            if ((u >> 16) >= rect.width - 1) continue;
            const int64_t f = (0x10000 - u) / du;
            if (f >= 1) first = f;
            last = std::min(last, (W - u - 0x17FFF) / du);
        } else if (du < 0) {
            // Moving left, the ends swap roles: with width 10, u = 12.0 and du = -1.0, first is 4
            // (column 8) and last is 11 (column 1).
            if (u < 0) continue;
            first = std::max<int64_t>(0, (W - u - 0x27FFF) / du);
            last = std::min(last, (0x7FFF - u) / du);
        } else if (!(u >= 0 && u < W - 0x10000)) {
            // With no horizontal movement the column is the same for the whole row, so one test
            // decides for all its pixels.
            continue;
        }
        // The vertical limits only narrow the interval found for u, so what remains satisfies both
        // axes.
        if (dv > 0) {
            if ((v >> 16) >= rect.height - 1) continue;
            first = std::max(first, (0x10000 - v) / dv);
            last = std::min(last, (H - v - 0x17FFF) / dv);
        } else if (dv < 0) {
            if ((v >> 16) < 0) continue;
            first = std::max(first, (H - v - 0x27FFF) / dv);
            // Whole steps before v would fall below zero: v = 5.0 with dv = -0.5 gives 10, landing
            // exactly on row 0.
            last = std::min(last, -(v / dv));
        } else if (!(v >= 0 && v < H - 0x10000)) {
            continue;
        }
        // The interval is linear in u and v, so checking its two ends keeps
        // every sample inside the source even where rounding of the divisions
        // would let an end pixel step over.
        for (int step = 0; step < 4 && first <= last && !sampler.usable(u + first * du, v + first * dv); ++step) ++first;
        for (int step = 0; step < 4 && first <= last && !sampler.usable(u + last * du, v + last * dv); ++step) --last;
        // If four corrections at an end were not enough, the row is skipped rather than sampled
        // outside the source.
        if (first > last || !sampler.usable(u + first * du, v + first * dv) ||
            !sampler.usable(u + last * du, v + last * dv)) {
            continue;
        }

        uint32_t* out = dest + static_cast<int64_t>(row_y) * self.width + x0;
        int64_t pu = u + first * du;
        int64_t pv = v + first * dv;
        // Adding integer steps gives exactly u + j * du and v + j * dv, the same positions whose
        // ends were checked above.
        for (int64_t j = first; j <= last; ++j, pu += du, pv += dv) {
            const std::size_t base = static_cast<std::size_t>(rect.y + (pv >> 16)) * image->width + rect.x + (pu >> 16);
            // Order is upper left, upper right, lower left, lower right; the weights and coverages
            // use the same order.
            const uint32_t texel[4] = {image->source_pixel(base), image->source_pixel(base + 1),
                                       image->source_pixel(base + image->width),
                                       image->source_pixel(base + image->width + 1)};
            // Forcing the lowest bit keeps the fraction in 1..65535, so the largest weight
            // product, 65535 * 65535, still fits 32 bits. A fraction of 0 on both axes would give
            // 2^32 and wrap to 0.
            const uint32_t fx = (static_cast<uint32_t>(pu) & 0xFFFE) | 1;
            const uint32_t fy = (static_cast<uint32_t>(pv) & 0xFFFE) | 1;
            const uint32_t w[4] = {((0x10000 - fx) * (0x10000 - fy)) >> 16, (fx * (0x10000 - fy)) >> 16,
                                   ((0x10000 - fx) * fy) >> 16, (fx * fy) >> 16};
            uint32_t k[4];
            for (int n = 0; n < 4; ++n) k[n] = ((texel[n] >> 24) * w[n]) >> 16;
            blend.apply(out[j], texel, k);
        }
    }
    self.bits_changed();
}


}  // namespace reference

namespace {

using Kiln::Color;
using Kiln::MemoryImage;
using Kiln::Rect;

struct RotatedCase {
    const char* name;
    Color colour;
    int mode;
    bool palette_source;
};

class FastPathRotated : public ::testing::TestWithParam<RotatedCase> {};

// Both draws start from identical destination pixels and get the same arguments, so any difference
// comes from the drawing itself.
TEST_P(FastPathRotated, MatchesPlainSampler) {
    const RotatedCase& rc = GetParam();
    // A fixed seed lets a failing trial number be reproduced by running the test again.
    std::mt19937 engine(99);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); };
    auto pixel = [&](bool few_colours) {
        const int pick = range(0, 9);
        // About 30% of pixels are fully transparent, 40% opaque and 30% of random alpha, so the
        // zero and opaque branches are reached as well as the blend.
        const std::uint32_t a = pick < 3 ? 0 : pick < 7 ? 255 : std::uint32_t(range(0, 255));
        return a << 24 | (few_colours ? std::uint32_t(range(0, 3)) * 0x404040u : std::uint32_t(range(0, 0xFFFFFF)));
    };
    int drawn = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int sw = range(2, 30), sh = range(2, 30), dw = range(10, 60), dh = range(10, 60);
        std::vector<std::uint32_t> src(std::size_t(sw) * sh), before(std::size_t(dw) * dh);
        for (auto& v : src) v = pixel(rc.palette_source);
        for (auto& v : before) v = pixel(false);
        MemoryImage source(nullptr), fast(nullptr), plain(nullptr);
        source.set_pixels(src.data(), sw, sh, true);
        if (rc.palette_source) {
            ASSERT_TRUE(source.palettise());
        }
        fast.set_pixels(before.data(), dw, dh, true);
        plain.set_pixels(before.data(), dw, dh, true);
        // Mostly landing on the destination, now and then cut by the clip or
        // reaching past the destination's edges.
        const int rx = range(0, sw / 2), ry = range(0, sh / 2);
        // The rectangle can extend up to two pixels past the image, which exercises the cut to its
        // bounds, and can be one pixel wide, which leaves no usable sample.
        const Rect source_rect(rx, ry, range(1, sw - rx + 2), range(1, sh - ry + 2));
        const Rect clip(range(-2, 6), range(-2, 6), range(dw - 6, dw + 2), range(dh - 6, dh + 2));
        const float x = float(range(-50, dw * 6)) / 10, y = float(range(-50, dh * 6)) / 10;
        // In radians, slightly more than a full turn each way, so all sign combinations of du and
        // dv can occur.
        const double angle = range(-700, 700) / 100.0;
        const float cx = float(range(0, sw * 10)) / 10, cy = float(range(0, sh * 10)) / 10;
        fast.draw_rotated(&source, x, y, source_rect, clip, rc.colour, rc.mode, angle, cx, cy);
        reference::draw_rotated(plain, &source, x, y, source_rect, clip, rc.colour, rc.mode, angle, cx, cy);
        const std::uint32_t* a = fast.pixels();
        drawn += !std::equal(before.begin(), before.end(), a);
        const std::uint32_t* b = plain.pixels();
        ASSERT_EQ(std::vector<std::uint32_t>(a, a + fast.pixel_count()),
                  std::vector<std::uint32_t>(b, b + plain.pixel_count()))
            << rc.name << ", trial " << trial << ", angle " << angle;
    }
    EXPECT_GT(drawn, 20);  // the comparison saw pixels actually drawn
}

// White takes the untinted paths and the other colours the tinted ones, in both draw modes. The
// names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FastPathRotated,
    ::testing::Values(RotatedCase{"normal", Kiln::white_color, Kiln::DRAW_MODE_NORMAL, false},
                      RotatedCase{"palette", Kiln::white_color, Kiln::DRAW_MODE_NORMAL, true},
                      RotatedCase{"tinted", Color(200, 90, 30, 180), Kiln::DRAW_MODE_NORMAL, false},
                      RotatedCase{"fading_shadow", Color(0, 0, 0, 77), Kiln::DRAW_MODE_NORMAL, false},
                      RotatedCase{"additive", Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE, false},
                      RotatedCase{"additive_tinted", Color(20, 190, 255, 99), Kiln::DRAW_MODE_ADDITIVE, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
