// Built for AVX2 only (see CMakeLists.txt) and called only once the
// processor is known to have it.
#include "framework/rasteriser/triangle_spans.h"

#if defined(__AVX2__)
#include "framework/rasteriser/quad_memo.h"
#include "framework/rasteriser/triangle_filler_skeleton.h"

#include <immintrin.h>

#include <algorithm>

namespace Kiln::triangle_spans {

namespace {

constexpr int star_features = FILL_TEXTURED | FILL_BLEND;
using StarStage = Stage<Format::argb, star_features>;

// The blend of eight texels onto eight opaque pixels, a channel to a 16-bit
// lane: with the destination opaque the rule's result alpha is 256, so a
// channel is ((d * 255) >> 8) * (256 - a) >> 8 plus the source term
// (t * a) >> 8 (a multiple of 256 before the shift, so it adds whole), kept
// to its low byte. (d * 255) >> 8 is d - 1 for every d but 0, a saturating
// subtraction of the packed bytes; each product over 256 is the high half
// of the factor 256 times greater, which the unpacking forms by putting the
// byte in the upper half of its lane. A texel of alpha 240 or more is stored
// as it is, one of 8 or less leaves the pixel, both chosen pixel by pixel
// once the channels are packed again.
inline __m256i onto_opaque(__m256i t, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low_byte = _mm256_set1_epi16(0xFF);
    const __m256i keep = _mm256_subs_epu8(d, _mm256_set1_epi8(1));
    // The alpha byte of each pixel in all four 16-bit lanes of its channels.
    const __m256i alpha_low = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                                               -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i alpha_high = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
                                                11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    auto half = [&](__m256i t_high, __m256i keep_high, __m256i a) {
        const __m256i source = _mm256_mulhi_epu16(t_high, a);
        const __m256i rest = _mm256_mulhi_epu16(keep_high, _mm256_sub_epi16(_mm256_set1_epi16(256), a));
        return _mm256_and_si256(_mm256_add_epi16(rest, source), low_byte);
    };
    const __m256i low = half(_mm256_unpacklo_epi8(zero, t), _mm256_unpacklo_epi8(zero, keep),
                             _mm256_shuffle_epi8(t, alpha_low));
    const __m256i high = half(_mm256_unpackhi_epi8(zero, t), _mm256_unpackhi_epi8(zero, keep),
                              _mm256_shuffle_epi8(t, alpha_high));
    const __m256i alpha = _mm256_srli_epi32(t, 24);
    const __m256i opaque = _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(239));
    const __m256i clear = _mm256_cmpgt_epi32(_mm256_set1_epi32(9), alpha);
    const __m256i drawn = _mm256_blendv_epi8(_mm256_packus_epi16(low, high), t, opaque);
    // Every outcome onto an opaque pixel is opaque.
    return _mm256_or_si256(_mm256_blendv_epi8(drawn, d, clear), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// onto_opaque of eight prepared texels (see the slot's prepared_texel): the
// source term of each channel is ready in the texel's low bytes and the
// factor 256 - alpha in its top byte (0 for an opaque texel, whose colour is
// then the result), so only the kept destination is weighed. The channel's
// low byte is the sum's, which a byte-wise add forms; a clear texel (all
// ones) leaves its pixel.
inline __m256i prepared_onto_opaque(__m256i w, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_subs_epu8(d, _mm256_set1_epi8(1));
    // The factor byte of each pixel into the low half of its channels'
    // 16-bit lanes.
    const __m256i factor_low = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1,
                                                3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i factor_high = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11,
                                                 -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, keep), _mm256_shuffle_epi8(w, factor_low));
    const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, keep), _mm256_shuffle_epi8(w, factor_high));
    const __m256i drawn = _mm256_add_epi8(_mm256_packus_epi16(low, high), w);
    const __m256i clear = _mm256_cmpeq_epi32(w, _mm256_set1_epi32(-1));
    // Every outcome onto an opaque pixel is opaque.
    return _mm256_or_si256(_mm256_blendv_epi8(drawn, d, clear), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// The texels of a window's lanes: those at `index` for the lanes in `active`
// (a lane outside the texture's `count` texels reads as clear).
[[gnu::always_inline]] inline __m256i gather_texels(__m256i index, __m256i active, const uint32_t* texels,
                                                    uint32_t count) {
    // Unsigned index < count as a signed comparison of both with the top
    // bit flipped.
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i count_flipped = _mm256_set1_epi32(static_cast<int>(count ^ 0x80000000u));
    const __m256i inside = _mm256_cmpgt_epi32(count_flipped, _mm256_xor_si256(index, sign));
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(texels), index,
                                       _mm256_and_si256(active, inside), 4);
}

[[gnu::always_inline]] inline bool all_opaque(__m256i d) {
    const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, alpha_mask),
                                                                         alpha_mask))) == 0xFFFFFFFFu;
}

// One window of eight pixels at `p`: the texels at `index` for the lanes in
// `active` are blended onto the pixels; a window whose pixels are not all
// opaque goes through the per-pixel rule, lane by lane.
[[gnu::always_inline]] inline void blend_window(uint32_t* p, __m256i index, __m256i active, const uint32_t* texels,
                                                uint32_t count) {
    const __m256i t = gather_texels(index, active, texels, count);
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (!all_opaque(d)) {
        alignas(32) uint32_t texel[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(texel), t);
        const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(active));
        for (int k = 0; k < 8; ++k)
            if (lanes & (1 << k)) StarStage::blend_texel(p + k, texel[k]);
        return;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), onto_opaque(t, d));
}

// The windows of a row, each blended once the next one is known. A window
// pushed back over the one before it (a span's last, see below) is read
// together with that one, before either is written, and written first: a
// read of pixels that a store has only just partly written waits for the
// store, and that wait was a good part of a small particle's time. The
// later window's lanes inside the earlier one are never active (the groups
// of a row do not share pixels), so they write back what they read, and the
// earlier window, written last, puts its own results over them; every pixel
// ends as the windows one after the other leave it. Where either window's
// pixels are not all opaque the two go one after the other as before (an
// opaque window's results are opaque, so the later one's test sees the same
// either way).
class WindowRun {
public:
    WindowRun(const uint32_t* texels, uint32_t count) : m_texels(texels), m_count(count) {}

    [[gnu::always_inline]] inline void add(uint32_t* p, __m256i index, __m256i active) {
        if (m_held) {
            if (p < m_p + 8) {
                pair(p, index, active);
                m_held = false;
                return;
            }
            blend_window(m_p, m_index, m_active, m_texels, m_count);
        }
        m_p = p;
        m_index = index;
        m_active = active;
        m_held = true;
    }

    [[gnu::always_inline]] inline void finish() {
        if (m_held) blend_window(m_p, m_index, m_active, m_texels, m_count);
        m_held = false;
    }

private:
    [[gnu::always_inline]] inline void pair(uint32_t* p, __m256i index, __m256i active) {
        const __m256i t_held = gather_texels(m_index, m_active, m_texels, m_count);
        const __m256i t = gather_texels(index, active, m_texels, m_count);
        const __m256i d_held = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_p));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (!all_opaque(d_held) || !all_opaque(d)) {
            blend_window(m_p, m_index, m_active, m_texels, m_count);
            blend_window(p, index, active, m_texels, m_count);
            return;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), onto_opaque(t, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m_p), onto_opaque(t_held, d_held));
    }

    const uint32_t* m_texels;
    uint32_t m_count;
    bool m_held = false;
    uint32_t* m_p = nullptr;
    __m256i m_index = _mm256_setzero_si256();
    __m256i m_active = _mm256_setzero_si256();
};

// The span kernel of the stars' filler: pixels first .. end - 1 of `row`,
// pixel k of the span reading the texel at (u + k du, v + k dv) (16.16,
// wrapping as 32-bit sums) as the per-pixel walk does, a texel outside the
// `count` texels of `width` a row reading as clear. Each group of eight reads
// and writes the eight pixels of a window that starts at the group's first
// pixel or, near the end, at right - 8, writing the pixels outside the span
// back as they were: the filler passes its triangle's right column (its box
// at least eight wide, inside the destination). A group whose eight
// destination pixels are not all opaque goes through the per-pixel rule.
// Needs width <= 65535 (the index then fits 32 bits) and count <= 2^31 - 1
// (the gather's offsets are signed).
// Every group is blended and written back, clear or not: a test of the
// gathered texels (all eight clear?) would branch on the gather's result,
// which no predictor follows on a sparkle, and would make each row wait for
// its gather; the clear lanes' outcome is the pixel itself.
struct EightPixelSpans {
    [[gnu::always_inline]] static inline void blend(uint32_t* row, int64_t first, int64_t end, int64_t right,
                                                    uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                                                    const uint32_t* texels, uint32_t width, uint32_t count) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i lane_du = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(du)));
        const __m256i lane_dv = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(dv)));
        const __m256i row_width = _mm256_set1_epi32(static_cast<int>(width));
        WindowRun run(texels, count);
        for (int64_t at = first; at < end; at += 8) {
            const int64_t window = std::min(at, right - 8);
            // Lanes before `at` and from `end` on are outside this group.
            const __m256i active =
                _mm256_and_si256(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(static_cast<int>(at - window) - 1)),
                                 _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(std::min<int64_t>(end - window, 8))),
                                                    lane));
            // The texel position of lane k: pixel window + k of the row, steps
            // from the span's first pixel as the per-pixel walk adds them.
            const uint32_t steps = static_cast<uint32_t>(window - first);
            const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u + steps * du)), lane_du);
            const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v + steps * dv)), lane_dv);
            // (v >> 16) * width + (u >> 16) stays below 2^32 for width <= 65535.
            const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(vs, 16), row_width),
                                                   _mm256_srli_epi32(us, 16));
            // Lanes outside the span or the texture read as clear.
            run.add(row + window, index, active);
        }
        run.finish();
    }

    // Two spans of one row that do not overlap, first1 < end1 <= first2 <
    // end2, each with its own texel walk, as one run of windows: every pixel
    // of either span gets exactly what `blend` gives it for its span (the
    // pixels of a row are independent of each other, so the order of the
    // spans makes no difference). The windows start at first1 and every
    // eight pixels on, jumping over a gap of eight or more between the
    // spans, and are pushed back from `right` as in `blend`.
    [[gnu::always_inline]] static inline void blend_two(uint32_t* row, int64_t first1, int64_t end1, uint32_t u1,
                                                        uint32_t v1, uint32_t du1, uint32_t dv1, int64_t first2,
                                                        int64_t end2, uint32_t u2, uint32_t v2, uint32_t du2,
                                                        uint32_t dv2, int64_t right, const uint32_t* texels,
                                                        uint32_t width, uint32_t count) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i lane_du1 = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(du1)));
        const __m256i lane_dv1 = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(dv1)));
        const __m256i lane_du2 = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(du2)));
        const __m256i lane_dv2 = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(dv2)));
        const __m256i row_width = _mm256_set1_epi32(static_cast<int>(width));
        // The lanes k with low <= window + k < high.
        auto lanes = [&](int64_t window, int64_t low, int64_t high) {
            const int lo = static_cast<int>(std::clamp<int64_t>(low - window, 0, 8));
            const int hi = static_cast<int>(std::clamp<int64_t>(high - window, 0, 8));
            return _mm256_and_si256(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(lo - 1)),
                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(hi), lane));
        };
        WindowRun run(texels, count);
        for (int64_t at = first1; at < end2; at += 8) {
            if (at >= end1 && at < first2) at = first2;
            const int64_t window = std::min(at, right - 8);
            const __m256i in1 = lanes(window, at, end1);
            const __m256i in2 = lanes(window, std::max(at, first2), end2);
            const __m256i active = _mm256_or_si256(in1, in2);
            const uint32_t steps1 = static_cast<uint32_t>(window - first1);
            const uint32_t steps2 = static_cast<uint32_t>(window - first2);
            const __m256i us = _mm256_blendv_epi8(
                _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u2 + steps2 * du2)), lane_du2),
                _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u1 + steps1 * du1)), lane_du1), in1);
            const __m256i vs = _mm256_blendv_epi8(
                _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v2 + steps2 * dv2)), lane_dv2),
                _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v1 + steps1 * dv1)), lane_dv1), in1);
            const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(vs, 16), row_width),
                                                   _mm256_srli_epi32(us, 16));
            run.add(row + window, index, active);
        }
        run.finish();
    }
};

using StarSetUp = TriangleSetUp<star_features>;
using StarRows = TexturedRows<star_features>;

}  // namespace

void fill_star_quad_avx2(const FixedVertex* vertices, void* pixels, unsigned pitch, const FillerTexture* texture,
                         const FillerColor* colour) {
    const FixedVertex second[3] = {vertices[1], vertices[3], vertices[2]};
    StarSetUp a, b;
    const bool has_a = texture && texture->pixels && texture->width > 0 && set_up_triangle(vertices, a);
    const bool has_b = has_a && set_up_triangle(second, b);
    const int64_t left = std::min(a.span_min, b.span_min), right = std::max(a.span_max, b.span_max);
    // One pass needs both triangles and windows of eight inside the quad's
    // columns; anything else is drawn as the two triangles.
    if (!has_b || right - left < 8 * 65536 || texture->width > 65535 || texture->pixel_count > 0x7FFFFFFFu) {
        fill_star_triangle_avx2(vertices, pixels, pitch, texture, colour);
        fill_star_triangle_avx2(second, pixels, pitch, texture, colour);
        return;
    }
    const uint32_t* texels = texture->pixels;
    const uint32_t width = static_cast<uint32_t>(texture->width), count = texture->pixel_count;
    const int64_t stride = pitch & ~3u;
    const int64_t right_column = right >> 16;
    StarRows rows_a(a), rows_b(b);
    const uint32_t du_a = a.dq[0], dv_a = a.dq[1], du_b = b.dq[0], dv_b = b.dq[1];
    const int64_t y0 = std::min(a.ystart, b.ystart), y1 = std::max(a.yend, b.yend);
    for (int64_t y = y0; y < y1; ++y) {
        int64_t first_a = 0, end_a = 0, first_b = 0, end_b = 0;
        uint32_t u_a = 0, v_a = 0, u_b = 0, v_b = 0;
        if (y >= a.ystart && y < a.yend) rows_a.next(y, first_a, end_a, u_a, v_a);
        if (y >= b.ystart && y < b.yend) rows_b.next(y, first_b, end_b, u_b, v_b);
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * stride);
        const bool span_a = end_a > first_a, span_b = end_b > first_b;
        if (span_a && span_b && end_a <= first_b) {
            EightPixelSpans::blend_two(row, first_a, end_a, u_a, v_a, du_a, dv_a, first_b, end_b, u_b, v_b, du_b,
                                       dv_b, right_column, texels, width, count);
        } else if (span_a && span_b && end_b <= first_a) {
            EightPixelSpans::blend_two(row, first_b, end_b, u_b, v_b, du_b, dv_b, first_a, end_a, u_a, v_a, du_a,
                                       dv_a, right_column, texels, width, count);
        } else {
            // Overlapping spans (a quad folded over itself) keep the
            // triangles' order: the first triangle's span, then the second's.
            if (span_a)
                EightPixelSpans::blend(row, first_a, end_a, right_column, u_a, v_a, du_a, dv_a, texels, width, count);
            if (span_b)
                EightPixelSpans::blend(row, first_b, end_b, right_column, u_b, v_b, du_b, dv_b, texels, width, count);
        }
    }
}

// The windows onto opaque pixels go through a loop that calls nothing, so
// that its constants stay in registers (a call inside would have them made
// again for every window); a window whose pixels are not all opaque leaves
// the loop for the per-pixel rule and the loop goes on after it.
void replay_star_windows_avx2(const uint32_t* places, const uint32_t* texels, std::size_t count, uint32_t* origin,
                              int64_t stride) {
    std::size_t k = 0;
    while (k < count) {
        uint32_t* p = nullptr;
        for (; k < count; ++k) {
            p = origin + row_of_place(places[k]) * stride + column_of(places[k]);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if (!all_opaque(d)) break;
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + 8 * k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), prepared_onto_opaque(w, d));
        }
        if (k == count) break;
        for (int lane = 0; lane < 8; ++lane) StarStage::blend_prepared(p + lane, texels[8 * k + lane]);
        ++k;
    }
}

// Each group of eight pixels gathers its texels as the span kernel does and
// puts those that draw into their cells with one read and one write of the
// eight cells (a lane that does not draw writes its cell back as it was);
// the lanes that draw make eight bits of the row's mask, which may reach
// into the next word.
uint32_t resolve_star_span_avx2(uint32_t* cells, uint64_t* row_mask, int64_t at, int64_t n, uint32_t u, uint32_t v,
                                uint32_t du, uint32_t dv, const uint32_t* texels, uint32_t width, uint32_t count) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lane_du = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(du)));
    const __m256i lane_dv = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(dv)));
    const __m256i row_width = _mm256_set1_epi32(static_cast<int>(width));
    const __m256i zero = _mm256_setzero_si256();
    __m256i folded = zero;
    for (int64_t k = 0; k < n; k += 8) {
        const __m256i active = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(std::min<int64_t>(n - k, 8))), lane);
        // Steps from the span's first pixel, as the per-pixel walk adds them.
        const uint32_t steps = static_cast<uint32_t>(k);
        const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u + steps * du)), lane_du);
        const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v + steps * dv)), lane_dv);
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(vs, 16), row_width),
                                               _mm256_srli_epi32(us, 16));
        const __m256i t = gather_texels(index, active, texels, count);
        // Alpha above 8 (lanes outside the span or the texture read as 0).
        const __m256i draws = _mm256_cmpgt_epi32(_mm256_srli_epi32(t, 24), _mm256_set1_epi32(8));
        __m256i* cell = reinterpret_cast<__m256i*>(cells + at + k);
        const __m256i held = _mm256_loadu_si256(cell);
        folded = _mm256_or_si256(folded, _mm256_andnot_si256(_mm256_cmpeq_epi32(held, zero), draws));
        _mm256_storeu_si256(cell, _mm256_or_si256(held, _mm256_and_si256(t, draws)));
        const uint64_t bits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(draws)));
        const int64_t column = at + k;
        const int shift = static_cast<int>(column & 63);
        row_mask[column >> 6] |= bits << shift;
        // Bits past the word belong to cells of the row (only lanes inside
        // the span draw), so the next word is the row's.
        if (shift > 56) {
            const uint64_t carried = bits >> (64 - shift);
            if (carried) row_mask[(column >> 6) + 1] |= carried;
        }
    }
    return _mm256_testz_si256(folded, folded) ? 0u : 1u;
}

// prepared_texel of each lane, its choices as lane masks.
void prepare_star_window_avx2(const uint32_t* cells, int64_t valid, uint32_t* out) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(valid)), lane);
    const __m256i t = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells)), inside);
    const __m256i alpha = _mm256_srli_epi32(t, 24);
    const __m256i colour = _mm256_and_si256(t, _mm256_set1_epi32(0x00FFFFFF));
    const __m256i opaque = _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(239));
    const __m256i clear = _mm256_cmpgt_epi32(_mm256_set1_epi32(9), alpha);
    // scale_rgb(colour, alpha): red and blue in one product, green in another.
    const __m256i red_blue = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(colour, _mm256_set1_epi32(0x00FF00FF)), alpha), 8),
        _mm256_set1_epi32(0x00FF00FF));
    const __m256i green = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(colour, _mm256_set1_epi32(0x0000FF00)), alpha), 8),
        _mm256_set1_epi32(0x0000FF00));
    const __m256i mixed = _mm256_or_si256(_mm256_slli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), alpha), 24),
                                          _mm256_or_si256(red_blue, green));
    const __m256i prepared = _mm256_or_si256(_mm256_blendv_epi8(mixed, colour, opaque), clear);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), prepared);
}

void fill_star_triangle_avx2(const FixedVertex* vertices, void* pixels, unsigned pitch, const FillerTexture* texture,
                             const FillerColor* colour) {
    fill_triangle<Format::argb, star_features, false, EightPixelSpans>(vertices, pixels, pitch, texture, colour);
}

}  // namespace Kiln::triangle_spans

#endif
