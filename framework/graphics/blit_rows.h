// Row kernels of the blits: the same pixels as the per-pixel rules in
// memory_image_blit.cpp, four pixels at a time where the processor allows
// and eight with AVX2. Internal to the graphics library and the display
// library's surface loops.
//
// The kernels come in two forms, four-pixel and eight-pixel; which one runs
// is chosen once (by the processor, or by allow_avx2), not per row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/graphics/alpha_scan.h"

namespace Kiln::blit_rows {

// A rectangle of rows: `height` rows of `width` pixels, each row of `out`
// and `src` `out_pitch` and `src_pitch` pixels after the one before; `out`
// holds 32-bit pixels (Rows) or 16-bit ones (Rows16), `src` 32-bit values.
// Every kernel reads `src` and writes `out`, which must not overlap.
template <class Word>
struct RowsOf {
    Word* out;
    std::size_t out_pitch;
    const std::uint32_t* src;
    std::size_t src_pitch;
    std::size_t width, height;
};
using Rows = RowsOf<std::uint32_t>;
using Rows16 = RowsOf<std::uint16_t>;

// The untinted blit onto an opaque destination: a source alpha of 255 copies
// the source pixel, 0 leaves the destination, anything else is the packed
// over blend with the source alpha as weight and an opaque result. With
// `seen`, the kinds of alpha among the source pixels it reads are added to
// it as the pixels are classed for blending, row by row until both are
// known (a source changed since its flags were found learns them from its
// blit, without a pass of its own).
void over_opaque(const Rows& rows, alpha_scan::Kinds* seen = nullptr);

// The untinted additive blit: each colour channel of the destination plus the
// source's (weighted by the source alpha over 256 when `translucent`),
// saturated at 255; the destination alpha stays.
void add(const Rows& rows, bool translucent);

// The per-pixel normal blit onto any destination, untinted (`tint` null) or
// tinted by a colour whose channels are already held to 0..255 (`grey` when
// red, green and blue are equal).
struct Tint {
    std::uint32_t red, green, blue, alpha;
    bool grey;
};
// Does every row and returns true, or, when the rows are too short for the
// vector form in use (under four pixels without AVX2), does nothing and
// returns false: the caller then does them by the per-pixel rule.
bool over_any(const Rows& rows, const Tint* tint);

// The weighed form of a source's 32-bit pixels, two planes laid out as the
// pixels: for a pixel of alpha a, `low` holds blue * a | red * a << 16 and
// `high` green * a | (256 - a) << 16. Onto an opaque destination pixel the
// blit with a colour tint of alpha 255 weighs the source by its own alpha,
// and these are its products, made once for the source rather than for
// every blit of it. `src` is the pixels the planes were made from.
struct WeighedSource {
    const std::uint32_t* src;
    const std::uint32_t* low;
    const std::uint32_t* high;
};
// Makes the weighed form of `count` pixels.
void weigh(const std::uint32_t* src, std::size_t count, std::uint32_t* low, std::uint32_t* high);
// Whether the kernels in use read a weighed form when given one.
bool reads_weighed_sources();

// A batch of pieces (of one source onto one destination, as a line of text
// gives them), blended in order with the tint settled and the kernel
// chosen once: returns how many leading pieces it did, stopping at the
// first one too short for the vector form in use (which the caller then
// does by the per-pixel rule before handing over the rest). `weighed`, when
// given, is the source's weighed form (every piece's `src` within its
// `src`), which the kernels may read instead of the pixels.
std::size_t over_any(const Rows* pieces, std::size_t count, const Tint* tint,
                     const WeighedSource* weighed = nullptr);
// One row: returns how many leading pixels it did (all of a row the
// vector form takes, otherwise none).
std::size_t over_any(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint* tint);

// The untinted blend of premultiplied source values (the display format's
// native words, alpha in the top byte) onto a 32-bit surface row: a source
// alpha a of 0 leaves the destination word, any other gives
// (v + (((d & 0xFF00FF) * (256 - a)) >> 8 & 0xFF00FF)
//    + (((d & 0xFF00) * (256 - a)) >> 8 & 0xFF00)) & colour_bits
// (for a = 255 that is v & colour_bits, the opaque copy).
void over_premultiplied(const Rows& rows, std::uint32_t colour_bits);

// The tinted blend of premultiplied source values onto a 32-bit surface row
// whose three channels are its low three bytes. `factor` is the tint of the
// channel stored in each of those bytes (low byte first), `alpha` the tint's
// alpha A; ta = a * A / 255 for a source alpha a. A source alpha of 0 leaves
// the destination word; any other gives, for each channel byte,
//   ((d_c * w + v_c * f_c) >> 8) & 0xFF, top byte 0,
// where w = 0 when a = A = 255 and 256 - ta otherwise. When `grey` (all three
// factors equal, the packed form of the rule) the low and top channel sums
// are one word, so the low byte's sum past 0xFFFF carries one into the top
// channel's sum.
struct SurfaceTint {
    std::uint32_t factor[3];
    std::uint32_t alpha;
    bool grey;
};
void over_premultiplied_tinted(const Rows& rows, const SurfaceTint& tint);

// The untinted additive copy of premultiplied source values onto a 32-bit
// surface row whose three channels are its low three bytes: a source
// without colour (its low three bytes 0) leaves the destination word, any
// other gives each channel byte of the sum held to 255, the top byte 0.
void add_premultiplied(const Rows& rows);

// The untinted additive copy of premultiplied source values onto a 16-bit
// surface row (`out` of 16-bit words, its pitch in words) whose channels
// are the three contiguous `masks`: a source without colour (its low three
// bytes 0) leaves the destination word, any other gives each channel's sum
// (d & mask) + (v & mask) held to the mask, the other bits 0.
void add_premultiplied_16(const Rows16& rows, const std::uint16_t masks[3]);

// The untinted blend of premultiplied source values onto a 16-bit surface
// row with channels `masks`: a source alpha a of 0 leaves the destination
// word, any other gives (v + b) & colour_bits, where each channel of b is
// ((d & mask) * ((256 - a) >> 3)) >> 5 & mask (for a = 255 that is v, the
// opaque copy).
void over_premultiplied_16(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits);

// The colour-tinted blend of premultiplied source values onto a 16-bit
// surface row with channels `masks` (red, green, blue), each channel's
// factor its own: `factor` the tint of each (times the tint's alpha over
// 255), `alpha` the tint's alpha A, ta = a * A / 255 for a source alpha a.
// A source alpha of 0 leaves the destination word; any other gives, for
// each channel, ((d & mask) * w + (v & mask) * f) >> 8 & mask, where w = 0
// when a = A = 255 and 256 - ta otherwise. The kernel does each row's
// groups of eight and returns how many leading pixels of every row it did
// (none without SSE2): the caller does the rest by the rule.
struct SurfaceTint16 {
    std::uint16_t masks[3];
    std::uint32_t factor[3];
    std::uint32_t alpha;
};
std::size_t over_premultiplied_tinted_16(const Rows16& rows, const SurfaceTint16& tint);

// The blend of the filtered stretch: source pixels s of alpha t onto a
// row; t = 0 leaves the destination pixel, any other gives each colour
// channel min(((d_c * (256 - t)) >> 8) + ((t * s_c) >> 8), 255) and alpha
// da + (255 - da) * t / 255.
void over_stretched(std::uint32_t* out, const std::uint32_t* src, std::size_t count);

// The fills of memory pictures: `height` rows of `width` pixels from `out`,
// each row `pitch` pixels after the one before.
struct FillRows {
    std::uint32_t* out;
    std::size_t pitch;
    std::size_t width, height;
};

// The opaque fill: every pixel becomes `value`.
void fill_opaque(const FillRows& rows, std::uint32_t value);

// The translucent fill of a colour (channels held to 0..255) of alpha a (1
// to 255): a pixel d of alpha da becomes alpha na = da + (255 - da) * a / 255
// and each colour channel (c * w + d_c * (256 - w)) >> 8 with w = 255 * a /
// na (rule::filled).
struct FillColour {
    std::uint32_t red, green, blue, alpha;
};
void fill_translucent(const FillRows& rows, const FillColour& colour);

// The per-pixel rules of the surface kernels and the fills, which both forms
// finish their rows with (built apart from the AVX2 forms, so callable from
// them).
namespace rule {
// The new alpha na and the weight w of the translucent fill of alpha `a`
// (1..255) over a pixel of alpha `da`, found without a division.
struct FillWeight {
    std::uint32_t alpha, weight;
};
FillWeight fill_weight(std::uint32_t da, std::uint32_t a);
// One pixel of the translucent fill.
std::uint32_t filled(std::uint32_t d, const FillColour& colour);
std::uint32_t tinted_premultiplied(std::uint32_t d, std::uint32_t v, const SurfaceTint& tint);
std::uint32_t add_premultiplied_16(std::uint32_t d, std::uint32_t v, const std::uint16_t masks[3]);
std::uint32_t premultiplied_16(std::uint32_t d, std::uint32_t v, const std::uint16_t masks[3],
                               std::uint16_t colour_bits);
std::uint32_t stretched(std::uint32_t d, std::uint32_t s);
// How far a 16-bit channel mask's top bit lies below bit 15.
int lift_of(std::uint16_t mask);
}  // namespace rule

// The kernels take their AVX2 forms where the processor has it; tests and
// benchmarks turn that off to reach the four-pixel forms (the default is on).
void allow_avx2(bool allowed);
// Whether the kernels in use are the AVX2 forms (the filtered stretch's
// kernels follow the blits').
bool avx2_in_use();

// The four-pixel forms, for processors with SSE2 (blit_rows_sse2.cpp,
// blit_rows_sse2_surface.cpp, blit_rows_sse2_fill.cpp); each does the whole
// of its rows.
void over_opaque_sse2(const Rows& rows, alpha_scan::Kinds* seen);
void add_sse2(const Rows& rows, bool translucent);
std::size_t over_any_sse2(const Rows* pieces, std::size_t count, const Tint* tint, const WeighedSource* weighed);
void over_premultiplied_sse2(const Rows& rows, std::uint32_t colour_bits);
void over_premultiplied_tinted_sse2(const Rows& rows, const SurfaceTint& tint);
void add_premultiplied_sse2(const Rows& rows);
void add_premultiplied_16_sse2(const Rows16& rows, const std::uint16_t masks[3]);
void over_premultiplied_16_sse2(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits);
void over_stretched_sse2(std::uint32_t* out, const std::uint32_t* src, std::size_t count);
void fill_opaque_sse2(const FillRows& rows, std::uint32_t value);
void fill_translucent_sse2(const FillRows& rows, const FillColour& colour);

// The eight-pixel forms, for processors with AVX2 only (built apart for
// them); each does the whole of its rows.
void over_opaque_avx2(const Rows& rows, alpha_scan::Kinds* seen);
void add_avx2(const Rows& rows, bool translucent);
std::size_t over_any_avx2(const Rows* pieces, std::size_t count, const Tint* tint, const WeighedSource* weighed);
void over_premultiplied_avx2(const Rows& rows, std::uint32_t colour_bits);
void over_premultiplied_tinted_avx2(const Rows& rows, const SurfaceTint& tint);
void add_premultiplied_avx2(const Rows& rows);
void add_premultiplied_16_avx2(const Rows16& rows, const std::uint16_t masks[3]);
void over_premultiplied_16_avx2(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits);
void over_stretched_avx2(std::uint32_t* out, const std::uint32_t* src, std::size_t count);
void fill_opaque_avx2(const FillRows& rows, std::uint32_t value);
void fill_translucent_avx2(const FillRows& rows, const FillColour& colour);

}  // namespace Kiln::blit_rows
