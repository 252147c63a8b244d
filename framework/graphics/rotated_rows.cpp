// The rotated blit's row kernel (see rotated_rows.h).
#include "framework/graphics/rotated_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kiln::rotated_rows {

namespace {

#if defined(__SSE2__)
// The normal rotated blit of one row, the texel sums formed four channels at
// a time: the coverages k = (alpha * w) >> 16 are the high halves of 16-bit
// products (tinted, each then scaled by the colour's alpha, a product below
// 2^16 shifted down by 8), and each pair of texels is weighed and summed by
// one multiply-add (every product and sum is a whole number well inside 32
// bits, so the sums are exactly those of the per-channel loop).
template <bool Tinted>
void sums_row(const uint32_t* texels, std::size_t width, uint32_t* out, int64_t first, int64_t last, int64_t pu,
              int64_t pv, int64_t du, int64_t dv, const Rect& rect, const RotatedBlend& blend) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour_alpha = _mm_set1_epi32(blend.alpha);
    for (int64_t j = first; j <= last; ++j, pu += du, pv += dv) {
        const std::size_t base = static_cast<std::size_t>(rect.y + (pv >> 16)) * width + rect.x + (pu >> 16);
        const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + base));
        const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + base + width));
        const uint32_t fx = (static_cast<uint32_t>(pu) & 0xFFFE) | 1;
        const uint32_t fy = (static_cast<uint32_t>(pv) & 0xFFFE) | 1;
        const __m128i w = _mm_set_epi32(int((fx * fy) >> 16), int(((0x10000 - fx) * fy) >> 16),
                                        int((fx * (0x10000 - fy)) >> 16), int(((0x10000 - fx) * (0x10000 - fy)) >> 16));
        const __m128i alphas = _mm_srli_epi32(_mm_unpacklo_epi64(top, bottom), 24);
        __m128i k = _mm_mulhi_epu16(alphas, w);  // k0..k3 in 32-bit lanes
        if constexpr (Tinted) k = _mm_srli_epi32(_mm_mullo_epi16(k, colour_alpha), 8);
        const __m128i k16 = _mm_packs_epi32(k, k);  // k0 k1 k2 k3 k0 k1 k2 k3
        const __m128i k01 = _mm_shuffle_epi32(k16, 0x00);
        const __m128i k23 = _mm_shuffle_epi32(k16, 0x55);
        const __m128i pair01 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(top, _mm_srli_si128(top, 4)), zero);
        const __m128i pair23 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(bottom, _mm_srli_si128(bottom, 4)), zero);
        const __m128i sums = _mm_add_epi32(_mm_madd_epi16(pair01, k01), _mm_madd_epi16(pair23, k23));
        alignas(16) uint32_t q[4];
        alignas(16) uint32_t kk[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), sums);
        _mm_store_si128(reinterpret_cast<__m128i*>(kk), k);
        const int64_t t = int64_t(kk[0]) + kk[1] + kk[2] + kk[3];
        if constexpr (Tinted) {
            blend.over(out[j], t, int64_t(q[2]) * (blend.red + 1) / 65536,
                       int64_t(q[1] / 256) * (blend.green + 1) / 256, int64_t(q[0] / 256) * (blend.blue + 1) / 256);
        } else {
            blend.over(out[j], t, q[2] / 256, q[1] / 256, q[0] / 256);
        }
    }
}
#endif

}  // namespace

bool normal_row(const uint32_t* texels, std::size_t width, uint32_t* out, int64_t first, int64_t last, int64_t pu,
                int64_t pv, int64_t du, int64_t dv, const Rect& rect, const RotatedBlend& blend) {
#if defined(__SSE2__)
    const auto row = blend.untinted ? &sums_row<false> : &sums_row<true>;
    row(texels, width, out, first, last, pu, pv, du, dv, rect, blend);
    return true;
#else
    (void)texels, (void)width, (void)out, (void)first, (void)last, (void)pu, (void)pv, (void)du, (void)dv;
    (void)rect, (void)blend;
    return false;
#endif
}

}  // namespace Kiln::rotated_rows
