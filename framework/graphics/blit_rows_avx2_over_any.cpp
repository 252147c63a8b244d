// The per-pixel normal blit's row kernels eight pixels at a time on
// processors with AVX2. Built for AVX2 alone (see blit_rows_avx2.cpp).

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_walk.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "framework/graphics/blit_rows_avx2_lanes.h"

namespace Kiln::blit_rows {

namespace {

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
// are worked in 16-bit lanes (see blit_rows_sse2.cpp for why every sum fits and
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
// (see blit_rows_sse2.cpp): each byte is the source's less one where the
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

std::size_t over_any_avx2(const Rows* pieces, std::size_t count, const Tint* tint, const WeighedSource* weighed) {
    if (!tint) return over_any_pieces<TintKind::none>(pieces, count, Tint{});
    if (tint->grey) return over_any_pieces<TintKind::grey>(pieces, count, *tint);
    return over_any_pieces<TintKind::colour>(pieces, count, *tint, weighed);
}

}  // namespace Kiln::blit_rows

#endif
