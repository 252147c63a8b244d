/*
 * Cuts a triangle to a rectangle by sending its vertices through four one-sided passes, each
 * reading the null-terminated pointer list that the pass before it wrote. Vertices inside a bound
 * travel on as pointers to the original records, and only the crossing points are new, taken from
 * a per-thread pool. The pool is rewound at the start of clip_triangle and nowhere else, so passes
 * called directly keep using it up. A triangle wholly inside skips the passes.
 */
#include "framework/rasteriser/polygon_clip.h"

#include <cmath>

namespace Kiln {

namespace {

// The vertices clipping creates. One pool per thread: the level-loading
// worker rasterises while the main thread draws.
struct ClipVertexPool {
    TriangleVertex records[clip_list_capacity];
    unsigned count = 0;
};
thread_local ClipVertexPool clip_vertex_pool;

// Null once the pool is full; cut hands the null on and clip_pass's append drops it, so the
// polygon loses a point instead of the pool being overrun.
TriangleVertex* take_pool_record() {
    if (clip_vertex_pool.count >= clip_list_capacity) return nullptr;
    return &clip_vertex_pool.records[clip_vertex_pool.count++];
}

// Interpolated colour byte, truncated toward zero and kept to 0..255 (also
// for a NaN position, which compares as neither inside nor outside).
uint32_t lerp_channel(uint32_t ca, uint32_t cb, float t) {
    // Both bytes become floats before the subtraction, since an unsigned difference would wrap
    // when cb is below ca: 200 to 100 at t = 0.25 gives 175.
    const float value = static_cast<float>(ca) + t * (static_cast<float>(cb) - static_cast<float>(ca));
    // Written as a negation so that NaN also ends here; converting NaN to an integer is undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint32_t>(value);
}

void lerp_vertex(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float t) {
    out.x = a.x + (b.x - a.x) * t;
    out.y = a.y + (b.y - a.y) * t;
    out.u = a.u + (b.u - a.u) * t;
    out.v = a.v + (b.v - a.v) * t;
    uint32_t color = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        color |= lerp_channel((a.color >> shift) & 0xFF, (b.color >> shift) & 0xFF, t) << shift;
    }
    out.color = color;
}

enum class Bound { left, right, top, bottom };

template <Bound B>
bool outside(const TriangleVertex& p, float bound) {
    if constexpr (B == Bound::left) return p.x < bound;
    if constexpr (B == Bound::right) return p.x > bound;
    if constexpr (B == Bound::top) return p.y < bound;
    return p.y > bound;
}

// A new vertex on the bound, always interpolated from the outside vertex
// towards the inside one so that two polygons sharing the cut edge agree.
template <Bound B>
const TriangleVertex* cut(const TriangleVertex& outside_vertex, const TriangleVertex& inside_vertex, float bound) {
    TriangleVertex* record = take_pool_record();
    if (!record) return nullptr;
    if constexpr (B == Bound::left || B == Bound::right) {
        lerp_vertex_at_x(outside_vertex, inside_vertex, *record, bound);
    } else {
        lerp_vertex_at_y(outside_vertex, inside_vertex, *record, bound);
    }
    return record;
}

// Walks the polygon edge by edge, which keeps the vertex order. The two lists must not overlap,
// because one edge can write two entries and would overwrite input not yet read. A convex polygon
// grows by at most one vertex a pass, so a triangle leaves four passes with at most seven.
template <Bound B>
unsigned clip_pass(const TriangleVertex** out, const TriangleVertex* const* in, float bound) {
    unsigned n = 0;
    while (n < clip_list_capacity - 1 && in[n]) ++n;
    unsigned written = 0;
    auto append = [&](const TriangleVertex* p) {
        if (p && written < clip_list_capacity - 1) out[written++] = p;
    };
    for (unsigned i = 0; i < n; ++i) {
        const TriangleVertex& s = *in[i];
        const TriangleVertex& next = *in[i + 1 < n ? i + 1 : 0];
        // Bit 0 marks the start outside, bit 1 the end; 3 writes nothing. With x = -10, 30, 30 and
        // a left bound of 0, the edges give codes 1, 0 and 2, and write four vertices.
        const unsigned code = (outside<B>(s, bound) ? 1u : 0u) | (outside<B>(next, bound) ? 2u : 0u);
        switch (code) {
        case 0: append(&s); break;
        // Only the crossing is written: the inside end follows as the start of the next edge.
        case 1: append(cut<B>(s, next, bound)); break;
        case 2:
            append(&s);
            append(cut<B>(next, s, bound));
            break;
        default: break;
        }
    }
    out[written] = nullptr;
    return written;
}

}  // namespace

// The x values must differ. clip_pass ensures it, as its two ends lie on different sides of the
// bound: from -10 to 30 with bound 0, t is 0.25.
void lerp_vertex_at_x(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float bound) {
    lerp_vertex(a, b, out, (bound - a.x) / (b.x - a.x));
}

void lerp_vertex_at_y(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float bound) {
    lerp_vertex(a, b, out, (bound - a.y) / (b.y - a.y));
}

unsigned clip_pass_left(const TriangleVertex** out, const TriangleVertex* const* in, float bound) {
    return clip_pass<Bound::left>(out, in, bound);
}
unsigned clip_pass_right(const TriangleVertex** out, const TriangleVertex* const* in, float bound) {
    return clip_pass<Bound::right>(out, in, bound);
}
unsigned clip_pass_top(const TriangleVertex** out, const TriangleVertex* const* in, float bound) {
    return clip_pass<Bound::top>(out, in, bound);
}
unsigned clip_pass_bottom(const TriangleVertex** out, const TriangleVertex* const* in, float bound) {
    return clip_pass<Bound::bottom>(out, in, bound);
}

unsigned clip_triangle(const TriangleVertex* const triangle[3], const TriangleVertex** out,
                       float left, float right, float top, float bottom) {
    clip_vertex_pool.count = 0;
    // A triangle no bound cuts comes through every pass unchanged: the small
    // sprites of particle effects are nearly always such.
    auto inside = [&](const TriangleVertex& p) {
        return !outside<Bound::left>(p, left) && !outside<Bound::right>(p, right) && !outside<Bound::top>(p, top) &&
               !outside<Bound::bottom>(p, bottom);
    };
    if (inside(*triangle[0]) && inside(*triangle[1]) && inside(*triangle[2])) {
        for (int i = 0; i < 3; ++i) out[i] = triangle[i];
        out[3] = nullptr;
        return 3;
    }
    const TriangleVertex* input[4] = {triangle[0], triangle[1], triangle[2], nullptr};
    // Passes alternate between scratch and out, so their even number leaves the result in out.
    const TriangleVertex* scratch[clip_list_capacity];
    if (clip_pass_left(scratch, input, left) < 3) return 0;
    // On a return of 0, out may hold leftovers of a pass, so callers must go by the count.
    if (clip_pass_right(out, scratch, right) < 3) return 0;
    if (clip_pass_top(scratch, out, top) < 3) return 0;
    const unsigned n = clip_pass_bottom(out, scratch, bottom);
    return n < 3 ? 0 : n;
}

unsigned clip_vertex_pool_used() {
    return clip_vertex_pool.count;
}

}  // namespace Kiln
