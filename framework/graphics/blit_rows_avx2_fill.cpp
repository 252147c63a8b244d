// The fills eight pixels at a time (AVX2, built apart for processors that
// have it): the opaque fill in aligned 32-byte stores, and the translucent
// fill over groups of destination pixels of one alpha, worked as the
// four-pixel form does (blit_rows_sse2_fill.cpp).
#include "framework/graphics/blit_rows.h"

#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>

namespace Kiln::blit_rows {

namespace {

// The translucent fill's factors for destination pixels of one alpha, in
// 16-bit lanes: a pixel's low lane holds blue and green, its high lane red
// and alpha. Blue and red are (d * (256 - w) + c * w) >> 8 in the lanes'
// low bytes; green and alpha the same sums in the lanes' high bytes, alpha
// with factor 0 and the new alpha as its sum. Every sum stays under 65536.
struct FillFactors {
    __m256i alpha;      // the destination alpha these are for, in its place
    __m256i rb_factor;  // 256 - w in both lanes
    __m256i ga_factor;  // 256 - w in the low lane, 0 in the high one
    __m256i rb_add;     // blue * w, red * w
    __m256i ga_add;     // green * w, na << 8
};

inline FillFactors factors_for(std::uint32_t da, const FillColour& colour) {
    const rule::FillWeight weight = rule::fill_weight(da, colour.alpha);
    const std::uint32_t keep = 256 - weight.weight;
    return {_mm256_set1_epi32(int(da << 24)), _mm256_set1_epi16(short(keep)), _mm256_set1_epi32(int(keep)),
            _mm256_set1_epi32(int(colour.red * weight.weight << 16 | colour.blue * weight.weight)),
            _mm256_set1_epi32(int(weight.alpha << 24 | colour.green * weight.weight))};
}

inline __m256i fill_step(__m256i d, const FillFactors& f) {
    const __m256i rb = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, _mm256_set1_epi32(0x00FF00FF)), f.rb_factor), f.rb_add), 8);
    const __m256i ga = _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), f.ga_factor), f.ga_add),
                                     _mm256_set1_epi16(short(0xFF00)));
    return _mm256_or_si256(rb, ga);
}

}  // namespace

void fill_opaque_avx2(const FillRows& rows, std::uint32_t value) {
    const __m256i v = _mm256_set1_epi32(int(value));
    for (std::size_t y = 0; y < rows.height; ++y) {
        std::uint32_t* out = rows.out + y * rows.pitch;
        std::size_t i = 0;
        // Up to the first 32-byte line, then whole lines (a row of pixels
        // not on 4-byte lines goes pixel by pixel).
        if ((reinterpret_cast<std::uintptr_t>(out) & 3) == 0) {
            for (; i < rows.width && (reinterpret_cast<std::uintptr_t>(out + i) & 31) != 0; ++i) out[i] = value;
            for (; i + 16 <= rows.width; i += 16) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), v);
                _mm256_store_si256(reinterpret_cast<__m256i*>(out + i + 8), v);
            }
            if (i + 8 <= rows.width) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), v);
                i += 8;
            }
        }
        for (; i < rows.width; ++i) out[i] = value;
    }
}

void fill_translucent_avx2(const FillRows& rows, const FillColour& colour) {
    const __m256i alpha_bits = _mm256_set1_epi32(int(0xFF000000u));
    FillFactors f = factors_for(255, colour);
    for (std::size_t y = 0; y < rows.height; ++y) {
        std::uint32_t* out = rows.out + y * rows.pitch;
        std::size_t i = 0;
        for (; i + 8 <= rows.width; i += 8) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            const __m256i a = _mm256_and_si256(d, alpha_bits);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, f.alpha)) != -1) {
                // Another alpha: the group's own weights when its eight
                // pixels share one, otherwise the rule pixel by pixel.
                if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, _mm256_broadcastd_epi32(_mm256_castsi256_si128(a)))) != -1) {
                    for (std::size_t j = i; j < i + 8; ++j) out[j] = rule::filled(out[j], colour);
                    continue;
                }
                f = factors_for(out[i] >> 24, colour);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), fill_step(d, f));
        }
        for (; i < rows.width; ++i) out[i] = rule::filled(out[i], colour);
    }
}

}  // namespace Kiln::blit_rows

#endif
