// The 3D device's drawing, shared by the files that make it up: the render
// target's formats as the pixel loop reads and writes them, and the pixel
// loop of one draw (Direct3DDevice::Renderer). Internal to the device.
//
// The loop's parts live apart:
// - d3d_pixel_rule.cpp: the per-pixel rule (triangles, lines, one pixel's
//   texel and blend), which every fast path must match pixel for pixel;
// - d3d_rows_sse2.cpp: the row kernels of four pixels (SSE2), free
//   functions of the row state (d3d_rows::RowState, which the Renderer
//   is) and one row, behind d3d_rows.h beside the AVX2 ones; every row
//   kernel of a draw is chosen in d3d_device.cpp (choose_row_kernels);
//   d3d_rows_sse2.h holds their lanes, the two-pixel edge test and the
//   batching of a triangle's rows for the wide kernels (TriangleRows);
// - d3d_quad_runs.cpp: quads drawn as strips of two triangles, both halves'
//   rows handed to the kernels together;
// - d3d_device_memo.cpp: quads kept in the memo (d3d_quad_memo.h).
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Everything the pixel loop needs of the device's state: what the row
// kernels read (d3d_rows::RowState: the target, the blend factors, the
// texture's texels, the attributes' steps), and the rest of the rule's.
struct Direct3DDevice::Renderer : d3d_rows::RowState {
    TargetFormat format;
    int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
    bool blend = false;
    const Direct3DTexture* texture = nullptr;
    bool linear = false;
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
    // row state and one row (d3d_rows::Row).
    using Row = d3d_rows::Row;
    Row textured_row_kernel, flat_row_kernel, shaded_row_kernel;
    // The kernels of texel rows and stepped rows, of a quad's two triangles'
    // rows together and the box search of spans are the row state's.
    // Where not null, plot() hands each pixel's terms of the blend to it
    // instead of mixing them into the target (see memo_quad).
    d3d_memo::PixelSink* sink;

    void clear_kernels() {
        textured_row_kernel = flat_row_kernel = shaded_row_kernel = nullptr;
        wide_texel_row = nullptr, tinted_texel_row = nullptr, wide_texel_rows = nullptr;
        stepped_rows = nullptr, stepped_pairs = nullptr, box_spans = nullptr;
        words16 = nullptr, opaque_rows = nullptr;
        texels = nullptr, texture_pitch = texture_width = texture_height = 0;
        row_blend = d3d_rows::blend_replace;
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

    // Quads drawn as strips of two triangles (d3d_quad_runs.cpp).
    struct Half;
    struct QuadSpans;
    bool texel_quad(const Half halves[2], std::uint32_t c);
    bool stepped_quad(const D3DTLVERTEX* q);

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
// blend, the texture's format and the filter, chosen once a draw: the one
// place where every row kernel is chosen (d3d_device.cpp).
void choose_row_kernels(Direct3DDevice::Renderer& r, const DDPIXELFORMAT& target_format);

// The state part of the memo's key of a quad the renderer is set up to draw;
// false where the memo does not take the target's format
// (d3d_device_memo.cpp).
bool quad_memo_state(const Direct3DDevice::Renderer& r, const DDPIXELFORMAT& f, d3d_memo::QuadKey::State& state);

}  // namespace platform
