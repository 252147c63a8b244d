// Row kernels of the software 3D device, sixteen pixels at a time on
// processors with AVX2: the rows of textured triangles drawn texel for texel,
// the commonest rows of the display's image drawing, untinted or tinted by a
// flat vertex colour. Each is the device's per-pixel rule done in 16-bit lanes, one
// lane a channel of a pixel; internal to the device.
//
// Only d3d_rows_avx2.cpp is built for AVX2, and its kernels are called only
// once the processor has been found to have it.
#pragma once

#include <cstdint>

namespace platform::d3d_rows {

// How a row mixes into the target: not at all, the normal blend (source
// alpha, inverse source alpha), or the general rule of the two factors.
enum Blend { blend_replace, blend_normal, blend_factors };
enum TexelFormat { texels_a8r8g8b8, texels_a4r4g4b4, texels_r5g6b5 };
enum TargetFormat { target_xrgb, target_r5g6b5, target_x1r5g5b5 };

// One row of `count` pixels, at least 16: pixel k of `out` takes texel k of
// `texels` (stored words in the texture's format), widened and mixed as the
// device's rule does with the blend factors `src_factor` and `dest_factor`
// (D3DBLEND values; read under blend_factors only).
// `next_out` and `next_texels` are the pixels and texels the next row will
// most likely take (the row below each), asked for ahead of time; they are
// only ever prefetched, never read or written. `words`, where not null, are
// the row's A8R8G8B8 texels as a 16-bit target stores them (the texture's
// Words16), which the normal blend stores as they stand where texels are
// opaque.
using TexelRow = void (*)(std::uint8_t* out, const std::uint8_t* texels, int count, std::uint32_t src_factor,
                          std::uint32_t dest_factor, const std::uint8_t* next_out, const std::uint8_t* next_texels,
                          const std::uint8_t* words);
constexpr int texel_row_min = 16;

// The AVX2 kernel for the three choices; call only where processor_has_avx2.
TexelRow texel_row_avx2(Blend blend, TexelFormat texels, TargetFormat target);

// The same rows tinted by a flat vertex colour (see TexelRow, without
// `words`): each texel's red, green and blue times the colour's over 255,
// and its alpha likewise where the alpha stage modulates, as the device's
// rule tints them, then mixed.
struct Tint {
    int colour[4];  // red, green, blue, alpha
    bool modulate_alpha;
};
using TintedTexelRow = void (*)(std::uint8_t* out, const std::uint8_t* texels, int count, const Tint& tint,
                                std::uint32_t src_factor, std::uint32_t dest_factor, const std::uint8_t* next_out,
                                const std::uint8_t* next_texels);

// The AVX2 kernel for the three choices; call only where processor_has_avx2.
TintedTexelRow tinted_texel_row_avx2(Blend blend, TexelFormat texels, TargetFormat target);

// Texel rows of a triangle (see TexelRow, without `words`), taken
// together: the blend's state is set up once for all of them.
struct TexelSpan {
    std::uint8_t* out;
    const std::uint8_t* texels;
    int count;  // at least texel_row_min
    const std::uint8_t* next_out;
    const std::uint8_t* next_texels;
};
using TexelRows = void (*)(const TexelSpan* spans, int count, std::uint32_t src_factor, std::uint32_t dest_factor);

// The AVX2 kernel for the choices; call only where processor_has_avx2.
TexelRows texel_rows_avx2(Blend blend, TexelFormat texels, TargetFormat target);

// Rows of a textured triangle whose texture coordinates step pixel after
// pixel (a texture scaled, turned or drawn off its texel centres):
// A8R8G8B8 texels, point-filtered or bilinear, a flat vertex colour, mixed
// by the factors src_factor and dest_factor (a row drawn without blending
// takes one and zero). Pixel k of a span lo..hi takes the texel or the
// filtered colour the device's rule takes for the coordinates (u, v)
// stepped k times by (du, dv) in double precision, each rounded to single
// precision, tinted and mixed as the rule does. A triangle's rows share
// everything but their spans, which one call takes together (the state is
// set up once for all of them).
struct SteppedRows {
    // The target rows' pixels, at least 8: pixels of a row outside its span
    // may be read and written back.
    int row_width;
    double du, dv;
    const std::uint8_t* texels;  // texel (0, 0)
    int pitch, width, height;    // of the texture; pitch * height below 2^31
    int colour[4];               // red, green, blue, alpha
    bool modulate_alpha;
    std::uint32_t src_factor, dest_factor;  // D3DBLEND values
    // Where the rows are a triangle's of a quad (see SteppedPair): u's
    // plane and v's, a x + b y + c as {a, b, c}, worked as (a x + b y) + c.
    double planes[2][3];
};
struct SteppedSpan {
    std::uint8_t* row;  // the target row's pixel 0
    int lo, hi;
    double u, v;        // the coordinates of pixel lo
};
using SteppedTexelRows = void (*)(const SteppedRows& rows, const SteppedSpan* spans, int count);
constexpr int stepped_row_min_width = 8;

// The AVX2 kernel for the target's format and the filter; call only where
// processor_has_avx2.
SteppedTexelRows stepped_rows_avx2(TargetFormat target, bool linear);

// A quad drawn as a strip of two triangles through the stepped kernel: each
// row holds the first triangle's span and the second's, whose coordinates
// step by each triangle's own (du, dv) (first's and second's). Where the two
// spans of a row share no pixel and lie within stepped_pair_run pixels, they
// are worked as one run of groups of sixteen (a group may take pixels of
// both) on a target of at least sixteen pixels a row; otherwise the first's
// span is drawn before the second's. Every pixel comes out as the stepped
// kernel gives it for its own triangle's span.
struct SteppedPair {
    std::uint8_t* row;  // the target row's pixel 0
    int lo[2], hi[2];   // a triangle without pixels in the row has hi < lo
    int y;              // the row: a span's pixel lo takes its triangle's planes at (lo, y)
};
using SteppedPairRows = void (*)(const SteppedRows& first, const SteppedRows& second, const SteppedPair* pairs,
                                 int count);
constexpr int stepped_pair_run = 48;

// The AVX2 kernel for the target's format and the filter; call only where
// processor_has_avx2.
SteppedPairRows stepped_pairs_avx2(TargetFormat target, bool linear);

// A small triangle's spans found by testing every pixel of its box at once:
// pixel x of row y is inside edge e where f = a[e] x + (b[e] y + c[e]),
// each product and sum rounded to double precision as the device's rule
// rounds them, is above 0, or 0 on an edge whose `tie` gives it the centres
// on it. Along a row f only rises or only falls (an edge's pixels inside are
// a run from one end of the box), so the pixels inside all three edges are
// one run, lo..hi (hi < lo where there is none): the span the rule's walk
// from each edge's crossing finds.
struct BoxEdges {
    int x0, width;  // the box's columns x0 .. x0 + width - 1, width 1 .. box_spans_max_width
    double a[3], b[3], c[3];
    bool tie[3];
};
constexpr int box_spans_max_width = 32;
// The spans of rows y .. y + count - 1 into lo[0 .. count - 1] and
// hi[0 .. count - 1].
using BoxSpans = void (*)(const BoxEdges& edges, int y, int count, int* lo, int* hi);

// The AVX2 search; call only where processor_has_avx2.
BoxSpans box_spans_avx2();

bool processor_has_avx2();

// Whether x stepped `steps` times by dx in double precision gives x + k dx
// exactly at every step k (then the stepped kernel may work each pixel's
// coordinates from k directly). Built without AVX2.
bool steps_exactly(double x, double dx, int steps);

}  // namespace platform::d3d_rows
