// What the AVX2 row kernels of pictures (blit_rows_avx2.cpp,
// blit_rows_avx2_over_any.cpp) and of surfaces (blit_rows_avx2_surface.cpp)
// share: the packed over blend of eight pixels in 16-bit lane pairs and its
// tint lanes. For files built for AVX2 only; everything here has internal
// linkage, as in blit_rows_walk.h, so no copy of it is ever taken for a
// processor without AVX2.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "framework/graphics/blit_rows.h"

namespace Kiln::blit_rows {
namespace {

#define KILN_INLINE __attribute__((always_inline)) inline

enum class TintKind { none, grey, colour };

// The tint's multipliers, channel << 8, in the 16-bit lanes of pair_blend:
// `rb` for blue and red, `ga` for green and alpha (0 for alpha). A grey
// tint has red's in every lane of both. The blends' constants come with
// them: handed in from outside the row loops they stay where they are
// (in registers, or read from memory as operands), where the compiler
// would otherwise build each one anew from an integer for every group.
struct TintLanes {
    __m256i rb, ga;
    __m256i low_bytes = _mm256_set1_epi32(0x00FF00FF);
    __m256i high_bytes = _mm256_set1_epi16(short(0xFF00));
    // Blue's lane keeps each part's high byte, red's the whole part.
    __m256i kept = _mm256_set1_epi32(int(0xFFFFFF00u));
    __m256i lane256 = _mm256_set1_epi16(256);
    __m256i alpha_bits = _mm256_set1_epi32(int(0xFF000000u));
};

// Each pixel's weight l (its 32-bit lane 0..255) as the lane pair
// l | l << 16 of pair_blend, taken from an alpha byte in one shuffle.
KILN_INLINE __m256i alpha_pairs(__m256i s) {
    const char n = -128;
    return _mm256_shuffle_epi8(s, _mm256_setr_epi8(3, n, 3, n, 7, n, 7, n, 11, n, 11, n, 15, n, 15, n, 3, n, 3, n, 7, n,
                                                   7, n, 11, n, 11, n, 15, n, 15, n));
}
KILN_INLINE __m256i weight_pairs(__m256i l) { return _mm256_or_si256(l, _mm256_slli_epi32(l, 16)); }

// The packed over blend of eight pixels with weight l, given as the lane
// pairs w = l | l << 16 (each l 0..255), worked in 16-bit lanes in two
// channel pairs: blue and red (the word's 0x00FF00FF bytes) in one vector,
// green and alpha (its 0xFF00FF00 bytes, shifted down) in the other, so
// nothing is unpacked or packed. Each channel is the rule's: p = d * (256 -
// l) and x the source's part, red and green (p + x) >> 8, blue (p >> 8) +
// (x >> 8), which is ((p & 0xFF00) + (x & 0xFF00)) >> 8, exactly as the
// packed word arithmetic gives them. The source's part is s * l untinted;
// with a colour tint (s * l * (c << 8)) >> 16; with a grey one red and blue
// are tinted first, ((s * (c << 8)) >> 16) * l, and green weighed first.
// Every product and sum stays under 65536 and every result under 256, so
// blue and red come back to their bytes with one shift and green and alpha
// with a mask; the alpha byte comes out as the blend of the alpha bytes, for
// the caller to set.
template <TintKind kind>
KILN_INLINE __m256i pair_blend(__m256i d, __m256i s, __m256i w, const TintLanes& t) {
    const __m256i low_bytes = t.low_bytes, kept = t.kept;
    const __m256i inv = _mm256_sub_epi16(t.lane256, w);
    const __m256i d_rb = _mm256_and_si256(d, low_bytes), d_ga = _mm256_srli_epi16(d, 8);
    const __m256i s_rb = _mm256_and_si256(s, low_bytes), s_ga = _mm256_srli_epi16(s, 8);
    const __m256i p_rb = _mm256_mullo_epi16(d_rb, inv), p_ga = _mm256_mullo_epi16(d_ga, inv);
    __m256i x_rb, x_ga;
    if constexpr (kind == TintKind::none) {
        x_rb = _mm256_mullo_epi16(s_rb, w);
        x_ga = _mm256_mullo_epi16(s_ga, w);
    } else if constexpr (kind == TintKind::colour) {
        x_rb = _mm256_mulhi_epu16(_mm256_mullo_epi16(s_rb, w), t.rb);
        x_ga = _mm256_mulhi_epu16(_mm256_mullo_epi16(s_ga, w), t.ga);
    } else {
        x_rb = _mm256_mullo_epi16(_mm256_mulhi_epu16(s_rb, t.rb), w);
        x_ga = _mm256_mulhi_epu16(_mm256_mullo_epi16(s_ga, w), t.ga);
    }
    const __m256i rb =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(p_rb, kept), _mm256_and_si256(x_rb, kept)), 8);
    const __m256i ga = _mm256_and_si256(_mm256_add_epi16(p_ga, x_ga), t.high_bytes);
    return _mm256_or_si256(rb, ga);
}

}  // namespace
}  // namespace Kiln::blit_rows
