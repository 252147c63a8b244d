// The quad memo's kernels a window at a time (see d3d_quad_memo.h): the
// target's eight pixels widened to 0xXXRRGGBB words in one register, mixed by
// the plain kernels' arithmetic done in lanes, stored back; or sixteen 16-bit
// pixels and their add16 terms, added in 16-bit lanes.
#include "platform/d3d_quad_memo.h"
#include "platform/d3d_quad_memo_pixels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace platform::d3d_memo {

namespace {

using d3d_rows::TargetFormat;

template <TargetFormat Target>
__m256i load_pixels(const std::uint8_t* p) {
    if constexpr (Target == d3d_rows::target_xrgb) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    } else {
        const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        const auto field = [&](int mask, int shift) {
            return _mm256_slli_epi32(_mm256_and_si256(w, _mm256_set1_epi32(mask)), shift);
        };
        const __m256i blue = field(0x001F, 3);
        if constexpr (Target == d3d_rows::target_r5g6b5)
            return _mm256_or_si256(_mm256_or_si256(field(0xF800, 8), field(0x07E0, 5)), blue);
        return _mm256_or_si256(_mm256_or_si256(field(0x8000, 16), field(0x7C00, 9)),
                               _mm256_or_si256(field(0x03E0, 6), blue));
    }
}

template <TargetFormat Target>
void store_pixels(std::uint8_t* p, __m256i o) {
    if constexpr (Target == d3d_rows::target_xrgb) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), o);
    } else {
        const auto field = [&](int shift, int mask) {
            return _mm256_and_si256(_mm256_srli_epi32(o, shift), _mm256_set1_epi32(mask));
        };
        __m256i w = _mm256_or_si256(field(3, 0x001F), Target == d3d_rows::target_r5g6b5
                                                          ? _mm256_or_si256(field(8, 0xF800), field(5, 0x07E0))
                                                          : _mm256_or_si256(field(9, 0x7C00), field(6, 0x03E0)));
        if constexpr (Target == d3d_rows::target_x1r5g5b5) w = _mm256_or_si256(w, field(16, 0x8000));
        // Words 0..3 and 4..7 end up in the low halves of the two lanes.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
}

template <TargetFormat Target, Mode M>
void replay_windows(const std::int32_t* places, const std::uint32_t* data, std::size_t count, std::uint8_t* bits,
                    std::ptrdiff_t pitch) {
    const __m256i top = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    std::uint8_t* at = nullptr;
    for (std::size_t k = 0; k < count; ++k, data += words_per_window(M)) {
        at = window_at<Target, M>(places, k, bits, pitch, at);
        if constexpr (adds16(M)) {
            // The plain kernel's sums in 16-bit lanes: where the red of an
            // R5G6B5 pixel passes the lane's top, the saturated sum holds it.
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
            constexpr bool r5g6b5 = Target == d3d_rows::target_r5g6b5;
            __m256i out = r5g6b5 ? zero : _mm256_and_si256(_mm256_andnot_si256(t, d), _mm256_set1_epi16(short(0x8000)));
            const auto channel = [&](int bits) {
                const __m256i c = _mm256_set1_epi16(short(bits));
                const __m256i sum = _mm256_adds_epu16(_mm256_and_si256(d, c), _mm256_and_si256(t, c));
                out = _mm256_or_si256(out, _mm256_min_epu16(sum, c));
            };
            channel(r5g6b5 ? 0xF800 : 0x7C00);
            channel(r5g6b5 ? 0x07E0 : 0x03E0);
            channel(0x001F);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), out);
            continue;
        }
        const __m256i d = load_pixels<Target>(at);
        __m256i out;
        if constexpr (M == mode_add) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
            out = _mm256_adds_epu8(_mm256_andnot_si256(_mm256_and_si256(s, top), d), _mm256_andnot_si256(top, s));
        } else {
            // Channels in 16-bit lanes: unpacking takes pixels 0, 1, 4, 5 and
            // 2, 3, 6, 7, so the terms (pixels 0..3, then 4..7) are put in
            // that order too; the pack restores 0..7.
            const auto terms = [&](int from, int halves) {
                const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + from));
                const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + from + 8));
                return halves == 0 ? _mm256_permute2x128_si256(first, second, 0x20)
                                   : _mm256_permute2x128_si256(first, second, 0x31);
            };
            const __m256i divide = _mm256_set1_epi16(short(0x8081));
            const auto mix = [&](__m256i channels, int halves) {
                const __m256i sum =
                    _mm256_adds_epu16(terms(0, halves), _mm256_mullo_epi16(channels, terms(16, halves)));
                return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, divide), 7);
            };
            out = _mm256_packus_epi16(mix(_mm256_unpacklo_epi8(d, zero), 0), mix(_mm256_unpackhi_epi8(d, zero), 1));
        }
        store_pixels<Target>(at, out);
    }
}

}  // namespace

Replay replay_avx2(Mode mode, TargetFormat target) {
    return pick_replay(mode, target, []<TargetFormat T, Mode M>() -> Replay { return replay_windows<T, M>; });
}

}  // namespace platform::d3d_memo

#else

namespace platform::d3d_memo {
Replay replay_avx2(Mode mode, d3d_rows::TargetFormat target) { return replay_plain(mode, target); }
}  // namespace platform::d3d_memo

#endif
