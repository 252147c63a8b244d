// What the 3D device's AVX2 row kernels share (d3d_rows_avx2.cpp,
// d3d_rows_avx2_stepped.cpp): sixteen pixels' channels as planes, the
// texel and target formats sixteen pixels at a time, and the blend
// factors. Included only by the files built for AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace platform::d3d_rows {

namespace {

#define KILN_INLINE __attribute__((always_inline)) inline

// The blend factors' values (as the device's render states name them).
constexpr std::uint32_t factor_zero = 1, factor_one = 2, factor_src_colour = 3, factor_inv_src_colour = 4, factor_src_alpha = 5,
                        factor_inv_src_alpha = 6;

// Sixteen pixels' channels, 0..255 in 16-bit lanes, in pixel order; `a` is
// the texel's alpha, or the byte an XRGB target keeps.
struct Planes {
    __m256i r, g, b, a;
};

KILN_INLINE __m256i set16(int v) { return _mm256_set1_epi16(short(v)); }

// Sixteen 0xAARRGGBB words (pixels 0-7 in w0, 8-15 in w1) as planes.
KILN_INLINE Planes split_words(__m256i w0, __m256i w1) {
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    // The packs take each 128-bit half apart: pixels 0-3, 8-11, 4-7, 12-15
    // by 64-bit quarters, which the permutation puts in order.
    const __m256i gb =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_and_si256(w0, low), _mm256_and_si256(w1, low)), 0xD8);
    const __m256i ar =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_srli_epi32(w0, 16), _mm256_srli_epi32(w1, 16)), 0xD8);
    const __m256i byte = set16(0xFF);
    return {_mm256_and_si256(ar, byte), _mm256_srli_epi16(gb, 8), _mm256_and_si256(gb, byte),
            _mm256_srli_epi16(ar, 8)};
}

// Planes back to sixteen 0xAARRGGBB words, the inverse of split_words.
KILN_INLINE void join_words(const Planes& p, __m256i& w0, __m256i& w1) {
    const __m256i gb = _mm256_permute4x64_epi64(_mm256_or_si256(_mm256_slli_epi16(p.g, 8), p.b), 0xD8);
    const __m256i ar = _mm256_permute4x64_epi64(_mm256_or_si256(_mm256_slli_epi16(p.a, 8), p.r), 0xD8);
    w0 = _mm256_unpacklo_epi16(gb, ar);
    w1 = _mm256_unpackhi_epi16(gb, ar);
}

KILN_INLINE __m256i load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
KILN_INLINE void store(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The texture formats: sixteen texels' planes from their stored words.
struct Texels8888 {
    static constexpr int bytes = 4;
    static KILN_INLINE Planes read(const std::uint8_t* p) { return split_words(load(p), load(p + 32)); }
};

struct TexelsR5G6B5 {
    static constexpr int bytes = 2;
    static KILN_INLINE Planes read(const std::uint8_t* p) {
        const __m256i w = load(p);
        const __m256i r = _mm256_srli_epi16(w, 11), g = _mm256_and_si256(_mm256_srli_epi16(w, 5), set16(0x3F)),
                      b = _mm256_and_si256(w, set16(0x1F));
        return {_mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2)),
                _mm256_or_si256(_mm256_slli_epi16(g, 2), _mm256_srli_epi16(g, 4)),
                _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2)), set16(0xFF)};
    }
};

struct TexelsA4R4G4B4 {
    static constexpr int bytes = 2;
    static KILN_INLINE Planes read(const std::uint8_t* p) {
        const __m256i w = load(p), nibble = set16(0xF);
        // Each nibble repeated: n * 17.
        const auto widen = [](__m256i n) { return _mm256_or_si256(_mm256_slli_epi16(n, 4), n); };
        return {widen(_mm256_and_si256(_mm256_srli_epi16(w, 8), nibble)),
                widen(_mm256_and_si256(_mm256_srli_epi16(w, 4), nibble)), widen(_mm256_and_si256(w, nibble)),
                widen(_mm256_srli_epi16(w, 12))};
    }
};

// The target formats: sixteen pixels' channels as the rule reads them, and
// new channels stored as the rule stores them.
struct TargetXrgb {
    static constexpr int bytes = 4;
    // Whether a pixel read and written back unchanged keeps its word, and
    // whether a store takes anything from the pixels it overwrites (the
    // alpha byte stays as it was).
    static constexpr bool round_trips = true, store_reads_target = true;
    static KILN_INLINE Planes read(const std::uint8_t* p) { return split_words(load(p), load(p + 32)); }
    static KILN_INLINE void write(std::uint8_t* p, __m256i r, __m256i g, __m256i b, const Planes& d) {
        __m256i w0, w1;
        join_words({r, g, b, d.a}, w0, w1);
        store(p, w0);
        store(p + 32, w1);
    }
    // The same in the pixels of the active lanes only (pixels 0-7 by
    // `low`'s 32-bit lanes, 8-15 by `high`'s; the 16-bit `active` unread).
    static KILN_INLINE void write_active(std::uint8_t* p, __m256i r, __m256i g, __m256i b, const Planes& d, __m256i,
                                         __m256i low, __m256i high) {
        __m256i w0, w1;
        join_words({r, g, b, d.a}, w0, w1);
        store(p, _mm256_blendv_epi8(load(p), w0, low));
        store(p + 32, _mm256_blendv_epi8(load(p + 32), w1, high));
    }
};

// R5G6B5 and X1R5G5B5: red at bit RedAt, green GreenWidth bits wide at bit
// 5, blue 5 bits at bit 0.
template <int RedAt, int GreenWidth>
struct Target16 {
    static constexpr int bytes = 2;
    // X1R5G5B5's top bit is written 0.
    static constexpr bool round_trips = RedAt + 5 == 16, store_reads_target = false;
    static constexpr int green_mask = ((1 << GreenWidth) - 1) << (8 - GreenWidth);
    static KILN_INLINE Planes read(const std::uint8_t* p) {
        const __m256i w = load(p);
        return {_mm256_and_si256(_mm256_srli_epi16(w, RedAt - 3), set16(0xF8)),
                _mm256_and_si256(_mm256_srli_epi16(w, GreenWidth - 3), set16(green_mask)),
                _mm256_and_si256(_mm256_slli_epi16(w, 3), set16(0xF8)), _mm256_setzero_si256()};
    }
    static KILN_INLINE __m256i words(__m256i r, __m256i g, __m256i b) {
        const __m256i red = _mm256_slli_epi16(_mm256_and_si256(r, set16(0xF8)), RedAt - 3);
        const __m256i green = _mm256_slli_epi16(_mm256_and_si256(g, set16(green_mask)), GreenWidth - 3);
        return _mm256_or_si256(_mm256_or_si256(red, green), _mm256_srli_epi16(b, 3));
    }
    static KILN_INLINE void write(std::uint8_t* p, __m256i r, __m256i g, __m256i b, const Planes&) {
        store(p, words(r, g, b));
    }
    // The same in the pixels of the active 16-bit lanes only.
    static KILN_INLINE void write_active(std::uint8_t* p, __m256i r, __m256i g, __m256i b, const Planes&,
                                         __m256i active, __m256i, __m256i) {
        store(p, _mm256_blendv_epi8(load(p), words(r, g, b), active));
    }
};

// A blend factor as base + sign * x, x the source's channel or its alpha.
struct Factor {
    __m256i base, sign;
    bool from_alpha;
};

inline Factor factor_of(std::uint32_t factor) {
    int base = 255, sign = 0;
    bool from_alpha = false;
    switch (factor) {
        case factor_zero: base = 0; break;
        case factor_src_colour: base = 0, sign = 1; break;
        case factor_inv_src_colour: sign = -1; break;
        case factor_src_alpha: base = 0, sign = 1, from_alpha = true; break;
        case factor_inv_src_alpha: sign = -1, from_alpha = true; break;
        default: break;  // one
    }
    return {set16(base), set16(sign), from_alpha};
}

KILN_INLINE __m256i over_255(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, set16(0x8081)), 7);
}

}  // namespace

}  // namespace platform::d3d_rows

#endif
