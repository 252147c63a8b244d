// The rotated blit's rows: the per-pixel blend of one filtered sample (the
// rule every row ends each pixel with) and the row kernel of the normal
// blit, whose texel sums are formed four channels at a time. Internal to
// the graphics library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "framework/graphics/pixel_format.h"
#include "framework/graphics/rect.h"
#include "framework/rasteriser/small_division.h"

namespace Kiln::rotated_rows {

// Blends the filtered sample of four texels (colours s, coverages k) into one
// destination pixel, by the rule for the draw mode and the colour.
struct RotatedBlend {
    bool additive;
    bool untinted;
    int red, green, blue, alpha;

    void apply(uint32_t& pixel, const uint32_t (&texel)[4], const uint32_t (&k)[4]) const {
        const uint32_t d = pixel;
        const int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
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
                const int64_t qr = red * alpha / 255, qg = green * alpha / 255, qb = blue * alpha / 255;
                r = saturate(dr + int(qr * (pr / 256) / 256));
                g = saturate(dg + int(qg * pg / 65536));
                b = saturate(db + int(qb * pb / 65536));
            }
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
            for (int i = 0; i < 4; ++i) kc[i] = (uint32_t(alpha) * k[i]) >> 8;
            t = kc[0] + kc[1] + kc[2] + kc[3];
            qr = sum_channel(kc, 16) * (red + 1) / 65536;
            qg = (sum_channel(kc, 8) / 256) * (green + 1) / 256;
            qb = (sum_channel(kc, 0) / 256) * (blue + 1) / 256;
        }
        over(pixel, t, qr, qg, qb);
    }

    // The normal blend of a sample of total coverage t and colour sums q
    // (each already over 256).
    void over(uint32_t& pixel, int64_t t, int64_t qr, int64_t qg, int64_t qb) const {
        if (t == 0) return;
        const uint32_t d = pixel;
        const int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF, da = d >> 24;
        if (t >= 251) {
            // Opaque, with the colour as accumulated (not divided by t).
            pixel = 0xFF000000u | uint32_t(std::min<int64_t>(qr, 255)) << 16 |
                    uint32_t(std::min<int64_t>(qg, 255)) << 8 | uint32_t(std::min<int64_t>(qb, 255));
            return;
        }
        const int64_t a = 256 - ((256 - da) * (256 - t)) / 256;
        // Every term is non-negative, q < t < 251 (the colour sums are
        // weighted by the coverages that make up t), so the dividend stays
        // below 256 * 250 + 254 * 255 < 2^17, and a is 1..256 (t > 0): the
        // quotient is exact through the reciprocal table.
        auto out = [&](int64_t q, int dc) {
            const uint32_t n = uint32_t(256 * q + (dc * da / 256) * (256 - t));
            return std::min<uint32_t>(divide_small(n, uint32_t(a)), 255);
        };
        pixel = uint32_t(a - 1) << 24 | out(qr, dr) << 16 | out(qg, dg) << 8 | out(qb, db);
    }
};

// The normal (not additive) rotated blit of pixels first .. last of the row
// `out`, pixel j sampling the four texels at (pu, pv) + (j - first) (du, dv)
// in 16.16 of the source rectangle `rect` of `texels` (32-bit pixels,
// `width` a row), every one of them inside it: each pixel the rule's
// RotatedBlend::apply gives. False, with nothing drawn, where the processor
// has no vector form (the caller then takes the rule pixel by pixel).
bool normal_row(const std::uint32_t* texels, std::size_t width, std::uint32_t* out, std::int64_t first,
                std::int64_t last, std::int64_t pu, std::int64_t pv, std::int64_t du, std::int64_t dv,
                const Rect& rect, const RotatedBlend& blend);

}  // namespace Kiln::rotated_rows
