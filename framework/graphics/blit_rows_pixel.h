// The per-pixel forms that the four- and eight-pixel row kernels
// (blit_rows_sse2*.cpp, blit_rows_avx2*.cpp) and the plain ones
// (blit_rows.cpp, without SSE2) finish their rows with. Internal linkage,
// as blit_rows_walk.h: each file that includes it gets its own copy.
#pragma once

#include <cstdint>

#include "framework/graphics/pixel_math.h"

namespace Kiln::blit_rows {
namespace {

inline std::uint32_t over_opaque_pixel(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t sa = s >> 24;
    if (sa == 255) return s;
    if (sa == 0) return d;
    return pixel::packed_over(d, s, sa) | 0xFF000000u;
}

inline std::uint32_t premultiplied_pixel(std::uint32_t d, std::uint32_t v, std::uint32_t colour_bits) {
    const std::uint32_t a = v >> 24;
    if (a == 0) return d;
    return (v + ((((d & 0xFF00FFu) * (256 - a)) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * (256 - a)) >> 8) & 0xFF00u)) &
           colour_bits;
}

inline std::uint32_t add_premultiplied_pixel(std::uint32_t d, std::uint32_t v) {
    if ((v & 0xFFFFFFu) == 0) return d;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t sum = ((d >> shift) & 0xFF) + ((v >> shift) & 0xFF);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

inline std::uint32_t add_pixel(std::uint32_t d, std::uint32_t s, bool translucent) {
    const std::uint32_t sa = translucent ? s >> 24 : 256;
    std::uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t sum = ((d >> shift) & 0xFF) + ((((s >> shift) & 0xFF) * sa) >> 8);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

}  // namespace
}  // namespace Kiln::blit_rows
