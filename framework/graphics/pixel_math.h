// Pixel arithmetic shared by the software drawing routines. Internal to the
// graphics library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/graphics/color.h"

namespace Kiln::pixel {

inline std::uint32_t alpha_of(std::uint32_t p) { return p >> 24; }

inline int clamp_channel(int v) { return std::clamp(v, 0, 255); }

// Conversion to int by truncation toward zero that cannot overflow: values
// beyond the int range are held at its ends and NaN becomes 0.
inline int trunc_int(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return int(v);
}

// The over blend of a solid colour with source alpha a onto pixel d:
// new alpha na = da + (255 - da) * a / 255, weight w = 255 * a / na, each
// channel (s * w + d * (256 - w)) >> 8. An alpha of 0 leaves d as it is.
inline std::uint32_t blend_over(std::uint32_t d, const Color& s, int a) {
    a = clamp_channel(a);
    if (a == 0) return d;
    const int da = int(alpha_of(d));
    const int na = da + (255 - da) * a / 255;
    const int w = 255 * a / na;
    auto mix = [w](int sc, int dc) { return clamp_channel((clamp_channel(sc) * w + dc * (256 - w)) >> 8); };
    const int r = mix(s.red, int((d >> 16) & 0xFF));
    const int g = mix(s.green, int((d >> 8) & 0xFF));
    const int b = mix(s.blue, int(d & 0xFF));
    return (std::uint32_t(na) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

// The packed over blend of the blits with weight l (0..255): red and blue in
// one word, green in another, without alpha.
inline std::uint32_t packed_over(std::uint32_t d, std::uint32_t s, std::uint32_t l) {
    const std::uint32_t rb = ((((d & 0x00FF00FF) * (256 - l)) >> 8) + (((s & 0x00FF00FF) * l) >> 8)) & 0x00FF00FF;
    const std::uint32_t g = ((((d & 0xFF00) * (256 - l)) >> 8) + (((s & 0xFF00) * l) >> 8)) & 0xFF00;
    return rb | g;
}

// A source pixel s of alpha sa drawn over d by the blits' untinted rule.
// Source alpha 0 leaves d unchanged.
inline std::uint32_t blit_over(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t sa = alpha_of(s);
    if (sa == 0) return d;
    const std::uint32_t da = alpha_of(d);
    const std::uint32_t na = da + (255 - da) * sa / 255;
    const std::uint32_t l = 255 * sa / na;
    return packed_over(d, s, l) | (na << 24);
}

}  // namespace Kiln::pixel
