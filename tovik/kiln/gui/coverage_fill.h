// Exact anti-aliased filling of one textured triangle into a memory image, in
// single precision. Every destination pixel the triangle touches gets the
// texture's average colour over the patch that pixel maps to, weighted by the
// exact fraction of the pixel the triangle covers, added to what the pixel
// already holds (so the triangles of a mesh that share an edge sum to full
// coverage there). Used to build the object drawer's cached pictures, never
// per frame.
//
// Pixel (i, j) covers the square [i, i + 1] x [j, j + 1]. Only convex
// polygons are handled (areas come from Heron's formula, without sign).
#pragma once

#include <array>
#include <cstddef>

#include "tovik/geometry.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::kiln {

using CoveragePoint = math::Point2<float>;

// A destination point (pixels) with its texture coordinates (0..1 across the
// texture's width and height).
struct TexVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
};

// A small convex polygon kept without allocation: a triangle or a quad and
// what clipping them by the four sides of a pixel can make of them.
class ConvexPolygon {
public:
    static constexpr std::size_t capacity = 16;

    ConvexPolygon() = default;
    ConvexPolygon(std::initializer_list<CoveragePoint> points);

    std::size_t size() const { return m_count; }
    const CoveragePoint& operator[](std::size_t i) const { return m_points[i]; }
    // Ignored when full.
    void push_back(const CoveragePoint& p);
    void clear() { m_count = 0; }

private:
    std::array<CoveragePoint, capacity> m_points{};
    std::size_t m_count = 0;
};

// Heron's formula; 0 when the three points are on one line.
float triangle_area(const CoveragePoint& p, const CoveragePoint& q, const CoveragePoint& r);
// The fan of triangles from the first point; 0 below three points.
float polygon_area(const ConvexPolygon& polygon);
// The area of the polygon inside pixel (i, j).
float clipped_pixel_area(int i, int j, const ConvexPolygon& polygon);

struct ChannelSums {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

// The average colour of the texture under a quad given in texture pixels;
// parts outside the texture add nothing but still count in the divisor. A
// quad of no area gives zeros.
ChannelSums average_texture_colour(Kiln::MemoryImage& texture, const ConvexPolygon& quad);

// The affine map from destination points to the texture coordinates of a
// triangle.
class TriangleMap {
public:
    TriangleMap(const TexVertex& a, const TexVertex& b, const TexVertex& c);
    // False when the three points are (nearly) on one line.
    bool valid() const { return m_valid; }
    // (u, v) of a destination point.
    CoveragePoint map(const CoveragePoint& p) const;

private:
    CoveragePoint m_a;
    CoveragePoint m_a_uv;
    CoveragePoint m_nc;
    CoveragePoint m_nb;
    float m_dc = 0;
    float m_db = 0;
    CoveragePoint m_duv_b;
    CoveragePoint m_duv_c;
    bool m_valid = false;
};

// Adds the triangle to the destination (32-bit ARGB). A triangle with a
// point that is not a finite number, or with no area, draws nothing.
void coverage_fill_triangle(Kiln::MemoryImage& destination, Kiln::MemoryImage& texture, const TexVertex& a,
                            const TexVertex& b, const TexVertex& c);

}  // namespace tovik::kiln
