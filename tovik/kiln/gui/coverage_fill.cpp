/*
 * Draws a textured triangle into an image, smoothing its edges by area. For each destination pixel
 * in the triangle's bounding box, the triangle is clipped to the pixel square, and the area left
 * is the coverage. The pixel's corners are then mapped into the texture, where the same clipping
 * weighs the texels under the resulting quad. The average colour times the coverage is added to
 * what the pixel holds, so triangles sharing an edge complete each other there, while drawing one
 * twice brightens it.
 */
#include "tovik/kiln/gui/coverage_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/graphics/memory_image.h"

namespace tovik::kiln {

namespace {

using P = CoveragePoint;

float dot(const P& a, const P& b) { return a.x * b.x + a.y * b.y; }
float length(const P& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
float distance(const P& a, const P& b) { return length(a - b); }

// One side of a pixel: a point on it, its inward normal, and whether it runs
// horizontally.
struct ClipSide {
    P point;
    P normal;
    bool horizontal = false;
};

float coordinate(const ClipSide& side, const P& p) { return side.horizontal ? p.y : p.x; }

// Whether the segment q..n crosses the side; two points strictly on one side,
// or both on it, do not.
bool clip_crosses(const ClipSide& side, const P& q, const P& n) {
    const float line = coordinate(side, side.point);
    const float q_off = coordinate(side, q) - line;
    const int dq = q_off > 0 ? 1 : (q_off < 0 ? -1 : 0);
    const float dn = coordinate(side, n) - line;
    // When n lies on the side and q does not, this counts as a crossing. The intersection is then
    // n itself, which the next step of clip_by adds again as an inside point.
    if (dn == 0) return dq != 0;
    if (dn > 0) return dq <= 0;
    return dq >= 0;
}

// Call this only after clip_crosses has returned true: the two ends then differ in the coordinate
// used for the division, so the divisor is not zero. The side's own coordinate is returned
// unchanged, which puts the new point exactly on the side.
P clip_intersection(const ClipSide& side, const P& q, const P& n) {
    if (side.horizontal) {
        const float y = side.point.y;
        return {q.x + (y - q.y) * (n.x - q.x) / (n.y - q.y), y};
    }
    const float x = side.point.x;
    return {x, q.y + (x - q.x) * (n.y - q.y) / (n.x - q.x)};
}

// This is a squared distance: points closer than about 0.0001 of a pixel or texel are merged.
constexpr float min_point_distance_sq = 9.999999e-9f;

// Clips in place by one side; points on the side count as inside. Touching
// points make duplicates, which are dropped afterwards.
void clip_by(ConvexPolygon& polygon, const ClipSide& side) {
    const ConvexPolygon in = polygon;
    polygon.clear();
    const std::size_t n = in.size();
    for (std::size_t k = 0; k < n; ++k) {
        const P& q = in[k];
        const P& next = in[(k + 1) % n];
        // Adding q before the crossing keeps the corners in order around the polygon. With the
        // side x = 0 facing right, an edge from x = -1 to x = 3 adds only the crossing at 0; the
        // point at 3 follows in the next step.
        if (dot(q - side.point, side.normal) >= 0) polygon.push_back(q);
        if (clip_crosses(side, q, next)) polygon.push_back(clip_intersection(side, q, next));
    }
    if (polygon.size() > 2) {
        ConvexPolygon kept;
        const std::size_t m = polygon.size();
        for (std::size_t k = 0; k < m; ++k) {
            const P& q = polygon[k];
            const P d = q - polygon[(k + 1) % m];
            // Each point is compared with its successor, wrapping round at the end, so the last
            // point of a run of duplicates survives.
            if (dot(d, d) >= min_point_distance_sq) kept.push_back(q);
        }
        polygon = kept;
    }
}

// A float limit turned into a pixel index within [0, limit].
int clamp_to_index(float value, int limit) {
    // The negated test also sends NaN to 0. Both limits are checked before the cast, since
    // converting a float outside the range of int is undefined.
    if (!(value > 0)) return 0;
    if (value >= float(limit)) return limit;
    return int(value);
}

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

template <class Points>
PixelBox pixel_box(const Points& points, std::size_t count, int width, int height) {
    // At least one point is required.
    float min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
    for (std::size_t k = 1; k < count; ++k) {
        min_x = std::min(min_x, points[k].x);
        max_x = std::max(max_x, points[k].x);
        min_y = std::min(min_y, points[k].y);
        max_y = std::max(max_y, points[k].y);
    }
    PixelBox box;
    // The box is half open: points from 1.2 to 3.5 give x0 = 1 and x1 = 4, so pixels 1, 2 and 3. A
    // shape wholly beyond an edge of the image gets equal limits and an empty loop.
    box.x0 = min_x > 0 ? clamp_to_index(std::floor(min_x), width) : 0;
    box.y0 = min_y > 0 ? clamp_to_index(std::floor(min_y), height) : 0;
    box.x1 = clamp_to_index(std::ceil(max_x), width);
    box.y1 = clamp_to_index(std::ceil(max_y), height);
    return box;
}

// The triangle's sides as half-planes, to pass over the pixels of its bounding
// box that lie wholly outside one side without clipping them (about half of
// the box). The margin keeps every pixel the clipping could give a share.
class OutsideTest {
public:
    OutsideTest(const P& a, const P& b, const P& c) {
        // The sign tells which way the corners turn. The perpendicular taken below points inward
        // for a positive turn and is flipped for a negative one.
        const float turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        const P corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            const P& from = corners[k];
            const P& to = corners[(k + 1) % 3];
            const P along = to - from;
            const float l = length(along);
            // A side of zero length gets a zero normal and offset, so it never rejects a pixel.
            P inward = l > 0 ? P{-along.y / l, along.x / l} : P{0, 0};
            if (turn < 0) inward = {-inward.x, -inward.y};
            m_sides[k] = {inward, dot(from, inward)};
        }
    }

    // Whether every point of pixel (i, j) lies beyond one side.
    bool pixel_outside(int i, int j) const {
        const P corner{float(i), float(j)};
        for (const Side& side : m_sides) {
            // This is the projection of the pixel corner lying furthest inward. For the normal
            // (0.6, -0.8) that is corner (i + 1, j), so only 0.6 is added. If even this corner is
            // outside, the whole pixel is.
            const float reach = dot(corner, side.inward) + std::max(side.inward.x, 0.0f) + std::max(side.inward.y, 0.0f);
            if (reach < side.offset - margin) return true;
        }
        return false;
    }

private:
    static constexpr float margin = 1.0f / 64;
    struct Side {
        P inward;
        float offset = 0;
    };
    Side m_sides[3];
};

}  // namespace

ConvexPolygon::ConvexPolygon(std::initializer_list<CoveragePoint> points) {
    for (const auto& p : points) push_back(p);
}

void ConvexPolygon::push_back(const CoveragePoint& p) {
    // Points beyond the capacity are dropped without notice.
    if (m_count < capacity) m_points[m_count++] = p;
}

float triangle_area(const CoveragePoint& p, const CoveragePoint& q, const CoveragePoint& r) {
    const float l1 = distance(p, q);
    const float l2 = distance(q, r);
    const float l3 = distance(r, p);
    const float s = (l1 + l2 + l3) / 2;
    // Heron's formula, which ignores the winding: sides 3, 4 and 5 give s = 6, e = 36 and area 6.
    // Rounding can push e below zero for a nearly flat triangle, hence the test before the root.
    const float e = s * (s - l1) * (s - l2) * (s - l3);
    return e > 0 ? std::sqrt(e) : 0.0f;
}

float polygon_area(const ConvexPolygon& polygon) {
    if (polygon.size() < 3) return 0;
    float area = 0;
    // The fan from corner 0 sums unsigned areas, which is correct only for convex polygons.
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) area += triangle_area(polygon[0], polygon[k], polygon[k + 1]);
    return area;
}

float clipped_pixel_area(int i, int j, const ConvexPolygon& polygon) {
    const float fi = float(i), fj = float(j);
    // The first two sides pass through the pixel's low corner and face right and down; the other
    // two pass through the opposite corner and face back.
    const ClipSide sides[4] = {
        {{fi, fj}, {1, 0}, false},
        {{fi, fj}, {0, 1}, true},
        {{fi + 1, fj + 1}, {-1, 0}, false},
        {{fi + 1, fj + 1}, {0, -1}, true},
    };
    ConvexPolygon clipped = polygon;
    for (const ClipSide& side : sides) {
        if (clipped.size() < 3) return 0;
        clip_by(clipped, side);
    }
    return polygon_area(clipped);
}

ChannelSums average_texture_colour(Kiln::MemoryImage& texture, const ConvexPolygon& quad) {
    ChannelSums sums;
    const float area = polygon_area(quad);
    if (!(area > 0) || quad.size() == 0) return sums;
    const std::uint32_t* pixels = texture.pixels();
    if (!pixels) return sums;
    const PixelBox box = pixel_box(quad, quad.size(), texture.width, texture.height);
    for (int x = box.x0; x < box.x1; ++x) {
        for (int y = box.y0; y < box.y1; ++y) {
            const float c = clipped_pixel_area(x, y, quad);
            if (c == 0) continue;
            const std::uint32_t p = pixels[std::size_t(y) * std::size_t(texture.width) + std::size_t(x)];
            sums.red += c * float((p >> 16) & 0xFF);
            sums.green += c * float((p >> 8) & 0xFF);
            sums.blue += c * float(p & 0xFF);
            sums.alpha += c * float(p >> 24);
        }
    }
    // The divisor is the area of the whole quad, including any part off the texture. A quad lying
    // half outside over texels of 255 therefore averages 127.5, fading towards zero.
    sums.red /= area;
    sums.green /= area;
    sums.blue /= area;
    sums.alpha /= area;
    return sums;
}

TriangleMap::TriangleMap(const TexVertex& a, const TexVertex& b, const TexVertex& c)
    : m_a{a.x, a.y}, m_a_uv{a.u, a.v}, m_duv_b{b.u - a.u, b.v - a.v}, m_duv_c{c.u - a.u, c.v - a.v} {
    const P ab{b.x - a.x, b.y - a.y};
    const P ac{c.x - a.x, c.y - a.y};
    const float lab = length(ab);
    const float lac = length(ac);
    if (!(lab > 0) || !(lac > 0)) return;
    // Perpendicular to ab, turned towards c; perpendicular to ac, towards b.
    m_nc = {-ab.y / lab, ab.x / lab};
    if (dot(m_nc, ac) < 0) m_nc = {-m_nc.x, -m_nc.y};
    m_nb = {-ac.y / lac, ac.x / lac};
    if (dot(m_nb, ab) < 0) m_nb = {-m_nb.x, -m_nb.y};
    // These are the distances of c from line ab and of b from line ac. map divides by them, so a
    // triangle too flat for that is marked invalid.
    m_dc = dot(ac, m_nc);
    m_db = dot(ab, m_nb);
    m_valid = std::isfinite(m_dc) && std::isfinite(m_db) && m_dc > 1e-6f && m_db > 1e-6f;
}

CoveragePoint TriangleMap::map(const CoveragePoint& p) const {
    const P d = p - m_a;
    // s runs from 0 on line ac to 1 at b, and t from 0 on line ab to 1 at c. With a = (0, 0), b =
    // (4, 0) and c = (0, 2), the point (2, 1) gives s = t = 0.5, the texture point midway between
    // those of b and c.
    const float s = dot(d, m_nb) / m_db;
    const float t = dot(d, m_nc) / m_dc;
    return {m_a_uv.x + s * m_duv_b.x + t * m_duv_c.x, m_a_uv.y + s * m_duv_b.y + t * m_duv_c.y};
}

void coverage_fill_triangle(Kiln::MemoryImage& destination, Kiln::MemoryImage& texture, const TexVertex& a,
                            const TexVertex& b, const TexVertex& c) {
    for (const TexVertex* v : {&a, &b, &c}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->u) || !std::isfinite(v->v)) return;
    }
    const TriangleMap map(a, b, c);
    if (!map.valid()) return;
    const ConvexPolygon triangle{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
    if (!(polygon_area(triangle) > 0)) return;
    std::uint32_t* out = destination.pixels();
    if (!out || destination.width <= 0 || destination.height <= 0) return;
    const PixelBox box = pixel_box(std::array<P, 3>{P{a.x, a.y}, P{b.x, b.y}, P{c.x, c.y}}, 3, destination.width,
                                   destination.height);
    const float tw = float(texture.width);
    const float th = float(texture.height);
    const OutsideTest outside({a.x, a.y}, {b.x, b.y}, {c.x, c.y});
    bool changed = false;
    for (int i = box.x0; i < box.x1; ++i) {
        for (int j = box.y0; j < box.y1; ++j) {
            if (outside.pixel_outside(i, j)) continue;
            const float coverage = clipped_pixel_area(i, j, triangle);
            if (!(coverage > 0)) continue;
            const float fi = float(i), fj = float(j);
            ConvexPolygon quad;
            // The whole pixel is mapped even where the triangle covers only part of it, so edge
            // pixels can take in texels beyond the triangle's own texture area. Going round the
            // corners in order keeps the quad convex.
            for (const P& corner : {P{fi, fj}, P{fi + 1, fj}, P{fi + 1, fj + 1}, P{fi, fj + 1}}) {
                const P uv = map.map(corner);
                quad.push_back({uv.x * tw, uv.y * th});
            }
            const ChannelSums average = average_texture_colour(texture, quad);
            std::uint32_t& pixel = out[std::size_t(j) * std::size_t(destination.width) + std::size_t(i)];
            auto add = [coverage](std::uint32_t old, float part) {
                // The sum saturates and its fraction is cut off: 100 plus half of 200 gives 200,
                // while 200 plus all of 100 stops at 255, so no channel spills into its neighbour.
                const float sum = std::min(float(old) + coverage * part, 255.0f);
                return std::uint32_t(sum > 0 ? sum : 0.0f);
            };
            const std::uint32_t alpha = add(pixel >> 24, average.alpha);
            const std::uint32_t red = add((pixel >> 16) & 0xFF, average.red);
            const std::uint32_t green = add((pixel >> 8) & 0xFF, average.green);
            const std::uint32_t blue = add(pixel & 0xFF, average.blue);
            pixel = alpha << 24 | red << 16 | green << 8 | blue;
            changed = true;
        }
    }
    // The image is told once, after all pixels are written, and not at all when no pixel was
    // covered.
    if (changed) destination.bits_changed();
}

}  // namespace tovik::kiln
