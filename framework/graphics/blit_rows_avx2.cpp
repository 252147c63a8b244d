// The per-pixel normal blit (blit_rows::over_any) eight pixels at a time on
// processors with AVX2. This file alone is built for AVX2 and is only
// called once the processor has been found to have it; it uses nothing but
// the intrinsics, its own internal functions and the AVX2-only helpers of
// blit_rows_avx2.h, so no shared inline code is ever taken from here for a
// processor without them.
//
// Every channel is worked in its own 32-bit lane, with the rule's word
// arithmetic unchanged: each product of the rule fits 32 bits (the largest,
// a green channel times weight times tint, is 0xFF00 * 255 * 255 <
// 2^32), so lane products equal the rule's wider ones. The weight's
// division by the new alpha is done in single precision, as in the
// four-pixel kernel (see blit_rows.cpp), and truncates to the integer
// quotient. The last pixels of a row are read and written through lane
// masks, so no pixel is worked twice and none past the row is touched.
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_avx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace Kiln::blit_rows {

namespace {

__attribute__((always_inline)) inline __m256i over_255(__m256i x) {
    const __m256i one = _mm256_set1_epi32(1);
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 8)), 8);
}

// The packed over blend of the rule with weight l and 256 - l = inv.
__attribute__((always_inline)) inline __m256i packed_over(__m256i d, __m256i s, __m256i l, __m256i inv) {
    const __m256i rb_mask = _mm256_set1_epi32(0x00FF00FF), g_mask = _mm256_set1_epi32(0xFF00);
    const __m256i rb = _mm256_and_si256(
        _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, rb_mask), inv), 8),
                         _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(s, rb_mask), l), 8)),
        rb_mask);
    const __m256i g = _mm256_and_si256(
        _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, g_mask), inv), 8),
                         _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(s, g_mask), l), 8)),
        g_mask);
    return _mm256_or_si256(rb, g);
}

// The same blend for the untinted kernel in 16-bit lanes (over_half8); the
// alpha byte comes out 0.
__attribute__((always_inline)) inline __m256i packed_over_16(__m256i d, __m256i s, __m256i l) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pairs = _mm256_or_si256(l, _mm256_slli_epi32(l, 16));
    const __m256i lo = over_half8(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero),
                                  _mm256_unpacklo_epi32(pairs, pairs));
    const __m256i hi = over_half8(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero),
                                  _mm256_unpackhi_epi32(pairs, pairs));
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
}

enum class TintKind { none, grey, colour };

// Eight pixels; `lanes` (all ones, or the mask of a row's last pixels)
// says which are read and written.
template <TintKind kind>
__attribute__((always_inline)) inline void step(std::uint32_t* out, const std::uint32_t* src, __m256i lanes,
                                                bool whole, const Tint& tint) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i s = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src))
                            : _mm256_maskload_epi32(reinterpret_cast<const int*>(src), lanes);
    __m256i m = _mm256_srli_epi32(s, 24);
    if constexpr (kind != TintKind::none) m = over_255(_mm256_mullo_epi32(_mm256_set1_epi32(int(tint.alpha)), m));
    const __m256i skip = _mm256_cmpeq_epi32(m, zero);
    const __m256i write = _mm256_andnot_si256(skip, lanes);
    if (_mm256_testz_si256(write, write)) return;
    const __m256i d = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out))
                            : _mm256_maskload_epi32(reinterpret_cast<const int*>(out), lanes);
    const __m256i da = _mm256_srli_epi32(d, 24);
    __m256i na = c255, l = m;
    const __m256i translucent = _mm256_andnot_si256(_mm256_cmpeq_epi32(da, c255), write);
    if (!_mm256_testz_si256(translucent, translucent)) {
        na = _mm256_add_epi32(da, over_255(_mm256_mullo_epi32(_mm256_sub_epi32(c255, da), m)));
        // Skipped lanes may have na = 0; they divide by 1 instead.
        const __m256 divisor = _mm256_cvtepi32_ps(_mm256_max_epi32(na, _mm256_set1_epi32(1)));
        l = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi32(c255, m)), divisor));
    }
    const __m256i inv = _mm256_sub_epi32(_mm256_set1_epi32(256), l);
    __m256i colour;
    if constexpr (kind == TintKind::none) {
        colour = packed_over_16(d, s, l);
    } else {
        const __m256i cr = _mm256_set1_epi32(int(tint.red));
        const __m256i g_mask = _mm256_set1_epi32(0xFF00);
        // Green: ((s & 0xFF00) * l * c >> 16) + ((d & 0xFF00) * (256 - l) >> 8).
        auto green = [&](__m256i c) {
            return _mm256_and_si256(
                _mm256_add_epi32(
                    _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(_mm256_and_si256(s, g_mask), l), c), 16),
                    _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, g_mask), inv), 8)),
                g_mask);
        };
        if constexpr (kind == TintKind::grey) {
            const __m256i rb_mask = _mm256_set1_epi32(0x00FF00FF);
            const __m256i tinted =
                _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(s, rb_mask), cr), 8), rb_mask);
            colour = _mm256_or_si256(_mm256_and_si256(packed_over(d, tinted, l, inv), rb_mask), green(cr));
        } else {
            const __m256i r_mask = _mm256_set1_epi32(0xFF0000), b_mask = _mm256_set1_epi32(0xFF);
            const __m256i r = _mm256_and_si256(
                _mm256_add_epi32(
                    _mm256_srli_epi32(
                        _mm256_mullo_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(s, r_mask), l), 8), cr),
                        8),
                    _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, r_mask), inv), 8)),
                r_mask);
            const __m256i b = _mm256_and_si256(
                _mm256_add_epi32(
                    _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(_mm256_and_si256(s, b_mask), l),
                                                         _mm256_set1_epi32(int(tint.blue))),
                                      16),
                    _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, b_mask), inv), 8)),
                b_mask);
            colour = _mm256_or_si256(_mm256_or_si256(r, green(_mm256_set1_epi32(int(tint.green)))), b);
        }
    }
    const __m256i blended = _mm256_or_si256(colour, _mm256_slli_epi32(na, 24));
    const __m256i result = _mm256_blendv_epi8(d, blended, write);
    if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), result);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out), lanes, result);
}

template <TintKind kind>
std::size_t rows(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint& tint) {
    const __m256i all = _mm256_set1_epi32(-1);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) step<kind>(out + i, src + i, all, true, tint);
    if (i < count) {
        const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(count - i)), index);
        step<kind>(out + i, src + i, lanes, false, tint);
    }
    return count;
}

}  // namespace

std::size_t over_any_avx2(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint* tint) {
    if (!tint) return rows<TintKind::none>(out, src, count, Tint{});
    if (tint->grey) return rows<TintKind::grey>(out, src, count, *tint);
    return rows<TintKind::colour>(out, src, count, *tint);
}

}  // namespace Kiln::blit_rows

#endif
