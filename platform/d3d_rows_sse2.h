// The lanes of the 3D device's four-pixel row kernels (SSE2): the texture
// formats they read and the target formats they write, four pixels at a
// time, each exactly as the per-pixel rule reads and writes one pixel.
// Internal to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// A stored 16-bit texel as 0xAARRGGBB. Each A4R4G4B4 nibble is widened by
// repeating it, so 0xF becomes 0xFF; R5G6B5 channels repeat their high bits.
inline std::uint32_t widen_a4r4g4b4(std::uint32_t w) {
    const std::uint32_t a = (w >> 12) & 0xF, r = (w >> 8) & 0xF, g = (w >> 4) & 0xF, b = w & 0xF;
    return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

inline std::uint32_t widen_r5g6b5(std::uint32_t w) {
    const std::uint32_t r = (w >> 11) & 0x1F, g = (w >> 5) & 0x3F, b = w & 0x1F;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}
#if defined(__SSE2__)
// Copies `count` bytes (below 16) in pieces of fixed sizes, which compile
// to plain moves rather than a call.
inline void copy_few(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    std::size_t at = 0;
    if (count & 8) std::memcpy(to + at, from + at, 8), at += 8;
    if (count & 4) std::memcpy(to + at, from + at, 4), at += 4;
    if (count & 2) std::memcpy(to + at, from + at, 2), at += 2;
    if (count & 1) to[at] = from[at];
}

// The first `count` bytes at p in a vector (the rest 0), and back.
inline __m128i load_bytes(const std::uint8_t* p, std::size_t count) {
    alignas(16) std::uint8_t b[16] = {};
    copy_few(b, p, count);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

inline void store_bytes(std::uint8_t* p, __m128i v, std::size_t count) {
    alignas(16) std::uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    copy_few(p, b, count);
}

// The texture formats the row kernel reads: a texel's bytes, the raw words of
// four neighbours, of the first n < 4 of them, or of two (zero-extended into
// 32-bit lanes), and the lanes widened to 0xAARRGGBB exactly as one texel is.
struct Texels8888 {
    static constexpr std::size_t bytes = 4;
    static std::uint32_t widen_one(std::uint32_t w) { return w; }
    static __m128i four(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m128i some(const std::uint8_t* p, int n) { return load_bytes(p, std::size_t(n) * bytes); }
    static __m128i two(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static __m128i widen(__m128i w) { return w; }
};

struct Texels16 {
    static constexpr std::size_t bytes = 2;
    static __m128i four(const std::uint8_t* p) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static __m128i some(const std::uint8_t* p, int n) {
        return _mm_unpacklo_epi16(load_bytes(p, std::size_t(n) * bytes), _mm_setzero_si128());
    }
    static __m128i two(const std::uint8_t* p) {
        std::int32_t w;
        std::memcpy(&w, p, 4);
        return _mm_unpacklo_epi16(_mm_cvtsi32_si128(w), _mm_setzero_si128());
    }
};

struct TexelsR5G6B5 : Texels16 {
    static std::uint32_t widen_one(std::uint32_t w) { return widen_r5g6b5(w); }
    static __m128i widen(__m128i w) {
        const __m128i r = _mm_and_si128(_mm_srli_epi32(w, 11), _mm_set1_epi32(0x1F));
        const __m128i g = _mm_and_si128(_mm_srli_epi32(w, 5), _mm_set1_epi32(0x3F));
        const __m128i b = _mm_and_si128(w, _mm_set1_epi32(0x1F));
        const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
        return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int(0xFF000000u)), _mm_slli_epi32(r8, 16)),
                            _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
    }
};

struct TexelsA4R4G4B4 : Texels16 {
    static std::uint32_t widen_one(std::uint32_t w) { return widen_a4r4g4b4(w); }
    static __m128i widen(__m128i w) {
        // Each nibble moved to the low half of its byte, then repeated.
        const __m128i x = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0xF000)), 12),
                         _mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x0F00)), 8)),
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x00F0)), 4),
                         _mm_and_si128(w, _mm_set1_epi32(0x000F))));
        return _mm_or_si128(x, _mm_slli_epi32(x, 4));
    }
};

// The target formats the row kernel writes: four pixels' stored words in
// 32-bit lanes (n < 4 reads and writes only the first n pixels), the words'
// channels as 0x??RRGGBB the way the per-pixel rule reads them, and
// 0x??RRGGBB colours stored as the rule stores them.
struct TargetXrgb {
    static constexpr std::size_t bytes = 4;
    // Whether a pixel read and written back unchanged keeps its word.
    static constexpr bool round_trips = true;
    // Whether a store takes anything from the pixels it overwrites.
    static constexpr bool store_reads_target = true;
    static __m128i load(const std::uint8_t* p, int n) {
        return n == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : load_bytes(p, std::size_t(n) * bytes);
    }
    static __m128i channels(__m128i d) { return d; }
    // The alpha byte of the target stays as it was.
    static void store(std::uint8_t* p, int n, __m128i d, __m128i colour) {
        const __m128i result = _mm_or_si128(_mm_and_si128(d, _mm_set1_epi32(int(0xFF000000u))),
                                            _mm_and_si128(colour, _mm_set1_epi32(0x00FFFFFF)));
        if (n == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), result);
        else
            store_bytes(p, result, std::size_t(n) * bytes);
    }
    static void store_eight(std::uint8_t* p, __m128i d0, __m128i first, __m128i d1, __m128i second) {
        store(p, 4, d0, first);
        store(p + 16, 4, d1, second);
    }
};

// The 16-bit formats, R5G6B5 and X1R5G5B5 (red at bit RedAt, green
// GreenWidth bits wide at bit 5, blue 5 bits at bit 0): a channel read keeps
// its low bits 0, a channel written keeps its high bits.
template <int RedAt, int GreenWidth>
struct Target16 {
    static constexpr std::size_t bytes = 2;
    // X1R5G5B5's top bit is written 0.
    static constexpr bool round_trips = RedAt + 5 == 16;
    static constexpr bool store_reads_target = false;
    static constexpr int red_shift = 19 - RedAt, green_shift = 11 - GreenWidth;
    static constexpr int green_mask = (1 << GreenWidth) - 1;
    static __m128i load(const std::uint8_t* p, int n) {
        const __m128i raw =
            n == 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : load_bytes(p, std::size_t(n) * bytes);
        return _mm_unpacklo_epi16(raw, _mm_setzero_si128());
    }
    static __m128i channels(__m128i d) {
        return _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi32(d, red_shift), _mm_set1_epi32(0xF80000)),
                         _mm_and_si128(_mm_slli_epi32(d, green_shift), _mm_set1_epi32(green_mask << (16 - GreenWidth)))),
            _mm_and_si128(_mm_slli_epi32(d, 3), _mm_set1_epi32(0x0000F8)));
    }
    // The colours' stored words, sign-extended from 16 bits so that they
    // pack without saturating.
    static __m128i stored_words(__m128i colour) {
        const __m128i w = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(colour, red_shift), _mm_set1_epi32(0x1F << RedAt)),
                         _mm_and_si128(_mm_srli_epi32(colour, green_shift), _mm_set1_epi32(green_mask << 5))),
            _mm_and_si128(_mm_srli_epi32(colour, 3), _mm_set1_epi32(0x001F)));
        return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16);
    }
    // Eight pixels: the four of the first colours, then the four of the
    // second.
    static void store_eight(std::uint8_t* p, __m128i, __m128i first, __m128i, __m128i second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(stored_words(first), stored_words(second)));
    }
    static void store(std::uint8_t* p, int n, __m128i, __m128i colour) {
        const __m128i packed = _mm_packs_epi32(stored_words(colour), _mm_setzero_si128());
        if (n == 4)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
        else
            store_bytes(p, packed, std::size_t(n) * bytes);
    }
};
using TargetR5G6B5 = Target16<11, 6>;
using TargetX1R5G5B5 = Target16<10, 5>;
#endif

}  // namespace platform
