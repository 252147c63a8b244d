// The skeleton of the triangle fillers and the per-pixel stages, shared by
// the library's baseline build of the fillers (triangle_fillers.cpp) and the
// one built for AVX2 (triangle_spans_avx2.cpp). Internal to the rasteriser;
// everything here has internal linkage, so each file has its own copy,
// compiled for its own instruction set.
#pragma once

#include "framework/rasteriser/small_division.h"
#include "framework/rasteriser/triangle_fillers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kiln {

namespace {

enum class Format { argb, xrgb, rgb565, rgb555 };

template <Format P>
using PixelOf = std::conditional_t<P == Format::argb || P == Format::xrgb, uint32_t, uint16_t>;

// ---------------------------------------------------------------------------
// Fixed-point helpers. Set-up products can exceed 64 bits for slivers (a
// reciprocal of 2^48 times a long edge), so they are formed in 128 bits and
// the 16.16 result is saturated instead of wrapping.

int32_t saturate32(__int128 value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// hi(d × r): the upper half of the 32.32 product, as a 16.16 step.
int32_t high_product(int64_t d, int64_t r) {
    return saturate32((static_cast<__int128>(d) * r) >> 32);
}

// (a × b) >> 16 without overflow.
int64_t mul16(int64_t a, int64_t b) {
    const __int128 p = (static_cast<__int128>(a) * b) >> 16;
    if (p > std::numeric_limits<int64_t>::max() / 4) return std::numeric_limits<int64_t>::max() / 4;
    if (p < std::numeric_limits<int64_t>::min() / 4) return std::numeric_limits<int64_t>::min() / 4;
    return static_cast<int64_t>(p);
}

// mul16 of a 32-bit factor. When the other factor fits 32 bits too the
// product fits 64 bits exactly and its shifted value lies far inside mul16's
// bounds, so the plain 64-bit product gives mul16's result.
inline int64_t mul16_short(int32_t a, int64_t b) {
    if (b == static_cast<int32_t>(b)) return (int64_t{a} * b) >> 16;
    return mul16(a, b);
}

constexpr int64_t ceil16(int64_t p) { return (p + 0xFFFF) & ~int64_t{0xFFFF}; }
constexpr int64_t row_of(int64_t p) { return (p + 0xFFFF) >> 16; }
constexpr int64_t reciprocal(int64_t d) { return (int64_t{1} << 48) / d; }

// An interpolated colour channel (8.16), kept to 0 .. 255.99: rounding at an
// edge pixel can take it slightly below 0, which read as unsigned would be a
// huge value (an opaque bright speck on a faded edge).
inline uint32_t colour_channel(uint32_t q) {
    const int32_t s = static_cast<int32_t>(q);
    if (s < 0) return 0;
    if (s > 0x00FFFFFF) return 0x00FFFFFF;
    return static_cast<uint32_t>(s);
}

// ---------------------------------------------------------------------------
// Pixel writes of the four groups. S is the source colour already weighted by
// the source alpha sa (0..255 per channel); rgb is 0x00RRGGBB.

template <Format P>
struct PixelOps;

template <>
struct PixelOps<Format::argb> {
    static void store(uint32_t* p, uint32_t rgb) { *p = 0xFF000000u | rgb; }
    // Source over destination for non-premultiplied pixels that keep alpha.
    static void blend(uint32_t* p, uint32_t s, uint32_t sa) {
        const uint32_t d = *p;
        const uint32_t da = d >> 24;
        const uint32_t h = 256 - (((256 - da) * (256 - sa)) >> 8);
        if (h == 0) return;
        uint32_t out = (h - 1) << 24;
        for (int shift = 16; shift >= 0; shift -= 8) {
            const uint32_t dc = (d >> shift) & 0xFF;
            const uint32_t sc = (s >> shift) & 0xFF;
            // At most 254 * 256 + 255 * 256: inside the exact range.
            out |= (divide_small((((dc * da) >> 8) * (256 - sa)) + sc * 256, h) & 0xFF) << shift;
        }
        *p = out;
    }
    // The same blend as a value, for a source alpha of 1 or more (h is then
    // never 0; what it gives for 0 is not the rule's and must not be used).
    // Onto an opaque pixel h is 256: the quotients are shifts, and the three
    // channels, each below 2^17 before the shift, are formed side by side in
    // 21-bit lanes of one 64-bit word.
    // Inlined: the branch-free blend forms it for every pixel it writes.
    [[gnu::always_inline]] static inline uint32_t blended(uint32_t d, uint32_t s, uint32_t sa) {
        const uint32_t da = d >> 24;
        if (da == 255) {
            constexpr uint64_t lane_bytes = 0xFFull << 42 | 0xFFull << 21 | 0xFFull;
            const uint64_t dc = uint64_t{(d >> 16) & 0xFF} << 42 | uint64_t{(d >> 8) & 0xFF} << 21 | (d & 0xFF);
            const uint64_t sc = uint64_t{(s >> 16) & 0xFF} << 42 | uint64_t{(s >> 8) & 0xFF} << 21 | (s & 0xFF);
            const uint64_t keep = ((dc * 255) >> 8) & lane_bytes;
            const uint64_t out = ((keep * (256 - sa) + (sc << 8)) >> 8) & lane_bytes;
            return 0xFF000000u | static_cast<uint32_t>(out >> 42) << 16 | static_cast<uint32_t>(out >> 21) << 8 |
                   static_cast<uint32_t>(out & 0xFF);
        }
        const uint32_t h = 256 - (((256 - da) * (256 - sa)) >> 8);
        const uint32_t keep = ((d >> 16) & 0xFF) * da >> 8, keep_g = ((d >> 8) & 0xFF) * da >> 8,
                       keep_b = (d & 0xFF) * da >> 8;
        const uint32_t r = divide_small(keep * (256 - sa) + ((s >> 16) & 0xFF) * 256, h) & 0xFF;
        const uint32_t g = divide_small(keep_g * (256 - sa) + ((s >> 8) & 0xFF) * 256, h) & 0xFF;
        const uint32_t b = divide_small(keep_b * (256 - sa) + (s & 0xFF) * 256, h) & 0xFF;
        return (h - 1) << 24 | r << 16 | g << 8 | b;
    }
};

template <>
struct PixelOps<Format::xrgb> {
    static void store(uint32_t* p, uint32_t rgb) { *p = 0xFF000000u | rgb; }
    // A plain weighted sum; the destination's top byte plays no part. Red and
    // blue are scaled together: their products cannot overlap.
    static void blend(uint32_t* p, uint32_t s, uint32_t sa) {
        const uint32_t d = *p;
        const uint32_t w = 255 - sa;
        const uint32_t rb = (((d & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
        const uint32_t g = (((d & 0x0000FF00u) * w) >> 8) & 0x0000FF00u;
        const uint32_t r = std::min<uint32_t>(((s >> 16) & 0xFF) + ((rb >> 16) & 0xFF), 0xFF);
        const uint32_t gg = std::min<uint32_t>(((s >> 8) & 0xFF) + (g >> 8), 0xFF);
        const uint32_t b = std::min<uint32_t>((s & 0xFF) + (rb & 0xFF), 0xFF);
        *p = 0xFF000000u | r << 16 | gg << 8 | b;
    }
};

// The two 16-bit layouts: 5 bits of blue at the bottom, green above them
// (6 bits in 5-6-5, 5 in 5-5-5), then 5 bits of red; the top bit of 5-5-5
// is never set. Packing drops low bits.
template <int RedShift, int GreenBits>
struct Packed16Ops {
    static constexpr uint32_t green_max = (1u << GreenBits) - 1;
    static constexpr uint32_t green_mask = green_max << 5;
    static constexpr uint32_t red_blue_mask = (0x1Fu << RedShift) | 0x1Fu;

    static uint16_t pack(uint32_t c) {
        return static_cast<uint16_t>(((c >> 19) & 0x1F) << RedShift | ((c >> (16 - GreenBits)) & green_max) << 5 |
                                     ((c >> 3) & 0x1F));
    }
    static void store(uint16_t* p, uint32_t rgb) { *p = pack(rgb); }
    // The destination fields scaled by (255 - sa) >> 3 thirty-seconds, red and
    // blue in one multiply (their products cannot overlap), then the packed
    // source added.
    static void blend(uint16_t* p, uint32_t s, uint32_t sa) {
        const uint32_t d = *p;
        const uint32_t k = (255 - sa) >> 3;
        const uint32_t rb = (((d & red_blue_mask) * k) >> 5) & red_blue_mask;
        const uint32_t g = (((d & green_mask) * k) >> 5) & green_mask;
        const uint32_t r = std::min<uint32_t>((rb >> RedShift) + ((s >> 19) & 0x1F), 0x1F);
        const uint32_t gg = std::min<uint32_t>((g >> 5) + ((s >> (16 - GreenBits)) & green_max), green_max);
        const uint32_t b = std::min<uint32_t>((rb & 0x1F) + ((s >> 3) & 0x1F), 0x1F);
        *p = static_cast<uint16_t>(r << RedShift | gg << 5 | b);
    }
};

template <>
struct PixelOps<Format::rgb565> : Packed16Ops<11, 6> {};

template <>
struct PixelOps<Format::rgb555> : Packed16Ops<10, 5> {};

// Every channel of 0x00RRGGBB times w (0..255), over 256, red and blue in one
// multiply.
inline uint32_t scale_rgb(uint32_t c, uint32_t w) {
    return ((((c & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) | ((((c & 0x0000FF00u) * w) >> 8) & 0x0000FF00u);
}

// Each channel times its own factor, over 256, kept to 8 bits.
inline uint32_t modulate_rgb(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb) {
    return ((((c >> 16) & 0xFF) * fr >> 8) & 0xFF) << 16 | ((((c >> 8) & 0xFF) * fg >> 8) & 0xFF) << 8 |
           (((c & 0xFF) * fb >> 8) & 0xFF);
}

// ---------------------------------------------------------------------------
// Texture sampling. Neither sampler wraps or clamps per axis; only the linear
// index is bounded (in 64 bits, so that a far-off coordinate cannot wrap back
// onto a texel), and anything outside reads as transparent black.

inline uint32_t texel_at(const FillerTexture& t, int64_t index) {
    return static_cast<uint64_t>(index) < t.pixel_count ? t.pixels[index] : 0u;
}

// The nearest texel without a branch; texels[0] exists whenever count > 0.
// The choices are masks, so that no compiler turns them into branches
// (whose outcome the sparkle's shape decides).
inline uint32_t texel_nearest(const uint32_t* texels, uint32_t width, uint32_t count, uint32_t u, uint32_t v) {
    const uint64_t index = static_cast<uint64_t>(v >> 16) * width + (u >> 16);
    const uint64_t inside = uint64_t{0} - static_cast<uint64_t>(index < count);
    return texels[index & inside] & static_cast<uint32_t>(inside);
}

inline uint32_t sample_nearest(const FillerTexture& t, uint32_t u, uint32_t v) {
    const uint64_t index = static_cast<uint64_t>(v >> 16) * static_cast<uint32_t>(t.width) + (u >> 16);
    return index < t.pixel_count ? t.pixels[index] : 0u;
}

// Bilinear sample at (u, v), already lowered by half a texel. Returns the
// colour premultiplied by its alpha, the alpha in the top byte.
inline uint32_t sample_bilinear(const FillerTexture& t, uint32_t u, uint32_t v) {
    const int64_t iu = static_cast<int32_t>(u) >> 16;
    const int64_t iv = static_cast<int32_t>(v) >> 16;
    const int64_t index = iv * t.width + iu;
    const uint32_t t00 = texel_at(t, index);
    const uint32_t t10 = texel_at(t, index + 1);
    const uint32_t t01 = texel_at(t, index + t.width);
    const uint32_t t11 = texel_at(t, index + t.width + 1);
    // Odd fractions keep (0x10000 - f) below 0x10000: the products fit 32 bits.
    const uint32_t fu = (u & 0xFFFE) | 1;
    const uint32_t fv = (v & 0xFFFE) | 1;
    const uint32_t k00 = ((((0x10000 - fu) * (0x10000 - fv)) >> 16) * (t00 >> 24)) >> 16;
    const uint32_t k10 = (((fu * (0x10000 - fv)) >> 16) * (t10 >> 24)) >> 16;
    const uint32_t k01 = ((((0x10000 - fu) * fv) >> 16) * (t01 >> 24)) >> 16;
    const uint32_t k11 = (((fu * fv) >> 16) * (t11 >> 24)) >> 16;
    const uint32_t pa = (k00 + k10 + k01 + k11) & 0xFF;
    uint32_t out = pa << 24;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t sum = k00 * ((t00 >> shift) & 0xFF) + k10 * ((t10 >> shift) & 0xFF) +
                             k01 * ((t01 >> shift) & 0xFF) + k11 * ((t11 >> shift) & 0xFF);
        out |= ((sum >> 8) & 0xFF) << shift;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The per-pixel stages. q holds the interpolated attributes of the pixel in
// the order u, v (textured) then a, r, g, b (vertex colours).

template <Format P, int F>
struct Stage {
    static constexpr bool textured = F & FILL_TEXTURED;
    static constexpr bool blend = F & FILL_BLEND;
    static constexpr bool vertex_colours = F & FILL_VERTEX_COLORS;
    static constexpr bool tint = F & FILL_TINT;
    static constexpr bool filtered = F & FILL_FILTERED;
    static constexpr bool modulated = vertex_colours || tint;
    static constexpr int colour_base = textured ? 2 : 0;
    using Pixel = PixelOf<P>;
    using Ops = PixelOps<P>;

    static void textured_pixel(Pixel* p, const uint32_t* q, const FillerTexture& tex, const FillerColor& col) {
        uint32_t colour;  // 0x00RRGGBB: the texel, or the premultiplied sample
        uint32_t alpha;
        if constexpr (filtered) {
            const uint32_t s = sample_bilinear(tex, q[0], q[1]);
            colour = s & 0x00FFFFFF;
            alpha = s >> 24;
        } else {
            const uint32_t t = sample_nearest(tex, q[0], q[1]);
            colour = t & 0x00FFFFFF;
            alpha = t >> 24;
        }
        if constexpr (blend) {
            if (alpha <= 8) return;
        } else {
            alpha = 255;
        }
        uint32_t sa = alpha;
        uint32_t fa = 255;
        if constexpr (modulated) {
            uint32_t fr, fg, fb;
            if constexpr (vertex_colours && tint) {
                fa = (static_cast<uint32_t>(col.alpha) * colour_channel(q[colour_base + 0])) >> 24;
                fr = (static_cast<uint32_t>(col.red) * colour_channel(q[colour_base + 1])) >> 24;
                fg = (static_cast<uint32_t>(col.green) * colour_channel(q[colour_base + 2])) >> 24;
                fb = (static_cast<uint32_t>(col.blue) * colour_channel(q[colour_base + 3])) >> 24;
            } else if constexpr (vertex_colours) {
                fa = colour_channel(q[colour_base + 0]) >> 16;
                fr = colour_channel(q[colour_base + 1]) >> 16;
                fg = colour_channel(q[colour_base + 2]) >> 16;
                fb = colour_channel(q[colour_base + 3]) >> 16;
            } else {
                fa = static_cast<uint32_t>(col.alpha);
                fr = static_cast<uint32_t>(col.red);
                fg = static_cast<uint32_t>(col.green);
                fb = static_cast<uint32_t>(col.blue);
            }
            sa = (fa * alpha) >> 8;
            colour = modulate_rgb(colour, fr, fg, fb);
        }
        // The source terms: the colour weighted by its alpha. The filtered
        // colour already carries the texel alpha.
        uint32_t source;
        uint32_t opaque;
        if constexpr (filtered) {
            source = modulated ? scale_rgb(colour, fa & 0xFF) : colour;
            opaque = source;
        } else {
            source = scale_rgb(colour, sa & 0xFF);
            opaque = colour;
        }
        if (sa >= 240) {
            Ops::store(p, opaque);
        } else {
            Ops::blend(p, source, sa);
        }
    }

    // The plain textured blend onto pixels that keep alpha, without a
    // branch: every outcome is formed and the one the rule picks is written
    // (the pixel itself where the rule leaves it alone). Texels of a sparkle
    // switch between clear, translucent and opaque from pixel to pixel, which
    // no branch predictor follows.
    static constexpr bool branch_free = P == Format::argb && textured && blend && !filtered && !modulated;

    static void branch_free_pixel(Pixel* p, uint32_t u, uint32_t v, const uint32_t* texels, uint32_t width,
                                  uint32_t count) {
        blend_texel(p, texel_nearest(texels, width, count, u, v));
    }

    static void blend_texel(Pixel* p, uint32_t t) {
        const uint32_t alpha = t >> 24;
        const uint32_t colour = t & 0x00FFFFFF;
        const uint32_t d = *p;
        const uint32_t mixed = Ops::blended(d, scale_rgb(colour, alpha), alpha);
        const uint32_t drawn = alpha >= 240 ? 0xFF000000u | colour : mixed;
        *p = alpha <= 8 ? d : drawn;
    }

    // A texel with what blend_texel reads of it formed ahead, for a texel
    // blended again and again (see QuadMemo): a clear one (alpha 8 or less)
    // as all ones, an opaque one (240 or more) as its colour, any other as
    // 256 - alpha in the top byte over the colour scaled by the alpha. The
    // top byte tells the three apart: 255, 0, and 17 to 247.
    // Without a branch, for the texels of a sparkle switch between the three
    // from pixel to pixel.
    static uint32_t prepared_texel(uint32_t t) {
        const uint32_t alpha = t >> 24;
        const uint32_t colour = t & 0x00FFFFFF;
        const uint32_t opaque = 0u - static_cast<uint32_t>(alpha >= 240);
        const uint32_t clear = 0u - static_cast<uint32_t>(alpha <= 8);
        const uint32_t mixed = (256 - alpha) << 24 | scale_rgb(colour, alpha);
        return (colour & opaque) | (mixed & ~opaque) | clear;
    }

    // blend_texel of the texel `w` was prepared from, without a branch.
    static void blend_prepared(Pixel* p, uint32_t w) {
        const uint32_t d = *p;
        const uint32_t mixed = Ops::blended(d, w & 0x00FFFFFF, (256 - (w >> 24)) & 0xFF);
        const uint32_t drawn = (w >> 24) == 0 ? 0xFF000000u | w : mixed;
        *p = w == 0xFFFFFFFFu ? d : drawn;
    }

#if defined(__SSE2__)
    // Four pixels of the branch-free blend with their texels already read.
    // Onto four opaque pixels every term is formed two pixels to a register,
    // a channel to a 16-bit lane: with h = 256 a channel is
    // (((d * 255) >> 8) * (256 - a)) >> 8 plus the source term (the source's
    // multiple of 256 leaves the shift whole), kept to its low byte; every
    // product stays below 2^16. Any other destination goes pixel by pixel.
    static void four_onto_opaque(Pixel* p, const uint32_t (&t)[4]) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alpha_mask), alpha_mask)) != 0xFFFF) {
            for (int k = 0; k < 4; ++k) blend_texel(p + k, t[k]);
            return;
        }
        const __m128i texel = _mm_set_epi32(static_cast<int>(t[3]), static_cast<int>(t[2]), static_cast<int>(t[1]),
                                            static_cast<int>(t[0]));
        const __m128i zero = _mm_setzero_si128();
        const __m128i low_byte = _mm_set1_epi16(0xFF);
        auto half = [&](__m128i tc, __m128i dc) {
            // The alpha of each pixel in all four of its lanes.
            const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(tc, 0xFF), 0xFF);
            const __m128i source = _mm_srli_epi16(_mm_mullo_epi16(tc, a), 8);
            const __m128i keep = _mm_srli_epi16(_mm_mullo_epi16(dc, low_byte), 8);
            const __m128i rest = _mm_srli_epi16(_mm_mullo_epi16(keep, _mm_sub_epi16(_mm_set1_epi16(256), a)), 8);
            const __m128i mixed = _mm_and_si128(_mm_add_epi16(rest, source), low_byte);
            const __m128i opaque = _mm_cmpgt_epi16(a, _mm_set1_epi16(239));
            const __m128i clear = _mm_cmplt_epi16(a, _mm_set1_epi16(9));
            const __m128i drawn = _mm_or_si128(_mm_and_si128(opaque, tc), _mm_andnot_si128(opaque, mixed));
            return _mm_or_si128(_mm_and_si128(clear, dc), _mm_andnot_si128(clear, drawn));
        };
        const __m128i low = half(_mm_unpacklo_epi8(texel, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = half(_mm_unpackhi_epi8(texel, zero), _mm_unpackhi_epi8(d, zero));
        // Every outcome onto an opaque pixel is opaque.
        const __m128i out = _mm_or_si128(_mm_packus_epi16(low, high), alpha_mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
    }
#endif

    static void vertex_colour_pixel(Pixel* p, const uint32_t* q) {
        const uint32_t a = colour_channel(q[0]);
        const uint32_t r = colour_channel(q[1]);
        const uint32_t g = colour_channel(q[2]);
        const uint32_t b = colour_channel(q[3]);
        if (a > 0x00F00000) {
            Ops::store(p, (r >> 16) << 16 | (g >> 16) << 8 | (b >> 16));
        } else if (a > 0x00080000) {
            const uint32_t sa = a >> 16;
            uint32_t s;
            if constexpr (P == Format::argb) {
                // This group lets fraction bits into red and green.
                s = (((r * sa) >> 24) & 0xFF) << 16 | ((((g >> 8) * sa) >> 16) & 0xFF) << 8 |
                    ((((b >> 16) * sa) >> 8) & 0xFF);
            } else {
                s = scale_rgb((r >> 16) << 16 | (g >> 16) << 8 | (b >> 16), sa);
            }
            Ops::blend(p, s, sa);
        }
    }
};

constexpr int attribute_count(int features) {
    return ((features & FILL_TEXTURED) ? 2 : 0) + ((features & FILL_VERTEX_COLORS) ? 4 : 0);
}

template <int F>
void read_attributes(const FixedVertex& v, int64_t* q) {
    int i = 0;
    if constexpr ((F & FILL_TEXTURED) != 0) {
        q[i++] = v.u;
        q[i++] = v.v;
    }
    if constexpr ((F & FILL_VERTEX_COLORS) != 0) {
        q[i++] = v.a;
        q[i++] = v.r;
        q[i++] = v.g;
        q[i++] = v.b;
    }
    (void)v;
    (void)q;
    (void)i;
}

// A triangle's edges and attribute steps as the row walk starts them: rows
// ystart .. yend - 1, the upper short edge (top to middle vertex) for rows
// before ymid and the lower one from ymid on, the long edge and the
// attributes along it from ystart, the per-pixel attribute steps, and the
// columns of the triangle's box (span_min .. span_max - 1).
template <int F>
struct TriangleSetUp {
    static constexpr int N = attribute_count(F);
    static constexpr int QN = N > 0 ? N : 1;
    int64_t ystart = 0, ymid = 0, yend = 0;
    bool long_is_left = false;
    int32_t slope_x = 0;
    int32_t slope_q[QN] = {};
    uint32_t dq[QN] = {};
    int64_t xl = 0;
    int64_t ql[QN] = {};
    int64_t span_min = 0, span_max = 0;
    int32_t slope_upper = 0, slope_lower = 0;
    int64_t x_upper = 0, x_lower = 0;
};

// Fills `s` for the triangle of the three records; false when it covers no
// row (then `s` is not to be used).
template <int F>
bool set_up_triangle(const FixedVertex* v, TriangleSetUp<F>& s) {
    constexpr int N = TriangleSetUp<F>::N;
    constexpr int QN = TriangleSetUp<F>::QN;
    // Order by y; equal y keeps the earlier record above.
    const FixedVertex* top = &v[0];
    const FixedVertex* mid = &v[1];
    const FixedVertex* bot = &v[2];
    if (top->y > mid->y) std::swap(top, mid);
    if (mid->y > bot->y) std::swap(mid, bot);
    if (top->y > mid->y) std::swap(top, mid);

    const int64_t ystart = row_of(top->y);
    const int64_t ymid = row_of(mid->y);
    const int64_t yend = row_of(bot->y);
    if (ystart == yend) return false;

    int64_t qt[QN] = {}, qm[QN] = {}, qb[QN] = {};
    read_attributes<F>(*top, qt);
    read_attributes<F>(*mid, qm);
    read_attributes<F>(*bot, qb);

    // Long edge, top to bottom.
    const int64_t r_long = reciprocal(int64_t{bot->y} - top->y);
    const int32_t slope_x = high_product(int64_t{bot->x} - top->x, r_long);
    int32_t slope_q[QN] = {};
    for (int i = 0; i < N; ++i) slope_q[i] = high_product(qb[i] - qt[i], r_long);

    const int64_t dm = int64_t{mid->y} - top->y;
    const int64_t xm = top->x + mul16(slope_x, dm);
    if (xm == mid->x) return false;
    const bool long_is_left = xm < mid->x;

    // Per-pixel gradients, fixed for the whole triangle.
    const int64_t r_width = reciprocal(int64_t{mid->x} - xm);
    uint32_t dq[QN] = {};
    for (int i = 0; i < N; ++i) {
        dq[i] = static_cast<uint32_t>(high_product(qm[i] - qt[i] - mul16(slope_q[i], dm), r_width));
    }

    const int64_t pre = ystart * 65536 - top->y;
    int64_t xl = top->x + mul16(slope_x, pre);
    int64_t ql[QN] = {};
    for (int i = 0; i < N; ++i) ql[i] = qt[i] + mul16(slope_q[i], pre);

    const int64_t span_min = ceil16(std::min({int64_t{v[0].x}, int64_t{v[1].x}, int64_t{v[2].x}}));
    const int64_t span_max = ceil16(std::max({int64_t{v[0].x}, int64_t{v[1].x}, int64_t{v[2].x}}));

    s.ystart = ystart;
    s.ymid = ymid;
    s.yend = yend;
    s.long_is_left = long_is_left;
    s.slope_x = slope_x;
    for (int i = 0; i < QN; ++i) {
        s.slope_q[i] = slope_q[i];
        s.dq[i] = dq[i];
        s.ql[i] = ql[i];
    }
    s.xl = xl;
    s.span_min = span_min;
    s.span_max = span_max;
    if (ymid > ystart) {
        s.slope_upper = high_product(int64_t{mid->x} - top->x, reciprocal(dm));
        s.x_upper = top->x + mul16(s.slope_upper, pre);
    }
    if (yend > ymid) {
        s.slope_lower = high_product(int64_t{bot->x} - mid->x, reciprocal(int64_t{bot->y} - mid->y));
        s.x_lower = mid->x + mul16(s.slope_lower, ymid * 65536 - mid->y);
    }
    return true;
}

// One textured triangle's rows (F without vertex colours: u and v are its
// only attributes), one after the other, as the filler's row walk steps
// them: its edges, the first pixel's texel position and the span's columns.
template <int F>
struct TexturedRows {
    static_assert(TriangleSetUp<F>::N == 2, "u and v only");
    const TriangleSetUp<F>& s;
    int64_t x_long, xs, q_long[2];
    int32_t slope_s;

    explicit TexturedRows(const TriangleSetUp<F>& set_up)
        : s(set_up), x_long(set_up.xl), xs(set_up.x_upper), q_long{set_up.ql[0], set_up.ql[1]},
          slope_s(set_up.slope_upper) {}

    // Row y, the next one, of rows ystart .. yend - 1: its pixels first ..
    // end - 1 (none when end <= first) and the texel position of the first.
    [[gnu::always_inline]] inline void next(int64_t y, int64_t& first, int64_t& end, uint32_t& u, uint32_t& v) {
        if (y == s.ymid) {
            xs = s.x_lower;
            slope_s = s.slope_lower;
        }
        const int64_t x_left = s.long_is_left ? x_long : xs;
        const int64_t x_right = s.long_is_left ? xs : x_long;
        const int64_t x0 = std::max(ceil16(x_left), s.span_min);
        const int64_t x1 = std::min(ceil16(x_right), s.span_max);
        first = x0 >> 16;
        end = x1 > x0 ? x1 >> 16 : first;
        if (x1 > x0) {
            u = static_cast<uint32_t>(q_long[0] + mul16_short(static_cast<int32_t>(s.dq[0]), x0 - x_long));
            v = static_cast<uint32_t>(q_long[1] + mul16_short(static_cast<int32_t>(s.dq[1]), x0 - x_long));
        }
        x_long += s.slope_x;
        xs += slope_s;
        q_long[0] += s.slope_q[0];
        q_long[1] += s.slope_q[1];
    }
};

// The skeleton shared by every filler. Spans are also kept inside the
// triangle's own bounding box: for a sliver (an edge rising a few 1/65536 of a
// pixel across many pixels) the 16.16 slopes no longer fit, and without the
// bound its span ends would be meaningless and could leave the clip rectangle
// and the destination. For every other triangle the bound changes nothing.
// Wide, when not void, is a span kernel of eight pixels at a time
// (Wide::blend, see triangle_spans_avx2.cpp) that the branch-free star case
// hands its spans to where the triangle allows it (see wide_spans below).
template <Format P, int F, bool Plain = false, class Wide = void>
void fill_triangle(const FixedVertex* vertices, void* pixels, unsigned pitch, const FillerTexture* texture,
                   const FillerColor* colour) {
    using S = Stage<P, F>;
    using Pixel = PixelOf<P>;
    constexpr int N = attribute_count(F);
    constexpr int QN = N > 0 ? N : 1;

    if constexpr (S::textured) {
        if (!texture || !texture->pixels || texture->width <= 0) return;
    }
    if constexpr (S::modulated) {
        if (!colour) return;
    }
    const FillerTexture tex = texture ? *texture : FillerTexture{};
    const FillerColor col = colour ? *colour : FillerColor{};

    // The untextured vertex-colour filler with a tint scans tinted copies:
    // the records it is handed stay as they are.
    FixedVertex tinted[3];
    const FixedVertex* v = vertices;
    if constexpr (!S::textured && S::tint) {
        for (int i = 0; i < 3; ++i) {
            tinted[i] = vertices[i];
            tinted[i].a = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].a) * static_cast<uint32_t>(col.alpha)) >> 8);
            tinted[i].r = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].r) * static_cast<uint32_t>(col.red)) >> 8);
            tinted[i].g = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].g) * static_cast<uint32_t>(col.green)) >> 8);
            tinted[i].b = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].b) * static_cast<uint32_t>(col.blue)) >> 8);
        }
        v = tinted;
    }

    TriangleSetUp<F> set_up;
    if (!set_up_triangle<F>(v, set_up)) return;
    const int64_t ystart = set_up.ystart, ymid = set_up.ymid, yend = set_up.yend;
    const bool long_is_left = set_up.long_is_left;
    const int32_t slope_x = set_up.slope_x;
    const int64_t span_min = set_up.span_min, span_max = set_up.span_max;
    int64_t xl = set_up.xl;
    int64_t ql[QN];
    int32_t slope_q[QN];
    uint32_t dq[QN];
    for (int i = 0; i < QN; ++i) {
        ql[i] = set_up.ql[i];
        slope_q[i] = set_up.slope_q[i];
        dq[i] = set_up.dq[i];
    }

    // The eight-pixel kernel reads and writes back whole windows of eight
    // pixels inside the triangle's columns, so the box must be eight wide;
    // its texel index is formed in 32 bits and gathered with signed 32-bit
    // offsets.
    [[maybe_unused]] bool wide_spans = false;
    if constexpr (!std::is_void_v<Wide> && S::branch_free && !Plain) {
        wide_spans = span_max - span_min >= 8 * 65536 && tex.width <= 65535 && tex.pixel_count <= 0x7FFFFFFFu;
    }

    constexpr unsigned pixel_bytes = sizeof(Pixel);
    const int64_t stride = pitch & ~(pixel_bytes - 1);
    uint8_t* row = static_cast<uint8_t*>(pixels) + ystart * stride;

    // The walk works on copies of the triangle's values, which the compiler
    // can keep in registers across the pixel stores (values reached through
    // the closure it would read again after each store); the running edge
    // and attribute values are handed back for the second half.
    auto walk = [&](int64_t y0, int64_t y1, int64_t xs, int32_t slope_s) {
        const bool long_left = long_is_left;
        const int64_t low = span_min, high = span_max;
        const int32_t step_x = slope_x;
        const int64_t row_step = stride;
        const FillerTexture walk_tex = tex;
        const FillerColor walk_col = col;
        int64_t x_long = xl;
        uint8_t* row_at = row;
        int64_t q_long[QN];
        int32_t step_q[QN];
        uint32_t d_q[QN];
        for (int i = 0; i < QN; ++i) {
            q_long[i] = ql[i];
            step_q[i] = slope_q[i];
            d_q[i] = dq[i];
        }
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t x_left = long_left ? x_long : xs;
            const int64_t x_right = long_left ? xs : x_long;
            const int64_t x0 = std::max(ceil16(x_left), low);
            const int64_t x1 = std::min(ceil16(x_right), high);
            if (x1 > x0) {
                // Attributes at the first pixel, extrapolated from the long
                // edge whichever side it is on.
                uint32_t q[QN] = {};
                for (int i = 0; i < N; ++i) {
                    if constexpr (Plain) {
                        q[i] = static_cast<uint32_t>(q_long[i] + mul16(static_cast<int32_t>(d_q[i]), x0 - x_long));
                    } else {
                        q[i] = static_cast<uint32_t>(q_long[i] + mul16_short(static_cast<int32_t>(d_q[i]), x0 - x_long));
                    }
                }
                if constexpr (S::textured && S::filtered) {
                    q[0] -= 0x8000;
                    q[1] -= 0x8000;
                }
                Pixel* p = reinterpret_cast<Pixel*>(row_at) + (x0 >> 16);
                bool done = false;
                if constexpr (!std::is_void_v<Wide> && S::branch_free && !Plain) {
                    if (wide_spans) {
                        Wide::blend(reinterpret_cast<uint32_t*>(row_at), x0 >> 16, x1 >> 16, high >> 16, q[0], q[1],
                                    d_q[0], d_q[1], walk_tex.pixels, static_cast<uint32_t>(walk_tex.width),
                                    walk_tex.pixel_count);
                        done = true;
                    }
                }
                if (done) {
                } else if constexpr (S::branch_free && !Plain) {
                    uint32_t u = q[0], v = q[1];
                    const uint32_t du = d_q[0], dv = d_q[1];
                    const uint32_t* texels = walk_tex.pixels;
                    const uint32_t width = static_cast<uint32_t>(walk_tex.width), count = walk_tex.pixel_count;
                    int64_t n = (x1 - x0) >> 16;
#if defined(__SSE2__)
                    for (; n >= 4; n -= 4, p += 4) {
                        uint32_t t[4];
                        for (int k = 0; k < 4; ++k, u += du, v += dv) t[k] = texel_nearest(texels, width, count, u, v);
                        // Four clear texels (alpha 8 or less each, which
                        // their union bounds) leave the pixels as they are:
                        // the sparkles' corners are mostly clear.
                        if ((t[0] | t[1] | t[2] | t[3]) <= 0x08FFFFFFu) continue;
                        S::four_onto_opaque(p, t);
                    }
#endif
                    for (; n > 0; --n, ++p, u += du, v += dv) {
                        S::branch_free_pixel(p, u, v, texels, width, count);
                    }
                } else {
                    for (int64_t n = (x1 - x0) >> 16; n > 0; --n, ++p) {
                        if constexpr (S::textured) {
                            S::textured_pixel(p, q, walk_tex, walk_col);
                        } else {
                            S::vertex_colour_pixel(p, q);
                        }
                        for (int i = 0; i < N; ++i) q[i] += d_q[i];
                    }
                }
            }
            x_long += step_x;
            xs += slope_s;
            for (int i = 0; i < N; ++i) q_long[i] += step_q[i];
            row_at += row_step;
        }
        xl = x_long;
        row = row_at;
        for (int i = 0; i < N; ++i) ql[i] = q_long[i];
    };

    if (ymid > ystart) walk(ystart, ymid, set_up.x_upper, set_up.slope_upper);
    if (yend > ymid) walk(ymid, yend, set_up.x_lower, set_up.slope_lower);
}

}  // namespace

}  // namespace Kiln
