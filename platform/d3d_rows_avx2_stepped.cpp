// The 3D device's stepped rows with AVX2: rows of A8R8G8B8 textures whose
// coordinates step pixel after pixel (a texture scaled, turned or drawn
// off its texel centres), eight pixels at a time in 32-bit lanes, and a
// quad's two triangles' rows together (the search of a small triangle's
// spans through its box is d3d_rows_avx2_box.cpp). Built for AVX2 alone and called only once the processor
// has been found to have it (see d3d_rows_avx2.cpp).
#include "platform/d3d_rows_avx2.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

namespace platform::d3d_rows {

namespace {

// Eight pixels of a stepped row in 32-bit lanes, one lane a pixel: the
// target formats' words as the rule reads and stores their channels.
struct EightXrgb {
    using Wide = TargetXrgb;  // the same target sixteen pixels at a time
    static constexpr int bytes = 4;
    static constexpr bool round_trips = true;
    static KILN_INLINE __m256i load(const std::uint8_t* p) { return ::platform::d3d_rows::load(p); }
    static KILN_INLINE void channels(__m256i d, __m256i& r, __m256i& g, __m256i& b) {
        const __m256i byte = _mm256_set1_epi32(0xFF);
        r = _mm256_and_si256(_mm256_srli_epi32(d, 16), byte);
        g = _mm256_and_si256(_mm256_srli_epi32(d, 8), byte);
        b = _mm256_and_si256(d, byte);
    }
    // The alpha byte of the target stays as it was.
    static KILN_INLINE __m256i words(__m256i d, __m256i r, __m256i g, __m256i b) {
        return _mm256_or_si256(_mm256_and_si256(d, _mm256_set1_epi32(int(0xFF000000u))),
                               _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b));
    }
    // The same with red and blue side by side, red in a lane's high 16
    // bits and blue in its low ones.
    static KILN_INLINE void pairs(__m256i d, __m256i& rb, __m256i& g) {
        rb = _mm256_and_si256(d, _mm256_set1_epi32(0x00FF00FF));
        g = _mm256_and_si256(_mm256_srli_epi32(d, 8), _mm256_set1_epi32(0xFF));
    }
    static KILN_INLINE __m256i pair_words(__m256i d, __m256i rb, __m256i g) {
        return _mm256_or_si256(_mm256_and_si256(d, _mm256_set1_epi32(int(0xFF000000u))),
                               _mm256_or_si256(rb, _mm256_slli_epi32(g, 8)));
    }
    static KILN_INLINE void store(std::uint8_t* p, __m256i w) { ::platform::d3d_rows::store(p, w); }
};

template <int RedAt, int GreenWidth>
struct Eight16 {
    using Wide = Target16<RedAt, GreenWidth>;
    static constexpr int bytes = 2;
    static constexpr bool round_trips = RedAt + 5 == 16;
    static constexpr int green_mask = ((1 << GreenWidth) - 1) << (8 - GreenWidth);
    static KILN_INLINE __m256i load(const std::uint8_t* p) {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static KILN_INLINE void channels(__m256i d, __m256i& r, __m256i& g, __m256i& b) {
        r = _mm256_and_si256(_mm256_srli_epi32(d, RedAt - 3), _mm256_set1_epi32(0xF8));
        g = _mm256_and_si256(_mm256_srli_epi32(d, GreenWidth - 3), _mm256_set1_epi32(green_mask));
        b = _mm256_and_si256(_mm256_slli_epi32(d, 3), _mm256_set1_epi32(0xF8));
    }
    static KILN_INLINE __m256i words(__m256i, __m256i r, __m256i g, __m256i b) {
        const __m256i red = _mm256_slli_epi32(_mm256_and_si256(r, _mm256_set1_epi32(0xF8)), RedAt - 3);
        const __m256i green = _mm256_slli_epi32(_mm256_and_si256(g, _mm256_set1_epi32(green_mask)), GreenWidth - 3);
        return _mm256_or_si256(_mm256_or_si256(red, green), _mm256_srli_epi32(b, 3));
    }
    // The same with red and blue side by side, red in a lane's high 16
    // bits and blue in its low ones.
    static KILN_INLINE void pairs(__m256i d, __m256i& rb, __m256i& g) {
        rb = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(d, 19 - RedAt), _mm256_set1_epi32(0xF80000)),
                             _mm256_and_si256(_mm256_slli_epi32(d, 3), _mm256_set1_epi32(0xF8)));
        g = _mm256_and_si256(_mm256_srli_epi32(d, GreenWidth - 3), _mm256_set1_epi32(green_mask));
    }
    static KILN_INLINE __m256i pair_words(__m256i, __m256i rb, __m256i g) {
        const __m256i red = _mm256_and_si256(_mm256_srli_epi32(rb, 19 - RedAt), _mm256_set1_epi32(0x1F << RedAt));
        const __m256i green = _mm256_slli_epi32(_mm256_and_si256(g, _mm256_set1_epi32(green_mask)), GreenWidth - 3);
        const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(rb, 3), _mm256_set1_epi32(0x1F));
        return _mm256_or_si256(_mm256_or_si256(red, green), blue);
    }
    static KILN_INLINE void store(std::uint8_t* p, __m256i w) {
        // Words below 2^16: the pack keeps them; it works in 128-bit
        // halves, which the permutation puts in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
};

// A blend factor as base + sign * x in 32-bit lanes (see Factor).
struct Factor32 {
    __m256i base, sign;
    bool from_alpha;
};

Factor32 factor32(std::uint32_t factor) {
    const Factor f = factor_of(factor);
    // factor_of's 16-bit lanes hold base 0 or 255 and sign -1, 0 or 1.
    return {_mm256_srai_epi32(_mm256_slli_epi32(f.base, 16), 16), _mm256_srai_epi32(_mm256_slli_epi32(f.sign, 16), 16),
            f.from_alpha};
}

// The bilinear filter's taps of eight pixels from their texture coordinates
// (u, v) in single precision, as the rule takes them: fx = u w - 0.5 and
// fy = v h - 0.5, the taps at floor(fx) and the texel right of it, on the
// texel rows floor(fy) and the one below, each held to the texture; the
// weights fx - floor(fx) and fy - floor(fy). Floor is truncation less one
// where the truncated value lies above (a lane beyond an int's reach
// truncates to INT_MIN, as the scalar conversion does, and is left there).
// t0..t3 are the top-left, top-right, bottom-left and bottom-right taps.
struct Taps {
    __m256i t0, t1, t2, t3;
    __m256 ax, ay;
};

KILN_INLINE __m256i floor_int(__m256 f) {
    const __m256i t = _mm256_cvttps_epi32(f);
    const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(t), f, _CMP_GT_OQ));
    return _mm256_add_epi32(t, _mm256_andnot_si256(_mm256_cmpeq_epi32(t, _mm256_set1_epi32(INT32_MIN)), above));
}

KILN_INLINE Taps bilinear_taps(const SteppedRows& s, __m256 u, __m256 v) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), zero = _mm256_setzero_si256();
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 fx = _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(float(s.width))), half);
    const __m256 fy = _mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(float(s.height))), half);
    const __m256i x0 = floor_int(fx), y0 = floor_int(fy);
    Taps taps;
    taps.ax = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0));
    taps.ay = _mm256_sub_ps(fy, _mm256_cvtepi32_ps(y0));
    const __m256i last_x = _mm256_set1_epi32(s.width - 1), last_y = _mm256_set1_epi32(s.height - 1);
    const __m256i pitch = _mm256_set1_epi32(s.pitch);
    const __m256i minus_one = _mm256_set1_epi32(-1);
    // Every tap inside the texture: no clamp.
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(x0, minus_one), _mm256_cmpgt_epi32(last_x, x0)),
        _mm256_and_si256(_mm256_cmpgt_epi32(y0, minus_one), _mm256_cmpgt_epi32(last_y, y0)));
    const auto* const base = reinterpret_cast<const int*>(s.texels);
    if (_mm256_movemask_epi8(inside) == -1) {
        const int first_x = _mm256_cvtsi256_si32(x0), first_y = _mm256_cvtsi256_si32(y0);
        // Eight pixels a texel apart on one texel row (a texture drawn at its
        // own scale off the texel centres), the last tap inside: each tap
        // of the eight is one load.
        const __m256i along = _mm256_and_si256(_mm256_cmpeq_epi32(x0, _mm256_add_epi32(_mm256_set1_epi32(first_x), lane)),
                                               _mm256_cmpeq_epi32(y0, _mm256_set1_epi32(first_y)));
        if (_mm256_movemask_epi8(along) == -1 && first_x + 8 <= s.width - 1) {
            const std::uint8_t* const top = s.texels + std::size_t(first_y) * std::size_t(s.pitch) + std::size_t(first_x) * 4;
            const std::uint8_t* const bottom = top + s.pitch;
            taps.t0 = load(top), taps.t1 = load(top + 4), taps.t2 = load(bottom), taps.t3 = load(bottom + 4);
            return taps;
        }
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), _mm256_slli_epi32(x0, 2));
        const auto* const below = reinterpret_cast<const int*>(s.texels + s.pitch);
        taps.t0 = _mm256_i32gather_epi32(base, offset, 1);
        taps.t1 = _mm256_i32gather_epi32(base + 1, offset, 1);
        taps.t2 = _mm256_i32gather_epi32(below, offset, 1);
        taps.t3 = _mm256_i32gather_epi32(below + 1, offset, 1);
        return taps;
    }
    const auto hold = [&](__m256i x, __m256i last) { return _mm256_min_epi32(_mm256_max_epi32(x, zero), last); };
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i xa = _mm256_slli_epi32(hold(x0, last_x), 2), xb = _mm256_slli_epi32(hold(_mm256_add_epi32(x0, one), last_x), 2);
    const __m256i ya = _mm256_mullo_epi32(hold(y0, last_y), pitch),
                  yb = _mm256_mullo_epi32(hold(_mm256_add_epi32(y0, one), last_y), pitch);
    taps.t0 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ya, xa), 1);
    taps.t1 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ya, xb), 1);
    taps.t2 = _mm256_i32gather_epi32(base, _mm256_add_epi32(yb, xa), 1);
    taps.t3 = _mm256_i32gather_epi32(base, _mm256_add_epi32(yb, xb), 1);
    return taps;
}

// One channel (the byte at `shift`) of the bilinear mix of the taps, in the
// rule's order of single-precision steps: top = c0 + (c1 - c0) ax, bottom =
// c2 + (c3 - c2) ax, int(top + (bottom - top) ay + 0.5) held to 0..255.
template <int Shift>
KILN_INLINE __m256i bilinear_channel(const Taps& t) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const auto c = [&](__m256i tap) __attribute__((always_inline)) {
        return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(tap, Shift), byte));
    };
    const __m256 c0 = c(t.t0), c1 = c(t.t1), c2 = c(t.t2), c3 = c(t.t3);
    const __m256 top = _mm256_add_ps(c0, _mm256_mul_ps(_mm256_sub_ps(c1, c0), t.ax));
    const __m256 bottom = _mm256_add_ps(c2, _mm256_mul_ps(_mm256_sub_ps(c3, c2), t.ax));
    const __m256 value =
        _mm256_add_ps(_mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), t.ay)), _mm256_set1_ps(0.5f));
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(value), _mm256_setzero_si256()), byte);
}

// The blend of a stepped row's factors, known when the kernel is built: the
// general rule, or one of the two pairs the stars and pictures take, source
// alpha with one (additive) or with inverse source alpha (normal).
enum StepMix { step_mix_factors, step_mix_add, step_mix_normal };

StepMix step_mix(const SteppedRows& s) {
    if (s.src_factor != factor_src_alpha) return step_mix_factors;
    if (s.dest_factor == factor_one) return step_mix_add;
    if (s.dest_factor == factor_inv_src_alpha) return step_mix_normal;
    return step_mix_factors;
}

// One window of eight pixels of a stepped row from pixel wx of `row`: the
// texels at the pixels' coordinates (u8, v8), tinted, blended onto the
// target's pixels and stored in the `active` lanes (the others are written
// back as they were). Mix is step_mix of the rows.
template <class Target, bool Linear, StepMix Mix>
struct SteppedGroup {
    const SteppedRows& s;
    const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(0xFF), one = _mm256_set1_epi32(1);
    const __m256 wf, hf;
    const __m256i last_x, last_y, pitch;
    const bool white, tint_alpha;
    const __m256i tint_r, tint_g, tint_b, tint_a, tint_rb;
    const Factor32 fs, fd;
    // Whether a clear texel leaves its pixel: source alpha for the source,
    // and the destination kept whole by a clear source.
    const bool clear_keeps;

    explicit SteppedGroup(const SteppedRows& rows)
        : s(rows), wf(_mm256_set1_ps(float(rows.width))), hf(_mm256_set1_ps(float(rows.height))),
          last_x(_mm256_set1_epi32(rows.width - 1)), last_y(_mm256_set1_epi32(rows.height - 1)),
          pitch(_mm256_set1_epi32(rows.pitch)),
          white(rows.colour[0] == 255 && rows.colour[1] == 255 && rows.colour[2] == 255),
          tint_alpha(rows.modulate_alpha && rows.colour[3] != 255), tint_r(_mm256_set1_epi32(rows.colour[0])),
          tint_g(_mm256_set1_epi32(rows.colour[1])), tint_b(_mm256_set1_epi32(rows.colour[2])),
          tint_a(_mm256_set1_epi32(rows.colour[3])), tint_rb(_mm256_set1_epi32(rows.colour[0] << 16 | rows.colour[2])),
          fs(factor32(rows.src_factor)), fd(factor32(rows.dest_factor)),
          clear_keeps(rows.src_factor == factor_src_alpha &&
                      (rows.dest_factor == factor_inv_src_alpha || rows.dest_factor == factor_one)) {}

    [[gnu::always_inline]] inline __m256i over(__m256i x) const {
        return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 8)), 8);
    }
    [[gnu::always_inline]] static inline __m256i times(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }

    // over() in 16-bit lanes: x + 1 + (x >> 8) stays below 2^16 for x up to
    // 255 * 255.
    [[gnu::always_inline]] static inline __m256i over16(__m256i x) {
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)),
                                 8);
    }

    // The additive and normal blends work red and blue side by side in the
    // 16-bit halves of a lane (every product of two channels and every sum
    // the two blends take fits 16 bits), green in a lane of its own. With
    // one, c a + 255 t over 255 is t + c a / 255, held to 255 where the
    // rule holds it; with inverse source alpha, c a + t (255 - a) is at most
    // 255 * 255 and its quotient at most 255. A clear source leaves the
    // pixel as it is under both.
    [[gnu::always_inline]] inline void paired(std::uint8_t* const row, int wx, __m256 u8, __m256 v8,
                                              __m256i active) const {
        __m256i rb, g, a;
        if constexpr (Linear) {
            const Taps taps = bilinear_taps(s, u8, v8);
            a = _mm256_and_si256(bilinear_channel<24>(taps), active);
            if (Target::round_trips && _mm256_testz_si256(a, a)) return;
            rb = _mm256_or_si256(_mm256_slli_epi32(bilinear_channel<16>(taps), 16), bilinear_channel<0>(taps));
            g = bilinear_channel<8>(taps);
        } else {
            const __m256i tx = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(u8, wf)), zero), last_x);
            const __m256i ty = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(v8, hf)), zero), last_y);
            const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), _mm256_slli_epi32(tx, 2));
            const __m256i t = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(s.texels), offset, active, 1);
            a = _mm256_srli_epi32(t, 24);
            if (Target::round_trips && _mm256_testz_si256(a, a)) return;
            rb = _mm256_and_si256(t, _mm256_set1_epi32(0x00FF00FF));
            g = _mm256_and_si256(_mm256_srli_epi32(t, 8), byte);
        }
        if (!white) rb = over16(_mm256_mullo_epi16(rb, tint_rb)), g = over(times(g, tint_g));
        if (tint_alpha) a = over(times(a, tint_a));
        std::uint8_t* const at = row + std::size_t(wx) * Target::bytes;
        const __m256i d = Target::load(at);
        __m256i drb, dg;
        Target::pairs(d, drb, dg);
        const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        if constexpr (Mix == step_mix_add) {
            rb = _mm256_min_epu16(_mm256_add_epi16(drb, over16(_mm256_mullo_epi16(rb, a2))), _mm256_set1_epi16(255));
            g = _mm256_min_epi32(_mm256_add_epi32(dg, over(times(g, a))), byte);
        } else {
            const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a2);
            rb = over16(_mm256_add_epi16(_mm256_mullo_epi16(rb, a2), _mm256_mullo_epi16(drb, inverse)));
            g = over(_mm256_add_epi32(times(g, a), times(dg, inverse)));
        }
        Target::store(at, _mm256_blendv_epi8(d, Target::pair_words(d, rb, g), active));
    }

    [[gnu::always_inline]] inline void operator()(std::uint8_t* const row, int wx, __m256 u8, __m256 v8,
                                                  __m256i active) const {
        if constexpr (Mix != step_mix_factors)
            paired(row, wx, u8, v8, active);
        else
            any_factors(row, wx, u8, v8, active);
    }

    // The general rule of the two factors, each channel in a lane.
    [[gnu::always_inline]] inline void any_factors(std::uint8_t* const row, int wx, __m256 u8, __m256 v8,
                                                   __m256i active) const {
        __m256i r, gr, b, a;
        if constexpr (Linear) {
            const Taps taps = bilinear_taps(s, u8, v8);
            a = _mm256_and_si256(bilinear_channel<24>(taps), active);
            if (Target::round_trips && clear_keeps && _mm256_testz_si256(a, a)) return;
            r = bilinear_channel<16>(taps), gr = bilinear_channel<8>(taps), b = bilinear_channel<0>(taps);
        } else {
            const __m256i tx = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(u8, wf)), zero), last_x);
            const __m256i ty = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(v8, hf)), zero), last_y);
            const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), _mm256_slli_epi32(tx, 2));
            const __m256i t = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(s.texels), offset, active, 1);
            a = _mm256_srli_epi32(t, 24);
            if (Target::round_trips && clear_keeps && _mm256_testz_si256(a, a)) return;
            r = _mm256_and_si256(_mm256_srli_epi32(t, 16), byte), gr = _mm256_and_si256(_mm256_srli_epi32(t, 8), byte),
            b = _mm256_and_si256(t, byte);
        }
        if (!white) r = over(times(r, tint_r)), gr = over(times(gr, tint_g)), b = over(times(b, tint_b));
        if (tint_alpha) a = over(times(a, tint_a));
        std::uint8_t* const at = row + std::size_t(wx) * Target::bytes;
        const __m256i d = Target::load(at);
        __m256i dr, dg, db;
        Target::channels(d, dr, dg, db);
        // The factors as base + sign * x, x the source's channel or its
        // alpha (sign -1, 0 or 1: x negated, zeroed or kept); the sum of the
        // two products held at 65535 (every sum from 255 * 256 on gives a
        // quotient above 255, which the rule holds to 255).
        const auto factor = [&](const Factor32& f, __m256i c) __attribute__((always_inline)) {
            return _mm256_add_epi32(f.base, _mm256_sign_epi32(f.from_alpha ? a : c, f.sign));
        };
        const auto mix = [&](__m256i c, __m256i t) __attribute__((always_inline)) {
            const __m256i sum = _mm256_add_epi32(times(c, factor(fs, c)), times(t, factor(fd, c)));
            return _mm256_min_epi32(over(_mm256_min_epi32(sum, _mm256_set1_epi32(65535))), byte);
        };
        const __m256i mixed = Target::words(d, mix(r, dr), mix(gr, dg), mix(b, db));
        Target::store(at, _mm256_blendv_epi8(d, mixed, active));
    }
};

// One window of sixteen pixels of a quad's stepped row from pixel wx of
// `row` (see SteppedGroup), its channels worked as planes of 16-bit lanes:
// the texels at the pixels' coordinates (u[0..15], v[0..15]), tinted,
// blended onto the target's pixels and stored in the `active` lanes (each
// half's 32-bit lanes: pixels 0-7 and 8-15), the others written back as
// they were. A half without active lanes takes no texels. Target is the
// planes' format (TargetXrgb or Target16), Mix step_mix of the rows. The
// sums are SteppedGroup's: every product of two channels is at most
// 255 * 255, the general rule's sum of two held at 65535.
template <class Target, bool Linear, StepMix Mix>
struct SteppedWide {
    const SteppedRows& s;
    const __m256i zero = _mm256_setzero_si256(), byte = set16(0xFF);
    const __m256 wf, hf;
    const __m256i last_x, last_y, pitch;
    const bool white, tint_alpha;
    const __m256i tint_r, tint_g, tint_b, tint_a;
    const Factor fs, fd;
    const bool clear_keeps;

    explicit SteppedWide(const SteppedRows& rows)
        : s(rows), wf(_mm256_set1_ps(float(rows.width))), hf(_mm256_set1_ps(float(rows.height))),
          last_x(_mm256_set1_epi32(rows.width - 1)), last_y(_mm256_set1_epi32(rows.height - 1)),
          pitch(_mm256_set1_epi32(rows.pitch)),
          white(rows.colour[0] == 255 && rows.colour[1] == 255 && rows.colour[2] == 255),
          tint_alpha(rows.modulate_alpha && rows.colour[3] != 255), tint_r(set16(rows.colour[0])),
          tint_g(set16(rows.colour[1])), tint_b(set16(rows.colour[2])), tint_a(set16(rows.colour[3])),
          fs(factor_of(rows.src_factor)), fd(factor_of(rows.dest_factor)),
          clear_keeps(rows.src_factor == factor_src_alpha &&
                      (rows.dest_factor == factor_inv_src_alpha || rows.dest_factor == factor_one)) {}

    // Eight 32-bit lanes as 16-bit lanes, pixels 0-7 then 8-15.
    [[gnu::always_inline]] static inline __m256i narrow(__m256i low, __m256i high) {
        return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
    }
    [[gnu::always_inline]] static inline __m256i times(__m256i a, __m256i b) {
        return over_255(_mm256_mullo_epi16(a, b));
    }

    // The texels of eight pixels (point-filtered), 0 in lanes not active.
    [[gnu::always_inline]] inline __m256i texels(__m256 u8, __m256 v8, __m256i active) const {
        const __m256i tx = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(u8, wf)), zero), last_x);
        const __m256i ty = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(v8, hf)), zero), last_y);
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), _mm256_slli_epi32(tx, 2));
        return _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(s.texels), offset, active, 1);
    }
    // The filtered colours of eight pixels as four channels' 32-bit lanes
    // (0 where the half is not active).
    [[gnu::always_inline]] inline void filtered(__m256 u8, __m256 v8, bool any, __m256i c[4]) const {
        if (!any) {
            c[0] = c[1] = c[2] = c[3] = zero;
            return;
        }
        const Taps taps = bilinear_taps(s, u8, v8);
        c[0] = bilinear_channel<16>(taps), c[1] = bilinear_channel<8>(taps), c[2] = bilinear_channel<0>(taps);
        c[3] = bilinear_channel<24>(taps);
    }

    [[gnu::always_inline]] inline void operator()(std::uint8_t* const row, int wx, const float* u, const float* v,
                                                  __m256i active_low, __m256i active_high) const {
        const bool high = !_mm256_testz_si256(active_high, active_high);
        const __m256i active = narrow(_mm256_srli_epi32(active_low, 16), _mm256_srli_epi32(active_high, 16));
        Planes c;
        if constexpr (Linear) {
            __m256i low[4], up[4];
            filtered(_mm256_loadu_ps(u), _mm256_loadu_ps(v), true, low);
            filtered(_mm256_loadu_ps(u + 8), _mm256_loadu_ps(v + 8), high, up);
            c.a = _mm256_and_si256(narrow(low[3], up[3]), active);
            if (Target::round_trips && (Mix != step_mix_factors || clear_keeps) && _mm256_testz_si256(c.a, c.a))
                return;
            c.r = narrow(low[0], up[0]), c.g = narrow(low[1], up[1]), c.b = narrow(low[2], up[2]);
        } else {
            const __m256i t0 = texels(_mm256_loadu_ps(u), _mm256_loadu_ps(v), active_low);
            const __m256i t1 = high ? texels(_mm256_loadu_ps(u + 8), _mm256_loadu_ps(v + 8), active_high) : zero;
            c = split_words(t0, t1);
            if (Target::round_trips && (Mix != step_mix_factors || clear_keeps) && _mm256_testz_si256(c.a, c.a))
                return;
        }
        if (!white) c.r = times(c.r, tint_r), c.g = times(c.g, tint_g), c.b = times(c.b, tint_b);
        if (tint_alpha) c.a = times(c.a, tint_a);
        std::uint8_t* const at = row + std::size_t(wx) * Target::bytes;
        const Planes d = Target::read(at);
        __m256i r, g, b;
        if constexpr (Mix == step_mix_add) {
            const auto mix = [&](__m256i s, __m256i t) __attribute__((always_inline)) {
                return _mm256_min_epu16(_mm256_add_epi16(t, times(s, c.a)), byte);
            };
            r = mix(c.r, d.r), g = mix(c.g, d.g), b = mix(c.b, d.b);
        } else if constexpr (Mix == step_mix_normal) {
            const __m256i inverse = _mm256_xor_si256(c.a, byte);
            const auto mix = [&](__m256i s, __m256i t) __attribute__((always_inline)) {
                return over_255(_mm256_add_epi16(_mm256_mullo_epi16(s, c.a), _mm256_mullo_epi16(t, inverse)));
            };
            r = mix(c.r, d.r), g = mix(c.g, d.g), b = mix(c.b, d.b);
        } else {
            const auto factor = [&](const Factor& f, __m256i channel) __attribute__((always_inline)) {
                return _mm256_add_epi16(f.base, _mm256_mullo_epi16(f.from_alpha ? c.a : channel, f.sign));
            };
            const auto mix = [&](__m256i s, __m256i t) __attribute__((always_inline)) {
                const __m256i sum =
                    _mm256_adds_epu16(_mm256_mullo_epi16(s, factor(fs, s)), _mm256_mullo_epi16(t, factor(fd, s)));
                return _mm256_min_epu16(over_255(sum), byte);
            };
            r = mix(c.r, d.r), g = mix(c.g, d.g), b = mix(c.b, d.b);
        }
        Target::write_active(at, r, g, b, d, active, active_low, active_high);
    }
};

// A stepped row in groups of eight pixels. A group is a window of eight
// pixels of the target row holding the group's pixels (moved left at the
// row's right end); its pixels outside the span are read and written back
// as they were. Point-filtered, each pixel's texel is gathered from the
// rule's texel address: int(u * w) and int(v * h) in single precision (a
// value beyond an int's reach truncates to INT_MIN, as the scalar
// conversion does), held to the texture; filtered, its four taps are mixed
// as bilinear_channel does. Products of channels are below 2^16, where the
// low 16-bit multiply of 32-bit lanes is exact, and every dividend by 255 is
// at most 255 * 255, where (x + 1 + (x >> 8)) >> 8 is x / 255 exactly.
template <class Target, bool Linear, StepMix Mix>
void stepped_rows_mixed(const SteppedRows& s, const SteppedSpan* spans, int count) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const SteppedGroup<Target, Linear, Mix> group(s);
    const __m128d step = _mm_set_pd(s.dv, s.du);
    const __m256d du = _mm256_set1_pd(s.du), dv = _mm256_set1_pd(s.dv), eight = _mm256_set1_pd(8);
    for (const SteppedSpan* span = spans; span != spans + count; ++span) {
        const SteppedSpan& sp = *span;
        __m128d uv = _mm_set_pd(sp.v, sp.u);
        // Steps that are exact (a texture drawn at a scale of a power of two
        // and a position of a few bits' fraction) give each pixel's coordinates
        // without the chain of sums.
        const int steps = sp.hi - sp.lo + 8;
        // (Rows of one or two groups keep the chain: the test would cost more.)
        const bool exact = steps >= 24 && steps_exactly(sp.u, s.du, steps) && steps_exactly(sp.v, s.dv, steps);
        const __m256d u0 = _mm256_set1_pd(sp.u), v0 = _mm256_set1_pd(sp.v);
        __m256d k_low = _mm256_setr_pd(0, 1, 2, 3), k_high = _mm256_setr_pd(4, 5, 6, 7);
        for (int g = sp.lo; g <= sp.hi; g += 8) {
            const int window = g < s.row_width - 8 ? g : s.row_width - 8;
            const int first = g - window, n = sp.hi - g + 1 < 8 ? sp.hi - g + 1 : 8;
            // The coordinates (u, v) stepped one pixel at a time, as the rule
            // steps them, eight times (a last group's pixels past the span step
            // on and are worked but never stored), then turned by `first` lanes
            // into the window's order.
            __m256 u8, v8;
            if (exact) {
                const auto at = [](__m256d x, __m256d dx, __m256d k_low, __m256d k_high) __attribute__((always_inline)) {
                    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(x, _mm256_mul_pd(k_high, dx))),
                                           _mm256_cvtpd_ps(_mm256_add_pd(x, _mm256_mul_pd(k_low, dx))));
                };
                u8 = at(u0, du, k_low, k_high), v8 = at(v0, dv, k_low, k_high);
                k_low = _mm256_add_pd(k_low, eight), k_high = _mm256_add_pd(k_high, eight);
            } else {
                __m128 pairs[4];
                for (__m128& p : pairs) {
                    const __m128 one_pair = _mm_cvtpd_ps(uv);
                    uv = _mm_add_pd(uv, step);
                    p = _mm_movelh_ps(one_pair, _mm_cvtpd_ps(uv));
                    uv = _mm_add_pd(uv, step);
                }
                u8 = _mm256_set_m128(_mm_shuffle_ps(pairs[2], pairs[3], _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(2, 0, 2, 0)));
                v8 = _mm256_set_m128(_mm_shuffle_ps(pairs[2], pairs[3], _MM_SHUFFLE(3, 1, 3, 1)),
                                     _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(3, 1, 3, 1)));
            }
            const __m256i order = _mm256_sub_epi32(lane, _mm256_set1_epi32(first));
            const __m256i active = _mm256_and_si256(_mm256_cmpgt_epi32(order, _mm256_set1_epi32(-1)),
                                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(n), order));
            if (first != 0) u8 = _mm256_permutevar8x32_ps(u8, order), v8 = _mm256_permutevar8x32_ps(v8, order);
            group(sp.row, window, u8, v8, active);
        }
    }
}

// The rows of a quad's two triangles (see SteppedPairRows). A row whose
// spans share no pixel and lie within stepped_pair_run pixels is worked as
// one run of windows of sixteen (see SteppedWide; a run of eight pixels or
// fewer takes one window of eight, see SteppedGroup): each span's coordinates
// are stepped pixel after pixel as the rule steps them, and a window takes
// each pixel's from the span the pixel belongs to (lanes of neither span
// take zeros or a neighbour's, worked but never stored). Every other row,
// and every row of a target narrower than a window, goes span by span
// through stepped_rows, the first triangle's first.
//
// The rows go in batches, in two passes: the first steps the coordinates of
// every run of the batch into one line of floats a row, each pixel's at its
// place from the run's first pixel, so that a window's are loads from
// there; the second draws the windows, row by row. The rows' chains of sums
// do not wait on the windows, nor the windows on the chains.
template <class Target, bool Linear, StepMix Mix>
void stepped_pairs_mixed(const SteppedRows& s, const SteppedRows& s2, const SteppedPair* pairs, int count) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), eight = _mm256_set1_epi32(8);
    const SteppedWide<typename Target::Wide, Linear, Mix> group(s);
    const SteppedGroup<Target, Linear, Mix> narrow(s);
    const __m256d both_steps = _mm256_setr_pd(s.du, s.dv, s2.du, s2.dv);
    // Each span's coordinates at its pixel lo, (u, v) of the first's and
    // the second's, from the planes as the rule works them.
    const __m256d plane_a = _mm256_setr_pd(s.planes[0][0], s.planes[1][0], s2.planes[0][0], s2.planes[1][0]);
    const __m256d plane_b = _mm256_setr_pd(s.planes[0][1], s.planes[1][1], s2.planes[0][1], s2.planes[1][1]);
    const __m256d plane_c = _mm256_setr_pd(s.planes[0][2], s.planes[1][2], s2.planes[0][2], s2.planes[1][2]);
    const auto starts = [&](const SteppedPair& p) __attribute__((always_inline)) {
        const __m256d x = _mm256_cvtepi32_pd(_mm_setr_epi32(p.lo[0], p.lo[0], p.lo[1], p.lo[1]));
        const __m256d y = _mm256_set1_pd(double(p.y));
        return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(plane_a, x), _mm256_mul_pd(plane_b, y)), plane_c);
    };
    constexpr int run = stepped_pair_run, batch = 32, window = 16;
    // A row's line: a window's floats before its run's first pixel and the
    // run rounded up to a window after it (the windows' reach), and the
    // three floats the last steps of four may write past it.
    constexpr int line = window + run + window;
    alignas(32) float us[batch * line], vs[batch * line];
    // Where each row of the batch has its line (-1: the row goes span by
    // span).
    int at[batch];
    const __m256 none = _mm256_setzero_ps();
    // Rows narrower than a window go span by span.
    const bool wide = s.row_width >= window;
    for (int from = 0; from < count; from += batch) {
        const int rows = count - from < batch ? count - from : batch;
        int used = 0;
        for (int i = 0; i < rows; ++i) {
            const SteppedPair& p = pairs[from + i];
            const bool has[2] = {p.lo[0] <= p.hi[0], p.lo[1] <= p.hi[1]};
            at[i] = -1;
            if (!has[0] && !has[1]) continue;
            const int lo = !has[0] ? p.lo[1] : !has[1] ? p.lo[0] : (p.lo[0] < p.lo[1] ? p.lo[0] : p.lo[1]);
            const int hi = !has[0] ? p.hi[1] : !has[1] ? p.hi[0] : (p.hi[0] > p.hi[1] ? p.hi[0] : p.hi[1]);
            const bool apart = !has[0] || !has[1] || p.hi[0] < p.lo[1] || p.hi[1] < p.lo[0];
            if (!wide || !apart || hi - lo + 1 > run) continue;
            const int n[2] = {has[0] ? p.hi[0] - p.lo[0] + 1 : 0, has[1] ? p.hi[1] - p.lo[1] + 1 : 0};
            const int longest = n[0] > n[1] ? n[0] : n[1];
            at[i] = used;
            float* const u_line = us + used + window;
            float* const v_line = vs + used + window;
            used += line;
            // Lanes of the windows outside the spans read what is here:
            // zeros before the run, after it, and between its spans.
            for (int k = -window; k < 0; k += 8) _mm256_store_ps(u_line + k, none), _mm256_store_ps(v_line + k, none);
            for (int k = hi - lo + 1; k < hi - lo + 1 + window; k += 8)
                _mm256_storeu_ps(u_line + k, none), _mm256_storeu_ps(v_line + k, none);
            if (has[0] && has[1]) {
                const int left = p.lo[0] < p.lo[1] ? 0 : 1;
                for (int k = n[left]; k < hi - lo + 1 - n[1 - left]; k += 8)
                    _mm256_storeu_ps(u_line + k, none), _mm256_storeu_ps(v_line + k, none);
            }
            // Both spans' coordinates stepped side by side, four lanes of
            // one register (the chain of sums of each as the rule's), four
            // pixels at a time turned into each span's u and v (f0 and f1
            // the first span's, f2 and f3 the second's) and stored at the
            // span's place in the line while the span has pixels. A span's
            // last four may reach three floats past its end, into the other
            // span's first four where that is to its right: those are
            // stored again at the end.
            float* const u_at[2] = {u_line + (p.lo[0] - lo), u_line + (p.lo[1] - lo)};
            float* const v_at[2] = {v_line + (p.lo[0] - lo), v_line + (p.lo[1] - lo)};
            __m256d uv = starts(p);
            __m128 first[4];
            for (int k = 0; k < longest; k += 4) {
                __m128 f0 = _mm256_cvtpd_ps(uv);
                uv = _mm256_add_pd(uv, both_steps);
                __m128 f1 = _mm256_cvtpd_ps(uv);
                uv = _mm256_add_pd(uv, both_steps);
                __m128 f2 = _mm256_cvtpd_ps(uv);
                uv = _mm256_add_pd(uv, both_steps);
                __m128 f3 = _mm256_cvtpd_ps(uv);
                uv = _mm256_add_pd(uv, both_steps);
                _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
                if (k == 0) first[0] = f0, first[1] = f1, first[2] = f2, first[3] = f3;
                if (k < n[0]) _mm_storeu_ps(u_at[0] + k, f0), _mm_storeu_ps(v_at[0] + k, f1);
                if (k < n[1]) _mm_storeu_ps(u_at[1] + k, f2), _mm_storeu_ps(v_at[1] + k, f3);
            }
            if (has[0] && has[1]) {
                const int right = p.lo[0] < p.lo[1] ? 1 : 0;
                _mm_storeu_ps(u_at[right], first[2 * right]), _mm_storeu_ps(v_at[right], first[2 * right + 1]);
            }
        }
        for (int i = 0; i < rows; ++i) {
            const SteppedPair& p = pairs[from + i];
            if (at[i] < 0) {
                alignas(32) double uv[4];
                _mm256_store_pd(uv, starts(p));
                for (int h = 0; h < 2; ++h) {
                    if (p.lo[h] > p.hi[h]) continue;
                    const SteppedSpan sp{p.row, p.lo[h], p.hi[h], uv[2 * h], uv[2 * h + 1]};
                    stepped_rows_mixed<Target, Linear, Mix>(h ? s2 : s, &sp, 1);
                }
                continue;
            }
            const bool has[2] = {p.lo[0] <= p.hi[0], p.lo[1] <= p.hi[1]};
            const int lo = !has[0] ? p.lo[1] : !has[1] ? p.lo[0] : (p.lo[0] < p.lo[1] ? p.lo[0] : p.lo[1]);
            const int hi = !has[0] ? p.hi[1] : !has[1] ? p.hi[0] : (p.hi[0] > p.hi[1] ? p.hi[0] : p.hi[1]);
            const float* const u_line = us + at[i] + window;
            const float* const v_line = vs + at[i] + window;
            // The run's pixels as lanes' bounds, less those between its
            // spans where they do not meet.
            const int left = has[0] && has[1] && p.lo[1] < p.lo[0] ? 1 : 0;
            const bool gap = has[0] && has[1] && p.hi[left] + 1 < p.lo[1 - left];
            const __m256i end = _mm256_set1_epi32(hi + 1);
            const __m256i gap_from = _mm256_set1_epi32(p.hi[left]), gap_to = _mm256_set1_epi32(p.lo[1 - left]);
            // The lanes of the run's pixels from g on (a window moved left
            // at the row's end keeps the pixels before g, which the window
            // before it drew).
            const auto in = [&](__m256i x, int g) __attribute__((always_inline)) {
                const __m256i run = _mm256_and_si256(_mm256_cmpgt_epi32(x, _mm256_set1_epi32(g - 1)),
                                                     _mm256_cmpgt_epi32(end, x));
                if (!gap) return run;
                return _mm256_andnot_si256(
                    _mm256_and_si256(_mm256_cmpgt_epi32(x, gap_from), _mm256_cmpgt_epi32(gap_to, x)), run);
            };
            if (hi - lo < 8) {
                // A run of eight pixels or fewer: one window of eight.
                const int wx = lo < s.row_width - 8 ? lo : s.row_width - 8;
                narrow(p.row, wx, _mm256_loadu_ps(u_line + (wx - lo)), _mm256_loadu_ps(v_line + (wx - lo)),
                       in(_mm256_add_epi32(lane, _mm256_set1_epi32(wx)), lo));
                continue;
            }
            for (int g = lo; g <= hi; g += window) {
                const int wx = g < s.row_width - window ? g : s.row_width - window;
                const __m256i x = _mm256_add_epi32(lane, _mm256_set1_epi32(wx));
                group(p.row, wx, u_line + (wx - lo), v_line + (wx - lo), in(x, g), in(_mm256_add_epi32(x, eight), g));
            }
        }
    }
}

// The kernels for the rows' blend, chosen once a call (a quad's two
// triangles share their factors).
template <class Target, bool Linear>
void stepped_rows(const SteppedRows& s, const SteppedSpan* spans, int count) {
    switch (step_mix(s)) {
        case step_mix_add: return stepped_rows_mixed<Target, Linear, step_mix_add>(s, spans, count);
        case step_mix_normal: return stepped_rows_mixed<Target, Linear, step_mix_normal>(s, spans, count);
        case step_mix_factors: return stepped_rows_mixed<Target, Linear, step_mix_factors>(s, spans, count);
    }
}

template <class Target, bool Linear>
void stepped_pairs(const SteppedRows& s, const SteppedRows& s2, const SteppedPair* pairs, int count) {
    switch (step_mix(s)) {
        case step_mix_add: return stepped_pairs_mixed<Target, Linear, step_mix_add>(s, s2, pairs, count);
        case step_mix_normal: return stepped_pairs_mixed<Target, Linear, step_mix_normal>(s, s2, pairs, count);
        case step_mix_factors: return stepped_pairs_mixed<Target, Linear, step_mix_factors>(s, s2, pairs, count);
    }
}

}  // namespace

SteppedTexelRows stepped_rows_avx2(TargetFormat target, bool linear) {
    switch (target) {
        case target_xrgb: return linear ? stepped_rows<EightXrgb, true> : stepped_rows<EightXrgb, false>;
        case target_r5g6b5: return linear ? stepped_rows<Eight16<11, 6>, true> : stepped_rows<Eight16<11, 6>, false>;
        case target_x1r5g5b5:
            return linear ? stepped_rows<Eight16<10, 5>, true> : stepped_rows<Eight16<10, 5>, false>;
    }
    return nullptr;
}

SteppedPairRows stepped_pairs_avx2(TargetFormat target, bool linear) {
    switch (target) {
        case target_xrgb: return linear ? stepped_pairs<EightXrgb, true> : stepped_pairs<EightXrgb, false>;
        case target_r5g6b5: return linear ? stepped_pairs<Eight16<11, 6>, true> : stepped_pairs<Eight16<11, 6>, false>;
        case target_x1r5g5b5:
            return linear ? stepped_pairs<Eight16<10, 5>, true> : stepped_pairs<Eight16<10, 5>, false>;
    }
    return nullptr;
}

}  // namespace platform::d3d_rows

#else

namespace platform::d3d_rows {
SteppedTexelRows stepped_rows_avx2(TargetFormat, bool) { return nullptr; }
SteppedPairRows stepped_pairs_avx2(TargetFormat, bool) { return nullptr; }
}  // namespace platform::d3d_rows

#endif
