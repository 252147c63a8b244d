// The blit row kernels eight pixels at a time on processors with AVX2. This
// file alone is built for AVX2 and is only called once the processor has
// been found to have it; it uses nothing but the intrinsics, its own
// internal functions (those of blit_rows_walk.h included, which have
// internal linkage) and functions built apart (the alpha kinds' members),
// so no shared inline code is ever taken from here for a processor without
// them.
//
// The 256-bit unpack and pack instructions work within each 128-bit half, so
// every step pairs the same lanes as the four-pixel forms of blit_rows.cpp.
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_walk.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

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

std::uint32_t over_opaque_pixel(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t sa = s >> 24;
    if (sa == 255) return s;
    if (sa == 0) return d;
    const std::uint32_t rb = ((((d & 0x00FF00FF) * (256 - sa)) >> 8) + (((s & 0x00FF00FF) * sa) >> 8)) & 0x00FF00FF;
    const std::uint32_t g = ((((d & 0xFF00) * (256 - sa)) >> 8) + (((s & 0xFF00) * sa) >> 8)) & 0xFF00;
    return rb | g | 0xFF000000u;
}

// The rows of the untinted blit onto an opaque destination, each row's
// groups worked in the walk itself; while it learns the alpha kinds, the
// lanes that were clear and those that were clear or opaque are gathered
// from the tests that class each group, and added to `kinds` at the row's
// end. The blend's constants are handed in and copied (see over_any_rows):
// built here, they were built anew for every row.
__attribute__((noinline)) void over_opaque_rows(const Rows& rows, alpha_scan::Kinds* seen,
                                                const TintLanes& lanes_in) {
    const TintLanes untinted = lanes_in;
    const __m256i zero = _mm256_setzero_si256();
    // The weight pairs of an opaque pixel, 255 | 255 << 16.
    const __m256i opaque = untinted.low_bytes;
    const __m256i alpha_bits = untinted.alpha_bits;
    const __m256i ones = _mm256_set1_epi32(-1);
    each_row_learning_kinds(rows, seen, [&](std::uint32_t* out, const std::uint32_t* src, std::size_t count, auto learn,
                                            alpha_scan::Kinds& kinds) {
        constexpr bool learning = decltype(learn)::value;
        __m256i any_clear = zero, all_kept = ones;
        auto group = [&](std::size_t i) __attribute__((always_inline)) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            // Every alpha 255 (all alpha bits set), or every alpha 0.
            if (_mm256_testc_si256(s, alpha_bits)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), s);
                return;
            }
            if (_mm256_testz_si256(s, alpha_bits)) {
                if constexpr (learning) any_clear = ones;
                return;
            }
            const __m256i w = alpha_pairs(s);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            const __m256i blended = _mm256_or_si256(pair_blend<TintKind::none>(d, s, w, untinted), alpha_bits);
            const __m256i is_opaque = _mm256_cmpeq_epi32(w, opaque), is_clear = _mm256_cmpeq_epi32(w, zero);
            if constexpr (learning) {
                any_clear = _mm256_or_si256(any_clear, is_clear);
                all_kept = _mm256_and_si256(all_kept, _mm256_or_si256(is_opaque, is_clear));
            }
            const __m256i result = _mm256_blendv_epi8(_mm256_blendv_epi8(blended, s, is_opaque), d, is_clear);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
        };
        std::size_t i = 0;
        if (count == 64) {
            // Rows of eight groups (sprites 64 pixels wide) have theirs
            // written out: each place in the row has branches of its own,
            // which learn the sprite's clear, solid and mixed groups there.
#pragma GCC unroll 8
            for (; i < 64; i += 8) group(i);
        } else {
            for (; i + 8 <= count; i += 8) group(i);
        }
        if constexpr (learning) {
            kinds.clear |= !_mm256_testz_si256(any_clear, any_clear);
            kinds.partial |= !_mm256_testc_si256(all_kept, ones);
        }
        for (; i < count; ++i) {
            if constexpr (learning) kinds.add(src[i]);
            out[i] = over_opaque_pixel(out[i], src[i]);
        }
    });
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

// The additive kernel weighs each colour byte by its pixel's alpha in the
// word's two 16-bit lanes, as the four-pixel form (blit_rows.cpp): alpha <<
// 8 spread over both lanes in one shuffle, and green's byte of its product
// put among blue's and red's by a byte blend (every other byte from theirs,
// where the alpha byte is 0).
template <bool Translucent>
KILN_INLINE __m256i add_step(__m256i s, __m256i d) {
    if constexpr (Translucent) {
        const char n = -128;
        const __m256i alpha = _mm256_shuffle_epi8(
            s, _mm256_setr_epi8(n, 3, n, 3, n, 7, n, 7, n, 11, n, 11, n, 15, n, 15, n, 3, n, 3, n, 7, n, 7, n, 11, n,
                                11, n, 15, n, 15));
        const __m256i rb = _mm256_mulhi_epu16(_mm256_and_si256(s, _mm256_set1_epi32(0x00FF00FF)), alpha);
        const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(s, _mm256_set1_epi32(0xFF00)), alpha);
        s = _mm256_blendv_epi8(rb, g, _mm256_set1_epi32(0x8000));
    } else {
        s = _mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF));
    }
    return _mm256_adds_epu8(d, s);
}

// A row of eight or more: its first and last groups of eight are worked out
// from the pixels as they were and stored last, so that the groups between
// them can start where the destination lies on a 64-byte line (a long row's
// lines are then read and written whole or not at all; a start up to
// fifteen pixels before the first line takes a second leading group); each
// pixel's result depends only on its own source and destination, so the
// overlaps get the same values twice. The lines between go one at a time,
// a line whose sixteen source pixels all add nothing (alpha 0, or colour 0
// for an opaque source) left unread and unwritten, then a last group.
template <bool Translucent>
KILN_INLINE void add_row(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    auto load = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    auto store = [](std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); };
    auto step = [](__m256i s, __m256i d) { return add_step<Translucent>(s, d); };
    const __m256i adds = _mm256_set1_epi32(Translucent ? int(0xFF000000u) : 0x00FFFFFF);
    const std::size_t skew = count >= 64 ? ((0 - reinterpret_cast<std::uintptr_t>(out)) & 63) / 4 : 0;
    const bool ragged = (count - skew) % 8 != 0;
    const __m256i first = step(load(src), load(out));
    const __m256i second = skew > 8 ? step(load(src + skew - 8), load(out + skew - 8)) : first;
    const __m256i last = ragged ? step(load(src + count - 8), load(out + count - 8)) : first;
    std::size_t i = skew == 0 ? 8 : skew;
    for (std::size_t lines = (count - i) / 16; lines != 0; --lines, i += 16) {
        const __m256i s0 = load(src + i), s1 = load(src + i + 8);
        if (_mm256_testz_si256(_mm256_or_si256(s0, s1), adds)) continue;
        store(out + i, step(s0, load(out + i)));
        store(out + i + 8, step(s1, load(out + i + 8)));
    }
    if (count - i >= 8) {
        store(out + i, step(load(src + i), load(out + i)));
        i += 8;
    }
    store(out, first);
    if (skew > 8) store(out + skew - 8, second);
    if (ragged) store(out + count - 8, last);
}

// Every row, worked in add_avx2 itself (a sprite's blit makes no call more).
template <bool Translucent>
KILN_INLINE void add_rows(const Rows& rows) {
    const std::size_t width = rows.width, out_pitch = rows.out_pitch, src_pitch = rows.src_pitch;
    std::uint32_t* out = rows.out;
    const std::uint32_t* src = rows.src;
    if (width < 8) {
        // Rows of fewer than eight pixels, one pixel at a time.
        for (std::size_t row = 0; row < rows.height; ++row, out += out_pitch, src += src_pitch)
            for (std::size_t i = 0; i < width; ++i) out[i] = add_pixel(out[i], src[i], Translucent);
        return;
    }
    for (std::size_t row = 0; row < rows.height; ++row, out += out_pitch, src += src_pitch)
        add_row<Translucent>(out, src, width);
}

// Where the additive blit's functions lie: on a cache line, and their loops
// on cache lines (the loops counted down, which the compiler lines up), so
// that where the loops fall in the lines the processor fetches depends on
// their own code alone and not on what the rest of the program puts before
// them.
#define KILN_ADD_LAYOUT aligned(64), optimize("align-loops=64")

std::uint32_t premultiplied_pixel(std::uint32_t d, std::uint32_t v, std::uint32_t colour_bits) {
    const std::uint32_t a = v >> 24;
    if (a == 0) return d;
    return (v + ((((d & 0xFF00FFu) * (256 - a)) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * (256 - a)) >> 8) & 0xFF00u)) &
           colour_bits;
}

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
        if (_mm256_testz_si256(v, alpha_bits)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        const __m256i a = _mm256_srli_epi32(v, 24);
        const __m256i inv = _mm256_sub_epi32(_mm256_set1_epi32(256), a);
        const __m256i rb =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, rb_mask), inv), 8), rb_mask);
        const __m256i g =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, g_mask), inv), 8), g_mask);
        const __m256i blended = _mm256_and_si256(_mm256_add_epi32(_mm256_add_epi32(v, rb), g), bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_blendv_epi8(blended, d, _mm256_cmpeq_epi32(a, zero)));
    }
    for (; i < count; ++i) out[i] = premultiplied_pixel(out[i], src[i], colour_bits);
}

// The tinted blend in 16-bit lanes, as the four-pixel form (blit_rows.cpp).
template <bool Grey>
void over_premultiplied_tinted_rows(const Rows& rows, const SurfaceTint& tint) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i channels = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i tint_alpha = _mm256_set1_epi32(int(tint.alpha));
    const __m256i opaque = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
    const short f0 = short(tint.factor[0]), f1 = short(tint.factor[1]), f2 = short(tint.factor[2]);
    const __m256i factors = _mm256_setr_epi16(f0, f1, f2, 0, f0, f1, f2, 0, f0, f1, f2, 0, f0, f1, f2, 0);
    const __m256i low_lane = _mm256_set1_epi64x(0xFFFF);
    const bool plain_opaque = tint.alpha == 255;
    const auto half = [&](__m256i d, __m256i v, __m256i w) {
        const __m256i p = _mm256_mullo_epi16(d, w), x = _mm256_mullo_epi16(v, factors);
        __m256i sum = _mm256_add_epi16(p, x);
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
            const __m256i ta =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 8)), 8);
            __m256i w = _mm256_sub_epi32(_mm256_set1_epi32(256), ta);
            if (plain_opaque) w = _mm256_andnot_si256(_mm256_cmpeq_epi32(a, opaque), w);
            const __m256i pairs = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
            const __m256i lo = half(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(v, zero),
                                    _mm256_unpacklo_epi32(pairs, pairs));
            const __m256i hi = half(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(v, zero),
                                    _mm256_unpackhi_epi32(pairs, pairs));
            const __m256i blended = _mm256_and_si256(_mm256_packus_epi16(lo, hi), channels);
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
    return in_order(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                                       _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16)));
}

// Sixteen 16-bit words, as the four-pixel form (blit_rows.cpp); the packs
// work within each 128-bit half, so their quarters are put back in order.
void add_premultiplied_16_rows(const Rows16& rows, const std::uint16_t masks[3]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour_bits = _mm256_set1_epi32(0x00FFFFFF);
    __m256i mask[3];
    __m128i lift[3];
    for (int k = 0; k < 3; ++k) {
        mask[k] = _mm256_set1_epi16(short(masks[k]));
        lift[k] = _mm_cvtsi32_si128(rule::lift_of(masks[k]));
    }
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        std::size_t i = 0;
        for (; i + 16 <= rows.width; i += 16) {
            const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
            const __m256i c0 = _mm256_and_si256(v0, colour_bits), c1 = _mm256_and_si256(v1, colour_bits);
            if (_mm256_testz_si256(c0, c0) && _mm256_testz_si256(c1, c1)) continue;
            const __m256i none = in_order(
                _mm256_packs_epi32(_mm256_cmpeq_epi32(c0, zero), _mm256_cmpeq_epi32(c1, zero)));
            const __m256i v = low_halves(v0, v1);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            __m256i sum = zero;
            for (int k = 0; k < 3; ++k) {
                const __m256i a = _mm256_sll_epi16(_mm256_and_si256(d, mask[k]), lift[k]);
                const __m256i b = _mm256_sll_epi16(_mm256_and_si256(v, mask[k]), lift[k]);
                sum = _mm256_or_si256(
                    sum, _mm256_and_si256(_mm256_srl_epi16(_mm256_adds_epu16(a, b), lift[k]), mask[k]));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(sum, d, none));
        }
        for (; i < rows.width; ++i) out[i] = std::uint16_t(rule::add_premultiplied_16(out[i], src[i], masks));
    });
}

// Sixteen 16-bit words, as the eight-word form (blit_rows.cpp).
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
            const __m256i k = _mm256_and_si256(
                _mm256_slli_epi16(in_order(_mm256_packs_epi32(_mm256_sub_epi32(c256, a0), _mm256_sub_epi32(c256, a1))), 8),
                _mm256_set1_epi16(short(0xF800)));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            __m256i b = zero;
            for (int c = 0; c < 3; ++c)
                b = _mm256_or_si256(b, _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(d, mask[c]), k), mask[c]));
            const __m256i blended = _mm256_and_si256(_mm256_add_epi16(low_halves(v0, v1), b), bits);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(blended, d, clear));
        }
        for (; i < rows.width; ++i) out[i] = std::uint16_t(rule::premultiplied_16(out[i], src[i], masks, colour_bits));
    });
}

std::uint32_t add_premultiplied_pixel(std::uint32_t d, std::uint32_t v) {
    if ((v & 0xFFFFFFu) == 0) return d;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t sum = ((d >> shift) & 0xFF) + ((v >> shift) & 0xFF);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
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
        const __m256i sum = _mm256_adds_epu8(_mm256_and_si256(d, colour_bits), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_blendv_epi8(sum, d, _mm256_cmpeq_epi32(v, zero)));
    }
    for (; i < count; ++i) out[i] = add_premultiplied_pixel(out[i], src[i]);
}

// ---------------------------------------------------------------------------
// The per-pixel normal blit (over_any).
//
// Onto translucent destination pixels every channel is worked in its own
// 32-bit lane, with the rule's word arithmetic unchanged: each product of
// the rule fits 32 bits (the largest, a green channel times weight times
// tint, is 0xFF00 * 255 * 255 < 2^32), so lane products equal the rule's
// wider ones. The weight's division by the new alpha is a single-precision
// division truncated (`quotient`).
//
// Eight destination pixels that are all opaque keep alpha 255 and take the
// weight l = m (the tinted source alpha) without a division; their channels
// are worked in 16-bit lanes (see blit_rows.cpp for why every sum fits and
// equals the rule's).

// x / 255 of lanes 0 <= x < 65536: x * 0x8081 >> 23 (0x8081 * 255 exceeds
// 2^23 by 127, and x * 127 < 2^23), the high half of the 16-bit product
// shifted by 7; the lanes' upper halves are 0 in both factors.
__attribute__((always_inline)) inline __m256i over_255(__m256i x) {
    return _mm256_srli_epi32(_mm256_mulhi_epu16(x, _mm256_set1_epi32(0x8081)), 7);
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

// Eight pixels onto opaque destination pixels: alpha 255, the weight m
// (as lane pairs, w).
template <TintKind kind>
KILN_INLINE __m256i opaque_step(__m256i d, __m256i s, __m256i w, const TintLanes& t) {
    return _mm256_or_si256(pair_blend<kind>(d, s, w, t), t.alpha_bits);
}

// The whole quotient x / n of lanes 0 <= x <= 65025, 1 <= n <= 255,
// truncated from the correctly rounded single-precision quotient: x and n
// are exact in single precision, and a quotient that is not whole lies at
// least 1/n >= 1/255 below the next whole number, far more than the
// rounding's 2^-16 at quotients under 256, so it never rounds up to it.
KILN_INLINE __m256i quotient(__m256i x, __m256i n) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(n)));
}

// Eight untinted pixels whose source alpha is 255, onto any destination
// (see blit_rows.cpp): each byte is the source's less one where the
// destination's red or green, 0 for blue, 255 for alpha, lies below it.
KILN_INLINE __m256i solid_step(__m256i d, __m256i s) {
    // The alpha byte's difference is held to 0 rather than kept at 255.
    const __m256i kept = _mm256_and_si256(d, _mm256_set1_epi32(0x00FFFF00));
    return _mm256_sub_epi8(s, _mm256_min_epu8(_mm256_subs_epu8(s, kept), _mm256_set1_epi32(0x00010101)));
}

// Eight untinted pixels onto any destination by the rule itself, with no
// lane set apart: a source alpha of 0 gives na = da and l = 0, which is the
// destination pixel as it was; a destination alpha of 255 gives na = 255
// and l = m; a transparent destination pixel under a clear source pixel
// (na = 0) divides by 1.
KILN_INLINE __m256i any_step(__m256i d, __m256i s, const TintLanes& t) {
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i m = _mm256_srli_epi32(s, 24), da = _mm256_srli_epi32(d, 24);
    const __m256i na = _mm256_add_epi32(da, over_255(_mm256_mullo_epi16(_mm256_sub_epi32(c255, da), m)));
    const __m256i l = quotient(_mm256_mullo_epi16(c255, m), _mm256_max_epi32(na, _mm256_set1_epi32(1)));
    return _mm256_blendv_epi8(pair_blend<TintKind::none>(d, s, weight_pairs(l), t), _mm256_slli_epi32(na, 24),
                              t.alpha_bits);
}

// Eight pixels; `lanes` (all ones, or the mask of a row's last pixels)
// says which are read and written.
template <TintKind kind>
KILN_INLINE __m256i step(__m256i s, __m256i d, __m256i lanes, const Tint& tint, const TintLanes& t, bool& changes) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i alpha_bits = t.alpha_bits;
    if constexpr (kind == TintKind::none) {
        // The source alone decides first (a sprite's groups repeat, so the
        // branch learns them): solid groups by bytes, clear ones not at all.
        // Lanes outside the row count as solid, clear and opaque here; they
        // are not written.
        const __m256i outside = _mm256_andnot_si256(lanes, alpha_bits);
        if (_mm256_testc_si256(_mm256_or_si256(s, outside), alpha_bits)) {
            changes = true;
            return solid_step(d, s);
        }
        changes = !_mm256_testz_si256(s, _mm256_and_si256(lanes, alpha_bits));
        if (!changes) return d;
        if (_mm256_testc_si256(_mm256_or_si256(d, outside), alpha_bits))
            return opaque_step<kind>(d, s, alpha_pairs(s), t);
        return any_step(d, s, t);
    }
    // A tint of alpha 255 leaves m as it is (255 * m / 255).
    const bool tint_alpha = kind != TintKind::none && tint.alpha != 255;
    auto tinted_alpha = [&] {
        const __m256i a = _mm256_srli_epi32(s, 24);
        return tint_alpha ? over_255(_mm256_mullo_epi16(_mm256_set1_epi32(int(tint.alpha)), a)) : a;
    };
    // Onto eight opaque pixels (lanes outside the row count as opaque here)
    // a weight of 0 gives the destination pixel itself, so the group is
    // stored whole without asking which of its pixels change: no branch on
    // the glyph's shape.
    if (_mm256_testc_si256(_mm256_or_si256(d, _mm256_andnot_si256(lanes, alpha_bits)), alpha_bits)) {
        changes = true;
        return opaque_step<kind>(d, s, tint_alpha ? weight_pairs(tinted_alpha()) : alpha_pairs(s), t);
    }
    const __m256i m = tinted_alpha();
    const __m256i skip = _mm256_cmpeq_epi32(m, zero);
    const __m256i write = _mm256_andnot_si256(skip, lanes);
    changes = !_mm256_testz_si256(write, write);
    if (!changes) return d;
    const __m256i da = _mm256_srli_epi32(d, 24);
    __m256i na = c255, l = m;
    const __m256i translucent = _mm256_andnot_si256(_mm256_cmpeq_epi32(da, c255), write);
    if (!_mm256_testz_si256(translucent, translucent)) {
        // Both products are under 65536 with factors whose upper halves are
        // 0, so the 16-bit multiply forms them whole.
        na = _mm256_add_epi32(da, over_255(_mm256_mullo_epi16(_mm256_sub_epi32(c255, da), m)));
        l = quotient(_mm256_mullo_epi16(c255, m), _mm256_max_epi32(na, _mm256_set1_epi32(1)));
    }
    const __m256i inv = _mm256_sub_epi32(_mm256_set1_epi32(256), l);
    __m256i colour;
    if constexpr (kind == TintKind::none) {
        colour = _mm256_and_si256(pair_blend<TintKind::none>(d, s, weight_pairs(l), t), _mm256_set1_epi32(0x00FFFFFF));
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
    return _mm256_blendv_epi8(d, blended, write);
}

template <TintKind kind>
TintLanes lanes_of(const Tint& tint) {
    TintLanes t{};
    if constexpr (kind == TintKind::colour) {
        t.rb = _mm256_set1_epi32(int(tint.blue << 8 | tint.red << 24));
        t.ga = _mm256_set1_epi32(int(tint.green << 8));
    }
    if constexpr (kind == TintKind::grey) t.rb = t.ga = _mm256_set1_epi16(short(tint.red << 8));
    return t;
}

// Eight pixels of a colour tint of alpha 255 onto opaque destination pixels
// from the weighed form of their source (see blit_rows.h): pair_blend's
// source parts s * w (w the source alpha) are the form's words, so only the
// tint's multiply is left of them, and its weight 256 - w comes with them.
KILN_INLINE __m256i weighed_step(__m256i d, __m256i low, __m256i high, const TintLanes& t) {
    const __m256i inv = _mm256_shuffle_epi8(
        high, _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7, 6, 7, 10, 11,
                               10, 11, 14, 15, 14, 15));
    const __m256i p_rb = _mm256_mullo_epi16(_mm256_and_si256(d, t.low_bytes), inv);
    const __m256i p_ga = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), inv);
    const __m256i x_rb = _mm256_mulhi_epu16(low, t.rb), x_ga = _mm256_mulhi_epu16(high, t.ga);
    const __m256i rb =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(p_rb, t.kept), _mm256_and_si256(x_rb, t.kept)), 8);
    const __m256i ga = _mm256_and_si256(_mm256_add_epi16(p_ga, x_ga), t.high_bytes);
    return _mm256_or_si256(_mm256_or_si256(rb, ga), t.alpha_bits);
}

// A piece of four pixels or more a row, worked two rows at a time:
// `pair(row)` does rows `row` and `row + 1` (a last row without a partner
// alone).
//
// A row whose length is not a multiple of eight ends with a group that
// overlaps the one before: it is worked out from the pixels as they were
// and stored last, and each pixel's result depends only on its own source
// and destination, so the overlap gets the same values twice. An end of one
// to four pixels (and a row of four to seven) is worked four pixels at a
// time, two rows to a group; a last row without a partner is paired with
// itself.
//
// With `Weighed` (a colour tint of alpha 255), groups of eight opaque
// destination pixels take their source from the weighed form's planes
// (`low` and `high`, at the piece's first pixel, with the source's pitch).
template <TintKind kind, bool Weighed = false>
struct RowPairs {
    const Rows& rows;
    const Tint& tint;
    const TintLanes& t;
    const std::uint32_t* low = nullptr;
    const std::uint32_t* high = nullptr;
    std::size_t count, rest, whole_end, bytes, head;
    bool paired;
    std::uint32_t* last_out;

    KILN_INLINE RowPairs(const Rows& r, const Tint& tint_in, const TintLanes& lanes, const WeighedSource* weighed = nullptr)
        : rows(r), tint(tint_in), t(lanes),
          low(weighed ? weighed->low + (r.src - weighed->src) : nullptr),
          high(weighed ? weighed->high + (r.src - weighed->src) : nullptr),
          count(r.width), rest(r.width % 8), whole_end(r.width - r.width % 8),
          bytes(r.width * sizeof(std::uint32_t)), head(std::min<std::size_t>(r.width * sizeof(std::uint32_t), 256)),
          paired(r.width < 8 || (r.width % 8 != 0 && r.width % 8 <= 4)),
          last_out(r.out + (r.height - 1) * r.out_pitch) {}

    KILN_INLINE void pair(std::size_t row) const {
        const __m256i all = _mm256_set1_epi32(-1);
        auto load = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
        auto store = [](std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); };
        auto load_pair = [](const std::uint32_t* first, const std::uint32_t* second) {
            return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second),
                                       reinterpret_cast<const __m128i*>(first));
        };
        auto store_pair = [](std::uint32_t* first, std::uint32_t* second, __m256i v) {
            _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(second), reinterpret_cast<__m128i*>(first), v);
        };
        const std::size_t out_pitch = rows.out_pitch, src_pitch = rows.src_pitch;
        // The source pointer held apart from `rows`: the stores below may
        // reach any memory as far as the compiler knows, and would have it
        // read from `rows` again for every group.
        const std::uint32_t* const src = rows.src;
        std::uint32_t* const out0 = rows.out + row * out_pitch;
        const bool pair = row + 1 < rows.height;
        std::uint32_t* out[2] = {out0, pair ? out0 + out_pitch : out0};
        // Where the two rows start in the source's planes.
        const std::size_t at[2] = {row * src_pitch, pair ? (row + 1) * src_pitch : row * src_pitch};
        // The destination of the next two rows is asked for while these are
        // worked (short rows of a sprite lie far apart in a large picture):
        // the first lines of each and its last; the pointers stop at the
        // last row. Rows of a dozen pixels or fewer (a glyph's) are left
        // alone: a line of text shares their cache lines with the glyph
        // before, which has brought them in already.
        if (row + 2 < rows.height && bytes > 48) {
            const char* ahead[2] = {reinterpret_cast<const char*>(out0 + 2 * out_pitch),
                                    reinterpret_cast<const char*>(std::min(out0 + 3 * out_pitch, last_out))};
            for (const char* line : ahead) {
                for (std::size_t i = 0; i < head; i += 64) _mm_prefetch(line + i, _MM_HINT_T0);
                _mm_prefetch(line + bytes - 1, _MM_HINT_T0);
            }
        }
        // A group of eight onto destination pixels d; `from(plane)` loads
        // its values of a source plane (the pixels, or a weighed one).
        auto group = [&](__m256i d, auto from, bool& changes) __attribute__((always_inline)) {
            if constexpr (Weighed) {
                if (_mm256_testc_si256(d, t.alpha_bits)) {
                    changes = true;
                    return weighed_step(d, from(low), from(high), t);
                }
            }
            return step<kind>(from(src), d, all, tint, t, changes);
        };
        auto row_at = [&](int k, std::size_t i) __attribute__((always_inline)) {
            return [&at = at, k, i, load](const std::uint32_t* plane)
                       __attribute__((always_inline)) { return load(plane + at[k] + i); };
        };
        auto both_at = [&](std::size_t i) __attribute__((always_inline)) {
            return [&at = at, i, load_pair](const std::uint32_t* plane) __attribute__((always_inline)) {
                return load_pair(plane + at[0] + i, plane + at[1] + i);
            };
        };
        bool changes = false, end_changes0 = false, end_changes1 = false;
        __m256i end0 = all, end1 = all;
        if (paired) {
            end0 = group(load_pair(out[0] + count - 4, out[1] + count - 4), both_at(count - 4), end_changes0);
            if (count > 4 && count < 8) {
                const __m256i result = group(load_pair(out[0], out[1]), both_at(0), changes);
                if (changes) store_pair(out[0], out[1], result);
            }
        } else if (rest != 0) {
            end0 = group(load(out[0] + count - 8), row_at(0, count - 8), end_changes0);
            if (pair) end1 = group(load(out[1] + count - 8), row_at(1, count - 8), end_changes1);
        }
        if (whole_end == 8) {
            // Rows of nine to sixteen pixels (glyphs, small sprites): one
            // whole group each, without the loops.
            __m256i result = group(load(out[0]), row_at(0, 0), changes);
            if (changes) store(out[0], result);
            if (pair) {
                result = group(load(out[1]), row_at(1, 0), changes);
                if (changes) store(out[1], result);
            }
        } else {
            // Each row's groups from its own pointers, so that the loop
            // keeps them in registers rather than indexing the pairs.
            auto group_onto = [&](__m256i d, std::uint32_t* to, std::size_t from, std::size_t i)
                                  __attribute__((always_inline)) {
                const auto source = [from, i, load](const std::uint32_t* plane)
                                        __attribute__((always_inline)) { return load(plane + from + i); };
                const __m256i result = group(d, source, changes);
                if (changes) store(to + i, result);
            };
            auto whole_group = [&](std::uint32_t* to, std::size_t from, std::size_t i) __attribute__((always_inline)) {
                group_onto(load(to + i), to, from, i);
            };
            // Rows of two, three, four or eight groups (sprites 16, 24, 32
            // or 64 pixels wide) have theirs written out: each place in the
            // row then has branches of its own, which learn a sprite's
            // clear, solid and mixed groups at that place, where one loop's
            // branches see every place's in turn.
            //
            // Untinted rows of up to four groups have the second row's
            // destination loaded before the first row is stored: in a
            // picture whose pitch is a multiple of 4096 bytes each of its
            // loads would otherwise come right after a store to the same
            // place in its page (the pixel above) and wait on it. Rows of
            // eight groups, and the tinted blends (which hold the tint's
            // lanes too), would hold too many values at once.
            auto written_out = [&]<std::size_t Groups>(std::integral_constant<std::size_t, Groups>)
                                   __attribute__((always_inline)) {
                constexpr bool below_first = kind == TintKind::none && Groups <= 4;
                [[maybe_unused]] __m256i below[Groups];
                if constexpr (below_first)
#pragma GCC unroll 4
                    for (std::size_t g = 0; g < Groups; ++g) below[g] = load(out[1] + 8 * g);
#pragma GCC unroll 8
                for (std::size_t i = 0; i < 8 * Groups; i += 8) whole_group(out[0], at[0], i);
                if (pair)
#pragma GCC unroll 8
                    for (std::size_t g = 0; g < Groups; ++g)
                        group_onto(below_first ? below[g] : load(out[1] + 8 * g), out[1], at[1], 8 * g);
            };
            switch (whole_end) {
            case 16: written_out(std::integral_constant<std::size_t, 2>{}); break;
            case 24: written_out(std::integral_constant<std::size_t, 3>{}); break;
            case 32: written_out(std::integral_constant<std::size_t, 4>{}); break;
            case 64: written_out(std::integral_constant<std::size_t, 8>{}); break;
            default:
                for (std::size_t i = 0; i < whole_end; i += 8) whole_group(out[0], at[0], i);
                if (pair)
                    for (std::size_t i = 0; i < whole_end; i += 8) whole_group(out[1], at[1], i);
            }
        }
        if (paired) {
            if (end_changes0) store_pair(out[0] + count - 4, out[1] + count - 4, end0);
        } else {
            if (end_changes0) store(out[0] + count - 8, end0);
            if (end_changes1) store(out[1] + count - 8, end1);
        }
    }
};

// Whether a piece's rows are nine to twelve pixels long (a glyph's): a row
// pair is then three groups, each row's first eight pixels and the last
// four of both rows in one.
KILN_INLINE bool glyph_rows(const Rows& rows) { return rows.width >= 9 && rows.width <= 12; }

// A row pair of such a piece from the weighed form, when the destination
// pixels of all three groups are opaque (asked once for the pair): onto an
// opaque pixel a clear source pixel gives the destination pixel itself, so
// the groups are stored whole without asking which pixels change. The last
// four pixels' group overlaps the first one's; both are worked out from the
// pixels as they were. A last row without a partner is paired with itself.
// Returns false, having written nothing, when some destination pixel is
// not opaque: the pair then goes the general way (RowPairs::pair).
struct OpaqueGlyph {
    std::uint32_t* out;
    const std::uint32_t* low;
    const std::uint32_t* high;
    std::size_t out_pitch, src_pitch, height, end;

    OpaqueGlyph(const Rows& rows, const WeighedSource* weighed)
        : out(rows.out), low(weighed->low + (rows.src - weighed->src)), high(weighed->high + (rows.src - weighed->src)),
          out_pitch(rows.out_pitch), src_pitch(rows.src_pitch), height(rows.height), end(rows.width - 4) {}

    KILN_INLINE bool pair(std::size_t row, const TintLanes& t) const {
        auto load = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
        auto store = [](std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); };
        auto load_pair = [](const std::uint32_t* first, const std::uint32_t* second) {
            return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second),
                                       reinterpret_cast<const __m128i*>(first));
        };
        const bool partner = row + 1 < height;
        const std::size_t below = partner ? out_pitch : 0, src_below = partner ? src_pitch : 0;
        std::uint32_t* const o = out + row * out_pitch;
        const std::size_t at = row * src_pitch;
        const __m256i d0 = load(o), d1 = load(o + below), d_end = load_pair(o + end, o + below + end);
        if (!_mm256_testc_si256(_mm256_and_si256(_mm256_and_si256(d0, d1), d_end), t.alpha_bits)) return false;
        const std::uint32_t *const l = low + at, *const h = high + at;
        const __m256i r0 = weighed_step(d0, load(l), load(h), t);
        const __m256i r1 = weighed_step(d1, load(l + src_below), load(h + src_below), t);
        const __m256i r_end = weighed_step(d_end, load_pair(l + end, l + src_below + end),
                                           load_pair(h + end, h + src_below + end), t);
        store(o, r0);
        store(o + below, r1);
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(o + below + end), reinterpret_cast<__m128i*>(o + end), r_end);
        return true;
    }
};

// Rows of one to three pixels, read and written through lane masks.
template <TintKind kind>
KILN_INLINE void short_rows(const Rows& rows, const Tint& tint, const TintLanes& t) {
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(rows.width)), index);
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        bool changes = false;
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src), lanes);
        const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(out), lanes);
        const __m256i result = step<kind>(s, d, lanes, tint, t, changes);
        if (changes) _mm256_maskstore_epi32(reinterpret_cast<int*>(out), lanes, result);
    });
}

// The tint is copied in first: a copy of its own, which the stores to the
// destination's words cannot reach, so it is never read again. (It comes
// by reference: passed by value it was stored anew in pieces for every
// piece of a batch and read back whole before those stores had landed.)
// Kept out of line, so that the lanes' constants it is handed stay values
// to read rather than constants to rebuild inside its loops.
template <TintKind kind, bool Weighed>
__attribute__((noinline)) void over_any_rows(const Rows& rows, const Tint& tint_in, const TintLanes& lanes_in,
                                             const WeighedSource* weighed) {
    const Tint tint = tint_in;
    const TintLanes t = lanes_in;
    if (rows.width < 4) {
        short_rows<kind>(rows, tint, t);
        return;
    }
    const RowPairs<kind, Weighed> walk(rows, tint, t, weighed);
    for (std::size_t row = 0; row < rows.height; row += 2) walk.pair(row);
}

// A row pair of a piece the general way, kept out of line: the glyph loop
// below then holds its own values in registers.
template <TintKind kind>
__attribute__((noinline)) void weighed_pair(const Rows& rows, std::size_t row, const Tint& tint, const TintLanes& t,
                                            const WeighedSource* weighed) {
    const RowPairs<kind, true> walk(rows, tint, t, weighed);
    walk.pair(row);
}

// Two pieces that share no destination pixel, their row pairs taken in
// turn. The rows of a picture whose pitch is a multiple of 4096 bytes (a
// frame 1024 pixels wide) lie at the same place within their pages, and a
// load there right after a store to the row above waits on the store as if
// it were to the same address: a glyph worked alone loads each row pair
// just after storing the pair above it. Taken in turn, the other glyph's
// rows (other columns) come between. Neither piece reads what the other
// writes, so the order between them changes no pixel.
template <TintKind kind, bool Weighed>
__attribute__((noinline)) void over_two_pieces(const Rows& a, const Rows& b, const Tint& tint_in,
                                               const TintLanes& lanes_in, const WeighedSource* weighed) {
    const Tint tint = tint_in;
    const TintLanes t = lanes_in;
    const RowPairs<kind, Weighed> first(a, tint, t, weighed), second(b, tint, t, weighed);
    for (std::size_t row = 0; row < std::max(a.height, b.height); row += 2) {
        if (row < a.height) first.pair(row);
        if (row < b.height) second.pair(row);
    }
}

// Whether two pieces of one destination share no pixel. Piece a covers the
// words a.out + r * pitch + c (r < a.height, c < a.width), b likewise; with
// d = b.out - a.out = q * pitch + e (0 <= e < pitch) and widths within the
// pitch, a pixel of b lands on one of a exactly when it lies q rows below
// and e columns right of it (e < a.width), or q + 1 rows below and
// pitch - e columns left (pitch - e < b.width).
bool apart(const Rows& a, const Rows& b) {
    if (a.out_pitch != b.out_pitch || a.width > a.out_pitch || b.width > b.out_pitch) return false;
    if (a.height == 0 || b.height == 0 || a.width == 0 || b.width == 0) return true;
    const long long pitch = static_cast<long long>(a.out_pitch);
    const long long d = b.out - a.out;
    const long long q = d >= 0 ? d / pitch : -((-d + pitch - 1) / pitch);
    const long long e = d - q * pitch;
    auto rows_meet = [&](long long below) {
        return below > -static_cast<long long>(b.height) && below < static_cast<long long>(a.height);
    };
    const bool same_columns = e < static_cast<long long>(a.width) && rows_meet(q);
    const bool next_columns = pitch - e < static_cast<long long>(b.width) && rows_meet(q + 1);
    return !same_columns && !next_columns;
}

// Whether two pieces are glyphs' (see OpaqueGlyph) that share no pixel.
bool glyph_pair(const Rows& a, const Rows& b) { return glyph_rows(a) && glyph_rows(b) && apart(a, b); }

// Glyphs' pieces (see OpaqueGlyph) from the weighed form, two at a time as
// over_two_pieces takes them (their row pairs in turn), for as long as the
// pieces come in such pairs: returns how many pieces it did (a line of
// text's glyphs in one call, the tint's lanes copied in once).
template <TintKind kind>
__attribute__((noinline)) std::size_t over_glyph_pairs(const Rows* pieces, std::size_t count, const Tint& tint,
                                                       const TintLanes& lanes_in, const WeighedSource* weighed) {
    const TintLanes t = lanes_in;
    std::size_t i = 0;
    do {
        const Rows &a = pieces[i], &b = pieces[i + 1];
        const OpaqueGlyph one(a, weighed), other(b, weighed);
        for (std::size_t row = 0; row < std::max(one.height, other.height); row += 2) {
            if (row < one.height && !one.pair(row, t)) weighed_pair<kind>(a, row, tint, t, weighed);
            if (row < other.height && !other.pair(row, t)) weighed_pair<kind>(b, row, tint, t, weighed);
        }
        i += 2;
    } while (i + 1 < count && glyph_pair(pieces[i], pieces[i + 1]));
    return i;
}

template <TintKind kind, bool Weighed = false>
std::size_t over_any_pieces(const Rows* pieces, std::size_t count, const Tint tint,
                            const WeighedSource* weighed = nullptr) {
    if constexpr (kind == TintKind::colour && !Weighed) {
        if (weighed && tint.alpha == 255) return over_any_pieces<kind, true>(pieces, count, tint, weighed);
    }
    const TintLanes t = lanes_of<kind>(tint);
    // Pieces in order; two in a row that share no pixel (the glyphs of a
    // line of text) are worked side by side.
    std::size_t i = 0;
    while (i < count) {
        const Rows& a = pieces[i];
        if constexpr (Weighed) {
            if (i + 1 < count && glyph_pair(a, pieces[i + 1])) {
                i += over_glyph_pairs<kind>(pieces + i, count - i, tint, t, weighed);
                continue;
            }
        }
        if (i + 1 < count && a.width >= 4 && pieces[i + 1].width >= 4 && apart(a, pieces[i + 1])) {
            over_two_pieces<kind, Weighed>(a, pieces[i + 1], tint, t, weighed);
            i += 2;
        } else {
            over_any_rows<kind, Weighed>(a, tint, t, weighed);
            ++i;
        }
    }
    return count;
}

}  // namespace

void over_opaque_avx2(const Rows& rows, alpha_scan::Kinds* seen) {
    const TintLanes untinted{};
    over_opaque_rows(rows, seen, untinted);
}

__attribute__((KILN_ADD_LAYOUT)) void add_avx2(const Rows& rows, bool translucent) {
    if (translucent)
        add_rows<true>(rows);
    else
        add_rows<false>(rows);
}

void over_premultiplied_avx2(const Rows& rows, std::uint32_t colour_bits) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        over_premultiplied_row(out, src, rows.width, colour_bits);
    });
}

void over_premultiplied_tinted_avx2(const Rows& rows, const SurfaceTint& tint) {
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

// Eight pixels at a time, as the four-pixel form (blit_rows.cpp).
void over_stretched_avx2(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
    const __m256i lane256 = _mm256_set1_epi16(256);
    // Eight pixels; a lane of source alpha 0 keeps its destination pixel.
    auto blend = [&](__m256i d, __m256i s, __m256i t) {
        const __m256i pairs = _mm256_or_si256(t, _mm256_slli_epi32(t, 16));
        auto mix = [&](__m256i d16, __m256i s16, __m256i t16) {
            return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(lane256, t16)), 8),
                                    _mm256_srli_epi16(_mm256_mullo_epi16(t16, s16), 8));
        };
        const __m256i lo = mix(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero),
                               _mm256_unpacklo_epi32(pairs, pairs));
        const __m256i hi = mix(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero),
                               _mm256_unpackhi_epi32(pairs, pairs));
        const __m256i colour = _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
        const __m256i da = _mm256_srli_epi32(d, 24);
        const __m256i x = _mm256_mullo_epi16(_mm256_sub_epi32(c255, da), t);
        const __m256i na = _mm256_add_epi32(da, _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 8)), 8));
        const __m256i blended = _mm256_or_si256(colour, _mm256_slli_epi32(na, 24));
        return _mm256_blendv_epi8(blended, d, _mm256_cmpeq_epi32(t, zero));
    };
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
        const __m256i t = _mm256_srli_epi32(s, 24);
        if (_mm256_testz_si256(t, t)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + j));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), blend(d, s, t));
    }
    if (j < count) {
        // The last one to seven pixels read and written through masks: the
        // lanes past the row are neither read nor written (and blend as
        // source alpha 0 would).
        const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(count - j)), lanes);
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + j), mask);
        const __m256i t = _mm256_srli_epi32(s, 24);
        if (!_mm256_testz_si256(t, t)) {
            const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(out + j), mask);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(out + j), mask, blend(d, s, t));
        }
    }
}

std::size_t over_any_avx2(const Rows* pieces, std::size_t count, const Tint* tint, const WeighedSource* weighed) {
    if (!tint) return over_any_pieces<TintKind::none>(pieces, count, Tint{});
    if (tint->grey) return over_any_pieces<TintKind::grey>(pieces, count, *tint);
    return over_any_pieces<TintKind::colour>(pieces, count, *tint, weighed);
}

}  // namespace Kiln::blit_rows

#endif
