// The 3D device's texel rows sixteen pixels at a time with AVX2. This file,
// d3d_rows_avx2_stepped.cpp, d3d_rows_avx2_box.cpp and d3d_quad_memo_avx2.cpp
// alone are built for AVX2 and only called once the processor has been
// found to have it; they use nothing but the intrinsics and their own
// internal functions (the shared ones of d3d_rows_avx2.h in an unnamed
// namespace), so no shared inline code is ever taken from here for a
// processor without them.
//
// A group of sixteen pixels is held as planes: one register per channel,
// one 16-bit lane per pixel, in pixel order. Every step is the per-pixel
// rule's integer arithmetic on those lanes:
// - a texel is widened to 8-bit channels as the device samples it;
// - a target pixel's channels are read as the rule reads them (a narrow
//   channel keeps its low bits 0) and written back by their high bits;
// - the normal blend's c * a + d * (255 - a) is at most 255 * 255, and the
//   general rule's sum of two products is held at 65535 (every sum from
//   255 * 256 on gives a quotient above 255, which the rule holds to 255):
//   below 65536, (x * 0x8081) >> 23 is x / 255 exactly.
#include "platform/d3d_rows_avx2.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)

namespace platform::d3d_rows {

namespace {

// Runs a row of `count` pixels (at least 16) in groups of sixteen: put(x,
// work(x)) for each group from pixel x. A row not a whole number of groups
// ends with the group of its last sixteen pixels, worked out before the
// groups before it overwrite the pixels the two share: each pixel's colour
// depends on its texel and its pixel as they were alone, so the shared ones
// are written twice with the same value.
template <class Work, class Put>
KILN_INLINE void in_groups(int count, Work work, Put put) {
    const bool ragged = count % 16 != 0;
    decltype(work(0)) last{};
    if (ragged) last = work(count - 16);
    for (int x = 0; x + 16 <= count; x += 16) put(x, work(x));
    if (ragged) put(count - 16, last);
}

// A texel row, untinted or (Tinted) tinted by `tint`: each texel channel
// times the tint's over 255, t c / 255 as the rule takes it (a product of
// at most 255 * 255); a tint of 255 leaves a channel as it is, which is
// how an alpha the stage does not modulate is taken. A black tint (a
// picture's faded silhouette) makes every colour channel 0, whatever the
// texel: its rows skip those products, and the normal blend's c a term.
template <Blend B, class Texels, class Target, bool Tinted>
KILN_INLINE void texel_row_of(std::uint8_t* out, const std::uint8_t* texels, int count, const Tint* tint,
                              std::uint32_t src_factor, std::uint32_t dest_factor, const std::uint8_t* next_out,
                              const std::uint8_t* next_texels, const std::uint8_t* words) {
    // Opaque texels' stored words, read from the texture's 16-bit copy
    // (untinted, their colours as they stand).
    constexpr bool from_words =
        !Tinted && std::is_same_v<Texels, Texels8888> && Target::bytes == 2 && B == blend_normal;
    if (!from_words) words = nullptr;
    const Factor fs = factor_of(src_factor), fd = factor_of(dest_factor);
    const __m256i zero = _mm256_setzero_si256(), byte = set16(0xFF);
    Planes by{byte, byte, byte, byte};
    if constexpr (Tinted)
        by = {set16(tint->colour[0]), set16(tint->colour[1]), set16(tint->colour[2]),
              set16(tint->modulate_alpha ? tint->colour[3] : 255)};
    // The group of sixteen pixels from x: whether it is stored, the target's
    // channels as read (where the store needs them) and the new channels.
    struct Group {
        bool store;
        Planes d;
        __m256i r, g, b;
        // Where not null, the words to store instead.
        const std::uint8_t* copy = nullptr;
    };
    const auto work = [&](int x, auto black) __attribute__((always_inline)) -> Group {
        // The next row's pixels and texels under these, a row ahead: a row
        // of a new page starts without the processor's own prefetch.
        _mm_prefetch(reinterpret_cast<const char*>(next_out + x * Target::bytes), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(next_texels + x * Texels::bytes), _MM_HINT_T0);
        Planes c = Texels::read(texels + x * Texels::bytes);
        if constexpr (Tinted) {
            const auto times = [](__m256i t, __m256i v) { return over_255(_mm256_mullo_epi16(t, v)); };
            if constexpr (decltype(black)::value)
                c = {zero, zero, zero, times(c.a, by.a)};
            else
                c = {times(c.r, by.r), times(c.g, by.g), times(c.b, by.b), times(c.a, by.a)};
        }
        std::uint8_t* const at = out + x * Target::bytes;
        if constexpr (B == blend_replace) {
            return {true, Target::store_reads_target ? Target::read(at) : Planes{zero, zero, zero, zero}, c.r, c.g,
                    c.b};
        } else {
            if constexpr (B == blend_normal) {
                if (Target::round_trips && _mm256_movemask_epi8(_mm256_cmpeq_epi16(c.a, zero)) == -1)
                    return {false, {zero, zero, zero, zero}, zero, zero, zero};
                if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(c.a, byte)) == -1) {
                    if (from_words && words) return {true, {zero, zero, zero, zero}, zero, zero, zero, words + x * 2};
                    return {true, Target::store_reads_target ? Target::read(at) : Planes{zero, zero, zero, zero},
                            c.r, c.g, c.b};
                }
            }
            const Planes d = Target::read(at);
            if constexpr (B == blend_normal) {
                const __m256i ia = _mm256_xor_si256(c.a, byte);
                const auto mix = [&](__m256i s, __m256i t) {
                    if constexpr (decltype(black)::value) return over_255(_mm256_mullo_epi16(t, ia));
                    return over_255(_mm256_add_epi16(_mm256_mullo_epi16(s, c.a), _mm256_mullo_epi16(t, ia)));
                };
                return {true, d, mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b)};
            } else {
                const auto factor = [&](const Factor& f, __m256i channel) {
                    return _mm256_add_epi16(f.base, _mm256_mullo_epi16(f.from_alpha ? c.a : channel, f.sign));
                };
                const auto mix = [&](__m256i s, __m256i t) {
                    const __m256i sum = _mm256_adds_epu16(_mm256_mullo_epi16(s, factor(fs, s)),
                                                          _mm256_mullo_epi16(t, factor(fd, s)));
                    return _mm256_min_epu16(over_255(sum), byte);
                };
                return {true, d, mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b)};
            }
        }
    };
    const auto put = [&](int x, const Group& g) __attribute__((always_inline)) {
        if (from_words && g.copy)
            store(out + x * Target::bytes, load(g.copy));
        else if (g.store)
            Target::write(out + x * Target::bytes, g.r, g.g, g.b, g.d);
    };
    const auto run = [&](auto black) __attribute__((always_inline)) {
        in_groups(count, [&](int x) __attribute__((always_inline)) { return work(x, black); }, put);
    };
    if constexpr (Tinted) {
        if (tint->colour[0] == 0 && tint->colour[1] == 0 && tint->colour[2] == 0) return run(std::true_type{});
    }
    run(std::false_type{});
}

template <Blend B, class Texels, class Target>
void texel_row(std::uint8_t* out, const std::uint8_t* texels, int count, std::uint32_t src_factor,
               std::uint32_t dest_factor, const std::uint8_t* next_out, const std::uint8_t* next_texels,
               const std::uint8_t* words) {
    texel_row_of<B, Texels, Target, false>(out, texels, count, nullptr, src_factor, dest_factor, next_out,
                                           next_texels, words);
}

template <Blend B, class Texels, class Target>
void tinted_texel_row(std::uint8_t* out, const std::uint8_t* texels, int count, const Tint& tint,
                      std::uint32_t src_factor, std::uint32_t dest_factor, const std::uint8_t* next_out,
                      const std::uint8_t* next_texels) {
    texel_row_of<B, Texels, Target, true>(out, texels, count, &tint, src_factor, dest_factor, next_out,
                                          next_texels, nullptr);
}

// The normal blend of A8R8G8B8 texels onto an XRGB target with the
// channels in place, eight pixels to a register: the same sums as the planes
// above, without splitting the pixels into planes and joining them again.
// Each channel's c a + d (255 - a) is one multiply-add of byte pairs: with
// c and d taken as signed bytes less 128 it is c a + d (255 - a) - 128 * 255,
// at most 128 * 255 either way (the add never saturates), and 128 * 255
// added back gives the sum, at most 255 * 255. The target's alpha byte takes
// the weights (0, 255): 255 d, whose quotient is d as it was.
template <Blend B>
void words_row(std::uint8_t* out, const std::uint8_t* texels, int count, std::uint32_t, std::uint32_t,
               const std::uint8_t* next_out, const std::uint8_t* next_texels, const std::uint8_t*) {
    const __m256i zero = _mm256_setzero_si256(), alpha_byte = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i bias = _mm256_set1_epi8(char(0x80)), inverse = _mm256_set1_epi16(short(0xFF00));
    const __m256i offset = set16(128 * 255);
    // Each pixel's alpha in both bytes of its colour channels' pairs (none
    // in its alpha's), for the first two and the last two pixels of each
    // 128-bit half.
    const __m256i low_alphas = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, -1, -1, 7, 7, 7, 7, 7, 7, -1, -1, 3, 3, 3, 3, 3,
                                                3, -1, -1, 7, 7, 7, 7, 7, 7, -1, -1);
    const __m256i high_alphas = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1, 11,
                                                 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15, 15, -1, -1);
    // Eight texel words mixed into eight target words: (c a + d (255 - a))
    // / 255 for each channel, the target's alpha byte kept.
    const auto mix = [&](__m256i s, __m256i d) __attribute__((always_inline)) {
        const __m256i sv = _mm256_xor_si256(s, bias), dv = _mm256_xor_si256(d, bias);
        const __m256i w_lo = _mm256_xor_si256(_mm256_shuffle_epi8(s, low_alphas), inverse);
        const __m256i w_hi = _mm256_xor_si256(_mm256_shuffle_epi8(s, high_alphas), inverse);
        const __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(w_lo, _mm256_unpacklo_epi8(sv, dv)), offset);
        const __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(w_hi, _mm256_unpackhi_epi8(sv, dv)), offset);
        return _mm256_packus_epi16(over_255(lo), over_255(hi));
    };
    struct Group {
        bool store;
        __m256i w0, w1;
    };
    const auto work = [&](int x) __attribute__((always_inline)) -> Group {
        _mm_prefetch(reinterpret_cast<const char*>(next_out + x * 4), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(next_texels + x * 4), _MM_HINT_T0);
        const __m256i s0 = load(texels + x * 4), s1 = load(texels + x * 4 + 32);
        std::uint8_t* const at = out + x * 4;
        if constexpr (B == blend_normal) {
            // All clear: the pixels stay.
            if (_mm256_testz_si256(_mm256_or_si256(s0, s1), alpha_byte)) return {false, zero, zero};
            // All opaque: the texels' colours.
            if (!_mm256_testc_si256(_mm256_and_si256(s0, s1), alpha_byte)) {
                const __m256i d0 = load(at), d1 = load(at + 32);
                return {true, mix(s0, d0), mix(s1, d1)};
            }
        }
        return {true, _mm256_blendv_epi8(s0, load(at), alpha_byte),
                _mm256_blendv_epi8(s1, load(at + 32), alpha_byte)};
    };
    const auto put = [&](int x, const Group& g) __attribute__((always_inline)) {
        if (g.store) store(out + x * 4, g.w0), store(out + x * 4 + 32, g.w1);
    };
    in_groups(count, work, put);
}

// The kernel pick.template operator()<B, Texels, Target>() names for a
// blend, texel format and target format: the one dispatch of every family
// of texel row kernels.
template <class Pick>
auto for_formats(Blend blend, TexelFormat texels, TargetFormat target, const Pick& pick) {
    using Kernel = decltype(pick.template operator()<blend_replace, Texels8888, TargetXrgb>());
    const auto on_target = [&]<Blend B, class Texels>() -> Kernel {
        switch (target) {
            case target_xrgb: return pick.template operator()<B, Texels, TargetXrgb>();
            case target_r5g6b5: return pick.template operator()<B, Texels, Target16<11, 6>>();
            case target_x1r5g5b5: return pick.template operator()<B, Texels, Target16<10, 5>>();
        }
        return nullptr;
    };
    const auto on_texels = [&]<Blend B>() -> Kernel {
        switch (texels) {
            case texels_a8r8g8b8: return on_target.template operator()<B, Texels8888>();
            case texels_a4r4g4b4: return on_target.template operator()<B, TexelsA4R4G4B4>();
            case texels_r5g6b5: return on_target.template operator()<B, TexelsR5G6B5>();
        }
        return nullptr;
    };
    switch (blend) {
        case blend_replace: return on_texels.template operator()<blend_replace>();
        case blend_normal: return on_texels.template operator()<blend_normal>();
        case blend_factors: return on_texels.template operator()<blend_factors>();
    }
    return Kernel(nullptr);
}

// Untinted rows of A8R8G8B8 texels onto XRGB under a blend without factors
// take the kernel that reads the texels as words.
template <Blend B, class Texels, class Target>
constexpr bool as_words = std::is_same_v<Texels, Texels8888> && std::is_same_v<Target, TargetXrgb> && B != blend_factors;

// A batch of texel rows through one row kernel, drawn in place (flatten)
// so that the kernel's constant state is hoisted out of the loop.
template <TexelRow Row>
__attribute__((flatten)) void rows_of(const TexelSpan* spans, int count, std::uint32_t src_factor,
                                      std::uint32_t dest_factor) {
    for (int i = 0; i < count; ++i) {
        const TexelSpan& s = spans[i];
        Row(s.out, s.texels, s.count, src_factor, dest_factor, s.next_out, s.next_texels, nullptr);
    }
}

}  // namespace

TintedTexelRow tinted_texel_row_avx2(Blend blend, TexelFormat texels, TargetFormat target) {
    return for_formats(blend, texels, target, []<Blend B, class Texels, class Target>() -> TintedTexelRow {
        return tinted_texel_row<B, Texels, Target>;
    });
}

TexelRows texel_rows_avx2(Blend blend, TexelFormat texels, TargetFormat target) {
    return for_formats(blend, texels, target, []<Blend B, class Texels, class Target>() -> TexelRows {
        if constexpr (as_words<B, Texels, Target>)
            return rows_of<words_row<B>>;
        else
            return rows_of<texel_row<B, Texels, Target>>;
    });
}

TexelRow texel_row_avx2(Blend blend, TexelFormat texels, TargetFormat target) {
    return for_formats(blend, texels, target, []<Blend B, class Texels, class Target>() -> TexelRow {
        if constexpr (as_words<B, Texels, Target>)
            return words_row<B>;
        else
            return texel_row<B, Texels, Target>;
    });
}

}  // namespace platform::d3d_rows

#else

namespace platform::d3d_rows {
TexelRow texel_row_avx2(Blend, TexelFormat, TargetFormat) { return nullptr; }
TintedTexelRow tinted_texel_row_avx2(Blend, TexelFormat, TargetFormat) { return nullptr; }
TexelRows texel_rows_avx2(Blend, TexelFormat, TargetFormat) { return nullptr; }
}  // namespace platform::d3d_rows

#endif
