// The blit row kernels of pictures four pixels at a time (SSE2): the
// untinted blit onto an opaque destination, the additive blit, the per-pixel
// normal blit and the filtered stretch's blend. The choice between these and
// the other forms is made in blit_rows.cpp.
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_pixel.h"
#include "framework/graphics/blit_rows_walk.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>

namespace Kiln::blit_rows {

namespace {

// Each pixel's alpha (the top byte of its 32-bit lane) spread over the four
// 16-bit lanes of that pixel, for the low and the high two pixels.
inline void alpha_lanes(__m128i s, __m128i& lo, __m128i& hi) {
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i pairs = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    lo = _mm_unpacklo_epi32(pairs, pairs);
    hi = _mm_unpackhi_epi32(pairs, pairs);
}

// The weighted sum of the packed over blend in 16-bit lanes, two pixels:
// p is the destination's part d * (256 - l), x the source's; red and green
// are (p + x) >> 8, blue adds the two halves separately shifted, exactly as
// the packed word arithmetic does (every sum stays under 65536).
inline __m128i combine(__m128i p, __m128i x) {
    const __m128i joint = _mm_srli_epi16(_mm_add_epi16(p, x), 8);
    const __m128i split = _mm_add_epi16(_mm_srli_epi16(p, 8), _mm_srli_epi16(x, 8));
    const __m128i blue = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    return _mm_or_si128(_mm_and_si128(blue, split), _mm_andnot_si128(blue, joint));
}

// Two pixels (in 16-bit lanes) of the packed over blend with weight l.
inline __m128i over_half(__m128i d, __m128i s, __m128i l) {
    return combine(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(256), l)), _mm_mullo_epi16(s, l));
}

// One row of the untinted blit onto an opaque destination; with `Learn`
// the alpha kinds of its source pixels are added to `kinds` from the tests
// that class each group.
template <bool Learn>
inline void over_opaque_row(std::uint32_t* out, const std::uint32_t* src, std::size_t count,
                            alpha_scan::Kinds& kinds) {
    std::size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
    const __m128i alpha_bits = _mm_set1_epi32(int(0xFF000000u));
    // Lanes that were clear, and lanes that were clear or opaque, in every
    // group looked at.
    __m128i any_clear = zero, all_kept = _mm_set1_epi32(-1);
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
        if constexpr (Learn) any_clear = _mm_or_si128(any_clear, is_clear);
        if (_mm_movemask_epi8(is_clear) == 0xFFFF) continue;
        const __m128i kept_lanes = _mm_or_si128(is_opaque, is_clear);
        if constexpr (Learn) all_kept = _mm_and_si128(all_kept, kept_lanes);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        __m128i l_lo, l_hi;
        alpha_lanes(s, l_lo, l_hi);
        const __m128i lo = over_half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), l_lo);
        const __m128i hi = over_half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), l_hi);
        const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), alpha_bits);
        const __m128i kept = _mm_or_si128(_mm_and_si128(is_opaque, s), _mm_and_si128(is_clear, d));
        const __m128i result = _mm_or_si128(kept, _mm_andnot_si128(kept_lanes, blended));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
    if constexpr (Learn) {
        kinds.clear |= _mm_movemask_epi8(any_clear) != 0;
        kinds.partial |= _mm_movemask_epi8(all_kept) != 0xFFFF;
    }
    for (; i < count; ++i) {
        if constexpr (Learn) kinds.add(src[i]);
        out[i] = over_opaque_pixel(out[i], src[i]);
    }
}

// The additive blit of four pixels, each colour byte weighed by its pixel's
// alpha in the word's two 16-bit lanes, nothing unpacked: both lanes
// multiplied by alpha << 8, the high half of the product is (c * alpha) >>
// 8 for blue and red in the lanes' low bytes (s & 0x00FF00FF), and green *
// alpha for green in the low lane's high byte (s & 0xFF00), whose high byte
// is (green * alpha) >> 8 in green's place; the alpha byte adds 0. A clear
// source pixel adds 0, so every group is worked without a branch.
template <bool Translucent>
inline __m128i add_step(__m128i s, __m128i d) {
    if constexpr (Translucent) {
        const __m128i high = _mm_and_si128(s, _mm_set1_epi32(int(0xFF000000u)));
        const __m128i alpha = _mm_or_si128(high, _mm_srli_epi32(high, 16));
        const __m128i rb = _mm_mulhi_epu16(_mm_and_si128(s, _mm_set1_epi32(0x00FF00FF)), alpha);
        const __m128i g = _mm_mulhi_epu16(_mm_and_si128(s, _mm_set1_epi32(0xFF00)), alpha);
        s = _mm_or_si128(rb, _mm_and_si128(g, _mm_set1_epi32(0xFF00)));
    } else {
        s = _mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF));
    }
    return _mm_adds_epu8(d, s);
}

// A row of four or more: its first and last groups are worked out from the
// pixels as they were and stored last, so that the groups between them can
// start where the destination lies on a 16-byte line; each pixel's result
// depends only on its own source and destination, so the overlaps get the
// same values twice.
template <bool Translucent>
__attribute__((always_inline)) inline void add_row(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto store = [](std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    if (count < 4) {
        for (std::size_t i = 0; i < count; ++i) out[i] = add_pixel(out[i], src[i], Translucent);
        return;
    }
    const std::size_t skew = count >= 32 ? ((0 - reinterpret_cast<std::uintptr_t>(out)) & 15) / 4 : 0;
    const bool ragged = (count - skew) % 4 != 0;
    const __m128i first = add_step<Translucent>(load(src), load(out));
    const __m128i last = ragged ? add_step<Translucent>(load(src + count - 4), load(out + count - 4)) : first;
    std::size_t i = skew == 0 ? 4 : skew;
    for (; i + 4 <= count; i += 4) store(out + i, add_step<Translucent>(load(src + i), load(out + i)));
    store(out, first);
    if (ragged) store(out + count - 4, last);
}

// ---------------------------------------------------------------------------
// The per-pixel normal blit (over_any), four pixels at a time.
//
// Onto translucent destination pixels the four pixels are worked in 32-bit
// lanes. Every product below has factors under 65536 whose upper halves are
// zero, so the 16-bit multiplies form it exactly. A product x of two
// channels (at most 255 * 255) over 255 is (x + 1 + (x >> 8)) >> 8 exactly.
// The weight's division by the new alpha is a single-precision division
// truncated (`quotient`).
//
// Four destination pixels that are all opaque keep alpha 255 and take the
// weight l = m (the tinted source alpha, 0 for a pixel left as it is) with
// no division; their channels are worked in 16-bit lanes, with p = d * (256
// - l) and a source part x summed by `combine`:
// - untinted, x = s * l;
// - tinted by c, x = (s * l * (c << 8)) >> 16 = (s * l * c) >> 8 (one
//   high multiply of s * l by c << 8). The rule's red and green,
//   ((s * l * c) + 256 * d * (256 - l)) >> 16, are (x + p) >> 8, and its
//   blue, ((s * l * c) >> 16) + ((d * (256 - l)) >> 8), is (x >> 8) + (p >>
//   8); x + p <= 255 * (255 * l / 256 + 256 - l) < 65536;
// - grey (c on every channel), red and blue tinted first, t = (s * c) >> 8 =
//   (s * (c << 8)) >> 16, and x = t * l, as the rule's packed blend of the
//   tinted pixel; green as a tinted channel above.
// With l = 0 every form gives d, so pixels left as they are need no mask.

enum class TintKind { none, grey, colour };

template <TintKind kind>
inline __m128i opaque_half(__m128i d, __m128i s, __m128i m, __m128i shifted) {
    const __m128i p = _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(256), m));
    __m128i x = _mm_mullo_epi16(s, m);
    if constexpr (kind == TintKind::colour) {
        x = _mm_mulhi_epu16(x, shifted);
    } else if constexpr (kind == TintKind::grey) {
        const __m128i green = _mm_set_epi16(0, 0, -1, 0, 0, 0, -1, 0);
        const __m128i rb = _mm_mullo_epi16(_mm_mulhi_epu16(s, shifted), m);
        x = _mm_or_si128(_mm_and_si128(green, _mm_mulhi_epu16(x, shifted)), _mm_andnot_si128(green, rb));
    }
    return combine(p, x);
}

template <TintKind kind>
inline __m128i opaque_step(__m128i d, __m128i s, __m128i m, __m128i shifted) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_or_si128(m, _mm_slli_epi32(m, 16));
    const __m128i lo = opaque_half<kind>(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero),
                                         _mm_unpacklo_epi32(pairs, pairs), shifted);
    const __m128i hi = opaque_half<kind>(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero),
                                         _mm_unpackhi_epi32(pairs, pairs), shifted);
    return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(int(0xFF000000u)));
}

// The whole quotient x / n of lanes 0 <= x <= 65025, 1 <= n <= 255,
// truncated from the correctly rounded single-precision quotient: x and n
// are exact in single precision, and a quotient that is not whole lies at
// least 1/n >= 1/255 below the next whole number, far more than the
// rounding's 2^-16 at quotients under 256, so it never rounds up to it.
inline __m128i quotient(__m128i x, __m128i n) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(x), _mm_cvtepi32_ps(n)));
}

// Untinted pixels whose source alpha is 255 take na = 255 and l = 255 onto
// any destination alpha, and the packed blend with l = 255 gives red and
// green (d_c + 255 * s_c) >> 8, blue (255 * s_b) >> 8: each is s_c, less
// one where d_c (0 for blue) is below s_c. With 255 for the alpha byte,
// s_a - 1 never happens, so the result is s less one in each byte where
// the kept byte is below it (unsigned saturating difference held to 1).
inline __m128i solid_step(__m128i d, __m128i s) {
    const __m128i kept = _mm_or_si128(_mm_and_si128(d, _mm_set1_epi32(0x00FFFF00)), _mm_set1_epi32(int(0xFF000000u)));
    return _mm_sub_epi8(s, _mm_min_epu8(_mm_subs_epu8(s, kept), _mm_set1_epi8(1)));
}

// The result of four pixels; `changes` false when none changes.
template <TintKind kind>
inline __m128i over_any_step(__m128i s, __m128i d, const Tint& tint, __m128i shifted, bool& changes) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (kind == TintKind::none) {
        const __m128i alpha_bits = _mm_set1_epi32(int(0xFF000000u));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha_bits), alpha_bits)) == 0xFFFF) {
            changes = true;
            return solid_step(d, s);
        }
    }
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
    __m128i m = _mm_srli_epi32(s, 24);
    if constexpr (kind != TintKind::none) m = over_255(_mm_mullo_epi16(_mm_set1_epi32(int(tint.alpha)), m));
    const __m128i skip = _mm_cmpeq_epi32(m, zero);
    changes = _mm_movemask_epi8(skip) != 0xFFFF;
    if (!changes) return d;
    const __m128i da = _mm_srli_epi32(d, 24);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, c255)) == 0xFFFF) return opaque_step<kind>(d, s, m, shifted);
    const __m128i na = _mm_add_epi32(da, over_255(_mm_mullo_epi16(_mm_sub_epi32(c255, da), m)));
    // Skipped lanes may have na = 0; they divide by 1 instead.
    const __m128i l = quotient(_mm_mullo_epi16(c255, m), _mm_max_epi16(na, one));
    const __m128i inv = _mm_sub_epi32(c256, l);
    __m128i colour;
    if constexpr (kind == TintKind::none) {
        const __m128i pairs = _mm_or_si128(l, _mm_slli_epi32(l, 16));
        const __m128i lo =
            over_half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi32(pairs, pairs));
        const __m128i hi =
            over_half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi32(pairs, pairs));
        colour = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
    } else {
        const __m128i cr = _mm_set1_epi32(int(tint.red));
        // Red and green (and, for a grey tint, only green) as
        // (s * l * c + 256 * d * (256 - l)) >> 16.
        auto joint = [&](int shift, __m128i c) {
            const __m128i sl = product(_mm_mullo_epi16(channel(s, shift), l), c);
            const __m128i dl = _mm_slli_epi32(_mm_mullo_epi16(channel(d, shift), inv), 8);
            return _mm_srli_epi32(_mm_add_epi32(sl, dl), 16);
        };
        __m128i r, g, b;
        if constexpr (kind == TintKind::grey) {
            g = joint(8, cr);
            // Red and blue tinted first, then the packed over blend.
            const __m128i tr = _mm_srli_epi32(_mm_mullo_epi16(channel(s, 16), cr), 8);
            const __m128i tb = _mm_srli_epi32(_mm_mullo_epi16(channel(s, 0), cr), 8);
            r = _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi16(channel(d, 16), inv), _mm_mullo_epi16(tr, l)), 8);
            b = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi16(channel(d, 0), inv), 8),
                              _mm_srli_epi32(_mm_mullo_epi16(tb, l), 8));
        } else {
            g = joint(8, _mm_set1_epi32(int(tint.green)));
            r = joint(16, cr);
            b = _mm_add_epi32(
                _mm_srli_epi32(product(_mm_mullo_epi16(channel(s, 0), l), _mm_set1_epi32(int(tint.blue))), 16),
                _mm_srli_epi32(_mm_mullo_epi16(channel(d, 0), inv), 8));
        }
        colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
    }
    const __m128i blended = _mm_or_si128(colour, _mm_slli_epi32(na, 24));
    return _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, blended));
}

template <TintKind kind>
void over_any_row(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint& tint,
                  __m128i shifted) {
    auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // A row of four or more whose length is not a multiple of four ends with
    // a group that overlaps the one before: it is worked out from the
    // pixels as they were and stored last, and each pixel's result depends
    // only on its own source and destination, so the overlap gets the same
    // values twice.
    __m128i last = _mm_setzero_si128();
    bool last_changes = false, changes = false;
    const bool overlap = count % 4 != 0;
    if (overlap) last = over_any_step<kind>(load(src + count - 4), load(out + count - 4), tint, shifted, last_changes);
    for (std::size_t i = 0; i + 4 <= count; i += 4) {
        const __m128i result = over_any_step<kind>(load(src + i), load(out + i), tint, shifted, changes);
        if (changes) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
    if (last_changes) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 4), last);
}

// The tint is taken by value: a copy of its own, which the stores to the
// destination's words cannot reach, so it is never read again.
template <TintKind kind>
void over_any_rows(const Rows& rows, const Tint tint, __m128i shifted) {
    for (std::size_t row = 0; row < rows.height; ++row) {
        // The next row's destination is asked for while this one is worked
        // (as in the eight-pixel form, blit_rows_avx2_over_any.cpp).
        if (row + 1 < rows.height) {
            const std::uint32_t* line = rows.out + (row + 1) * rows.out_pitch;
            for (std::size_t i = 0; i < std::min<std::size_t>(rows.width, 64); i += 16)
                _mm_prefetch(reinterpret_cast<const char*>(line + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(line + rows.width - 1), _MM_HINT_T0);
        }
        over_any_row<kind>(rows.out + row * rows.out_pitch, rows.src + row * rows.src_pitch, rows.width, tint,
                           shifted);
    }
}

template <TintKind kind>
std::size_t over_any_pieces(const Rows* pieces, std::size_t count, const Tint tint) {
    __m128i shifted = _mm_setzero_si128();
    if constexpr (kind == TintKind::colour)
        shifted = _mm_setr_epi16(short(tint.blue << 8), short(tint.green << 8), short(tint.red << 8), 0,
                                 short(tint.blue << 8), short(tint.green << 8), short(tint.red << 8), 0);
    if constexpr (kind == TintKind::grey) shifted = _mm_set1_epi16(short(tint.red << 8));
    for (std::size_t i = 0; i < count; ++i) {
        if (pieces[i].width < 4) return i;
        over_any_rows<kind>(pieces[i], tint, shifted);
    }
    return count;
}

}  // namespace

// Four pixels at a time, the blend in 16-bit lanes, its sums held to 255
// by the pack.
void over_stretched_sse2(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i lane256 = _mm_set1_epi16(256);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
        const __m128i t = _mm_srli_epi32(s, 24);
        const __m128i skip = _mm_cmpeq_epi32(t, zero);
        if (_mm_movemask_epi8(skip) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + j));
        const __m128i pairs = _mm_or_si128(t, _mm_slli_epi32(t, 16));
        auto mix = [&](__m128i d16, __m128i s16, __m128i t16) {
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(lane256, t16)), 8),
                                 _mm_srli_epi16(_mm_mullo_epi16(t16, s16), 8));
        };
        const __m128i lo = mix(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi32(pairs, pairs));
        const __m128i hi = mix(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi32(pairs, pairs));
        const __m128i colour = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
        // na = da + (255 - da) * t / 255; x / 255 for x up to 255 * 255 is
        // (x + 1 + (x >> 8)) >> 8.
        const __m128i da = _mm_srli_epi32(d, 24);
        const __m128i x = _mm_mullo_epi16(_mm_sub_epi32(c255, da), t);
        const __m128i na = _mm_add_epi32(
            da, _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8));
        const __m128i blended = _mm_or_si128(colour, _mm_slli_epi32(na, 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, blended)));
    }
    for (; j < count; ++j) out[j] = rule::stretched(out[j], src[j]);
}

void over_opaque_sse2(const Rows& rows, alpha_scan::Kinds* seen) {
    each_row_learning_kinds(rows, seen, [](std::uint32_t* out, const std::uint32_t* src, std::size_t count, auto learn,
                                           alpha_scan::Kinds& kinds) {
        over_opaque_row<decltype(learn)::value>(out, src, count, kinds);
    });
}

void add_sse2(const Rows& rows, bool translucent) {
    if (translucent)
        each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) { add_row<true>(out, src, rows.width); });
    else
        each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) { add_row<false>(out, src, rows.width); });
}

std::size_t over_any_sse2(const Rows* pieces, std::size_t count, const Tint* tint, const WeighedSource*) {
    if (!tint) return over_any_pieces<TintKind::none>(pieces, count, Tint{});
    if (tint->grey) return over_any_pieces<TintKind::grey>(pieces, count, *tint);
    return over_any_pieces<TintKind::colour>(pieces, count, *tint);
}

}  // namespace Kiln::blit_rows

#endif
