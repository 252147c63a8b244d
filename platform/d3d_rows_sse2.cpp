// The 3D device's row kernels of four pixels, on any processor with SSE2
// (d3d_rows.h): free functions of a draw's row state and one row. Each
// kernel gives the pixels of the per-pixel rule (d3d_pixel_rule.cpp); the
// device's tests compare the two.
#include <algorithm>
#include <climits>
#include <type_traits>

#include "platform/d3d_device.h"
#include "platform/d3d_rows.h"
#include "platform/d3d_rows_sse2.h"

namespace platform {

// Whether x stepped `steps` times by dx in double precision is exact at
// every step: both multiples of 2^e (e the lower of their lowest set bits)
// whose sum stays below 2^52 of those units (half the reach of a double's
// 53 bits, for the rounding of the bound's own sum). Each sum is then a
// whole number of units that a double holds, so the k-th sum is x + k dx,
// which the double sum x + double(k) dx gives exactly as well.
bool d3d_rows::steps_exactly(double x, double dx, int steps) {
    // Read from the doubles' bits: the lowest set bit of a value not 0,
    // and 2^p (0 below the normal range, which fails the test).
    const auto lowest_bit = [](double value) {
        unsigned long long bits;
        __builtin_memcpy(&bits, &value, sizeof bits);
        int exponent = int(bits >> 52 & 0x7FF);
        unsigned long long mantissa = bits & ((1ull << 52) - 1);
        if (exponent != 0)
            mantissa |= 1ull << 52;
        else
            exponent = 1;
        return exponent - 1075 + __builtin_ctzll(mantissa);
    };
    const auto power_of_two = [](int p) {
        if (p < -1022) return 0.0;
        if (p > 1023) return __builtin_inf();
        const unsigned long long bits = static_cast<unsigned long long>(p + 1023) << 52;
        double value;
        __builtin_memcpy(&value, &bits, sizeof value);
        return value;
    };
    if (!__builtin_isfinite(x) || !__builtin_isfinite(dx)) return false;
    if (dx == 0) return true;
    const int bit_x = x == 0 ? 4096 : lowest_bit(x), bit_dx = lowest_bit(dx);
    const int e = bit_x < bit_dx ? bit_x : bit_dx;
    return __builtin_fabs(x) + double(steps) * __builtin_fabs(dx) < power_of_two(52 + e);
}

bool d3d_rows::processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

#if defined(__SSE2__)

namespace {

using d3d_rows::RowState;
using RowBlend = d3d_rows::Blend;
// The blends as constants of their own (clang 14 takes no using-enum names
// for a template argument).
constexpr RowBlend row_replace = d3d_rows::blend_replace;
constexpr RowBlend row_normal = d3d_rows::blend_normal;
constexpr RowBlend row_factors = d3d_rows::blend_factors;

// A blend factor as base + sign * x, x the source's channel or its alpha,
// in 16-bit lanes.
struct FactorLanes {
    __m128i base, sign, from_alpha;
};

inline FactorLanes factor_lanes(std::uint32_t factor) {
    int base = 255, sign = 0;
    bool from_alpha = false;
    switch (factor) {
        case D3DBLEND_ZERO: base = 0; break;
        case D3DBLEND_SRCCOLOR: base = 0, sign = 1; break;
        case D3DBLEND_INVSRCCOLOR: sign = -1; break;
        case D3DBLEND_SRCALPHA: base = 0, sign = 1, from_alpha = true; break;
        case D3DBLEND_INVSRCALPHA: sign = -1, from_alpha = true; break;
        default: break;  // one
    }
    return {_mm_set1_epi16(short(base)), _mm_set1_epi16(short(sign)), _mm_set1_epi16(from_alpha ? -1 : 0)};
}

// Four pixels' colours (0x??RRGGBB words with their alphas 0..255 in
// 32-bit lanes) mixed with the target's channels dw (0x??RRGGBB) as the
// per-pixel rule mixes them; the top byte of the result is left to the
// target's store. Every channel at once in 16-bit lanes:
// - the normal blend's c * a + d * (255 - a) is at most 255 * 255, where
//   (x + 1 + (x >> 8)) >> 8 is x / 255 exactly; its cases alpha 255
//   (the colour) and 0 (the pixel left) are the formula's values there;
// - the general rule's two products are each at most 255 * 255 and their
//   sum saturates at 65535, which like every sum from 255 * 256 on gives
//   a quotient above 255 that the pack holds to 255; below that
//   ((x * 0x8081) >> 16) >> 7 is x / 255 exactly.
template <RowBlend Blend>
inline __m128i mix(__m128i words, __m128i alpha, __m128i dw, const FactorLanes factors[2]) {
    if constexpr (Blend == row_replace) {
        return words;
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i pairs = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        const __m128i a_lo = _mm_unpacklo_epi32(pairs, pairs), a_hi = _mm_unpackhi_epi32(pairs, pairs);
        const auto half = [&](__m128i c, __m128i dc, __m128i a) {
            if constexpr (Blend == row_normal) {
                const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(c, a),
                                                  _mm_mullo_epi16(dc, _mm_sub_epi16(_mm_set1_epi16(255), a)));
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, _mm_set1_epi16(1)), _mm_srli_epi16(sum, 8)),
                                      8);
            } else {
                const auto factor = [&](const FactorLanes& f) {
                    const __m128i x = _mm_or_si128(_mm_and_si128(f.from_alpha, a), _mm_andnot_si128(f.from_alpha, c));
                    return _mm_add_epi16(f.base, _mm_mullo_epi16(x, f.sign));
                };
                const __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(c, factor(factors[0])),
                                                   _mm_mullo_epi16(dc, factor(factors[1])));
                return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(short(0x8081))), 7);
            }
        };
        return _mm_packus_epi16(half(_mm_unpacklo_epi8(words, zero), _mm_unpacklo_epi8(dw, zero), a_lo),
                                half(_mm_unpackhi_epi8(words, zero), _mm_unpackhi_epi8(dw, zero), a_hi));
    }
}

// The blend step of a textured row, whichever the draw's blend is.
inline __m128i mix_any(RowBlend row_blend, __m128i words, __m128i alpha, __m128i dw,
                       const FactorLanes factors[2]) {
    switch (row_blend) {
        case row_normal: return mix<row_normal>(words, alpha, dw, factors);
        case row_factors: return mix<row_factors>(words, alpha, dw, factors);
        default: return words;
    }
}

// One row of an untextured triangle, flat or shaded, on an XRGB or 16-bit
// target: the pixels of the per-pixel rule, four at a time. A shaded
// row's colour channels are stepped pixel after pixel in double
// precision, as the rule steps them, and each is int(c + 0.5) held to
// 0..255: the truncating conversion of the same sum (a value that does
// not fit an int becomes INT_MIN, as the scalar conversion does), then the
// saturating packs.
template <RowBlend Blend, bool Shaded, class Target>
void coloured_row(const RowState& r, int y, int lo, int hi, const double at[6], const int colour[4]) {
    const FactorLanes factors[2] = {factor_lanes(r.src_factor), factor_lanes(r.dest_factor)};
    std::uint8_t* const row = r.bits + std::size_t(y) * std::size_t(r.pitch);
    __m128i words = _mm_set1_epi32(colour[0] << 16 | colour[1] << 8 | colour[2]);
    __m128i alpha = _mm_set1_epi32(colour[3]);
    // Blue and green, red and alpha: the order of a colour word's bytes.
    __m128d bg = _mm_set_pd(at[3], at[4]), ra = _mm_set_pd(at[5], at[2]);
    const __m128d step_bg = _mm_set_pd(r.attr_step[3], r.attr_step[4]);
    const __m128d step_ra = _mm_set_pd(r.attr_step[5], r.attr_step[2]);
    const __m128d half = _mm_set1_pd(0.5);
    for (int x = lo; x <= hi; x += 4) {
        const int n = std::min(4, hi - x + 1);
        if constexpr (Shaded) {
            __m128i p[4];
            for (__m128i& pixel : p) {
                pixel = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(bg, half)),
                                           _mm_cvttpd_epi32(_mm_add_pd(ra, half)));
                bg = _mm_add_pd(bg, step_bg);
                ra = _mm_add_pd(ra, step_ra);
            }
            words = _mm_packus_epi16(_mm_packs_epi32(p[0], p[1]), _mm_packs_epi32(p[2], p[3]));
            alpha = _mm_srli_epi32(words, 24);
        }
        std::uint8_t* const out = row + std::size_t(x) * Target::bytes;
        const __m128i d = Target::load(out, n);
        Target::store(out, n, d, mix<Blend>(words, alpha, Target::channels(d), factors));
    }
}
// One row of a flat-coloured textured triangle on an XRGB or 16-bit
// target, whatever the blend: the pixels of the per-pixel rule, four at a
// time. The texture coordinates are stepped pixel after
// pixel exactly as the rule steps them; everything after is the rule's
// own single-precision and integer arithmetic done in lanes, in the same
// order, so each lane rounds as the scalar code does:
// - floor is truncation less one where the truncated value lies above
//   (a lane that does not fit an int truncates to INT_MIN, as the scalar
//   conversion does, and is left there);
// - a bilinear channel is held to 0..255 by the saturating packs;
// - the vertex colour's quotients by 255 have dividends of at most
//   255 * 255, where (x + 1 + (x >> 8)) >> 8 is x / 255 exactly; the
//   blend is mix's.
// A texel row that nothing tints (see texel_row): the texel words are
// the pixels' colours as they stand. The rule's steps of the general
// loop below with the draw's blend fixed: groups all clear leave the
// pixels (where the target keeps its words), groups all opaque under
// the normal blend take the texels, the rest mix.
template <RowBlend Blend, class Texels, class Target>
inline void texel_words_row(std::uint8_t* row, int lo, int hi, const std::uint8_t* texels,
                            const FactorLanes factors[2]) {
    const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi32(0xFF);
    // The group of n pixels from x: whether it is stored, the pixels'
    // words as read (where the store needs them) and their new colours.
    struct Group {
        bool store;
        __m128i d, colour;
    };
    const auto work = [&](int x, int n) __attribute__((always_inline)) -> Group {
        const std::uint8_t* const at_texel = texels + std::size_t(x - lo) * Texels::bytes;
        const __m128i words = Texels::widen(n == 4 ? Texels::four(at_texel) : Texels::some(at_texel, n));
        const std::uint8_t* const out = row + std::size_t(x) * Target::bytes;
        if constexpr (Blend == row_replace) {
            return {true, Target::store_reads_target ? Target::load(out, n) : zero, words};
        } else {
            const __m128i alpha = _mm_srli_epi32(words, 24);
            if constexpr (Blend == row_normal) {
                const int lanes = (1 << (4 * n)) - 1;
                if (Target::round_trips && (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) & lanes) == lanes)
                    return {false, zero, zero};
                if ((_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, byte)) & lanes) == lanes)
                    return {true, Target::store_reads_target ? Target::load(out, n) : zero, words};
            }
            const __m128i d = Target::load(out, n);
            return {true, d, mix<Blend>(words, alpha, Target::channels(d), factors)};
        }
    };
    const auto put = [&](int x, int n, const Group& g) __attribute__((always_inline)) {
        if (g.store) Target::store(row + std::size_t(x) * Target::bytes, n, g.d, g.colour);
    };
    const int count = hi - lo + 1;
    if (count < 4) {
        put(lo, count, work(lo, count));
        return;
    }
    // A row not a whole number of groups ends with the group of its last
    // four pixels, worked out before the groups before it overwrite the
    // pixels the two share: each pixel's colour depends on its texel and
    // its pixel as they were alone, so the shared ones are written twice
    // with the same value.
    const bool ragged = count % 4 != 0;
    const Group last = ragged ? work(hi - 3, 4) : Group{false, zero, zero};
    int x = lo;
    for (; x + 7 <= hi; x += 8) {
        const Group a = work(x, 4), b = work(x + 4, 4);
        if (a.store && b.store)
            Target::store_eight(row + std::size_t(x) * Target::bytes, a.d, a.colour, b.d, b.colour);
        else
            put(x, 4, a), put(x + 4, 4, b);
    }
    if (x + 3 <= hi) put(x, 4, work(x, 4));
    if (ragged) put(hi - 3, 4, last);
}

// A texel row of `count` pixels through a wide kernel, run(out, texels,
// count, words). One narrower than the kernel's sixteen pixels (a
// glyph's row, a picture's narrow end) goes through it all the same:
// its texels and pixels copied to the start of rows of sixteen, the
// kernel run there and the row's pixels copied back. Each pixel's colour
// depends on its own texel and pixel alone, so the padding's (clear
// texels) changes none of them; the words are left out, as a group with
// clear texels never takes them.
template <class Texels, class Target, class Run>
inline __attribute__((always_inline)) void in_wide_row(std::uint8_t* out, const std::uint8_t* texels, int count,
                                                       const std::uint8_t* words, const Run& run) {
    constexpr int n = d3d_rows::texel_row_min;
    if (count >= n) return run(out, texels, count, words);
    alignas(32) std::uint8_t pixels[n * Target::bytes] = {}, texel_copy[n * Texels::bytes] = {};
    std::memcpy(pixels, out, std::size_t(count) * Target::bytes);
    std::memcpy(texel_copy, texels, std::size_t(count) * Texels::bytes);
    run(pixels, texel_copy, n, nullptr);
    std::memcpy(out, pixels, std::size_t(count) * Target::bytes);
}
// The rest of textured_row: row_texels is the row's texels, or null
// (see texel_row).
template <bool Linear, class Texels, class Target>
__attribute__((noinline)) void textured_row_rest(const RowState& r, int y, int lo, int hi, const double at[2],
                                                  const int colour[4], const std::uint8_t* const row_texels) {
    const int w = r.texture_width, h = r.texture_height;
    const std::uint8_t* const texels = r.texels;
    const std::size_t texture_pitch = std::size_t(r.texture_pitch);
    constexpr std::size_t bytes = Texels::bytes;
    // A texel's stored word, and the word widened.
    const auto raw = [&](int tx, int ty) {
        std::uint32_t t = 0;
        std::memcpy(&t, texels + std::size_t(ty) * texture_pitch + std::size_t(tx) * bytes, bytes);
        return t;
    };
    const auto texel = [&](int tx, int ty) { return Texels::widen_one(raw(tx, ty)); };
    const __m128i lane_index = _mm_setr_epi32(0, 1, 2, 3);
    // The four pixels' texels (x, y), clamped to the texture, widened.
    // Texel for texel along a row inside the texture the four are one load.
    const auto gather = [&](__m128i xi, __m128i yi) {
        alignas(16) int xs[4], ys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), xi);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), yi);
        const bool along =
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(xi, _mm_add_epi32(_mm_set1_epi32(xs[0]), lane_index)),
                                            _mm_cmpeq_epi32(yi, _mm_set1_epi32(ys[0])))) == 0xFFFF;
        if (along && xs[0] >= 0 && xs[0] <= w - 4 && ys[0] >= 0 && ys[0] < h)
            return Texels::widen(
                Texels::four(texels + std::size_t(ys[0]) * texture_pitch + std::size_t(xs[0]) * bytes));
        std::uint32_t t[4];
        for (int k = 0; k < 4; ++k) t[k] = raw(std::clamp(xs[k], 0, w - 1), std::clamp(ys[k], 0, h - 1));
        return Texels::widen(_mm_setr_epi32(int(t[0]), int(t[1]), int(t[2]), int(t[3])));
    };
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1), byte = _mm_set1_epi32(0xFF);
    const __m128i int_min = _mm_set1_epi32(INT_MIN);
    const __m128 wf = _mm_set1_ps(float(w)), hf = _mm_set1_ps(float(h)), half = _mm_set1_ps(0.5f);
    const __m128i last_x = _mm_set1_epi32(w - 1), last_y = _mm_set1_epi32(h - 1);
    // The states as locals: the stores to the target may not be taken to
    // leave the renderer's own members alone.
    const bool blended = r.row_blend != row_replace, tint_alpha = r.modulate_alpha && colour[3] != 255;
    const FactorLanes factors[2] = {factor_lanes(r.src_factor), factor_lanes(r.dest_factor)};
    const bool white = colour[0] == 255 && colour[1] == 255 && colour[2] == 255;
    const __m128i tint[4] = {_mm_set1_epi32(colour[0]), _mm_set1_epi32(colour[1]), _mm_set1_epi32(colour[2]),
                             _mm_set1_epi32(colour[3])};
    const auto over_255 = [&](__m128i x) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);
    };
    // Products of lanes below 256: the low 16-bit multiply is exact.
    const auto times = [](__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); };
    const auto floor_int = [&](__m128 f) {
        const __m128i t = _mm_cvttps_epi32(f);
        const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), f));
        return _mm_add_epi32(t, _mm_andnot_si128(_mm_cmpeq_epi32(t, int_min), above));
    };
    // 0xAARRGGBB lanes as red, green, blue and alpha lanes.
    const auto split = [&](__m128i t, __m128i out[4]) {
        out[0] = _mm_and_si128(_mm_srli_epi32(t, 16), byte);
        out[1] = _mm_and_si128(_mm_srli_epi32(t, 8), byte);
        out[2] = _mm_and_si128(t, byte);
        out[3] = _mm_srli_epi32(t, 24);
    };
    const auto to_byte = [&](__m128i v) {
        v = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    };
    std::uint8_t* const row = r.bits + std::size_t(y) * std::size_t(r.pitch);
    // The texture coordinates (u, v) stepped together; lanes past the
    // row's end step on and are worked but never stored.
    const __m128d step = _mm_set_pd(r.attr_step[1], r.attr_step[0]);
    __m128d uv = _mm_set_pd(at[1], at[0]);
    if (row_texels && white && !tint_alpha) {
        switch (r.row_blend) {
            case row_replace: return texel_words_row<row_replace, Texels, Target>(row, lo, hi, row_texels, factors);
            case row_normal: return texel_words_row<row_normal, Texels, Target>(row, lo, hi, row_texels, factors);
            case row_factors: return texel_words_row<row_factors, Texels, Target>(row, lo, hi, row_texels, factors);
        }
    }
    if constexpr (std::is_same_v<Texels, Texels8888>) {
        if (!row_texels && r.stepped_rows) {
            const d3d_rows::SteppedSpan span{row, lo, hi, at[0], at[1]};
            return r.stepped_rows(r.stepped_state(colour), &span, 1);
        }
    }
    for (int x = lo; x <= hi; x += 4) {
        const int n = std::min(4, hi - x + 1);
        __m128i tex[4];  // red, green, blue, alpha
        // The pixels' colour words (0xAARRGGBB) and alphas; a texel row
        // that nothing tints takes them straight from its texel words.
        __m128i words = zero, alpha = zero;
        bool whole_words = false;
        if (row_texels) {
            const std::uint8_t* const at_texel = row_texels + std::size_t(x - lo) * bytes;
            const __m128i t0 = Texels::widen(n == 4 ? Texels::four(at_texel) : Texels::some(at_texel, n));
            whole_words = white && !tint_alpha;
            if (whole_words) {
                words = t0;
                alpha = _mm_srli_epi32(t0, 24);
            } else {
                split(t0, tex);
            }
        } else {
            __m128 pairs[2];
            for (__m128& p : pairs) {
                const __m128 first = _mm_cvtpd_ps(uv);
                uv = _mm_add_pd(uv, step);
                p = _mm_movelh_ps(first, _mm_cvtpd_ps(uv));
                uv = _mm_add_pd(uv, step);
            }
            const __m128 u = _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 v = _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(3, 1, 3, 1));
            if constexpr (Linear) {
                const __m128 fx = _mm_sub_ps(_mm_mul_ps(u, wf), half), fy = _mm_sub_ps(_mm_mul_ps(v, hf), half);
                const __m128i x0 = floor_int(fx), y0 = floor_int(fy);
                const __m128 ax = _mm_sub_ps(fx, _mm_cvtepi32_ps(x0)), ay = _mm_sub_ps(fy, _mm_cvtepi32_ps(y0));
                alignas(16) int xs[4], ys[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
                _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
                const __m128 none = _mm_setzero_ps();
                if (_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(ax, none), _mm_cmpeq_ps(ay, none))) == 0xF) {
                    // Every pixel on a texel centre (a texture drawn at whole
                    // positions, texel for texel): with both weights 0 the
                    // rule gives the top-left tap, c0 + 0 and int(c0 + 0.5).
                    split(gather(x0, y0), tex);
                } else {
                    // Tap-major: t0 holds the four pixels' top-left taps, t1 their
                    // top-right ones, and so on.
                    __m128i t0, t1, t2, t3;
                    // Four pixels a texel apart on one texel row (a texture drawn
                    // at its own scale off the texel centres), their taps all
                    // inside the texture: each tap of the four is one load.
                    const bool along = _mm_movemask_epi8(_mm_and_si128(
                                           _mm_cmpeq_epi32(x0, _mm_add_epi32(_mm_set1_epi32(xs[0]), lane_index)),
                                           _mm_cmpeq_epi32(y0, _mm_set1_epi32(ys[0])))) == 0xFFFF;
                    if (along && xs[0] >= 0 && xs[0] + 4 <= w - 1 && ys[0] >= 0 && ys[0] < h - 1) {
                        const std::uint8_t* const top =
                            texels + std::size_t(ys[0]) * texture_pitch + std::size_t(xs[0]) * bytes;
                        const std::uint8_t* const bottom = top + texture_pitch;
                        t0 = Texels::widen(Texels::four(top));
                        t1 = Texels::widen(Texels::four(top + bytes));
                        t2 = Texels::widen(Texels::four(bottom));
                        t3 = Texels::widen(Texels::four(bottom + bytes));
                    } else {
                        // Each pixel's four taps (top left, top right, bottom left,
                        // bottom right); two neighbours in a row are one load. Where
                        // every tap of the four pixels lies inside the texture, no
                        // clamp is needed.
                        __m128i taps[4];
                        const __m128i inside = _mm_and_si128(
                            _mm_and_si128(_mm_cmpgt_epi32(x0, _mm_set1_epi32(-1)), _mm_cmplt_epi32(x0, last_x)),
                            _mm_and_si128(_mm_cmpgt_epi32(y0, _mm_set1_epi32(-1)), _mm_cmplt_epi32(y0, last_y)));
                        if (_mm_movemask_epi8(inside) == 0xFFFF) {
                            for (int k = 0; k < 4; ++k) {
                                const std::uint8_t* const top =
                                    texels + std::size_t(ys[k]) * texture_pitch + std::size_t(xs[k]) * bytes;
                                const std::uint8_t* const bottom = top + texture_pitch;
                                taps[k] = Texels::widen(_mm_unpacklo_epi64(Texels::two(top), Texels::two(bottom)));
                            }
                        } else {
                            for (int k = 0; k < 4; ++k) {
                                const int xa = std::clamp(xs[k], 0, w - 1), xb = std::clamp(xs[k] + 1, 0, w - 1);
                                const int ya = std::clamp(ys[k], 0, h - 1), yb = std::clamp(ys[k] + 1, 0, h - 1);
                                const std::uint8_t* const top =
                                    texels + std::size_t(ya) * texture_pitch + std::size_t(xa) * bytes;
                                const std::uint8_t* const bottom =
                                    texels + std::size_t(yb) * texture_pitch + std::size_t(xa) * bytes;
                                if (xb == xa + 1) {
                                    taps[k] =
                                        Texels::widen(_mm_unpacklo_epi64(Texels::two(top), Texels::two(bottom)));
                                } else {
                                    // Both taps of a row are the same edge texel.
                                    taps[k] = _mm_unpacklo_epi64(
                                        _mm_shuffle_epi32(_mm_cvtsi32_si128(int(texel(xa, ya))), 0),
                                        _mm_shuffle_epi32(_mm_cvtsi32_si128(int(texel(xa, yb))), 0));
                                }
                            }
                        }
                        const __m128i a = _mm_unpacklo_epi32(taps[0], taps[1]);
                        const __m128i b = _mm_unpackhi_epi32(taps[0], taps[1]);
                        const __m128i c = _mm_unpacklo_epi32(taps[2], taps[3]);
                        const __m128i d = _mm_unpackhi_epi32(taps[2], taps[3]);
                        t0 = _mm_unpacklo_epi64(a, c), t1 = _mm_unpackhi_epi64(a, c);
                        t2 = _mm_unpacklo_epi64(b, d), t3 = _mm_unpackhi_epi64(b, d);
                    }
                    const auto channel = [&](int shift) {
                        const auto c = [&](__m128i tap) {
                            return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(tap, shift), byte));
                        };
                        const __m128 c0 = c(t0), c1 = c(t1), c2 = c(t2), c3 = c(t3);
                        const __m128 top = _mm_add_ps(c0, _mm_mul_ps(_mm_sub_ps(c1, c0), ax));
                        const __m128 bottom = _mm_add_ps(c2, _mm_mul_ps(_mm_sub_ps(c3, c2), ax));
                        const __m128 value =
                            _mm_add_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), ay)), half);
                        return to_byte(_mm_cvttps_epi32(value));
                    };
                    tex[0] = channel(16);
                    tex[1] = channel(8);
                    tex[2] = channel(0);
                    tex[3] = channel(24);
                }
            } else {
                split(gather(_mm_cvttps_epi32(_mm_mul_ps(u, wf)), _mm_cvttps_epi32(_mm_mul_ps(v, hf))), tex);
            }
        }
        if (!whole_words) {
            // A white vertex colour modulates nothing: t * 255 / 255 is t.
            __m128i px[4] = {tex[0], tex[1], tex[2], tex[3]};
            if (!white)
                for (int ch = 0; ch < 3; ++ch) px[ch] = over_255(times(tex[ch], tint[ch]));
            if (tint_alpha) px[3] = over_255(times(tex[3], tint[3]));
            words = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(px[0], 16), _mm_slli_epi32(px[1], 8)), px[2]);
            alpha = px[3];
        }
        std::uint8_t* const out = row + std::size_t(x) * Target::bytes;
        const __m128i d = Target::load(out, n);
        if (r.row_blend == row_normal) {
            // Lanes all opaque take the colour, lanes all clear leave
            // the pixels as they are (where the target's words hold
            // nothing the rule's rewrite would clear).
            const int lanes = (1 << (4 * n)) - 1;
            if ((_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) & lanes) == lanes && Target::round_trips)
                continue;
            if ((_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, byte)) & lanes) != lanes)
                words = mix<row_normal>(words, alpha, Target::channels(d), factors);
        } else if (blended) {
            words = mix_any(r.row_blend, words, alpha, Target::channels(d), factors);
        }
        Target::store(out, n, d, words);
    }
}
// One row of a flat-coloured textured triangle: rows of texels (see
// texel_row) that nothing tints where the 16-bit copies or the wide
// kernel take them, and tinted ones where the wide kernel's tinted form
// takes them, here; the rest by textured_row_rest.
template <bool Linear, class Texels, class Target>
void textured_row(const RowState& r, int y, int lo, int hi, const double at[2], const int colour[4]) {
    int x0 = 0, y0 = 0;
    const std::uint8_t* const row_texels = r.template texel_row<Texels>(lo, hi, at, x0, y0);
    const bool white = colour[0] == 255 && colour[1] == 255 && colour[2] == 255;
    const bool tint_alpha = r.modulate_alpha && colour[3] != 255;
    if (row_texels && white && !tint_alpha) {
        constexpr std::size_t bytes = Texels::bytes;
        std::uint8_t* const row = r.bits + std::size_t(y) * std::size_t(r.pitch);
        // Opaque R5G6B5 texels drawn texel for texel onto the same format,
        // untinted and unblended or blended normally, are their own words.
        if constexpr (std::is_same_v<Texels, TexelsR5G6B5> && std::is_same_v<Target, TargetR5G6B5>) {
            if (r.row_blend != row_factors) {
                std::memcpy(row + std::size_t(lo) * Target::bytes, row_texels, std::size_t(hi - lo + 1) * bytes);
                return;
            }
        }
        // A8R8G8B8 texels onto a 16-bit target, untinted: where they are
        // the pixels' new colours (unblended, or a row of opaque texels
        // blended normally) the texture's 16-bit copy holds the row's words.
        const std::uint8_t* row_words = nullptr;
        if constexpr (std::is_same_v<Texels, Texels8888> && Target::bytes == 2) {
            if (r.words16) {
                // The copy's rows are the texture's width of words apart.
                const std::size_t index = std::size_t(y0) * std::size_t(r.texture_width) + std::size_t(x0);
                const std::uint16_t* const words = r.words16 + index;
                if (r.row_blend == row_replace ||
                    (r.row_blend == row_normal && r.opaque_rows[std::size_t(y0)])) {
                    std::memcpy(row + std::size_t(lo) * Target::bytes, words, std::size_t(hi - lo + 1) * 2);
                    return;
                }
                row_words = reinterpret_cast<const std::uint8_t*>(words);
            }
        }
        if (r.wide_texel_row && hi - lo + 1 >= RowState::narrow_texel_row_min) {
            std::uint8_t* const out = row + std::size_t(lo) * Target::bytes;
            const std::uint8_t *const next_out = r.below(y, out), *const next_texels = r.texels_below(row_texels);
            return in_wide_row<Texels, Target>(out, row_texels, hi - lo + 1, row_words,
                                               [&](std::uint8_t* o, const std::uint8_t* t, int n,
                                                   const std::uint8_t* words) {
                                                   r.wide_texel_row(o, t, n, r.src_factor, r.dest_factor, next_out,
                                                                  next_texels, words);
                                               });
        }
    } else if (row_texels && r.tinted_texel_row && hi - lo + 1 >= RowState::narrow_texel_row_min) {
        // A tinted texel row (a picture faded or coloured, drawn at its
        // own scale).
        std::uint8_t* const out = r.bits + std::size_t(y) * std::size_t(r.pitch) + std::size_t(lo) * Target::bytes;
        const d3d_rows::Tint tint{{colour[0], colour[1], colour[2], colour[3]}, r.modulate_alpha};
        const std::uint8_t *const next_out = r.below(y, out), *const next_texels = r.texels_below(row_texels);
        return in_wide_row<Texels, Target>(
            out, row_texels, hi - lo + 1, nullptr,
            [&](std::uint8_t* o, const std::uint8_t* t, int n, const std::uint8_t*) {
                r.tinted_texel_row(o, t, n, tint, r.src_factor, r.dest_factor, next_out, next_texels);
            });
    }
    textured_row_rest<Linear, Texels, Target>(r, y, lo, hi, at, colour, row_texels);
}

// The kernels of a family waiting for the target's format.
template <RowBlend Blend, bool Shaded>
struct Coloured {
    template <class Target>
    struct On {
        static constexpr d3d_rows::Row row = &coloured_row<Blend, Shaded, Target>;
    };
};
template <bool Linear, class Texels>
struct Textured {
    template <class Target>
    struct On {
        static constexpr d3d_rows::Row row = &textured_row<Linear, Texels, Target>;
    };
};

// The kernels for the choices, waiting for the target's format.
template <template <class> class Kernel>
d3d_rows::Row on_target(d3d_rows::TargetFormat target) {
    switch (target) {
        case d3d_rows::target_xrgb: return Kernel<TargetXrgb>::row;
        case d3d_rows::target_r5g6b5: return Kernel<TargetR5G6B5>::row;
        default: return Kernel<TargetX1R5G5B5>::row;
    }
}

template <RowBlend Blend>
d3d_rows::Row coloured_on(bool shaded, d3d_rows::TargetFormat target) {
    return shaded ? on_target<Coloured<Blend, true>::template On>(target)
                  : on_target<Coloured<Blend, false>::template On>(target);
}

template <class Texels>
d3d_rows::Row textured_on(bool linear, d3d_rows::TargetFormat target) {
    return linear ? on_target<Textured<true, Texels>::template On>(target)
                  : on_target<Textured<false, Texels>::template On>(target);
}

}  // namespace

#endif

d3d_rows::Row d3d_rows::coloured_row_sse2(Blend blend, bool shaded, TargetFormat target) {
#if defined(__SSE2__)
    switch (blend) {
        case blend_replace: return coloured_on<row_replace>(shaded, target);
        case blend_normal: return coloured_on<row_normal>(shaded, target);
        default: return coloured_on<row_factors>(shaded, target);
    }
#else
    (void)blend, (void)shaded, (void)target;
    return nullptr;
#endif
}

d3d_rows::Row d3d_rows::textured_row_sse2(bool linear, TexelFormat texels, TargetFormat target) {
#if defined(__SSE2__)
    switch (texels) {
        case texels_a8r8g8b8: return textured_on<Texels8888>(linear, target);
        case texels_a4r4g4b4: return textured_on<TexelsA4R4G4B4>(linear, target);
        default: return textured_on<TexelsR5G6B5>(linear, target);
    }
#else
    (void)linear, (void)texels, (void)target;
    return nullptr;
#endif
}

}  // namespace platform
