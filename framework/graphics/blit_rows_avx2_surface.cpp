// The row kernels of the display's surfaces eight pixels (sixteen 16-bit
// words) at a time on processors with AVX2, as the four-pixel forms of
// blit_rows_sse2_surface.cpp. Built for AVX2 alone (see blit_rows_avx2.cpp).

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_pixel.h"
#include "framework/graphics/blit_rows_walk.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "framework/graphics/blit_rows_avx2_lanes.h"

namespace Kiln::blit_rows {

namespace {

// The rule's word arithmetic in 32-bit lanes (every product is under 2^32).
void over_premultiplied_row(std::uint32_t* out, const std::uint32_t* src, std::size_t count,
                            std::uint32_t colour_bits) {
    std::size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha_bits = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i bits = _mm256_set1_epi32(int(colour_bits));
    const __m256i rb_mask = _mm256_set1_epi32(0xFF00FF), g_mask = _mm256_set1_epi32(0xFF00);
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // A group with eight zero alphas is passed over with the destination neither read nor
        // written, which gives the same result as premultiplied_pixel returning d for a zero
        // alpha.
        if (_mm256_testz_si256(v, alpha_bits)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        const __m256i a = _mm256_srli_epi32(v, 24);
        // The destination's weight runs from 256 down to 1. At alpha 128 a channel of 200 becomes
        // 200 * 128 >> 8 = 100; at alpha 255 the weight 1 leaves 255 * 1 >> 8 = 0, so an opaque
        // source replaces the colour entirely.
        const __m256i inv = _mm256_sub_epi32(_mm256_set1_epi32(256), a);
        // Red and blue share one product, eight empty bits apart. The shift drops red's fraction
        // into the green byte, so the second mask has to clear it before the parts are added.
        const __m256i rb =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, rb_mask), inv), 8), rb_mask);
        const __m256i g =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, g_mask), inv), 8), g_mask);
        // These adds do not saturate. A source channel no greater than its alpha keeps the sum
        // within 255, but a greater one can carry into the next channel. The top byte comes from
        // the source alone, since neither destination part reaches it, and `bits` then decides
        // which bits are stored.
        const __m256i blended = _mm256_and_si256(_mm256_add_epi32(_mm256_add_epi32(v, rb), g), bits);
        // Lanes with zero alpha take back d whole; the blended value would have lost the
        // destination's top byte and gained any colour left in the source.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_blendv_epi8(blended, d, _mm256_cmpeq_epi32(a, zero)));
    }
    for (; i < count; ++i) out[i] = premultiplied_pixel(out[i], src[i], colour_bits);
}

// The tinted blend in 16-bit lanes, as the four-pixel form (blit_rows_sse2_surface.cpp).
template <bool Grey>
void over_premultiplied_tinted_rows(const Rows& rows, const SurfaceTint& tint) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i channels = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i tint_alpha = _mm256_set1_epi32(int(tint.alpha));
    const __m256i opaque = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
    const short f0 = short(tint.factor[0]), f1 = short(tint.factor[1]), f2 = short(tint.factor[2]);
    // One factor per 16-bit lane, from the pixel's lowest byte upwards. The 0 in the fourth lane
    // keeps the source's alpha out of the sum.
    const __m256i factors = _mm256_setr_epi16(f0, f1, f2, 0, f0, f1, f2, 0, f0, f1, f2, 0, f0, f1, f2, 0);
    const __m256i low_lane = _mm256_set1_epi64x(0xFFFF);
    const bool plain_opaque = tint.alpha == 255;
    const auto half = [&](__m256i d, __m256i v, __m256i w) {
        const __m256i p = _mm256_mullo_epi16(d, w), x = _mm256_mullo_epi16(v, factors);
        __m256i sum = _mm256_add_epi16(p, x);
        // In the grey form a carry out of the lowest lane is added to the third, as when both lie
        // in one 32-bit word. The saturating and the wrapping sum differ just where a carry
        // occurred, and subtracting 0xFFFF adds 1. If the lowest sum is 65600 and the third is
        // 0x12FF, the third becomes 0x1300 and its channel 0x13 instead of 0x12.
        if constexpr (Grey) {
            const __m256i no_carry = _mm256_cmpeq_epi16(_mm256_adds_epu16(p, x), sum);
            sum = _mm256_sub_epi16(sum, _mm256_slli_epi64(_mm256_andnot_si256(no_carry, low_lane), 32));
        }
        return _mm256_srli_epi16(sum, 8);
    };
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 8 <= rows.width; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            const __m256i a = _mm256_srli_epi32(v, 24);
            if (_mm256_testz_si256(a, a)) continue;
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            const __m256i x = _mm256_mullo_epi16(a, tint_alpha);
            // Division by 255 without a divide, exact for products up to 255 * 255. Alphas 128 and
            // 128 give x = 16384, then (16384 + 1 + 64) >> 8 = 64.
            const __m256i ta =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 8)), 8);
            __m256i w = _mm256_sub_epi32(_mm256_set1_epi32(256), ta);
            // An opaque pixel under a tint alpha of 255 would still have w = 1, and that small
            // share of d can raise a channel by one: 4736 >> 8 is 18, but (4736 + 200) >> 8 is 19.
            // Zero weight removes the destination altogether.
            if (plain_opaque) w = _mm256_andnot_si256(_mm256_cmpeq_epi32(a, opaque), w);
            // The weight is doubled into both halves of its lane, and the unpacks below double it
            // again, so that each of the pixel's four 16-bit lanes has it.
            const __m256i pairs = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
            const __m256i lo = half(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(v, zero),
                                    _mm256_unpacklo_epi32(pairs, pairs));
            const __m256i hi = half(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(v, zero),
                                    _mm256_unpackhi_epi32(pairs, pairs));
            // The unpacks and this pack both work within 128-bit halves, so the pixels return to
            // their places with no permute. The mask leaves a blended pixel's top byte 0.
            const __m256i blended = _mm256_and_si256(_mm256_packus_epi16(lo, hi), channels);
            // The test is on the source's own alpha, not the tinted one. With alpha 1 and a tint
            // alpha of 100, `ta` is 0, yet the pixel is still blended and its top byte cleared.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm256_blendv_epi8(blended, d, _mm256_cmpeq_epi32(a, zero)));
        }
        for (; i < rows.width; ++i) out[i] = rule::tinted_premultiplied(out[i], src[i], tint);
    });
}

// The 256-bit packs work within each 128-bit half: their quarters put back
// in order.
KILN_INLINE __m256i in_order(__m256i packed) { return _mm256_permute4x64_epi64(packed, 0xD8); }

// The low halves of sixteen 32-bit values (a's eight, then b's) as 16-bit
// words.
KILN_INLINE __m256i low_halves(__m256i a, __m256i b) {
    // The pack saturates signed values, so each low half is first sign-extended to fit. 0x1234F800
    // becomes 0xFFFFF800 and packs to 0xF800; packed directly it would become 0x7FFF.
    return in_order(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                                       _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16)));
}

// Sixteen 16-bit words, as the four-pixel form (blit_rows_sse2_surface.cpp); the packs
// work within each 128-bit half, so their quarters are put back in order.
void add_premultiplied_16_rows(const Rows16& rows, const std::uint16_t masks[3]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour_bits = _mm256_set1_epi32(0x00FFFFFF);
    __m256i mask[3];
    __m128i lift[3];
    for (int k = 0; k < 3; ++k) {
        mask[k] = _mm256_set1_epi16(short(masks[k]));
        // The shift count is known only at run time, so it is held in a 128-bit register, the form
        // that the 16-bit shifts by a variable count take.
        lift[k] = _mm_cvtsi32_si128(rule::lift_of(masks[k]));
    }
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 16 <= rows.width; i += 16) {
            const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
            const __m256i c0 = _mm256_and_si256(v0, colour_bits), c1 = _mm256_and_si256(v1, colour_bits);
            // The top byte has no say here: a source pixel adds nothing when its low 24 bits are
            // zero, whatever its alpha.
            if (_mm256_testz_si256(c0, c0) && _mm256_testz_si256(c1, c1)) continue;
            // The comparison results are 0 or -1, which the signed pack keeps as they are. The
            // reordering lines them up with the words of d and v.
            const __m256i none = in_order(
                _mm256_packs_epi32(_mm256_cmpeq_epi32(c0, zero), _mm256_cmpeq_epi32(c1, zero)));
            const __m256i v = low_halves(v0, v1);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            __m256i sum = zero;
            for (int k = 0; k < 3; ++k) {
                // Lifting a field to the top of its word lets the saturating add hold it to its
                // maximum. With mask 0x07E0 and a lift of 5, fields 40 and 30 become 40960 and
                // 30720; the sum stops at 65535, comes back as 0x07FF, and the mask leaves 0x07E0,
                // which is 63.
                const __m256i a = _mm256_sll_epi16(_mm256_and_si256(d, mask[k]), lift[k]);
                const __m256i b = _mm256_sll_epi16(_mm256_and_si256(v, mask[k]), lift[k]);
                sum = _mm256_or_si256(
                    sum, _mm256_and_si256(_mm256_srl_epi16(_mm256_adds_epu16(a, b), lift[k]), mask[k]));
            }
            // Words that gain nothing keep all their bits, including those outside the three
            // masks, which `sum` lacks.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(sum, d, none));
        }
        for (; i < rows.width; ++i) out[i] = std::uint16_t(rule::add_premultiplied_16(out[i], src[i], masks));
    });
}

// Sixteen 16-bit words, as the eight-word form (blit_rows_sse2_surface.cpp).
void over_premultiplied_16_rows(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bits = _mm256_set1_epi16(short(colour_bits));
    const __m256i c256 = _mm256_set1_epi32(256);
    __m256i mask[3];
    for (int k = 0; k < 3; ++k) mask[k] = _mm256_set1_epi16(short(masks[k]));
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 16 <= rows.width; i += 16) {
            const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
            const __m256i a0 = _mm256_srli_epi32(v0, 24), a1 = _mm256_srli_epi32(v1, 24);
            if (_mm256_testz_si256(a0, a0) && _mm256_testz_si256(a1, a1)) continue;
            const __m256i clear = in_order(_mm256_packs_epi32(_mm256_cmpeq_epi32(a0, zero), _mm256_cmpeq_epi32(a1, zero)));
            // The weight (256 - alpha) * 256 is cut to its top five bits, so it moves in steps of
            // 8 out of 256: alpha 128 gives 0x8000, and alphas from 249 up give 0. At alpha 0 the
            // value 65536 wraps to 0 in a 16-bit word, which would erase the destination, so the
            // final blend by `clear` is essential.
            const __m256i k = _mm256_and_si256(
                _mm256_slli_epi16(in_order(_mm256_packs_epi32(_mm256_sub_epi32(c256, a0), _mm256_sub_epi32(c256, a1))), 8),
                _mm256_set1_epi16(short(0xF800)));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            __m256i b = zero;
            // The high half of the product is the field times k / 65536, still in its place, and
            // the mask drops the fraction below it. With mask 0xF800 and k = 0x8000, 0xF800 gives
            // 0x7C00, then 0x7800: 31 becomes 15.
            for (int c = 0; c < 3; ++c)
                b = _mm256_or_si256(b, _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(d, mask[c]), k), mask[c]));
            // A plain word add: a field that overflowed would carry into its neighbour, so the
            // source fields must already be scaled by their alpha.
            const __m256i blended = _mm256_and_si256(_mm256_add_epi16(low_halves(v0, v1), b), bits);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(blended, d, clear));
        }
        for (; i < rows.width; ++i) out[i] = std::uint16_t(rule::premultiplied_16(out[i], src[i], masks, colour_bits));
    });
}

void add_premultiplied_row(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    std::size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour_bits = _mm256_set1_epi32(0x00FFFFFF);
    for (; i + 8 <= count; i += 8) {
        const __m256i v =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), colour_bits);
        if (_mm256_testz_si256(v, v)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        // Both top bytes are cleared before the add, so a changed pixel is stored with top byte 0,
        // as add_premultiplied_pixel does. Each colour byte stops at 255: 200 + 100 gives 255.
        const __m256i sum = _mm256_adds_epu8(_mm256_and_si256(d, colour_bits), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_blendv_epi8(sum, d, _mm256_cmpeq_epi32(v, zero)));
    }
    for (; i < count; ++i) out[i] = add_premultiplied_pixel(out[i], src[i]);
}

}  // namespace

void over_premultiplied_avx2(const Rows& rows, std::uint32_t colour_bits) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        over_premultiplied_row(out, src, rows.width, colour_bits);
    });
}

void over_premultiplied_tinted_avx2(const Rows& rows, const SurfaceTint& tint) {
    // The grey choice is made once per call, outside the loops, so the carry step is compiled into
    // one form and left out of the other.
    if (tint.grey)
        over_premultiplied_tinted_rows<true>(rows, tint);
    else
        over_premultiplied_tinted_rows<false>(rows, tint);
}

void add_premultiplied_16_avx2(const Rows16& rows, const std::uint16_t masks[3]) {
    add_premultiplied_16_rows(rows, masks);
}

void over_premultiplied_16_avx2(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits) {
    over_premultiplied_16_rows(rows, masks, colour_bits);
}

void add_premultiplied_avx2(const Rows& rows) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) { add_premultiplied_row(out, src, rows.width); });
}

}  // namespace Kiln::blit_rows

#endif
