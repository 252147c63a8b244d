// The 3D device's drawing, shared by the files that make it up: the render
// target's formats as the pixel loop reads and writes them, and the pixel
// loop of one draw (Direct3DDevice::Renderer). Internal to the device.
//
// The loop's parts live apart:
// - d3d_pixel_rule.cpp: the per-pixel rule (triangles, lines, one pixel's
//   texel and blend), which every fast path must match pixel for pixel;
// - d3d_rows_sse2.cpp: the row kernels of four pixels (SSE2), free
//   functions of the renderer's state and one row (Renderer::Row), and the
//   choice of every row kernel for a draw, the AVX2 ones of d3d_rows.h
//   included;
// - d3d_quad_runs.cpp: quads drawn as strips of two triangles, both halves'
//   rows handed to the kernels together;
// - d3d_device_memo.cpp: quads kept in the memo (d3d_quad_memo.h).
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/d3d_device.h"
#include "platform/d3d_quad_memo.h"
#include "platform/d3d_rows.h"
#include "platform/d3d_rows_sse2.h"

namespace platform {

inline int format_bytes(const DDPIXELFORMAT& format) { return int(format.bit_count + 7) / 8; }
inline std::uint32_t read_word(const std::uint8_t* p, int bytes) {
    std::uint32_t w = 0;
    std::memcpy(&w, p, std::size_t(bytes));
    return w;
}

// A render target's pixel format as shifts and widths of its channels.
struct TargetFormat {
    int bytes = 4;
    std::uint32_t masks[3] = {};
    int shifts[3] = {}, widths[3] = {};

    TargetFormat() = default;
    explicit TargetFormat(const DDPIXELFORMAT& f) {
        bytes = format_bytes(f);
        const std::uint32_t m[3] = {f.red_mask, f.green_mask, f.blue_mask};
        // Each channel's lowest set bit and the run of set bits from it
        // (found once per draw: counted, not walked bit by bit).
        for (int c = 0; c < 3; ++c) {
            masks[c] = m[c];
            if (!m[c]) continue;
            shifts[c] = __builtin_ctz(m[c]);
            const std::uint32_t v = m[c] >> shifts[c];
            widths[c] = v == ~0u ? 32 : __builtin_ctz(~v);
        }
    }
    // 8-bit channels of a stored pixel (narrow channels keep low bits 0).
    void read(std::uint32_t word, int out[3]) const {
        for (int c = 0; c < 3; ++c) {
            const int v = int((word & masks[c]) >> shifts[c]);
            out[c] = widths[c] >= 8 ? v >> (widths[c] - 8) : v << (8 - widths[c]);
        }
    }
    std::uint32_t write(const int in[3]) const {
        std::uint32_t w = 0;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = widths[c] >= 8 ? std::uint32_t(in[c]) << (widths[c] - 8)
                                                   : std::uint32_t(in[c]) >> (8 - widths[c]);
            w |= (v << shifts[c]) & masks[c];
        }
        return w;
    }
};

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

// One blend factor applied to an 8-bit channel.
inline int blend_factor(std::uint32_t factor, int value, const int src[4], const int dst[3], int channel) {
    switch (factor) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return value * 255;
        case D3DBLEND_SRCCOLOR: return value * src[channel];
        case D3DBLEND_INVSRCCOLOR: return value * (255 - src[channel]);
        case D3DBLEND_SRCALPHA: return value * src[3];
        case D3DBLEND_INVSRCALPHA: return value * (255 - src[3]);
        default: (void)dst; return value * 255;
    }
}

// Everything the pixel loop needs of the device's state.
struct Direct3DDevice::Renderer {
    std::uint8_t* bits = nullptr;
    int width = 0, height = 0, pitch = 0;
    TargetFormat format;
    int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
    bool blend = false;
    std::uint32_t src_factor = D3DBLEND_ONE, dest_factor = D3DBLEND_ZERO;
    const Direct3DTexture* texture = nullptr;
    bool linear = false;
    bool modulate_alpha = true;
    // Fast paths: a 32-bit target with byte channels, source-alpha blending,
    // 32-bit texels.
    bool xrgb = false, normal_blend = false, texture32 = false;
    // The vector row kernels, chosen once per draw for the target's format,
    // the blend, the texture's format and the filter: rows of flat-coloured
    // textured triangles, and rows of untextured ones, flat or shaded.
    //
    // These and the members after them up to `sink` are set per draw after
    // the memo has had its say (a quad it draws reads none of them): a
    // Renderer starts with them unset, and clear_kernels() sets them to none
    // before the draw's kernels are chosen.
    // The four-pixel kernels (d3d_rows_sse2.cpp) are free functions of the
    // renderer's state and one row: y, lo, hi, the attributes at pixel lo
    // and the flat colour.
    using Row = void (*)(const Renderer&, int, int, int, const double[6], const int[4]);
    Row textured_row_kernel, flat_row_kernel, shaded_row_kernel;
    // The sixteen-pixel kernel of untinted texel rows (see texel_row) where
    // the processor has AVX2, or null.
    d3d_rows::TexelRow wide_texel_row;
    // Its form for texel rows a flat vertex colour tints, or null.
    d3d_rows::TintedTexelRow tinted_texel_row;
    // The same kernel taking a triangle's texel rows together, on an XRGB
    // target (where no 16-bit copy of the texels stands in), or null.
    d3d_rows::TexelRows wide_texel_rows;
    // The eight-pixel kernel of A8R8G8B8 rows whose texture coordinates step
    // (a texture scaled or turned, or drawn off its texel centres), for the
    // draw's filter, where the processor has AVX2, or null.
    d3d_rows::SteppedTexelRows stepped_rows;
    // The same kernel taking a quad's two triangles' rows together (see
    // stepped_quad), or null.
    d3d_rows::SteppedPairRows stepped_pairs;
    // The search of a small triangle's spans through its whole box at once,
    // where stepped_pairs is, or null.
    d3d_rows::BoxSpans box_spans;
    // An A8R8G8B8 texture's colours as the 16-bit target stores them, kept
    // with the texture, or null.
    const Direct3DTexture::Words16* words16;
    // How the row kernels mix into the target: not at all, the normal blend,
    // or the general rule of the two blend factors.
    enum RowBlend { row_replace, row_normal, row_factors };
    RowBlend row_blend;
    // The attributes' steps from one pixel to the next in a row: u, v, then
    // red, green, blue and alpha.
    double attr_step[6];
    // Whether the triangle's texture coordinates step texel for texel along
    // its rows: u by 1 / w for a power of two w, v not at all.
    bool texel_step;
    // Where not null, plot() hands each pixel's terms of the blend to it
    // instead of mixing them into the target (see memo_quad).
    d3d_memo::PixelSink* sink;

    void clear_kernels() {
        textured_row_kernel = flat_row_kernel = shaded_row_kernel = nullptr;
        wide_texel_row = nullptr, tinted_texel_row = nullptr, wide_texel_rows = nullptr;
        stepped_rows = nullptr, stepped_pairs = nullptr, box_spans = nullptr;
        words16 = nullptr;
        row_blend = row_replace;
        std::fill_n(attr_step, 6, 0.0);
        texel_step = false;
        sink = nullptr;
    }

    // The per-pixel rule (d3d_pixel_rule.cpp).
    std::uint32_t sample(float u, float v) const;
    void plot(int x, int y, const int colour[4]);
    void record(int x, int y, const int colour[4]) const;
    void triangle(const D3DTLVERTEX& a, D3DTLVERTEX b, D3DTLVERTEX c);
    void line(const D3DTLVERTEX& a, const D3DTLVERTEX& b);

    // The quad memo's side of a draw (d3d_device_memo.cpp).
    bool memo_quad(const D3DTLVERTEX* q, const d3d_memo::QuadKey& key, d3d_memo::QuadMemo& memo) const;

#if defined(__SSE2__)
    // What the stepped kernel's rows of a triangle share (d3d_rows_sse2.cpp).
    d3d_rows::SteppedRows stepped_state(const int colour[4]) const;

    // Quads drawn as strips of two triangles (d3d_quad_runs.cpp).
    struct Half;
    struct QuadSpans;
    bool texel_quad(const Half halves[2], std::uint32_t c);
    bool stepped_quad(const D3DTLVERTEX* q);

    // The texels of a row drawn texel for texel, or null. That is a row
    // whose u steps by 1 / w for a power of two w, v not at all, and whose
    // first pixel lies on a texel centre: every u of the rule's stepping
    // is then an odd multiple of 1 / (2 w) below 2^24 of them, which the
    // double sums and their single-precision forms hold exactly, so pixel
    // k's u * w - 0.5 is the whole number x0 + k. With v * h - 0.5 a whole
    // number y0 too, both filters read texel (x0 + k, y0) alone (the linear
    // filter's weights are 0); the row is taken when all of its texels lie
    // inside the texture.
    // Where it is one, its first texel is texel (x0, y0).
    template <class Texels>
    __attribute__((always_inline)) const std::uint8_t* texel_row(int lo, int hi, const double at[2], int& x0,
                                                                 int& y0) const {
        if (!texel_step || !texel_origin(lo, hi, at, x0, y0)) return nullptr;
        return texture->texels() + std::size_t(y0) * std::size_t(texture->pitch()) + std::size_t(x0) * Texels::bytes;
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
        const int w = texture->width(), h = texture->height();
        const double m0 = at[0] * (2.0 * w);
        const double last = m0 + 2.0 * (hi - lo);
        // Between 0 and 2^24 m0 is a whole number when its int, truncated,
        // is m0 again, and then odd when that int is.
        if (!(m0 > 0) || !(last < 16777216.0)) return false;
        const int whole_m0 = int(m0);
        if (double(whole_m0) != m0 || (whole_m0 & 1) != 1) return false;
        x0 = (whole_m0 - 1) / 2;
        if (x0 + (hi - lo) > w - 1) return false;
        const float fy = _mm_cvtss_f32(_mm_sub_ss(_mm_mul_ss(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(at[1])),
                                                              _mm_set_ss(float(h))),
                                                   _mm_set_ss(0.5f)));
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
        const std::size_t texture_pitch = std::size_t(texture->pitch());
        const std::uint8_t* const texel_end = texture->texels() + texture_pitch * std::size_t(texture->height());
        return std::size_t(texel_end - texel) > texture_pitch ? texel + texture_pitch : texel;
    }
#endif

    // A triangle's frame, as triangle() sets it up: its vertices turned to go
    // round one way, twice its area, its box cut to the clip, and its edges:
    // edge e is opposite vertex e, ef = A x + B y + C, the vertex's weight
    // times the area (ea, eb, ec), tie telling which side a centre exactly on
    // it belongs to.
    struct TriangleFrame {
        const D3DTLVERTEX* v[3];
        double area = 0;
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        double ea[3], eb[3], ec[3];
        bool tie[3];

        // False where the triangle draws nothing (no area, a coordinate that
        // is not finite, a box outside the clip). b and c are swapped where
        // they go round the other way; v points at a, b and c.
        bool set_up(const Renderer& r, const D3DTLVERTEX& a, D3DTLVERTEX& b, D3DTLVERTEX& c) {
            area = double(b.sx - a.sx) * double(c.sy - a.sy) - double(b.sy - a.sy) * double(c.sx - a.sx);
            if (area == 0) return false;
            if (area < 0) {
                std::swap(b, c);
                area = -area;
            }
            v[0] = &a, v[1] = &b, v[2] = &c;
            // Every coordinate and the area finite, tested at once: x * 0 is
            // a zero where x is finite and not a number where it is not.
            double probe = area * 0;
            for (const D3DTLVERTEX* p : v)
                probe += (double(p->sx) * 0 + double(p->sy) * 0) + (double(p->tu) * 0 + double(p->tv) * 0);
            if (!(probe == 0)) return false;
            // The bounding box, cut to the clip before it becomes ints.
            const auto cut = [](double value, int low, int high) {
                return int(std::clamp(value, double(low), double(high)));
            };
            x0 = cut(std::ceil(std::min({a.sx, b.sx, c.sx})), r.clip_left, r.clip_right);
            x1 = cut(std::floor(std::max({a.sx, b.sx, c.sx})), r.clip_left - 1, r.clip_right - 1);
            y0 = cut(std::ceil(std::min({a.sy, b.sy, c.sy})), r.clip_top, r.clip_bottom);
            y1 = cut(std::floor(std::max({a.sy, b.sy, c.sy})), r.clip_top - 1, r.clip_bottom - 1);
            if (x0 > x1 || y0 > y1) return false;
            for (int e = 0; e < 3; ++e) {
                const D3DTLVERTEX& p = *v[(e + 1) % 3];
                const D3DTLVERTEX& q = *v[(e + 2) % 3];
                const double dx = double(q.sx) - p.sx, dy = double(q.sy) - p.sy;
                ea[e] = -dy;
                eb[e] = dx;
                ec[e] = dy * p.sx - dx * p.sy;
                tie[e] = dy < 0 || (dy == 0 && dx > 0);
            }
            return true;
        }

        // The plane of an attribute given at the three vertices.
        void plane(const double values[3], double& pa, double& pb, double& pc) const {
            pa = pb = pc = 0;
            for (int e = 0; e < 3; ++e) {
                pa += ea[e] * values[e];
                pb += eb[e] * values[e];
                pc += ec[e] * values[e];
            }
            pa /= area, pb /= area, pc /= area;
        }

        // The upright edges (B = 0) and the bound each gives every row (see
        // triangle()), from the edges' first guesses guess_c.
        void upright_bounds(const double guess_c[3], bool upright[3], int first_in[3], int last_in[3]) const {
            for (int e = 0; e < 3; ++e) {
                upright[e] = eb[e] == 0 && ea[e] != 0;
                if (!upright[e]) continue;
                const double k = ec[e], A = ea[e];
                const bool tie_e = tie[e];
                const auto inside = [&](int x) {
                    const double f = A * x + k;
                    return f > 0 || (f == 0 && tie_e);
                };
                const int xm = walk(inside, A > 0, first_guess(guess_c[e], A > 0, x0, x1), x0, x1);
                (A > 0 ? first_in : last_in)[e] = xm;
            }
        }
    };

    // An edge's bound in a row of pixels lo..hi (see triangle()): the first
    // guess at the pixel where the edge crosses the row, and the walk from it
    // to the first pixel inside a rising edge's run (hi + 1 where none is) or
    // the last of a falling edge's (lo - 1 where none is).
    static int first_guess(double guess, bool rising, int lo, int hi) {
        const double held = std::max(std::min(guess, double(hi) + 1), double(lo) - 1);
        const int at = int(held);
        return rising ? at + int(double(at) < held) : at - int(double(at) > held);
    }
    template <class Inside>
    static int walk(const Inside& inside, bool rising, int xm, int lo, int hi) {
        if (rising) {
            while (xm > lo && inside(xm - 1)) --xm;
            while (xm <= hi && !inside(xm)) ++xm;
        } else {
            while (xm < hi && inside(xm + 1)) ++xm;
            while (xm >= lo && !inside(xm)) --xm;
        }
        return xm;
    }
};

// The target's channels and the row kernels for the target's format, the
// blend, the texture's format and the filter, chosen once a draw
// (d3d_rows_sse2.cpp).
void choose_row_kernels(Direct3DDevice::Renderer& r, const DDPIXELFORMAT& target_format);

// The state part of the memo's key of a quad the renderer is set up to draw;
// false where the memo does not take the target's format
// (d3d_device_memo.cpp).
bool quad_memo_state(const Direct3DDevice::Renderer& r, const DDPIXELFORMAT& f, d3d_memo::QuadKey::State& state);

}  // namespace platform
