// Quads of the 3D device drawn as strips of two triangles (vertices 0, 1, 2
// and 1, 2, 3), one flat colour, the two triangles' rows handed to the row
// kernels together: the pixels the two triangles give drawn one after the
// other by the per-pixel rule (d3d_pixel_rule.cpp).
#include "platform/d3d_renderer.h"

namespace platform {

using Renderer = Direct3DDevice::Renderer;

// One triangle of a quad drawn by quad(): triangle()'s set-up and its
// spans row by row, the same arithmetic.
struct Renderer::Half {
    bool empty = true;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    // Set by set_up where it finds the triangle not empty.
    double ea[3], eb[3], ec[3];
    bool tie[3];
    double guess_b[3] = {}, guess_c[3] = {};
    bool upright[3];
    int first_in[3] = {}, last_in[3] = {};
    double attr_a[2], attr_b[2], attr_c[2];
    bool texel_step = false;
    // Whether the rows' spans are found through the whole box (see
    // d3d_rows::BoxSpans) rather than by span().
    bool boxed = false;

    void set_up(const Renderer& r, const D3DTLVERTEX& a, D3DTLVERTEX b, D3DTLVERTEX c) {
        TriangleFrame t;
        if (!t.set_up(r, a, b, c)) return;
        x0 = t.x0, x1 = t.x1, y0 = t.y0, y1 = t.y1;
        for (int e = 0; e < 3; ++e) ea[e] = t.ea[e], eb[e] = t.eb[e], ec[e] = t.ec[e], tie[e] = t.tie[e];
        const D3DTLVERTEX* const* v = t.v;
        const double us[3] = {v[0]->tu, v[1]->tu, v[2]->tu}, vs[3] = {v[0]->tv, v[1]->tv, v[2]->tv};
        t.plane(us, attr_a[0], attr_b[0], attr_c[0]);
        t.plane(vs, attr_a[1], attr_b[1], attr_c[1]);
        int exponent = 0;
        texel_step = attr_a[1] == 0 && attr_a[0] * r.texture->width() == 1.0 &&
                     std::frexp(attr_a[0], &exponent) == 0.5;
        empty = false;
        boxed = r.box_spans && x1 - x0 + 1 <= d3d_rows::box_spans_max_width;
        if (boxed) return;
        // What span() needs, where the box search does not stand in.
        for (int e = 0; e < 3; ++e) {
            // The guess need not be exact (the test of each row's bound
            // corrects it): one division instead of two.
            if (ea[e] != 0) {
                const double inverse = -1 / ea[e];
                guess_b[e] = eb[e] * inverse, guess_c[e] = ec[e] * inverse;
            }
        }
        t.upright_bounds(guess_c, upright, first_in, last_in);
        sort_edges();
    }

    // The sloping and level edges sorted by the side they bound, and
    // the bounds of the box and the upright edges, which every row shares
    // (see triangle(): each edge cuts the box on its own, so the order in
    // which they are taken does not matter).
    struct Edge {
        double A, eb, ec, guess_b, guess_c;
        bool tie;
    };
    Edge rising[3], falling[3], level[3];
    int n_rising = 0, n_falling = 0, n_level = 0;
    int lo_base = 0, hi_base = -1;

    void sort_edges() {
        lo_base = x0, hi_base = x1;
        for (int e = 0; e < 3; ++e) {
            const Edge edge{ea[e], eb[e], ec[e], guess_b[e], guess_c[e], tie[e]};
            if (upright[e]) {
                if (ea[e] > 0)
                    lo_base = std::max(lo_base, first_in[e]);
                else
                    hi_base = std::min(hi_base, last_in[e]);
            } else if (ea[e] == 0) {
                level[n_level++] = edge;
            } else if (ea[e] > 0) {
                rising[n_rising++] = edge;
            } else {
                falling[n_falling++] = edge;
            }
        }
    }

    // Whether pixels x and x + 1 of a row are inside the edge (bits 0
    // and 1), by the arithmetic of triangle()'s test.
    static __attribute__((always_inline)) int inside_pair(const Edge& edge, double k, int x) {
        return platform::inside_pair(edge.A, k, x, edge.tie);
    }

    // Row y's span lo..hi (lo > hi where it has none), as triangle()
    // finds it.
    __attribute__((always_inline)) void span(int y, int& lo_out, int& hi_out) const {
        int lo = lo_base, hi = hi_base;
        for (int i = 0; i < n_level; ++i) {
            const Edge& edge = level[i];
            const double f = edge.A * x0 + (edge.eb * y + edge.ec);
            if (!(f > 0 || (f == 0 && edge.tie))) hi = x0 - 1;
        }
        for (int i = 0; i < n_rising; ++i) {
            const Edge& edge = rising[i];
            const double k = edge.eb * y + edge.ec;
            const int xm = first_guess(edge.guess_b * y + edge.guess_c, true, x0, x1);
            const int x = std::max(xm, x0);
            const int pair = inside_pair(edge, k, x - 1);
            const bool right = (x == x0 || !(pair & 1)) && (x > x1 || (pair & 2));
            if (__builtin_expect(right, 1)) {
                lo = std::max(lo, x);
            } else {
                const auto inside = [&](int at) {
                    const double f = edge.A * at + k;
                    return f > 0 || (f == 0 && edge.tie);
                };
                lo = std::max(lo, walk(inside, true, xm, x0, x1));
            }
        }
        for (int i = 0; i < n_falling; ++i) {
            const Edge& edge = falling[i];
            const double k = edge.eb * y + edge.ec;
            const int xm = first_guess(edge.guess_b * y + edge.guess_c, false, x0, x1);
            const int x = std::min(xm, x1);
            const int pair = inside_pair(edge, k, x);
            const bool right = (x == x1 || !(pair & 2)) && (x < x0 || (pair & 1));
            if (__builtin_expect(right, 1)) {
                hi = std::min(hi, x);
            } else {
                const auto inside = [&](int at) {
                    const double f = edge.A * at + k;
                    return f > 0 || (f == 0 && edge.tie);
                };
                hi = std::min(hi, walk(inside, false, xm, x0, x1));
            }
        }
        lo_out = lo, hi_out = hi;
    }
};

// The spans of a quad's two halves (see Half), a batch of rows at a
// time. A half whose box is narrow enough has its spans found for the
// batch at once, all its box's pixels tested together (see
// d3d_rows::BoxSpans): the same spans as span() finds.
struct Renderer::QuadSpans {
    static constexpr int batch_size = 32;
    const Half* halves;
    d3d_rows::BoxSpans box_spans;
    d3d_rows::BoxEdges boxes[2];
    // The rows of either half's pixels.
    int top = INT_MAX, bottom = INT_MIN;
    // Row first + k's span of half i, lo[i][k] .. hi[i][k] (lo > hi
    // where the half has no pixels in the row), as find() leaves them.
    int lo[2][batch_size], hi[2][batch_size];

    QuadSpans(const Half h[2], d3d_rows::BoxSpans search) : halves(h), box_spans(search) {
        for (int i = 0; i < 2; ++i) {
            const Half& half = halves[i];
            if (half.empty) continue;
            top = std::min(top, half.y0), bottom = std::max(bottom, half.y1);
            if (!half.boxed) continue;
            boxes[i].x0 = half.x0, boxes[i].width = half.x1 - half.x0 + 1;
            for (int e = 0; e < 3; ++e)
                boxes[i].a[e] = half.ea[e], boxes[i].b[e] = half.eb[e], boxes[i].c[e] = half.ec[e],
                boxes[i].tie[e] = half.tie[e];
        }
    }

    // The spans of rows first .. last, at most batch_size of them.
    void find(int first, int last) {
        for (int i = 0; i < 2; ++i) {
            const Half& h = halves[i];
            const int from = h.empty ? last + 1 : std::max(first, h.y0), to = h.empty ? last : std::min(last, h.y1);
            for (int y = first; y <= last; ++y) lo[i][y - first] = 0, hi[i][y - first] = -1;
            if (from > to) continue;
            if (h.boxed) {
                box_spans(boxes[i], from, to - from + 1, lo[i] + (from - first), hi[i] + (from - first));
            } else {
                for (int y = from; y <= to; ++y) h.span(y, lo[i][y - first], hi[i][y - first]);
            }
        }
    }
};

// A quad drawn as a strip of two triangles whose halves step texel for
// texel (a picture drawn at its own scale), one flat colour `c`, row by
// row: where a row's two spans meet, one right after the other, on one
// run of a texel row (the pixels on texel centres), they are one row to
// the textured kernel, the whole width of the picture in one call; other
// rows take each half's span in turn through the same kernel. The spans
// and coordinates are triangle()'s, and a pixel of both halves is drawn
// by the first, then the second, as the two triangles draw it. False,
// drawing nothing, where the quad is not one for this path, or its first
// row is not a texel row (a picture drawn off the pixel centres, whose
// rows triangle() hands the stepped kernel together).
inline bool Renderer::texel_quad(const Half halves[2], std::uint32_t c) {
    if (!textured_row_kernel) return false;
    for (int i = 0; i < 2; ++i)
        if (!halves[i].empty && !halves[i].texel_step) return false;
    const int colour[4] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24)};
    texel_step = true;
    attr_step[1] = 0;
    QuadSpans spans(halves, box_spans);
    bool drawn = false;
    for (int first = spans.top; first <= spans.bottom; first += QuadSpans::batch_size) {
        const int last = std::min(spans.bottom, first + QuadSpans::batch_size - 1);
        spans.find(first, last);
        for (int y = first; y <= last; ++y) {
            int lo[2], hi[2];
            double at[2][2];
            for (int i = 0; i < 2; ++i) {
                const Half& h = halves[i];
                lo[i] = spans.lo[i][y - first], hi[i] = spans.hi[i][y - first];
                if (lo[i] > hi[i]) continue;
                at[i][0] = h.attr_a[0] * lo[i] + h.attr_b[0] * y + h.attr_c[0];
                at[i][1] = h.attr_a[1] * lo[i] + h.attr_b[1] * y + h.attr_c[1];
            }
            int x[2], t[2];
            bool texels[2] = {false, false};
            for (int i = 0; i < 2; ++i)
                texels[i] = lo[i] <= hi[i] && texel_origin(lo[i], hi[i], at[i], x[i], t[i]);
            if (!drawn) {
                if (lo[0] > hi[0] && lo[1] > hi[1]) continue;
                if (!texels[0] && !texels[1]) return false;
                drawn = true;
            }
            // The halves' spans side by side, left one first.
            const int left = lo[0] <= lo[1] ? 0 : 1, right = 1 - left;
            if (texels[0] && texels[1] && hi[left] + 1 == lo[right] && t[0] == t[1] &&
                x[right] - x[left] == lo[right] - lo[left]) {
                attr_step[0] = halves[left].attr_a[0];
                textured_row_kernel(*this, y, lo[left], hi[right], at[left], colour);
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (lo[i] > hi[i]) continue;
                attr_step[0] = halves[i].attr_a[0];
                textured_row_kernel(*this, y, lo[i], hi[i], at[i], colour);
            }
        }
    }
    return true;
}

// A quad drawn as a strip of two triangles (vertices 0, 1, 2 and 1, 2,
// 3), one flat colour, through the stepped kernel: the two triangles'
// spans of each row go to the kernel together (see
// d3d_rows::SteppedPairRows), with the pixels triangle() gives each
// triangle in its turn. A quad with a half drawn texel for texel takes
// other kernels, through texel_quad. False, drawing nothing, where the
// quad is for neither path.
bool Renderer::stepped_quad(const D3DTLVERTEX* q) {
    if (!stepped_pairs || q[0].color != q[1].color || q[0].color != q[2].color || q[0].color != q[3].color)
        return false;
    Half halves[2];
    halves[0].set_up(*this, q[0], q[1], q[2]);
    halves[1].set_up(*this, q[1], q[2], q[3]);
    for (const Half& h : halves)
        if (!h.empty && h.texel_step) return texel_quad(halves, q[0].color);
    if (halves[0].empty && halves[1].empty) return true;
    const std::uint32_t c = q[0].color;
    const int colour[4] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24)};
    // What each half's rows share (see stepped_state), stepped by its own planes.
    d3d_rows::SteppedRows shared[2];
    for (int i = 0; i < 2; ++i) {
        const Half& h = halves[i];
        shared[i] = stepped_state(colour);
        shared[i].du = h.attr_a[0], shared[i].dv = h.attr_a[1];
        for (int k = 0; k < 2; ++k)
            shared[i].planes[k][0] = h.attr_a[k], shared[i].planes[k][1] = h.attr_b[k],
            shared[i].planes[k][2] = h.attr_c[k];
    }
    QuadSpans spans(halves, box_spans);
    constexpr int batch_size = QuadSpans::batch_size;
    d3d_rows::SteppedPair pairs[batch_size];
    const auto& los = spans.lo;
    const auto& his = spans.hi;
    for (int first = spans.top; first <= spans.bottom; first += batch_size) {
        const int last = std::min(spans.bottom, first + batch_size - 1);
        spans.find(first, last);
        int pending = 0;
        for (int y = first; y <= last; ++y) {
            d3d_rows::SteppedPair& p = pairs[pending];
            bool any = false;
            for (int i = 0; i < 2; ++i) {
                const int lo = los[i][y - first], hi = his[i][y - first];
                p.lo[i] = lo, p.hi[i] = hi;
                any |= lo <= hi;
            }
            if (!any) continue;
            p.row = bits + std::size_t(y) * std::size_t(pitch);
            p.y = y;
            ++pending;
        }
        if (pending) stepped_pairs(shared[0], shared[1], pairs, pending);
    }
    return true;
}

}  // namespace platform
