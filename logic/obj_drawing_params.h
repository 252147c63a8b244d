// How one picture is drawn in one position: its colour adjustments, its
// mirroring and rotation, and the drawing quad into which it is drawn.
//
// The quad is four corners relative to the position's point (0 top left,
// 1 top right, 2 bottom right, 3 bottom left). An editor drags the corners to
// give the picture perspective, so the quad is treated as the perspective
// image of a unit square: every operation here finds points by repeated
// perspective halving (diagonals and vanishing points) rather than by solving
// a projective transform.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "tovik/geometry.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::logic {

using PointF = math::Point2<float>;

// A point and a unit direction.
struct Line {
    PointF point;
    PointF direction;
};

// Where two lines meet; none when they are (nearly) parallel.
std::optional<PointF> line_intersection(const Line& a, const Line& b);

// The edge joining two adjacent corners: the smaller index, except 3 for the
// pair 0 and 3.
int edge_between(int a, int b);
// The corners next to corner 0 (1, 3) or corner 1 (0, 2).
std::pair<int, int> corner_neighbours(int i);
// (i & 1, 1 - (i & 1), i >> 1).
std::tuple<int, int, int> split_index(int i);

// Three points of a parallelogram and the fourth made from them.
struct Parallelogram {
    bool m_unset = true;
    PointF p0, p1, p2, p3;

    Parallelogram() = default;
    Parallelogram(const PointF& a, const PointF& b, const PointF& c) { set(a, b, c); }
    // p3 = p0 + (p2 - p1).
    void set(const PointF& a, const PointF& b, const PointF& c);
};

class ObjDrawingParams {
public:
    // The version the stream form is written with.
    static constexpr std::uint8_t stream_version = 6;
    static constexpr float default_size = 128.0f;
    static constexpr float default_pivot = 0.5f;

    ObjDrawingParams() { reset(); }

    // Every field to its default, the corners from the default size and pivot.
    void reset();

    friend bool operator==(const ObjDrawingParams&, const ObjDrawingParams&) = default;

    // Corner i (0..3), writable.
    PointF& corner(int i) { return m_corners[static_cast<std::size_t>(i & 3)]; }
    const PointF& corner(int i) const { return m_corners[static_cast<std::size_t>(i & 3)]; }
    // The line of edge i: its start corner and the unit direction to its end.
    Line edge_line(int i) const;
    // The edge with the longest edge vector (corner i+1 minus corner i); the
    // first one wins a tie.
    int longest_edge() const;
    // Where the diagonals cross; corner 0 when they do not.
    PointF centre() const;
    // The perspective image through `point` of the line v = const (j = 0) or
    // u = const (j = 1).
    Line centre_line(int j, const PointF& point) const;

    // Where the picture point p (fractions of the unrotated picture of
    // width w and height h) lands in the quad, the rotation included.
    PointF quad_point(const PointF& p, float width, float height) const;
    // The point's fraction in the bounding box of the rotated picture.
    PointF rotated_tex_coords(const PointF& p, float width, float height) const;
    // The quad point of texture coordinates (u, v), found by halving.
    PointF map_tex_coords(const PointF& uv) const;

    // Fits the quad to a picture of another size and pivot so that the new
    // pivot lands where the old one was and the perspective stays. A size
    // that is not a finite positive number counts as 128 x 128, a pivot that
    // is not finite as the middle.
    void set_image(const PointF& size, const PointF& pivot);
    // Rotates the picture inside the quad, the quad growing or shrinking to
    // its bounding box about the pivot. False (nothing changed) when the quad
    // cannot be fitted.
    bool set_angle(float angle);
    // Scales the quad about the pivot; logs "set_scale(<s>)". False (nothing
    // changed) when the quad cannot be fitted.
    bool set_scale(float scale);

    // The editor's edge drags, kept short of the vanishing point of the
    // edge's line and the opposite edge's line, and at least 1 long.
    void stretch_edge(int i, float amount);
    void shift_edge(int i, float amount);

    // Grows the quad to the perspective image of the square from (-1, -1) to
    // (2, 2). False, the quad unchanged, when that cannot be built.
    bool grow();
    // Scales the quad about a point: its distances to the left, right, top
    // and bottom sides (in quad widths and heights) become the wanted ones.
    // False, the quad unchanged, when that cannot be done.
    bool fit(float left, float right, float top, float bottom, float want_left, float want_right, float want_top,
             float want_bottom);

    void write(io::OStream& out) const;
    // Reads any version from 0 to 6; see the source for the defaults of the
    // fields older versions lack.
    void read(io::IStream& in);

    float m_brightness = 0;
    float m_contrast = 0;
    float m_saturation = 0;
    float m_hue = 0;
    float m_alpha = 0;
    std::array<float, 3> m_extra{};
    bool m_colorize = false;
    std::array<float, 3> m_tint{};
    bool m_mirror_x = false;
    bool m_mirror_y = false;
    float m_angle = 0;
    float m_scale = 1.0f;
    std::array<PointF, 4> m_corners{};
    PointF m_size{default_size, default_size};
    PointF m_pivot{default_pivot, default_pivot};

private:
    bool fit_about(float sx, float sy, const PointF& uv);
    void drag_edge(int i, float move_end, float move_start);
};

}  // namespace tovik::game::logic
