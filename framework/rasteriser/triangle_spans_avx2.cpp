// Built for AVX2 only (see CMakeLists.txt) and called only once the
// processor is known to have it.
#include "framework/rasteriser/triangle_spans.h"

#if defined(__AVX2__)
#include "framework/rasteriser/triangle_filler_skeleton.h"

#include <immintrin.h>

#include <algorithm>

namespace Kiln::triangle_spans {

namespace {

constexpr int star_features = FILL_TEXTURED | FILL_BLEND;
using StarStage = Stage<Format::argb, star_features>;

// The blend of eight texels onto eight opaque pixels, two pixels to each
// 128-bit half, a channel to a 16-bit lane: with the destination opaque the
// rule's result alpha is 256, so a channel is ((d * 255) >> 8) * (256 - a)
// >> 8 plus the source term (a multiple of 256 before the shift, so it adds
// whole), kept to its low byte; every product stays below 2^16. A texel of
// alpha 240 or more is stored as it is, one of 8 or less leaves the pixel.
inline __m256i onto_opaque(__m256i t, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low_byte = _mm256_set1_epi16(0xFF);
    auto half = [&](__m256i tc, __m256i dc) {
        const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(tc, 0xFF), 0xFF);
        const __m256i source = _mm256_srli_epi16(_mm256_mullo_epi16(tc, a), 8);
        const __m256i keep = _mm256_srli_epi16(_mm256_mullo_epi16(dc, low_byte), 8);
        const __m256i rest =
            _mm256_srli_epi16(_mm256_mullo_epi16(keep, _mm256_sub_epi16(_mm256_set1_epi16(256), a)), 8);
        const __m256i mixed = _mm256_and_si256(_mm256_add_epi16(rest, source), low_byte);
        const __m256i opaque = _mm256_cmpgt_epi16(a, _mm256_set1_epi16(239));
        const __m256i clear = _mm256_cmpgt_epi16(_mm256_set1_epi16(9), a);
        const __m256i drawn = _mm256_blendv_epi8(mixed, tc, opaque);
        return _mm256_blendv_epi8(drawn, dc, clear);
    };
    const __m256i low = half(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i high = half(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(d, zero));
    // Every outcome onto an opaque pixel is opaque.
    return _mm256_or_si256(_mm256_packus_epi16(low, high), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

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
        // Unsigned index < count as a signed comparison of both with the top
        // bit flipped.
        const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
        const __m256i count_flipped = _mm256_set1_epi32(static_cast<int>(count ^ 0x80000000u));
        const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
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
            const __m256i inside = _mm256_cmpgt_epi32(count_flipped, _mm256_xor_si256(index, sign));
            // Lanes outside the span or the texture read as clear.
            const __m256i t = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(texels),
                                                          index, _mm256_and_si256(active, inside), 4);
            uint32_t* p = row + window;
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, alpha_mask),
                                                                              alpha_mask))) != 0xFFFFFFFFu) {
                alignas(32) uint32_t texel[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(texel), t);
                const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(active));
                for (int k = 0; k < 8; ++k)
                    if (lanes & (1 << k)) StarStage::blend_texel(p + k, texel[k]);
                continue;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), onto_opaque(t, d));
        }
    }
};

}  // namespace

void fill_star_triangle_avx2(const FixedVertex* vertices, void* pixels, unsigned pitch, const FillerTexture* texture,
                             const FillerColor* colour) {
    fill_triangle<Format::argb, star_features, false, EightPixelSpans>(vertices, pixels, pitch, texture, colour);
}

}  // namespace Kiln::triangle_spans

#endif
