// The blit row kernels of pictures eight pixels at a time on processors with
// AVX2: the untinted blit onto an opaque destination, the additive blit and
// the filtered stretch's blend (the per-pixel normal blit is in
// blit_rows_avx2_over_any.cpp, the surfaces' kernels in
// blit_rows_avx2_surface.cpp). The blit_rows_avx2*.cpp files alone are built
// for AVX2 and are only called once the processor has been found to have
// it; they use nothing but the intrinsics, their own internal functions
// (those of blit_rows_walk.h and blit_rows_avx2_lanes.h included, which
// have internal linkage) and functions built apart (the alpha kinds'
// members, the per-pixel rules), so no shared inline code is ever taken
// from here for a processor without them.
//
// The 256-bit unpack and pack instructions work within each 128-bit half, so
// every step pairs the same lanes as the four-pixel forms of
// blit_rows_sse2.cpp.

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_pixel.h"
#include "framework/graphics/blit_rows_walk.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "framework/graphics/blit_rows_avx2_lanes.h"

namespace Kiln::blit_rows {

namespace {

// The rows of the untinted blit onto an opaque destination, each row's
// groups worked in the walk itself; while it learns the alpha kinds, the
// lanes that were clear and those that were clear or opaque are gathered
// from the tests that class each group, and added to `kinds` at the row's
// end. The blend's constants are handed in and copied (see over_any_rows,
// blit_rows_avx2_over_any.cpp):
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

// The additive kernel weighs each colour byte by its pixel's alpha in the
// word's two 16-bit lanes, as the four-pixel form (blit_rows_sse2.cpp): alpha <<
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
#if defined(__clang__)
#define KILN_ADD_LAYOUT aligned(64)  // clang has no per-function loop alignment
#else
#define KILN_ADD_LAYOUT aligned(64), optimize("align-loops=64")
#endif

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

// Eight pixels at a time, as the four-pixel form (blit_rows_sse2.cpp).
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

}  // namespace Kiln::blit_rows

#endif
