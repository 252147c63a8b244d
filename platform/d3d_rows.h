// Row kernels of the software 3D device: rows of four pixels on any
// processor with SSE2 (d3d_rows_sse2.cpp), and sixteen pixels at a time on
// processors with AVX2: the rows of textured triangles drawn texel for texel,
// the commonest rows of the display's image drawing, untinted or tinted by a
// flat vertex colour. Each is the device's per-pixel rule done in 16-bit lanes, one
// lane a channel of a pixel; internal to the device.
//
// Only d3d_rows_avx2.cpp is built for AVX2, and its kernels are called only
// once the processor has been found to have it. The device chooses every
// kernel of a draw in one place (choose_row_kernels, d3d_device.cpp). The
// four-pixel lanes, the two-pixel edge test and the batching of a
// triangle's rows for the kernels are d3d_rows_sse2.h's.
#pragma once

#include <cstddef>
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

// The state the four-pixel row kernels read (RowState), set once a draw:
// the target, the blend, the texture and the steps of a triangle's
// attributes along a row.
struct RowState {
    // The target's pixels: a row of `width` pixels every `pitch` bytes.
    std::uint8_t* bits = nullptr;
    int width = 0, height = 0, pitch = 0;
    std::uint32_t src_factor = 2, dest_factor = 1;  // D3DBLEND_ONE, D3DBLEND_ZERO
    // Whether the texture's alpha is modulated by the vertex colour's.
    bool modulate_alpha = true;

    // The members from here on are set per draw once the kernels are
    // chosen: a RowState starts with them unset.
    // How the rows mix into the target.
    Blend row_blend;
    // The texture's texels (texel (0, 0)), its pitch and size; texels null
    // without a texture.
    const std::uint8_t* texels;
    int texture_pitch, texture_width, texture_height;
    // An A8R8G8B8 texture's words as the 16-bit target stores them, width
    // words a row, and whether each row is wholly opaque, or null.
    const std::uint16_t* words16;
    const std::uint8_t* opaque_rows;
    // The attributes' steps from one pixel to the next in a row: u, v, then
    // red, green, blue and alpha.
    double attr_step[6];
    // Whether the triangle's texture coordinates step texel for texel along
    // its rows: u by 1 / w for a power of two w, v not at all.
    bool texel_step;
    // The sixteen-pixel kernels the four-pixel ones hand texel rows to, or
    // null (untinted, and tinted by a flat vertex colour).
    TexelRow wide_texel_row;
    TintedTexelRow tinted_texel_row;
    // The eight-pixel kernel of A8R8G8B8 rows whose texture coordinates step
    // (a texture scaled or turned, or drawn off its texel centres), for the
    // draw's filter, where the processor has AVX2, or null.
    SteppedTexelRows stepped_rows;
    // The untinted sixteen-pixel kernel taking a triangle's texel rows
    // together, on an XRGB target (where no 16-bit copy of the texels
    // stands in), or null.
    TexelRows wide_texel_rows;
    // The stepped kernel taking a quad's two triangles' rows together (see
    // SteppedPairRows), or null.
    SteppedPairRows stepped_pairs;
    // The search of a small triangle's spans through its whole box at once,
    // where stepped_pairs is, or null.
    BoxSpans box_spans;

    // What the stepped kernel's rows of a triangle flat-coloured `colour`
    // share. Unblended, the colour stands: source times one, nothing of the
    // pixel.
    SteppedRows stepped_state(const int colour[4]) const {
        const bool mixed = row_blend != blend_replace;
        return {width,
                attr_step[0],
                attr_step[1],
                texels,
                texture_pitch,
                texture_width,
                texture_height,
                {colour[0], colour[1], colour[2], colour[3]},
                modulate_alpha,
                mixed ? src_factor : std::uint32_t(2),  // D3DBLEND_ONE
                mixed ? dest_factor : std::uint32_t(1),  // D3DBLEND_ZERO
                {}};
    }

    // The texels of a row drawn texel for texel, or null. That is a row
    // whose u steps by 1 / w for a power of two w, v not at all, and whose
    // first pixel lies on a texel centre: every u of the rule's stepping
    // is then an odd multiple of 1 / (2 w) below 2^24 of them, which the
    // double sums and their single-precision forms hold exactly, so pixel
    // k's u * w - 0.5 is the whole number x0 + k. With v * h - 0.5 a whole
    // number y0 too, both filters read texel (x0 + k, y0) alone (the linear
    // filter's weights are 0); the row is taken when all of its texels lie
    // inside the texture. Texels is the texture's lanes (its `bytes` a
    // texel). Where it is one, its first texel is texel (x0, y0).
    template <class Texels>
    __attribute__((always_inline)) const std::uint8_t* texel_row(int lo, int hi, const double at[2], int& x0,
                                                                 int& y0) const {
        if (!texel_step || !texel_origin(lo, hi, at, x0, y0)) return nullptr;
        return texels + std::size_t(y0) * std::size_t(texture_pitch) + std::size_t(x0) * Texels::bytes;
    }
    template <class Texels>
    __attribute__((always_inline)) const std::uint8_t* texel_row(int lo, int hi, const double at[2]) const {
        int x0 = 0, y0 = 0;
        return texel_row<Texels>(lo, hi, at, x0, y0);
    }

    // The texel (x0, y0) of the first pixel of a row lo..hi whose coordinates
    // there are `at`, where the row is a texel row of a triangle stepped
    // texel for texel (see texel_row); false where it is not.
    __attribute__((always_inline)) bool texel_origin(int lo, int hi, const double at[2], int& x0, int& y0) const {
        const int w = texture_width, h = texture_height;
        const double m0 = at[0] * (2.0 * w);
        const double last = m0 + 2.0 * (hi - lo);
        // Between 0 and 2^24 m0 is a whole number when its int, truncated,
        // is m0 again, and then odd when that int is.
        if (!(m0 > 0) || !(last < 16777216.0)) return false;
        const int whole_m0 = int(m0);
        if (double(whole_m0) != m0 || (whole_m0 & 1) != 1) return false;
        x0 = (whole_m0 - 1) / 2;
        if (x0 + (hi - lo) > w - 1) return false;
        // In single precision, as the rule samples: v rounded, times h, less
        // a half.
        const float fy = float(at[1]) * float(h) - 0.5f;
        // Likewise fy, from 0 up to h.
        if (!(fy >= 0) || !(fy < float(h))) return false;
        y0 = int(fy);
        return float(y0) == fy;
    }

    // The shortest texel row the wide kernels take (see in_wide_row).
    static constexpr int narrow_texel_row_min = 4;

    // Where the next row will most likely draw: the pixel below `out` in
    // row y, and the texel below one of the texture's, where there are rows
    // below (else the same), for the wide kernels' prefetch.
    const std::uint8_t* below(int y, const std::uint8_t* out) const { return y + 1 < height ? out + pitch : out; }
    const std::uint8_t* texels_below(const std::uint8_t* texel) const {
        const std::size_t tp = std::size_t(texture_pitch);
        const std::uint8_t* const texel_end = texels + tp * std::size_t(texture_height);
        return std::size_t(texel_end - texel) > tp ? texel + tp : texel;
    }
};

// A row of four-pixel kernel: row y's pixels lo..hi, the attributes at
// pixel lo (u, v, then red, green, blue and alpha; only u and v where the
// colour is flat) and the flat colour (red, green, blue, alpha). Each gives
// the pixels of the per-pixel rule.
using Row = void (*)(const RowState& state, int y, int lo, int hi, const double at[6], const int colour[4]);

// The SSE2 kernels: rows of untextured triangles, flat or shaded (the
// colour stepped by attr_step), and rows of flat-coloured textured ones
// for the filter. Null where SSE2 is not built.
Row coloured_row_sse2(Blend blend, bool shaded, TargetFormat target);
Row textured_row_sse2(bool linear, TexelFormat texels, TargetFormat target);

}  // namespace platform::d3d_rows
