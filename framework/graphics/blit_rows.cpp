#include "framework/graphics/blit_rows.h"

#include "framework/graphics/pixel_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kiln::blit_rows {

namespace {

std::uint32_t over_opaque_pixel(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t sa = s >> 24;
    if (sa == 255) return s;
    if (sa == 0) return d;
    return pixel::packed_over(d, s, sa) | 0xFF000000u;
}

std::uint32_t add_pixel(std::uint32_t d, std::uint32_t s, bool translucent) {
    const std::uint32_t sa = translucent ? s >> 24 : 256;
    std::uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t sum = ((d >> shift) & 0xFF) + ((((s >> shift) & 0xFF) * sa) >> 8);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

#if defined(__SSE2__)

// Each pixel's alpha (the top byte of its 32-bit lane) spread over the four
// 16-bit lanes of that pixel, for the low and the high two pixels.
inline void alpha_lanes(__m128i s, __m128i& lo, __m128i& hi) {
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i pairs = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    lo = _mm_unpacklo_epi32(pairs, pairs);
    hi = _mm_unpackhi_epi32(pairs, pairs);
}

// Two pixels (in 16-bit lanes) of the packed over blend with weight l: red
// and green are (d * (256 - l) + s * l) >> 8, blue adds the two halves
// separately shifted, exactly as the packed word arithmetic does.
inline __m128i over_half(__m128i d, __m128i s, __m128i l) {
    const __m128i pd = _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(256), l));
    const __m128i ps = _mm_mullo_epi16(s, l);
    const __m128i joint = _mm_srli_epi16(_mm_add_epi16(pd, ps), 8);
    const __m128i split = _mm_add_epi16(_mm_srli_epi16(pd, 8), _mm_srli_epi16(ps, 8));
    const __m128i blue = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    return _mm_or_si128(_mm_and_si128(blue, split), _mm_andnot_si128(blue, joint));
}

#endif

}  // namespace

void over_opaque(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
    const __m128i alpha_bits = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i a = _mm_srli_epi32(s, 24);
        const __m128i is_opaque = _mm_cmpeq_epi32(a, opaque);
        const __m128i is_clear = _mm_cmpeq_epi32(a, zero);
        const int opaque_mask = _mm_movemask_epi8(is_opaque);
        if (opaque_mask == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
            continue;
        }
        if (_mm_movemask_epi8(is_clear) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        __m128i l_lo, l_hi;
        alpha_lanes(s, l_lo, l_hi);
        const __m128i lo = over_half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), l_lo);
        const __m128i hi = over_half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), l_hi);
        const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), alpha_bits);
        const __m128i kept = _mm_or_si128(_mm_and_si128(is_opaque, s), _mm_and_si128(is_clear, d));
        const __m128i result = _mm_or_si128(kept, _mm_andnot_si128(_mm_or_si128(is_opaque, is_clear), blended));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
#endif
    for (; i < count; ++i) out[i] = over_opaque_pixel(out[i], src[i]);
}

void add(std::uint32_t* out, const std::uint32_t* src, std::size_t count, bool translucent) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour_bits = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (translucent) {
            __m128i l_lo, l_hi;
            alpha_lanes(s, l_lo, l_hi);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), l_lo), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), l_hi), 8);
            s = _mm_packus_epi16(lo, hi);
        }
        const __m128i sum = _mm_adds_epu8(d, _mm_and_si128(s, colour_bits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sum);
    }
#endif
    for (; i < count; ++i) out[i] = add_pixel(out[i], src[i], translucent);
}

}  // namespace Kiln::blit_rows
