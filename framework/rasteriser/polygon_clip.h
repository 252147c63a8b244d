// Cuts one triangle to a clip rectangle before it is scan-converted, so that
// the fillers never test a pixel against the clip.
#pragma once

#include <cstdint>

namespace Kiln {

// A vertex of the triangle routines: destination position in pixels, texture
// coordinates 0..1 across the texture, and a packed 0xAARRGGBB colour.
struct TriangleVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    uint32_t color = 0;
};

// Room of the pointer lists the clip passes work on, terminator included, and
// of the per-thread pool that holds the vertices clipping creates.
constexpr unsigned clip_list_capacity = 64;

// Clips the triangle against left <= x <= right, top <= y <= bottom (a vertex
// exactly on a bound is inside). Writes the resulting convex polygon into
// `out` (room for clip_list_capacity pointers), null-terminated, and returns
// its vertex count, or 0 when nothing is left. The polygon points partly at
// the caller's records and partly into this thread's pool, whose records stay
// valid until this thread's next call.
unsigned clip_triangle(const TriangleVertex* const triangle[3], const TriangleVertex** out,
                       float left, float right, float top, float bottom);

// One pass of the clipper over a null-terminated list (at most
// clip_list_capacity - 1 vertices). Returns the count written to `out`, the
// terminator not counted.
unsigned clip_pass_left(const TriangleVertex** out, const TriangleVertex* const* in, float bound);
unsigned clip_pass_right(const TriangleVertex** out, const TriangleVertex* const* in, float bound);
unsigned clip_pass_top(const TriangleVertex** out, const TriangleVertex* const* in, float bound);
unsigned clip_pass_bottom(const TriangleVertex** out, const TriangleVertex* const* in, float bound);

// The point where the edge from `a` (outside) to `b` (inside) meets the line
// x = bound (or y = bound), with every attribute interpolated.
void lerp_vertex_at_x(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float bound);
void lerp_vertex_at_y(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float bound);

// How many pool records this thread's last clip_triangle created.
unsigned clip_vertex_pool_used();

}  // namespace Kiln
