#include "framework/graphics/blit_rows.h"

#include "framework/graphics/blit_rows_avx2.h"
#include "framework/graphics/pixel_math.h"

#if defined(__SSE2__)
#include <immintrin.h>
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


// The same kernels eight pixels at a time, for processors with AVX2 (chosen
// at run time; the build assumes no more than SSE2). The 256-bit unpack and
// pack instructions work within each 128-bit half, so every step pairs the
// same lanes as the four-pixel form.
#define KILN_AVX2 __attribute__((target("avx2")))

KILN_AVX2 inline void alpha_lanes8(__m256i s, __m256i& lo, __m256i& hi) {
    const __m256i a = _mm256_srli_epi32(s, 24);
    const __m256i pairs = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    lo = _mm256_unpacklo_epi32(pairs, pairs);
    hi = _mm256_unpackhi_epi32(pairs, pairs);
}

KILN_AVX2 std::size_t over_opaque_avx2(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    std::size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(255);
    const __m256i alpha_bits = _mm256_set1_epi32(int(0xFF000000u));
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i a = _mm256_srli_epi32(s, 24);
        const __m256i is_opaque = _mm256_cmpeq_epi32(a, opaque);
        const __m256i is_clear = _mm256_cmpeq_epi32(a, zero);
        if (_mm256_movemask_epi8(is_opaque) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), s);
            continue;
        }
        if (_mm256_movemask_epi8(is_clear) == -1) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        __m256i l_lo, l_hi;
        alpha_lanes8(s, l_lo, l_hi);
        const __m256i lo = over_half8(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), l_lo);
        const __m256i hi = over_half8(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), l_hi);
        const __m256i blended = _mm256_or_si256(_mm256_packus_epi16(lo, hi), alpha_bits);
        const __m256i kept = _mm256_or_si256(_mm256_and_si256(is_opaque, s), _mm256_and_si256(is_clear, d));
        const __m256i result =
            _mm256_or_si256(kept, _mm256_andnot_si256(_mm256_or_si256(is_opaque, is_clear), blended));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
    }
    return i;
}

// The additive kernel weighs each colour byte by its pixel's alpha in 16-bit
// lanes: the multiplier lane holds alpha << 8, so the high half of the
// product is (s * alpha) >> 8 exactly, and the alpha byte's multiplier is 0,
// which leaves the destination alpha as it is.
KILN_AVX2 std::size_t add_avx2(std::uint32_t* out, const std::uint32_t* src, std::size_t count, bool translucent) {
    std::size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour_bits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alpha_bits = _mm256_set1_epi32(int(0xFF000000u));
    const char n = -128;
    const __m256i spread_lo =
        _mm256_setr_epi8(n, 3, n, 3, n, 3, n, n, n, 7, n, 7, n, 7, n, n, n, 3, n, 3, n, 3, n, n, n, 7, n, 7, n, 7, n, n);
    const __m256i spread_hi = _mm256_setr_epi8(n, 11, n, 11, n, 11, n, n, n, 15, n, 15, n, 15, n, n, n, 11, n, 11, n,
                                               11, n, n, n, 15, n, 15, n, 15, n, n);
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (translucent) {
            // Pixels of alpha 0 add nothing.
            if (_mm256_testz_si256(s, alpha_bits)) continue;
            const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, zero), _mm256_shuffle_epi8(s, spread_lo));
            const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, zero), _mm256_shuffle_epi8(s, spread_hi));
            s = _mm256_packus_epi16(lo, hi);
        } else {
            s = _mm256_and_si256(s, colour_bits);
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_adds_epu8(d, s));
    }
    return i;
}

bool g_avx2_allowed = true;

bool has_avx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && g_avx2_allowed;
}

#endif

}  // namespace

void allow_avx2(bool allowed) {
#if defined(__SSE2__)
    g_avx2_allowed = allowed;
#else
    (void)allowed;
#endif
}

void over_opaque(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (has_avx2()) i = over_opaque_avx2(out, src, count);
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
    if (has_avx2()) i = add_avx2(out, src, count, translucent);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour_bits = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (translucent) {
            // Pixels of alpha 0 add nothing.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero)) == 0xFFFF) continue;
            __m128i l_lo, l_hi;
            alpha_lanes(s, l_lo, l_hi);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), l_lo), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), l_hi), 8);
            s = _mm_packus_epi16(lo, hi);
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i sum = _mm_adds_epu8(d, _mm_and_si128(s, colour_bits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sum);
    }
#endif
    for (; i < count; ++i) out[i] = add_pixel(out[i], src[i], translucent);
}

std::size_t over_any(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint* tint) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (has_avx2()) return over_any_avx2(out, src, count, tint);
    // Four pixels in 32-bit lanes. Every product below has factors under
    // 65536 whose upper halves are zero, so the 16-bit multiplies form it
    // exactly. A product x of two channels (at most 255 * 255) over 255 is
    // (x + 1 + (x >> 8)) >> 8 exactly. The weight's division by the new
    // alpha is done in single precision: its quotient is at most 255 and a
    // true quotient that is not whole lies at least 1/255 from the next whole
    // number, far more than the rounding, so truncating gives the integer
    // quotient. Over opaque pixels the new alpha is 255 and the weight needs
    // no division at all.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i c256 = _mm_set1_epi32(256);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(1);
    auto over_255 = [one](__m128i x) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);
    };
    // Full 32-bit product of lanes a (< 65536) and b (< 65536, upper halves zero).
    auto product = [](__m128i a, __m128i b) {
        return _mm_or_si128(_mm_mullo_epi16(a, b), _mm_slli_epi32(_mm_mulhi_epu16(a, b), 16));
    };
    auto channel = [&](__m128i p, int shift) { return _mm_and_si128(_mm_srli_epi32(p, shift), byte); };
    const __m128i cr = _mm_set1_epi32(tint ? int(tint->red) : 0);
    const __m128i cg = _mm_set1_epi32(tint ? int(tint->green) : 0);
    const __m128i cb = _mm_set1_epi32(tint ? int(tint->blue) : 0);
    const __m128i ca = _mm_set1_epi32(tint ? int(tint->alpha) : 0);
    // The result of the four pixels from `at`; false when none changes.
    auto step = [&](std::size_t at, __m128i& result) __attribute__((always_inline)) -> bool {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
            __m128i m = _mm_srli_epi32(s, 24);
            if (tint) m = over_255(_mm_mullo_epi16(ca, m));
            const __m128i skip = _mm_cmpeq_epi32(m, zero);
            if (_mm_movemask_epi8(skip) == 0xFFFF) return false;
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + at));
            const __m128i da = _mm_srli_epi32(d, 24);
            __m128i na = c255, l = m;
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, c255)) != 0xFFFF) {
                na = _mm_add_epi32(da, over_255(_mm_mullo_epi16(_mm_sub_epi32(c255, da), m)));
                // Skipped lanes may have na = 0; they divide by 1 instead.
                const __m128 divisor = _mm_cvtepi32_ps(_mm_max_epi16(na, one));
                l = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_mullo_epi16(c255, m)), divisor));
            }
            const __m128i inv = _mm_sub_epi32(c256, l);
            __m128i colour;
            if (!tint) {
                const __m128i pairs = _mm_or_si128(l, _mm_slli_epi32(l, 16));
                const __m128i lo = over_half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero),
                                             _mm_unpacklo_epi32(pairs, pairs));
                const __m128i hi = over_half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero),
                                             _mm_unpackhi_epi32(pairs, pairs));
                colour = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
            } else {
                // Red and green (and, for a grey tint, only green) as
                // (s * l * c + 256 * d * (256 - l)) >> 16.
                auto joint = [&](int shift, __m128i c) {
                    const __m128i sl = product(_mm_mullo_epi16(channel(s, shift), l), c);
                    const __m128i dl = _mm_slli_epi32(_mm_mullo_epi16(channel(d, shift), inv), 8);
                    return _mm_srli_epi32(_mm_add_epi32(sl, dl), 16);
                };
                const __m128i g = joint(8, tint->grey ? cr : cg);
                __m128i r, b;
                if (tint->grey) {
                    // Red and blue tinted first, then the packed over blend.
                    const __m128i tr = _mm_srli_epi32(_mm_mullo_epi16(channel(s, 16), cr), 8);
                    const __m128i tb = _mm_srli_epi32(_mm_mullo_epi16(channel(s, 0), cr), 8);
                    r = _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi16(channel(d, 16), inv), _mm_mullo_epi16(tr, l)), 8);
                    b = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi16(channel(d, 0), inv), 8),
                                      _mm_srli_epi32(_mm_mullo_epi16(tb, l), 8));
                } else {
                    r = joint(16, cr);
                    b = _mm_add_epi32(_mm_srli_epi32(product(_mm_mullo_epi16(channel(s, 0), l), cb), 16),
                                      _mm_srli_epi32(_mm_mullo_epi16(channel(d, 0), inv), 8));
                }
                colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
            }
            const __m128i blended = _mm_or_si128(colour, _mm_slli_epi32(na, 24));
            result = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, blended));
            return true;
    };
    // A row of four or more whose length is not a multiple of four ends with
    // a group that overlaps the one before: it is worked out from the
    // pixels as they were and stored last, and each pixel's result depends
    // only on its own source and destination, so the overlap gets the same
    // values twice.
    __m128i last = zero;
    const bool overlap = count >= 4 && count % 4 != 0;
    const bool last_changes = overlap && step(count - 4, last);
    for (; i + 4 <= count; i += 4) {
        __m128i result;
        if (step(i, result)) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
    if (overlap) {
        if (last_changes) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 4), last);
        i = count;
    }
#else
    (void)out;
    (void)src;
    (void)count;
    (void)tint;
#endif
    return i;
}

}  // namespace Kiln::blit_rows
