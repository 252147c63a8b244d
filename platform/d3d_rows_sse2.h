// The lanes of the 3D device's four-pixel row kernels (SSE2): the texture
// formats they read and the target formats they write, four pixels at a
// time, each exactly as the per-pixel rule reads and writes one pixel.
// Internal to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/d3d_rows.h"

namespace platform {

// A stored 16-bit texel as 0xAARRGGBB. Each A4R4G4B4 nibble is widened by
// repeating it, so 0xF becomes 0xFF; R5G6B5 channels repeat their high bits.
inline std::uint32_t widen_a4r4g4b4(std::uint32_t w) {
    const std::uint32_t a = (w >> 12) & 0xF, r = (w >> 8) & 0xF, g = (w >> 4) & 0xF, b = w & 0xF;
    return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

inline std::uint32_t widen_r5g6b5(std::uint32_t w) {
    const std::uint32_t r = (w >> 11) & 0x1F, g = (w >> 5) & 0x3F, b = w & 0x1F;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}
#if defined(__SSE2__)
// Copies `count` bytes (below 16) in pieces of fixed sizes, which compile
// to plain moves rather than a call.
inline void copy_few(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    std::size_t at = 0;
    if (count & 8) std::memcpy(to + at, from + at, 8), at += 8;
    if (count & 4) std::memcpy(to + at, from + at, 4), at += 4;
    if (count & 2) std::memcpy(to + at, from + at, 2), at += 2;
    if (count & 1) to[at] = from[at];
}

// The first `count` bytes at p in a vector (the rest 0), and back.
inline __m128i load_bytes(const std::uint8_t* p, std::size_t count) {
    alignas(16) std::uint8_t b[16] = {};
    copy_few(b, p, count);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

inline void store_bytes(std::uint8_t* p, __m128i v, std::size_t count) {
    alignas(16) std::uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    copy_few(p, b, count);
}

// The texture formats the row kernel reads: a texel's bytes, the raw words of
// four neighbours, of the first n < 4 of them, or of two (zero-extended into
// 32-bit lanes), and the lanes widened to 0xAARRGGBB exactly as one texel is.
struct Texels8888 {
    static constexpr std::size_t bytes = 4;
    static std::uint32_t widen_one(std::uint32_t w) { return w; }
    static __m128i four(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m128i some(const std::uint8_t* p, int n) { return load_bytes(p, std::size_t(n) * bytes); }
    static __m128i two(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static __m128i widen(__m128i w) { return w; }
};

struct Texels16 {
    static constexpr std::size_t bytes = 2;
    static __m128i four(const std::uint8_t* p) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static __m128i some(const std::uint8_t* p, int n) {
        return _mm_unpacklo_epi16(load_bytes(p, std::size_t(n) * bytes), _mm_setzero_si128());
    }
    static __m128i two(const std::uint8_t* p) {
        std::int32_t w;
        std::memcpy(&w, p, 4);
        return _mm_unpacklo_epi16(_mm_cvtsi32_si128(w), _mm_setzero_si128());
    }
};

struct TexelsR5G6B5 : Texels16 {
    static std::uint32_t widen_one(std::uint32_t w) { return widen_r5g6b5(w); }
    static __m128i widen(__m128i w) {
        const __m128i r = _mm_and_si128(_mm_srli_epi32(w, 11), _mm_set1_epi32(0x1F));
        const __m128i g = _mm_and_si128(_mm_srli_epi32(w, 5), _mm_set1_epi32(0x3F));
        const __m128i b = _mm_and_si128(w, _mm_set1_epi32(0x1F));
        const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
        return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int(0xFF000000u)), _mm_slli_epi32(r8, 16)),
                            _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
    }
};

struct TexelsA4R4G4B4 : Texels16 {
    static std::uint32_t widen_one(std::uint32_t w) { return widen_a4r4g4b4(w); }
    static __m128i widen(__m128i w) {
        // Each nibble moved to the low half of its byte, then repeated.
        const __m128i x = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0xF000)), 12),
                         _mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x0F00)), 8)),
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x00F0)), 4),
                         _mm_and_si128(w, _mm_set1_epi32(0x000F))));
        return _mm_or_si128(x, _mm_slli_epi32(x, 4));
    }
};

// The target formats the row kernel writes: four pixels' stored words in
// 32-bit lanes (n < 4 reads and writes only the first n pixels), the words'
// channels as 0x??RRGGBB the way the per-pixel rule reads them, and
// 0x??RRGGBB colours stored as the rule stores them.
struct TargetXrgb {
    static constexpr std::size_t bytes = 4;
    // Whether a pixel read and written back unchanged keeps its word.
    static constexpr bool round_trips = true;
    // Whether a store takes anything from the pixels it overwrites.
    static constexpr bool store_reads_target = true;
    static __m128i load(const std::uint8_t* p, int n) {
        return n == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : load_bytes(p, std::size_t(n) * bytes);
    }
    static __m128i channels(__m128i d) { return d; }
    // The alpha byte of the target stays as it was.
    static void store(std::uint8_t* p, int n, __m128i d, __m128i colour) {
        const __m128i result = _mm_or_si128(_mm_and_si128(d, _mm_set1_epi32(int(0xFF000000u))),
                                            _mm_and_si128(colour, _mm_set1_epi32(0x00FFFFFF)));
        if (n == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), result);
        else
            store_bytes(p, result, std::size_t(n) * bytes);
    }
    static void store_eight(std::uint8_t* p, __m128i d0, __m128i first, __m128i d1, __m128i second) {
        store(p, 4, d0, first);
        store(p + 16, 4, d1, second);
    }
};

// The 16-bit formats, R5G6B5 and X1R5G5B5 (red at bit RedAt, green
// GreenWidth bits wide at bit 5, blue 5 bits at bit 0): a channel read keeps
// its low bits 0, a channel written keeps its high bits.
template <int RedAt, int GreenWidth>
struct Target16 {
    static constexpr std::size_t bytes = 2;
    // X1R5G5B5's top bit is written 0.
    static constexpr bool round_trips = RedAt + 5 == 16;
    static constexpr bool store_reads_target = false;
    static constexpr int red_shift = 19 - RedAt, green_shift = 11 - GreenWidth;
    static constexpr int green_mask = (1 << GreenWidth) - 1;
    static __m128i load(const std::uint8_t* p, int n) {
        const __m128i raw =
            n == 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : load_bytes(p, std::size_t(n) * bytes);
        return _mm_unpacklo_epi16(raw, _mm_setzero_si128());
    }
    static __m128i channels(__m128i d) {
        return _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi32(d, red_shift), _mm_set1_epi32(0xF80000)),
                         _mm_and_si128(_mm_slli_epi32(d, green_shift), _mm_set1_epi32(green_mask << (16 - GreenWidth)))),
            _mm_and_si128(_mm_slli_epi32(d, 3), _mm_set1_epi32(0x0000F8)));
    }
    // The colours' stored words, sign-extended from 16 bits so that they
    // pack without saturating.
    static __m128i stored_words(__m128i colour) {
        const __m128i w = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(colour, red_shift), _mm_set1_epi32(0x1F << RedAt)),
                         _mm_and_si128(_mm_srli_epi32(colour, green_shift), _mm_set1_epi32(green_mask << 5))),
            _mm_and_si128(_mm_srli_epi32(colour, 3), _mm_set1_epi32(0x001F)));
        return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16);
    }
    // Eight pixels: the four of the first colours, then the four of the
    // second.
    static void store_eight(std::uint8_t* p, __m128i, __m128i first, __m128i, __m128i second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(stored_words(first), stored_words(second)));
    }
    static void store(std::uint8_t* p, int n, __m128i, __m128i colour) {
        const __m128i packed = _mm_packs_epi32(stored_words(colour), _mm_setzero_si128());
        if (n == 4)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
        else
            store_bytes(p, packed, std::size_t(n) * bytes);
    }
};
using TargetR5G6B5 = Target16<11, 6>;
using TargetX1R5G5B5 = Target16<10, 5>;
#endif

// Whether pixels x and x + 1 of a row lie inside an edge (bits 0 and 1):
// f = A x + k above 0, or 0 where `tie` gives the edge the centres on it,
// both tested at once by the same double arithmetic as one pixel's test.
__attribute__((always_inline)) inline int inside_pair(double A, double k, int x, bool tie) {
#if defined(__SSE2__)
    const __m128d f = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(A), _mm_set_pd(double(x + 1), double(x))), _mm_set1_pd(k));
    const int above = _mm_movemask_pd(_mm_cmpgt_pd(f, _mm_setzero_pd()));
    return tie ? above | _mm_movemask_pd(_mm_cmpeq_pd(f, _mm_setzero_pd())) : above;
#else
    const auto inside = [&](int p) {
        const double f = A * p + k;
        return f > 0 || (f == 0 && tie);
    };
    return int(inside(x)) | int(inside(x + 1)) << 1;
#endif
}

// The rows of a flat-coloured textured triangle that go to the wide kernels
// together, a batch of spans at a time, each kernel's state set up once a
// batch (see d3d_rows::TexelRows and d3d_rows::SteppedTexelRows):
// - rows drawn texel for texel untinted (see RowState::texel_row) go to
//   the wide texel kernel;
// - rows the textured kernel would hand one by one to the stepped kernel
//   (an A8R8G8B8 texture whose coordinates do not step texel for texel: no
//   row is a texel row) go to it. So do those of a texture stepped texel
//   for texel whose first row is not a texel row (a picture drawn at its
//   own scale between pixels, whose rows all lie off the texel centres):
//   the stepped kernel gives any row the rule's pixels, so where a later
//   row is a texel row after all, only the kernel it takes differs.
// The other rows are left to the caller.
class TriangleRows {
public:
#if defined(__SSE2__)
    // `textured` where the triangle is textured and the draw has a textured
    // row kernel; `texels32` where its texture has 32-bit texels; `colour`
    // the triangle's colour where `flat`.
    TriangleRows(const d3d_rows::RowState& state, bool textured, bool texels32, bool flat, const int colour[4])
        : s_(state), texels32_(texels32) {
        const bool white = colour[0] == 255 && colour[1] == 255 && colour[2] == 255 &&
                           !(state.modulate_alpha && colour[3] != 255);
        texel_batched_ = textured && state.wide_texel_rows && state.texel_step && flat && white;
        can_batch_ = textured && state.stepped_rows;
        batched_ = can_batch_ && !state.texel_step;
        if (can_batch_) shared_ = state.stepped_state(colour);
    }

    // Takes row y's span lo..hi (whose attributes at pixel lo are `at`, u and
    // v first) into a batch where it is one of the rows above; false where
    // the caller draws it.
    __attribute__((always_inline)) bool take(int y, int lo, int hi, const double at[2]) {
        if (texel_batched_ && hi - lo + 1 >= d3d_rows::texel_row_min) {
            const std::uint8_t* const row_texels =
                texels32_ ? s_.texel_row<Texels8888>(lo, hi, at) : s_.texel_row<TexelsR5G6B5>(lo, hi, at);
            if (row_texels) {
                std::uint8_t* const out = s_.bits + std::size_t(y) * std::size_t(s_.pitch) + std::size_t(lo) * 4;
                texel_spans_[texels_pending_++] = {out, row_texels, hi - lo + 1, s_.below(y, out),
                                                   s_.texels_below(row_texels)};
                if (texels_pending_ == batch_size) flush_texels();
                return true;
            }
        }
        if (can_batch_ && first_row_) batched_ = !s_.texel_step || !s_.texel_row<Texels8888>(lo, hi, at);
        first_row_ = false;
        if (!batched_) return false;
        spans_[pending_++] = {s_.bits + std::size_t(y) * std::size_t(s_.pitch), lo, hi, at[0], at[1]};
        if (pending_ == batch_size) flush_stepped();
        return true;
    }

    // Draws the rows still in a batch.
    __attribute__((always_inline)) void finish() {
        if (pending_) flush_stepped();
        if (texels_pending_) flush_texels();
    }

private:
    static constexpr int batch_size = 32;
    __attribute__((always_inline)) void flush_stepped() {
        s_.stepped_rows(shared_, spans_, pending_), pending_ = 0;
    }
    __attribute__((always_inline)) void flush_texels() {
        s_.wide_texel_rows(texel_spans_, texels_pending_, s_.src_factor, s_.dest_factor), texels_pending_ = 0;
    }

    const d3d_rows::RowState& s_;
    bool texels32_;
    bool texel_batched_ = false, can_batch_ = false, batched_ = false, first_row_ = true;
    d3d_rows::SteppedRows shared_{};
    d3d_rows::SteppedSpan spans_[batch_size];
    int pending_ = 0;
    d3d_rows::TexelSpan texel_spans_[batch_size];
    int texels_pending_ = 0;
#else
    TriangleRows(const d3d_rows::RowState&, bool, bool, bool, const int*) {}
    bool take(int, int, int, const double*) { return false; }
    void finish() {}
#endif
};

}  // namespace platform
