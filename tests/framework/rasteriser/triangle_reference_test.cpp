// A slow per-channel model of every slot's pixel stage, checked against the
// packed fillers on random triangles. Attributes are constant over each
// triangle (equal at its three vertices), so the model knows them exactly; the
// covered pixels come from an exact geometric test, with pixels within a hair
// of an edge left out of the comparison.
#include "framework/rasteriser/triangle_fillers.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Kiln;
using namespace raster_test;

namespace {

// Channels here are whole bytes, 0 to 255. What reaches model_blend in this form has already been
// multiplied by the source alpha.
struct Rgb {
    uint32_t r, g, b;
};

// Limits an 8.16 fixed-point channel to 0..0xFFFFFF, so a later shift by 16 gives at most 255.
// Negative input becomes 0.
uint32_t clamp_channel(int32_t q) { return q < 0 ? 0u : q > 0xFFFFFF ? 0xFFFFFFu : static_cast<uint32_t>(q); }

// Narrow formats drop the low bits without rounding: red 255, green 128, blue 7 in 565 become 31,
// 32 and 0, which is 0xFC00. The default branch writes alpha as 0xFF whatever the source alpha
// was.
uint32_t model_store(int group, Rgb c) {
    switch (group) {
    case FILL_GROUP_565: return (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
    case FILL_GROUP_555: return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
    default: return 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
    }
}

uint32_t model_blend(int group, uint32_t d, Rgb s, uint32_t sa) {
    if (group == FILL_GROUP_ARGB) {
        const uint32_t da = d >> 24;
        // The combined alpha on a scale of 256: da 128 and sa 128 give 256 - 64 = 192, stored
        // below as 191. It is 0 only when both alphas are 0, and the next line must return then,
        // because the channels divide by it.
        const uint32_t h = 256 - (((256 - da) * (256 - sa)) >> 8);
        if (h == 0) return d;
        // The destination is weighted by its own alpha and by what the source lets through, then
        // the sum is divided by h to undo the weighting. With dc 200, sc 100 and both alphas 128:
        // (100 * 128 + 25600) / 192 = 200.
        auto channel = [&](uint32_t dc, uint32_t sc) { return ((((dc * da) >> 8) * (256 - sa) + sc * 256) / h) & 0xFF; };
        return (h - 1) << 24 | channel((d >> 16) & 0xFF, s.r) << 16 | channel((d >> 8) & 0xFF, s.g) << 8 |
               channel(d & 0xFF, s.b);
    }
    if (group == FILL_GROUP_XRGB) {
        // Nothing masks this sum, so it stays within a byte as long as sc is no more than sa; the
        // destination term is at most 255 - sa.
        auto channel = [&](uint32_t dc, uint32_t sc) { return sc + ((dc * (255 - sa)) >> 8); };
        return 0xFF000000u | channel((d >> 16) & 0xFF, s.r) << 16 | channel((d >> 8) & 0xFF, s.g) << 8 |
               channel(d & 0xFF, s.b);
    }
    // The 16-bit formats keep only five bits of the inverse alpha. At sa 128, k is 15, so a full
    // five-bit field of 31 falls to 465 >> 5 = 14 before the source is added.
    const uint32_t k = (255 - sa) >> 3;
    if (group == FILL_GROUP_565) {
        const uint32_t r = (((d >> 11) & 31) * k >> 5) + (s.r >> 3);
        const uint32_t g = (((d >> 5) & 63) * k >> 5) + (s.g >> 2);
        const uint32_t b = ((d & 31) * k >> 5) + (s.b >> 3);
        return r << 11 | g << 5 | b;
    }
    const uint32_t r = (((d >> 10) & 31) * k >> 5) + (s.r >> 3);
    const uint32_t g = (((d >> 5) & 31) * k >> 5) + (s.g >> 3);
    const uint32_t b = ((d & 31) * k >> 5) + (s.b >> 3);
    return r << 10 | g << 5 | b;
}

struct Texture {
    std::vector<uint32_t> texels;
    int width;
    // Only the whole buffer is bounded, not the row: in a texture 4 wide, column 4 of row 0 is the
    // first texel of row 1. Outside the buffer the texel is 0, transparent black.
    uint32_t at(int64_t i) const { return i >= 0 && i < static_cast<int64_t>(texels.size()) ? texels[i] : 0u; }
};

uint32_t channel_of(uint32_t p, int n) { return (p >> (8 * n)) & 0xFF; }  // 0 blue, 1 green, 2 red, 3 alpha

// The new value of destination pixel d under `slot` for attributes `q` (u, v,
// a, r, g, b as handed to the filler) and colour `c`.
uint32_t model_pixel(int slot, uint32_t d, const Texture& tex, const FixedVertex& q, const FillerColor& c) {
    // Bits 5 and 6 of the slot select the pixel format and the low five bits hold the feature
    // flags.
    const int group = slot & 0x60;
    const int f = slot & 31;
    const bool textured = f & FILL_TEXTURED, blend = f & FILL_BLEND, vcol = f & FILL_VERTEX_COLORS,
               tint = f & FILL_TINT, filtered = f & FILL_FILTERED;
    if (!textured) {
        if (!vcol) return d;
        int32_t a = q.a, r = q.r, g = q.g, b = q.b;
        if (tint) {
            // Tinting precedes clamping, and the multiplication and shift are unsigned. For
            // channels in range the product fits 32 bits: 0x800000 times 128 gives 0x400000.
            a = static_cast<int32_t>((static_cast<uint32_t>(a) * static_cast<uint32_t>(c.alpha)) >> 8);
            r = static_cast<int32_t>((static_cast<uint32_t>(r) * static_cast<uint32_t>(c.red)) >> 8);
            g = static_cast<int32_t>((static_cast<uint32_t>(g) * static_cast<uint32_t>(c.green)) >> 8);
            b = static_cast<int32_t>((static_cast<uint32_t>(b) * static_cast<uint32_t>(c.blue)) >> 8);
        }
        const uint32_t ua = clamp_channel(a), ur = clamp_channel(r), ug = clamp_channel(g), ub = clamp_channel(b);
        // Both limits compare the full fixed-point alpha, fraction included: exactly 0xF00000
        // still blends, and 0x80001 blends with sa 8 while 0x80000 leaves the pixel alone.
        if (ua > 0xF00000) return model_store(group, {ur >> 16, ug >> 16, ub >> 16});
        if (ua <= 0x80000) return d;
        const uint32_t sa = ua >> 16;
        Rgb s;
        if (group == FILL_GROUP_ARGB) {
            // Precision differs by channel: red keeps all 24 bits, green 16 and blue 8 before the
            // multiplication. A channel of 0x018000 at sa 171 gives 1 in red and green but 0 in
            // blue.
            s = {(ur * sa) >> 24, ((ug >> 8) * sa) >> 16, ((ub >> 16) * sa) >> 8};
        } else {
            s = {((ur >> 16) * sa) >> 8, ((ug >> 16) * sa) >> 8, ((ub >> 16) * sa) >> 8};
        }
        return model_blend(group, d, s, sa);
    }

    uint32_t colour[3];  // red, green, blue
    uint32_t alpha;
    if (filtered) {
        // Stepping back half a texel makes a coordinate at a texel's centre select that texel: u
        // 0x18000 becomes 0x10000, column 1 with no fraction. The values stay signed because u 0
        // must give column -1.
        const int32_t su = q.u - 0x8000, sv = q.v - 0x8000;
        const int64_t iu = su >> 16, iv = sv >> 16;
        const int64_t base = iv * tex.width + iu;
        const uint32_t t[4] = {tex.at(base), tex.at(base + 1), tex.at(base + tex.width), tex.at(base + tex.width + 1)};
        // Forcing the lowest bit on keeps each fraction and its complement between 1 and 0xFFFF.
        // With a fraction of 0 in both directions the first product would be 0x10000 * 0x10000,
        // which wraps to 0 in 32 bits.
        const uint32_t fu = (static_cast<uint32_t>(su) & 0xFFFE) | 1, fv = (static_cast<uint32_t>(sv) & 0xFFFE) | 1;
        const uint32_t w[4] = {((0x10000 - fu) * (0x10000 - fv)) >> 16, (fu * (0x10000 - fv)) >> 16,
                               ((0x10000 - fu) * fv) >> 16, (fu * fv) >> 16};
        uint32_t k[4], sum = 0;
        // Each weight is multiplied by its texel's alpha and truncated separately, so losses add
        // up: with both fractions at 0x8001 over four opaque texels, each k is 63 and alpha is
        // 252, not 255.
        for (int i = 0; i < 4; ++i) sum += k[i] = (w[i] * channel_of(t[i], 3)) >> 16;
        alpha = sum & 0xFF;
        for (int n = 0; n < 3; ++n) {
            uint32_t acc = 0;
            // As k contains alpha, the filtered colour comes out already multiplied by it.
            for (int i = 0; i < 4; ++i) acc += k[i] * channel_of(t[i], 2 - n);
            colour[n] = (acc >> 8) & 0xFF;
        }
    } else {
        // The unsigned casts turn a coordinate just below zero into column or row 65535, so the
        // index lands past the end and the texel is 0. The 64-bit product keeps such a row from
        // wrapping back into range.
        const uint64_t index = static_cast<uint64_t>(static_cast<uint32_t>(q.v) >> 16) * tex.width +
                               (static_cast<uint32_t>(q.u) >> 16);
        const uint32_t t = index < tex.texels.size() ? tex.texels[index] : 0;
        alpha = channel_of(t, 3);
        for (int n = 0; n < 3; ++n) colour[n] = channel_of(t, 2 - n);
    }
    // The cut looks at the texture's alpha before modulation. A texel of alpha 9 that modulation
    // fades to nothing still goes through model_blend.
    if (blend && alpha <= 8) return d;
    if (!blend) alpha = 255;

    const bool modulated = vcol || tint;
    uint32_t fa = 255, factor[3] = {255, 255, 255};
    if (modulated) {
        const int32_t vq[4] = {q.a, q.r, q.g, q.b};
        const int cc[4] = {c.alpha, c.red, c.green, c.blue};
        uint32_t out[4];
        for (int n = 0; n < 4; ++n) {
            // With both factors the product is truncated once, from 32 bits: 255 times 0xFFFFFF
            // gives 254.
            if (vcol && tint) out[n] = (static_cast<uint32_t>(cc[n]) * clamp_channel(vq[n])) >> 24;
            else if (vcol) out[n] = clamp_channel(vq[n]) >> 16;
            else out[n] = static_cast<uint32_t>(cc[n]);
        }
        fa = out[0];
        for (int n = 0; n < 3; ++n) factor[n] = out[n + 1];
    }
    // Modulation by 255 still lowers alpha: a texel of 240 becomes 239 and is blended, where
    // without modulation it would be stored whole.
    const uint32_t sa = modulated ? (fa * alpha) >> 8 : alpha;
    uint32_t modded[3], source[3], opaque[3];
    for (int n = 0; n < 3; ++n) {
        modded[n] = modulated ? ((colour[n] * factor[n]) >> 8) & 0xFF : colour[n];
        // Filtered colour already carries the texture's alpha, so only fa is applied, and the
        // opaque store uses the same value. Unfiltered colour needs the full sa for blending and
        // is stored unmultiplied when opaque.
        if (filtered) {
            source[n] = modulated ? (modded[n] * fa) >> 8 : modded[n];
            opaque[n] = source[n];
        } else {
            source[n] = (modded[n] * sa) >> 8;
            opaque[n] = modded[n];
        }
    }
    if (sa >= 240) return model_store(group, {opaque[0], opaque[1], opaque[2]});
    return model_blend(group, d, {source[0], source[1], source[2]}, sa);
}

// Exact coverage of pixel (x, y) by a triangle of 16.16 vertices: 1 inside by
// more than a hair, 0 outside by more than a hair, -1 too close to tell.
int coverage(const FixedVertex (&t)[3], int x, int y) {
    // The sample point is the integer coordinate itself, not the middle of the pixel.
    const double px = x, py = y;
    double area = 0;
    for (int i = 0; i < 3; ++i) {
        const FixedVertex& a = t[i];
        const FixedVertex& b = t[(i + 1) % 3];
        area += (a.x / 65536.0) * (b.y / 65536.0) - (b.x / 65536.0) * (a.y / 65536.0);
    }
    if (std::abs(area) < 1.0) return -1;  // too thin to judge
    // Either winding is accepted: the sign makes distances positive on the inside. The area check
    // above also rules out coinciding vertices, so no edge length is 0 below.
    const double sign = area > 0 ? 1 : -1;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const double ax = t[i].x / 65536.0, ay = t[i].y / 65536.0;
        const double bx = t[(i + 1) % 3].x / 65536.0, by = t[(i + 1) % 3].y / 65536.0;
        const double len = std::hypot(bx - ax, by - ay);
        const double dist = sign * ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len;
        // One edge clearly missed settles the answer, but a near edge only clears the flag, since
        // a later edge may still prove the pixel outside.
        if (dist < -0.02) return 0;
        if (dist < 0.02) inside = false;
    }
    return inside ? 1 : -1;
}

uint32_t random_alpha(std::mt19937& rng) {
    // Half of the draws come from values on both sides of the cuts at 8 and 240, which uniform
    // draws would seldom hit.
    static const uint32_t interesting[] = {0, 1, 8, 9, 128, 239, 240, 254, 255};
    return rng() % 2 ? interesting[rng() % 9] : rng() % 256;
}

void check_seed(unsigned seed) {
    std::mt19937 rng(seed);
    init_software_triangle_fillers();
    Texture tex{std::vector<uint32_t>(12), 4};  // 4 x 3
    constexpr int size = 24;
    int compared = 0;
    for (int slot = 0; slot < triangle_filler_table_size; ++slot) {
        for (int n = 0; n < 40; ++n) {
            for (uint32_t& t : tex.texels) t = random_alpha(rng) << 24 | (rng() & 0xFFFFFF);
            const FillerTexture texture{tex.texels.data(), tex.width, static_cast<uint32_t>(tex.texels.size())};
            FillerColor colour{static_cast<int>(random_alpha(rng)), static_cast<int>(rng() % 256),
                               static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
            if (rng() % 4 == 0) colour = white;
            FixedVertex q;
            // For the 4 x 3 texture, u runs from -1 to just under 6 texels and v from -1 to just
            // under 5.
            q.u = static_cast<int32_t>(rng() % (7 << 16)) - (1 << 16);  // a texel beyond every side
            q.v = static_cast<int32_t>(rng() % (6 << 16)) - (1 << 16);
            q.a = static_cast<int32_t>(random_alpha(rng) << 16 | (rng() & 0xFFFF));
            q.r = static_cast<int32_t>(rng() & 0xFFFFFF);
            q.g = static_cast<int32_t>(rng() & 0xFFFFFF);
            q.b = static_cast<int32_t>(rng() & 0xFFFFFF);
            if (rng() % 8 == 0) q.a = -static_cast<int32_t>(rng() % 300);  // rounding below zero
            FixedVertex tri[3] = {q, q, q};
            for (FixedVertex& v : tri) {
                v.x = static_cast<int32_t>(rng() % (size << 16));
                v.y = static_cast<int32_t>(rng() % (size << 16));
            }
            Canvas canvas = Canvas::for_slot(slot, size, size, 0);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) canvas.set(x, y, rng() & (slot >= 96 ? 0x7FFFu : 0xFFFFFFFFu));
            const Canvas before = canvas;
            ASSERT_TRUE(fill(slot, tri, canvas, &texture, colour));
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const int covered = coverage(tri, x, y);
                    if (covered < 0) continue;
                    const uint32_t expected =
                        covered ? model_pixel(slot, before.at(x, y), tex, q, colour) : before.at(x, y);
                    ASSERT_EQ(canvas.at(x, y), expected)
                        << "seed " << seed << " slot " << slot << " triangle " << n << " pixel " << x << "," << y;
                    // Adds 1 for a covered pixel and 0 for one outside, so the final check proves
                    // that enough filled pixels were compared, not just untouched background.
                    compared += covered;
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace

TEST(TriangleReference, PackedFillersAgreeWithThePerChannelModel) {
    for (unsigned seed : {1u, 20261214u, 0xC0FFEEu}) {
        check_seed(seed);
        // A failed ASSERT inside check_seed leaves only that function, so the loop has to stop by
        // itself.
        if (HasFatalFailure()) return;
    }
}
