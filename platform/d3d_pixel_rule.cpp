// The 3D device's per-pixel rule: triangles and lines filled pixel by
// pixel, each pixel's texel sampled and mixed into the target as the render
// states say. This is the drawing's definition: every row kernel and quad
// run (d3d_rows_sse2.cpp, d3d_rows_avx2.cpp, d3d_quad_runs.cpp) gives the
// same pixels, and the device's tests compare them with it.
#include "platform/d3d_renderer.h"

namespace platform {

using Renderer = Direct3DDevice::Renderer;

inline std::uint32_t Renderer::sample(float u, float v) const {
    const int w = texture->width(), h = texture->height();
    if (!linear) {
        // Truncation is flooring for the non-negative part; below 0 the
        // clamp takes texel 0 either way.
        const int x = std::clamp(int(u * float(w)), 0, w - 1);
        const int y = std::clamp(int(v * float(h)), 0, h - 1);
        if (texture32) {
            std::uint32_t t;
            std::memcpy(&t, texture->texels() + std::size_t(y) * std::size_t(texture->pitch()) + std::size_t(x) * 4, 4);
            return t;
        }
        return texture->sample(x, y);
    }
    // Bilinear between the four nearest texel centres, clamped.
    const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    std::uint32_t t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = texture->sample(std::clamp(x0 + (i & 1), 0, w - 1), std::clamp(y0 + (i >> 1), 0, h - 1));
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float c0 = float((t[0] >> shift) & 0xFF), c1 = float((t[1] >> shift) & 0xFF);
        const float c2 = float((t[2] >> shift) & 0xFF), c3 = float((t[3] >> shift) & 0xFF);
        const float top = c0 + (c1 - c0) * ax, bottom = c2 + (c3 - c2) * ax;
        out |= std::uint32_t(std::clamp(int(top + (bottom - top) * ay + 0.5f), 0, 255)) << shift;
    }
    return out;
}

inline void Renderer::plot(int x, int y, const int colour[4]) {
    if (x < clip_left || y < clip_top || x >= clip_right || y >= clip_bottom) return;
    if (sink) {
        record(x, y, colour);
        return;
    }
    std::uint8_t* at = bits + std::size_t(y) * std::size_t(pitch) + std::size_t(x) * std::size_t(format.bytes);
    if (xrgb) {
        // The common case: 8-bit channels in 32-bit words, alpha blending.
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        if (!blend || (normal_blend && colour[3] == 255)) {
            word = (word & 0xFF000000u) | std::uint32_t(colour[0]) << 16 | std::uint32_t(colour[1]) << 8 |
                   std::uint32_t(colour[2]);
        } else if (normal_blend) {
            if (colour[3] == 0) return;
            const int a = colour[3], ia = 255 - a;
            const int r = (colour[0] * a + int((word >> 16) & 0xFF) * ia) / 255;
            const int g = (colour[1] * a + int((word >> 8) & 0xFF) * ia) / 255;
            const int b = (colour[2] * a + int(word & 0xFF) * ia) / 255;
            word = (word & 0xFF000000u) | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
        } else {
            int dst[3] = {int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)};
            int out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = std::min(255, (blend_factor(src_factor, colour[c], colour, dst, c) +
                                        blend_factor(dest_factor, dst[c], colour, dst, c)) / 255);
            word = (word & 0xFF000000u) | std::uint32_t(out[0]) << 16 | std::uint32_t(out[1]) << 8 |
                   std::uint32_t(out[2]);
        }
        std::memcpy(at, &word, 4);
        return;
    }
    int out[3] = {colour[0], colour[1], colour[2]};
    if (blend) {
        int dst[3];
        format.read(read_word(at, format.bytes), dst);
        for (int c = 0; c < 3; ++c)
            out[c] = std::min(255, (blend_factor(src_factor, colour[c], colour, dst, c) +
                                    blend_factor(dest_factor, dst[c], colour, dst, c)) / 255);
    }
    const std::uint32_t word = format.write(out);
    std::memcpy(at, &word, std::size_t(format.bytes));
}

// The terms of the blend of the colour into pixel (x, y), handed to the
// sink: whatever the blend, the rule makes each channel
// min(255, (S + d F) / 255) of the target's channel d, S and F taken
// from the colour alone (without blending, S = 255 c and F = 0).
inline void Renderer::record(int x, int y, const int colour[4]) const {
    const int none[3] = {};
    std::uint16_t s[3], f[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = std::uint16_t(blend ? blend_factor(src_factor, colour[c], colour, none, c) : colour[c] * 255);
        f[c] = std::uint16_t(blend ? blend_factor(dest_factor, 1, colour, none, c) : 0);
    }
    sink->add(x, y, s, f);
}

// A pixel's centre lies on whole coordinates. Shared edges are drawn once:
// a centre exactly on an edge belongs to one side only. Edge functions
// and attributes are planes stepped along each row.
void Renderer::triangle(const D3DTLVERTEX& a, D3DTLVERTEX b, D3DTLVERTEX c) {
    TriangleFrame t;
    if (!t.set_up(*this, a, b, c)) return;
    const D3DTLVERTEX* const* v = t.v;
    const int x0 = t.x0, x1 = t.x1, y0 = t.y0, y1 = t.y1;
    const double *ea = t.ea, *eb = t.eb, *ec = t.ec;
    const bool* tie = t.tie;
    // Where each sloping edge crosses a row, as -(B y + C) / A without
    // the division: only a first guess, that the walk to the edge's
    // last pixel inside corrects.
    double guess_b[3] = {}, guess_c[3] = {};
    for (int e = 0; e < 3; ++e)
        if (ea[e] != 0) guess_b[e] = -eb[e] / ea[e], guess_c[e] = -ec[e] / ea[e];
    // Attribute planes: u, v and the four colour channels.
    const auto plane = [&](const double values[3], double& pa, double& pb, double& pc) {
        t.plane(values, pa, pb, pc);
    };
    double attr_a[6] = {}, attr_b[6] = {}, attr_c[6] = {};
    const double us[3] = {v[0]->tu, v[1]->tu, v[2]->tu}, vs[3] = {v[0]->tv, v[1]->tv, v[2]->tv};
    plane(us, attr_a[0], attr_b[0], attr_c[0]);
    plane(vs, attr_a[1], attr_b[1], attr_c[1]);
    const bool flat = a.color == b.color && a.color == c.color;
    int colour[4] = {int((a.color >> 16) & 0xFF), int((a.color >> 8) & 0xFF), int(a.color & 0xFF),
                     int(a.color >> 24)};
    if (!flat) {
        for (int ch = 0; ch < 4; ++ch) {
            const int shift = ch == 3 ? 24 : 16 - ch * 8;
            const double cs[3] = {double((v[0]->color >> shift) & 0xFF), double((v[1]->color >> shift) & 0xFF),
                                  double((v[2]->color >> shift) & 0xFF)};
            plane(cs, attr_a[2 + ch], attr_b[2 + ch], attr_c[2 + ch]);
        }
    }
    const int attributes = flat ? 2 : 6;
    for (int i = 0; i < 6; ++i) attr_step[i] = attr_a[i];
    int exponent = 0;
    texel_step = texture && attr_step[1] == 0 && attr_step[0] * texture->width() == 1.0 &&
                 std::frexp(attr_step[0], &exponent) == 0.5;
    // Colours that change only from row to row (a gradient from top to
    // bottom) make each row flat: its colour, stepped by 0, stays the
    // rule's first pixel's.
    const bool steady = !flat && attr_a[2] == 0 && attr_a[3] == 0 && attr_a[4] == 0 && attr_a[5] == 0;
    const Row kernel = texture ? (flat ? textured_row_kernel : nullptr)
                               : flat || steady ? flat_row_kernel : shaded_row_kernel;
    // The rows the wide kernels take together (see TriangleRows).
    TriangleRows wide_rows(*this, kernel && texture, texture && texture->format().bit_count == 32, flat, colour);
    // An upright edge (B = 0) bounds every row at the same pixel: its
    // f = A x + (0 y + C) is the same whatever the row (0 y + C is C, or
    // a zero of either sign where C is 0, which f's tests take alike).
    // Its bound is found once, over the whole box, by the same walk: a
    // row's span is the box's cut by each edge's run of pixels inside, so
    // the run found over the whole box cuts it the same. first_in[e] is
    // the first pixel inside a rising edge's run (x1 + 1 where none is),
    // last_in[e] the last of a falling edge's (x0 - 1 where none is).
    //
    // A rising edge's walk finds the first pixel of lo..hi inside (hi + 1
    // where none is), a falling edge's the last (lo - 1 where none is),
    // from the first guess at the pixel where the edge crosses the row.
    //
    // The guess is held to lo - 1 .. hi + 1 before it is rounded up or
    // down (rounding and holding to whole bounds commute); a value held
    // there converts to an int exactly, and rounds up (down) by one where
    // the truncated value lies below (above). A guess that is not a
    // number stays one through the holds and converts to INT_MIN, as it
    // did rounded first.
    bool upright[3];
    int first_in[3] = {}, last_in[3] = {};
    t.upright_bounds(guess_c, upright, first_in, last_in);
    for (int y = y0; y <= y1; ++y) {
        // The row's span: each edge bounds it on one side. Like an
        // upright edge's, each edge's bound is found over the whole box
        // (its run of pixels inside cuts the box as it cuts any part of
        // it), so the three do not wait on each other.
        int lo = x0, hi = x1;
#pragma GCC unroll 3
        for (int e = 0; e < 3; ++e) {
            const double A = ea[e];
            if (upright[e]) {
                if (A > 0)
                    lo = std::max(lo, first_in[e]);
                else
                    hi = std::min(hi, last_in[e]);
                continue;
            }
            const double k = eb[e] * y + ec[e];
            const auto inside = [&](int x) {
                const double f = A * x + k;
                return f > 0 || (f == 0 && tie[e]);
            };
            // f rises (A > 0) or falls along the row whatever its
            // rounding, so the pixels inside are one run to one side.
            const double guess = guess_b[e] * y + guess_c[e];
            // Whether pixels x and x + 1 are inside (bits 0 and 1), both
            // tested at once, by the same arithmetic as `inside`.
            const auto inside_pair = [&](int x) { return platform::inside_pair(A, k, x, tie[e]); };
            // The guess held to the box is the bound where its pixel and
            // the one beyond it say so: for a rising edge, x is the first
            // pixel of x0..x1 inside (x1 + 1 where none is) when x is
            // inside or past x1, and x - 1 is outside or before x0; a
            // falling edge's likewise. Only where they do not is the walk
            // needed.
            if (A == 0) {
                if (!inside(x0)) hi = x0 - 1;
            } else if (A > 0) {
                const int xm = first_guess(guess, true, x0, x1);
                const int x = std::max(xm, x0);
                const int pair = inside_pair(x - 1);
                const bool right = (x == x0 || !(pair & 1)) && (x > x1 || (pair & 2));
                lo = std::max(lo, right ? x : walk(inside, true, xm, x0, x1));
            } else {
                const int xm = first_guess(guess, false, x0, x1);
                const int x = std::min(xm, x1);
                const int pair = inside_pair(x);
                const bool right = (x == x1 || !(pair & 2)) && (x < x0 || (pair & 1));
                hi = std::min(hi, right ? x : walk(inside, false, xm, x0, x1));
            }
        }
        if (lo > hi) continue;
        double at[6];
        for (int i = 0; i < attributes; ++i) at[i] = attr_a[i] * lo + attr_b[i] * y + attr_c[i];
        if (wide_rows.take(y, lo, hi, at)) continue;
        if (kernel) {
            if (steady) {
                int row_colour[4];
                for (int ch = 0; ch < 4; ++ch) row_colour[ch] = std::clamp(int(at[2 + ch] + 0.5), 0, 255);
                kernel(*this, y, lo, hi, at, row_colour);
            } else {
                kernel(*this, y, lo, hi, at, colour);
            }
            continue;
        }
        for (int x = lo; x <= hi; ++x) {
            int px[4] = {colour[0], colour[1], colour[2], colour[3]};
            if (!flat)
                for (int ch = 0; ch < 4; ++ch) px[ch] = std::clamp(int(at[2 + ch] + 0.5), 0, 255);
            if (texture) {
                const std::uint32_t t = sample(float(at[0]), float(at[1]));
                const int tex[4] = {int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF), int(t >> 24)};
                for (int ch = 0; ch < 3; ++ch) px[ch] = tex[ch] * px[ch] / 255;
                px[3] = modulate_alpha ? tex[3] * px[3] / 255 : tex[3];
            }
            plot(x, y, px);
            for (int i = 0; i < attributes; ++i) at[i] += attr_a[i];
        }
    }
    wide_rows.finish();
}

void Renderer::line(const D3DTLVERTEX& a, const D3DTLVERTEX& b) {
    const int colour[4] = {int((a.color >> 16) & 0xFF), int((a.color >> 8) & 0xFF), int(a.color & 0xFF),
                           int(a.color >> 24)};
    const float dx = b.sx - a.sx, dy = b.sy - a.sy;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // Points beyond any surface's reach are not walked.
    const int steps = int(std::min(std::ceil(std::max(std::fabs(dx), std::fabs(dy))), 65536.0f));
    // The last point of a segment is left to the next one.
    for (int i = 0; i < steps; ++i) {
        const float t = float(i) / float(steps);
        const float x = std::floor(a.sx + dx * t + 0.5f), y = std::floor(a.sy + dy * t + 0.5f);
        if (x >= float(clip_left) && x < float(clip_right) && y >= float(clip_top) && y < float(clip_bottom))
            plot(int(x), int(y), colour);
    }
}

}  // namespace platform
