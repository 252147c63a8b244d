// The fills four pixels at a time (SSE2): the opaque fill in aligned
// 16-byte stores, and the translucent fill over groups of destination
// pixels of one alpha, whose weights are then one pair for the group. The
// choice between these and the other forms is made in blit_rows.cpp.
#include "framework/graphics/blit_rows.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>

namespace Kiln::blit_rows {

namespace {

// The translucent fill's factors for destination pixels of one alpha, in
// 16-bit lanes: a pixel's low lane holds blue and green, its high lane red
// and alpha. Blue and red are (d * (256 - w) + c * w) >> 8 in the lanes'
// low bytes; green and alpha the same sums in the lanes' high bytes, alpha
// with factor 0 and the new alpha as its sum. Every sum stays under 65536.
struct FillFactors {
    __m128i alpha;      // the destination alpha these are for, in its place
    __m128i rb_factor;  // 256 - w in both lanes
    __m128i ga_factor;  // 256 - w in the low lane, 0 in the high one
    __m128i rb_add;     // blue * w, red * w
    __m128i ga_add;     // green * w, na << 8
};

inline FillFactors factors_for(std::uint32_t da, const FillColour& colour) {
    const rule::FillWeight weight = rule::fill_weight(da, colour.alpha);
    const std::uint32_t keep = 256 - weight.weight;
    return {_mm_set1_epi32(int(da << 24)), _mm_set1_epi16(short(keep)), _mm_set1_epi32(int(keep)),
            _mm_set1_epi32(int(colour.red * weight.weight << 16 | colour.blue * weight.weight)),
            _mm_set1_epi32(int(weight.alpha << 24 | colour.green * weight.weight))};
}

inline __m128i fill_step(__m128i d, const FillFactors& f) {
    const __m128i rb = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi32(0x00FF00FF)), f.rb_factor), f.rb_add), 8);
    const __m128i ga = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(d, 8), f.ga_factor), f.ga_add),
                                     _mm_set1_epi16(short(0xFF00)));
    return _mm_or_si128(rb, ga);
}

}  // namespace

void fill_opaque_sse2(const FillRows& rows, std::uint32_t value) {
    const __m128i v = _mm_set1_epi32(int(value));
    for (std::size_t y = 0; y < rows.height; ++y) {
        std::uint32_t* out = rows.out + y * rows.pitch;
        std::size_t i = 0;
        // Up to the first 16-byte line, then whole lines (a row of pixels
        // not on 4-byte lines goes pixel by pixel).
        if ((reinterpret_cast<std::uintptr_t>(out) & 3) == 0) {
            for (; i < rows.width && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i) out[i] = value;
            for (; i + 8 <= rows.width; i += 8) {
                _mm_store_si128(reinterpret_cast<__m128i*>(out + i), v);
                _mm_store_si128(reinterpret_cast<__m128i*>(out + i + 4), v);
            }
            if (i + 4 <= rows.width) {
                _mm_store_si128(reinterpret_cast<__m128i*>(out + i), v);
                i += 4;
            }
        }
        for (; i < rows.width; ++i) out[i] = value;
    }
}

void fill_translucent_sse2(const FillRows& rows, const FillColour& colour) {
    const __m128i alpha_bits = _mm_set1_epi32(int(0xFF000000u));
    FillFactors f = factors_for(255, colour);
    for (std::size_t y = 0; y < rows.height; ++y) {
        std::uint32_t* out = rows.out + y * rows.pitch;
        std::size_t i = 0;
        for (; i + 4 <= rows.width; i += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            const __m128i a = _mm_and_si128(d, alpha_bits);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, f.alpha)) != 0xFFFF) {
                // Another alpha: the group's own weights when its four
                // pixels share one, otherwise the rule pixel by pixel.
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_shuffle_epi32(a, 0))) != 0xFFFF) {
                    for (std::size_t j = i; j < i + 4; ++j) out[j] = rule::filled(out[j], colour);
                    continue;
                }
                f = factors_for(out[i] >> 24, colour);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), fill_step(d, f));
        }
        for (; i < rows.width; ++i) out[i] = rule::filled(out[i], colour);
    }
}

}  // namespace Kiln::blit_rows

#endif
