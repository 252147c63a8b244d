// The row kernels of the display's surfaces four pixels (eight 16-bit
// words) at a time (SSE2): the blends and additive copies of premultiplied
// source values onto 32-bit and 16-bit surface rows. The choice between
// these and their eight-pixel forms (blit_rows_avx2_surface.cpp) is made in
// blit_rows.cpp.
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_pixel.h"
#include "framework/graphics/blit_rows_walk.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Kiln::blit_rows {

#if defined(__SSE2__)

namespace {

// The destination's part of each channel, ((d_c << 8) * (256 - a)) >> 16
// = (d_c * (256 - a)) >> 8 as the rule's word products give it (its masks
// keep exactly these bits), one high multiply per 16-bit lane; lanes of
// alpha 0 (where 256 << 8 does not fit) keep the destination instead.
void over_premultiplied_row(std::uint32_t* out, const std::uint32_t* src, std::size_t count,
                            std::uint32_t colour_bits) {
    std::size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i bits = _mm_set1_epi32(int(colour_bits));
    const __m128i channels = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i a = _mm_srli_epi32(v, 24);
        const __m128i clear = _mm_cmpeq_epi32(a, zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        // (256 - a) << 8 in every 16-bit lane of its pixel.
        const __m128i inv = _mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(256), a), 8);
        const __m128i pairs = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
        const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(pairs, pairs));
        const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(pairs, pairs));
        const __m128i kept = _mm_and_si128(_mm_packus_epi16(lo, hi), channels);
        const __m128i blended = _mm_and_si128(_mm_add_epi32(v, kept), bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, blended)));
    }
    for (; i < count; ++i) out[i] = premultiplied_pixel(out[i], src[i], colour_bits);
}

// The tinted blend in 16-bit lanes: each channel's sum d_c * w + v_c * f_c
// is formed modulo 65536 (both products fit 16 bits), whose high byte is the
// rule's (sum >> 8) & 0xFF. For a grey tint a low-byte sum that passed 0xFFFF
// (the saturating sum differs from the wrapped one) adds one to the top
// channel's sum of the same pixel.
template <bool Grey>
void over_premultiplied_tinted_rows(const Rows& rows, const SurfaceTint& tint) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i channels = _mm_set1_epi32(0x00FFFFFF);
    const __m128i tint_alpha = _mm_set1_epi32(int(tint.alpha));
    const __m128i opaque = _mm_set1_epi32(255), one = _mm_set1_epi32(1);
    const __m128i factors = _mm_setr_epi16(short(tint.factor[0]), short(tint.factor[1]), short(tint.factor[2]), 0,
                                           short(tint.factor[0]), short(tint.factor[1]), short(tint.factor[2]), 0);
    const __m128i low_lane = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const bool plain_opaque = tint.alpha == 255;
    const auto half = [&](__m128i d, __m128i v, __m128i w) {
        const __m128i p = _mm_mullo_epi16(d, w), x = _mm_mullo_epi16(v, factors);
        __m128i sum = _mm_add_epi16(p, x);
        if constexpr (Grey) {
            const __m128i no_carry = _mm_cmpeq_epi16(_mm_adds_epu16(p, x), sum);
            sum = _mm_sub_epi16(sum, _mm_slli_epi64(_mm_andnot_si128(no_carry, low_lane), 32));
        }
        return _mm_srli_epi16(sum, 8);
    };
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 4 <= rows.width; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i a = _mm_srli_epi32(v, 24);
            const __m128i clear = _mm_cmpeq_epi32(a, zero);
            if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            const __m128i x = _mm_mullo_epi16(a, tint_alpha);
            const __m128i ta = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);
            __m128i w = _mm_sub_epi32(_mm_set1_epi32(256), ta);
            if (plain_opaque) w = _mm_andnot_si128(_mm_cmpeq_epi32(a, opaque), w);
            const __m128i pairs = _mm_or_si128(w, _mm_slli_epi32(w, 16));
            const __m128i lo = half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(v, zero),
                                    _mm_unpacklo_epi32(pairs, pairs));
            const __m128i hi = half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(v, zero),
                                    _mm_unpackhi_epi32(pairs, pairs));
            const __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), channels);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, blended)));
        }
        for (; i < rows.width; ++i) out[i] = rule::tinted_premultiplied(out[i], src[i], tint);
    });
}

// The low halves of eight 32-bit values (a's four, then b's) as 16-bit words.
inline __m128i low_halves(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

}  // namespace

void over_premultiplied_tinted_sse2(const Rows& rows, const SurfaceTint& tint) {
    if (tint.grey)
        over_premultiplied_tinted_rows<true>(rows, tint);
    else
        over_premultiplied_tinted_rows<false>(rows, tint);
}

void over_premultiplied_sse2(const Rows& rows, std::uint32_t colour_bits) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        over_premultiplied_row(out, src, rows.width, colour_bits);
    });
}

void add_premultiplied_sse2(const Rows& rows) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour_bits = _mm_set1_epi32(0x00FFFFFF);
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 4 <= rows.width; i += 4) {
            const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), colour_bits);
            const __m128i none = _mm_cmpeq_epi32(v, zero);
            if (_mm_movemask_epi8(none) == 0xFFFF) continue;
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            const __m128i sum = _mm_adds_epu8(_mm_and_si128(d, colour_bits), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, sum)));
        }
        for (; i < rows.width; ++i) out[i] = add_premultiplied_pixel(out[i], src[i]);
    });
}

// Eight 16-bit words: each channel lifted so that its top bit is bit 15,
// summed with unsigned saturation (a sum past the channel's top saturates
// to all ones, which the mask then holds to the channel's maximum) and
// brought back. The source words are the low halves of the 32-bit values.
void add_premultiplied_16_sse2(const Rows16& rows, const std::uint16_t masks[3]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour_bits = _mm_set1_epi32(0x00FFFFFF);
    __m128i mask[3], lift[3];
    for (int k = 0; k < 3; ++k) {
        mask[k] = _mm_set1_epi16(short(masks[k]));
        lift[k] = _mm_cvtsi32_si128(rule::lift_of(masks[k]));
    }
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 8 <= rows.width; i += 8) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
            const __m128i none = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_and_si128(v0, colour_bits), zero),
                                                 _mm_cmpeq_epi32(_mm_and_si128(v1, colour_bits), zero));
            if (_mm_movemask_epi8(none) == 0xFFFF) continue;
            const __m128i v = low_halves(v0, v1);
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            __m128i sum = zero;
            for (int k = 0; k < 3; ++k) {
                const __m128i a = _mm_sll_epi16(_mm_and_si128(d, mask[k]), lift[k]);
                const __m128i b = _mm_sll_epi16(_mm_and_si128(v, mask[k]), lift[k]);
                sum = _mm_or_si128(sum, _mm_and_si128(_mm_srl_epi16(_mm_adds_epu16(a, b), lift[k]), mask[k]));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, sum)));
        }
        for (; i < rows.width; ++i) out[i] = std::uint16_t(rule::add_premultiplied_16(out[i], src[i], masks));
    });
}

// Eight 16-bit words; each channel's product with k over 32 is one high
// multiply by k << 11.
void over_premultiplied_16_sse2(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bits = _mm_set1_epi16(short(colour_bits));
    const __m128i c256 = _mm_set1_epi32(256);
    __m128i mask[3];
    for (int k = 0; k < 3; ++k) mask[k] = _mm_set1_epi16(short(masks[k]));
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 8 <= rows.width; i += 8) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
            const __m128i a0 = _mm_srli_epi32(v0, 24), a1 = _mm_srli_epi32(v1, 24);
            const __m128i clear = _mm_packs_epi32(_mm_cmpeq_epi32(a0, zero), _mm_cmpeq_epi32(a1, zero));
            if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
            // (256 - a) >> 3 << 11 = (256 - a) << 8 with its low 11 bits cleared.
            const __m128i k = _mm_and_si128(_mm_slli_epi16(_mm_packs_epi32(_mm_sub_epi32(c256, a0), _mm_sub_epi32(c256, a1)), 8),
                                            _mm_set1_epi16(short(0xF800)));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            __m128i b = zero;
            for (int c = 0; c < 3; ++c)
                b = _mm_or_si128(b, _mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(d, mask[c]), k), mask[c]));
            const __m128i blended = _mm_and_si128(_mm_add_epi16(low_halves(v0, v1), b), bits);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, blended)));
        }
        for (; i < rows.width; ++i) out[i] = std::uint16_t(rule::premultiplied_16(out[i], src[i], masks, colour_bits));
    });
}

#endif

// Eight pixels at a time in 16-bit lanes. With c a channel's field (mask >>
// shift, at most 6 bits), the rule's ((d & mask) w + (v & mask) f) >> 8 &
// mask is ((dc w + vc f) << shift) >> 8 & mask, and dc w + vc f stays below
// 63 * 511 < 65536; ta = a A / 255 with a A at most 255 * 255, where
// (x + 1 + (x >> 8)) >> 8 is x / 255 exactly.
std::size_t over_premultiplied_tinted_16(const Rows16& rows, const SurfaceTint16& tint) {
#if defined(__SSE2__)
    const std::size_t whole = rows.width - rows.width % 8;
    const __m128i A = _mm_set1_epi16(short(tint.alpha)), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
    const __m128i w_opaque_tint = tint.alpha == 255 ? _mm_set1_epi16(-1) : _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    __m128i field[3], mask[3], factor[3], up[3], down[3], shift[3];
    for (int k = 0; k < 3; ++k) {
        const int at = tint.masks[k] ? __builtin_ctz(tint.masks[k]) : 0;
        field[k] = _mm_set1_epi16(short(tint.masks[k] >> at));
        mask[k] = _mm_set1_epi16(short(tint.masks[k]));
        factor[k] = _mm_set1_epi16(short(tint.factor[k]));
        shift[k] = _mm_cvtsi32_si128(at);
        up[k] = _mm_cvtsi32_si128(at >= 8 ? at - 8 : 0);
        down[k] = _mm_cvtsi32_si128(at >= 8 ? 0 : 8 - at);
    }
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < whole; i += 8) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
            // The values' low words (sign-extended so that they pack as
            // they are) and their alphas.
            const __m128i v = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v0, 16), 16),
                                              _mm_srai_epi32(_mm_slli_epi32(v1, 16), 16));
            const __m128i a = _mm_packs_epi32(_mm_srli_epi32(v0, 24), _mm_srli_epi32(v1, 24));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            const __m128i x_ = _mm_mullo_epi16(a, A);
            const __m128i ta = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x_, one), _mm_srli_epi16(x_, 8)), 8);
            const __m128i opaque = _mm_and_si128(_mm_cmpeq_epi16(a, full), w_opaque_tint);
            const __m128i w = _mm_andnot_si128(opaque, _mm_sub_epi16(_mm_set1_epi16(256), ta));
            __m128i result = zero;
            for (int k = 0; k < 3; ++k) {
                const __m128i dc = _mm_and_si128(_mm_srl_epi16(d, shift[k]), field[k]);
                const __m128i vc = _mm_and_si128(_mm_srl_epi16(v, shift[k]), field[k]);
                const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(dc, w), _mm_mullo_epi16(vc, factor[k]));
                const __m128i placed = _mm_srl_epi16(_mm_sll_epi16(sum, up[k]), down[k]);
                result = _mm_or_si128(result, _mm_and_si128(placed, mask[k]));
            }
            const __m128i clear = _mm_cmpeq_epi16(a, zero);
            result = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, result));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
        }
    });
    return whole;
#else
    (void)rows, (void)tint;
    return 0;
#endif
}

}  // namespace Kiln::blit_rows
