/*
 * Computes where points of a picture land in its drawing quad, and rebuilds the quad when the
 * picture's size, pivot, angle or scale changes. Point queries pass from picture fractions through
 * the rotated bounding box to the quad, where repeated halving finds the point. The resizing
 * operations share one path: they state the wanted distances from the pivot to the four sides, the
 * quad is grown until it covers them, and the new corners are then looked up inside it. Because
 * the corners are only meaningful together with the stored size, pivot, angle and scale, those
 * fields are updated after the fit that reads their old values.
 */
#include "logic/obj_drawing_params.h"

#include <cmath>

#include "tovik/exception.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

namespace {

PointF add(const PointF& a, const PointF& b) { return {a.x + b.x, a.y + b.y}; }
PointF sub(const PointF& a, const PointF& b) { return {a.x - b.x, a.y - b.y}; }
PointF mul(const PointF& a, float s) { return {a.x * s, a.y * s}; }
PointF mean(const PointF& a, const PointF& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }
float dot(const PointF& a, const PointF& b) { return a.x * b.x + a.y * b.y; }
float cross(const PointF& a, const PointF& b) { return a.x * b.y - a.y * b.x; }
float length2(const PointF& a) { return dot(a, a); }
bool finite(const PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The unit vector along `v`; (0, 0) stays (0, 0).
PointF unit(const PointF& v) {
    // The comparison below also fails for a NaN length, so such a vector comes back as (0, 0) too.
    const float length = std::sqrt(length2(v));
    return length > 0 ? PointF{v.x / length, v.y / length} : PointF{};
}

// Coincident points give a zero direction, which line_intersection then reports as no meeting
// point.
Line line_through(const PointF& from, const PointF& to) { return {from, unit(sub(to, from))}; }

// NaN gives 0 as well, which grow() relies on to refuse a point it cannot place.
int sign_of(float value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

// Edge i runs from kEdgeStart[i] to kEdgeEnd[i]: top, right (upwards),
// bottom, left (upwards).
constexpr int kEdgeStart[4] = {0, 2, 3, 3};
// Opposite edges i and i + 2 run the same way, so their directions agree in an unskewed quad and
// either one can stand for both when they are parallel.
constexpr int kEdgeEnd[4] = {1, 1, 2, 0};

// The step limits of the halving.
constexpr int kMaxHalvings = 1000;
// A squared length, so halving stops when no edge is longer than 0.1. A 128 x 128 square needs 11
// halvings: 10 leave edges of 0.125, 11 leave 0.0625.
constexpr float kSmallestEdge2 = 0.01f;
// Growth triples the quad each time; beyond this many the numbers are gone.
constexpr int kMaxGrowths = 40;

// A quad corner with the texture coordinates it stands for; the halving narrows both together.
struct Vertex {
    PointF point;
    PointF uv;
};

// Where the diagonals of four points cross (corner 0 when they do not).
PointF diagonal_centre(const PointF& p0, const PointF& p1, const PointF& p2, const PointF& p3) {
    // In perspective the middle of the square is the crossing of the diagonals, not the average of
    // the corners.
    const auto centre = line_intersection(line_through(p1, p3), line_through(p0, p2));
    return centre ? *centre : p0;
}

// The cut of the line from a to b with `other`, or the plain midpoint of a
// and b when they do not meet (the quads met in play are convex and always
// meet).
PointF cut_or_mid(const PointF& a, const PointF& b, const Line& other) {
    const auto cut = line_intersection(line_through(a, b), other);
    return cut ? *cut : mean(a, b);
}

}  // namespace

// Solves with cross products and walks t along b. For a = (0, 0) towards (1, 0) and b = (5, -3)
// towards (0, 1), e is 1 and t is 3, giving (5, 0). Reversing either direction does not change the
// result.
std::optional<PointF> line_intersection(const Line& a, const Line& b) {
    const PointF& q1 = a.point;
    const PointF& d1 = a.direction;
    const PointF& q2 = b.point;
    const PointF& d2 = b.direction;
    const float e = d2.y * d1.x - d1.y * d2.x;
    // With unit directions e is the sine of the angle between the lines. The negated test also
    // turns away NaN, and a zero direction gives e = 0.
    if (!(std::fabs(e) >= 1e-6f)) return std::nullopt;
    const float t = (d1.x * (q1.y - q2.y) - d1.y * (q1.x - q2.x)) / e;
    return add(q2, mul(d2, t));
}

int edge_between(int a, int b) {
    if ((a == 0 && b == 3) || (a == 3 && b == 0)) return 3;
    return a < b ? a : b;
}

std::pair<int, int> corner_neighbours(int i) { return i == 0 ? std::pair{1, 3} : std::pair{0, 2}; }

// For example, 2 gives (0, 1, 1) and 3 gives (1, 0, 1).
std::tuple<int, int, int> split_index(int i) { return {i & 1, 1 - (i & 1), i >> 1}; }

// The points go round the outline, so p3 lies opposite p1: (0, 0), (4, 0), (4, 2) give p3 = (0,
// 2).
void Parallelogram::set(const PointF& a, const PointF& b, const PointF& c) {
    p0 = a;
    p1 = b;
    p2 = c;
    p3 = add(a, sub(c, b));
    m_unset = false;
}

void ObjDrawingParams::reset() {
    m_brightness = m_contrast = m_saturation = m_hue = m_alpha = 0;
    m_extra = {};
    m_colorize = false;
    m_tint = {};
    m_mirror_x = m_mirror_y = false;
    m_angle = 0;
    m_scale = 1.0f;
    m_size = {default_size, default_size};
    m_pivot = {default_pivot, default_pivot};
    const float w = m_size.x;
    const float h = m_size.y;
    const float px = m_pivot.x;
    const float py = m_pivot.y;
    // Places the pivot at the position's point, (0, 0). With the defaults the corners run from
    // (-64, -64) to (64, 64). They must match m_size and m_pivot, since later fits measure from
    // those.
    m_corners[0] = {-px * w, -py * h};
    m_corners[1] = {(1 - px) * w, -py * h};
    m_corners[2] = {(1 - px) * w, (1 - py) * h};
    m_corners[3] = {-px * w, (1 - py) * h};
}

Line ObjDrawingParams::edge_line(int i) const {
    i &= 3;
    return line_through(corner(kEdgeStart[i]), corner(kEdgeEnd[i]));
}

// Compares squared lengths, which keeps the order without roots. Starting from -1 lets even a
// zero-length edge be chosen.
int ObjDrawingParams::longest_edge() const {
    int best = 0;
    float best_length = -1;
    for (int i = 0; i < 4; ++i) {
        const float length = length2(sub(corner((i + 1) & 3), corner(i)));
        if (length > best_length) {
            best_length = length;
            best = i;
        }
    }
    return best;
}

PointF ObjDrawingParams::centre() const { return diagonal_centre(corner(0), corner(1), corner(2), corner(3)); }

// Lines that are parallel in the picture share a vanishing point in the quad, so the wanted line
// joins it to the point. If the two edges are parallel, or the point is the vanishing point
// itself, the first edge's direction is used.
Line ObjDrawingParams::centre_line(int j, const PointF& point) const {
    const Line first = edge_line(j == 0 ? 0 : 1);
    const Line second = edge_line(j == 0 ? 2 : 3);
    if (const auto vanishing = line_intersection(first, second)) {
        const PointF direction = unit(sub(point, *vanishing));
        if (length2(direction) > 0) return {point, direction};
    }
    return {point, first.direction};
}

// Turns the point about the picture's middle in polar form, the angle being measured from the y
// axis, hence sine for x and cosine for y. A 128 x 64 picture at a quarter turn sends (1, 0.5) to
// about (0.5, 0): the middle of its right side reaches the top of the box.
PointF ObjDrawingParams::rotated_tex_coords(const PointF& p, float width, float height) const {
    const float dx = (p.x - 0.5f) * width;
    const float dy = (p.y - 0.5f) * height;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float phi = std::atan2(dx, dy) + m_angle;
    const float c = std::cos(m_angle);
    const float s = std::sin(m_angle);
    return {r * std::sin(phi) / (std::fabs(width * c) + std::fabs(height * s)) + 0.5f,
            r * std::cos(phi) / (std::fabs(height * c) + std::fabs(width * s)) + 0.5f};
}

PointF ObjDrawingParams::map_tex_coords(const PointF& target) const {
    Vertex v[4] = {{corner(0), {0, 0}}, {corner(1), {1, 0}}, {corner(2), {1, 1}}, {corner(3), {0, 1}}};
    for (int step = 0; step < kMaxHalvings; ++step) {
        float longest = 0;
        for (int i = 0; i < 4; ++i) longest = std::fmax(longest, length2(sub(v[(i + 1) & 3].point, v[i].point)));
        // The negated test also ends the search when no length is usable, because fmax drops NaN
        // and leaves 0.
        if (!(longest > kSmallestEdge2)) break;

        // Texture coordinates halve evenly while the point is the perspective centre; this pairing
        // is what carries the perspective into the result.
        const Vertex c{diagonal_centre(v[0].point, v[1].point, v[2].point, v[3].point), mean(v[0].uv, v[2].uv)};
        const Line h = centre_line(0, c.point);
        const Line vl = centre_line(1, c.point);
        // The line of constant u cuts the top and bottom edges, the line of constant v the left
        // and right ones.
        const Vertex m01{cut_or_mid(v[0].point, v[1].point, vl), mean(v[0].uv, v[1].uv)};
        const Vertex m12{cut_or_mid(v[1].point, v[2].point, h), mean(v[1].uv, v[2].uv)};
        const Vertex m23{cut_or_mid(v[2].point, v[3].point, vl), mean(v[2].uv, v[3].uv)};
        const Vertex m30{cut_or_mid(v[3].point, v[0].point, h), mean(v[3].uv, v[0].uv)};

        // A target exactly on the middle goes to the right or lower quarter, so exactly one branch
        // applies.
        const bool left = target.x < c.uv.x;
        const bool upper = target.y < c.uv.y;
        if (left && upper) {
            v[1] = m01, v[2] = c, v[3] = m30;
        } else if (!left && upper) {
            v[0] = m01, v[2] = m12, v[3] = c;
        } else if (!left && !upper) {
            v[0] = c, v[1] = m12, v[3] = m23;
        } else {
            v[0] = m30, v[1] = c, v[2] = m23;
        }
    }
    // Returns the middle of the last small quad, so even a corner is approximate: (0, 0) in the
    // default quad gives (-63.96875, -63.96875).
    return diagonal_centre(v[0].point, v[1].point, v[2].point, v[3].point);
}

PointF ObjDrawingParams::quad_point(const PointF& p, float width, float height) const {
    return map_tex_coords(rotated_tex_coords(p, width, height));
}

// Takes the corners as (0, 0), (1, 0), (1, 1), (0, 1) and extends each edge line by one square
// both ways, using only line crossings. The eight points found lie in pairs on the four outer
// sides, whose crossings are the new corners.
bool ObjDrawingParams::grow() {
    const PointF c = centre();
    const Line h = centre_line(0, c);
    const Line v = centre_line(1, c);
    const auto m01 = line_intersection(line_through(corner(0), corner(1)), v);
    const auto m12 = line_intersection(line_through(corner(1), corner(2)), h);
    const auto m23 = line_intersection(line_through(corner(2), corner(3)), v);
    const auto m30 = line_intersection(line_through(corner(3), corner(0)), h);
    if (!m01 || !m12 || !m23 || !m30) return false;

    const Line edges[4] = {edge_line(0), edge_line(1), edge_line(2), edge_line(3)};
    enum { top, right, bottom, left };
    // Each new point: the corner and far midpoint whose line makes it, and
    // the edge line it is cut from (and so continues).
    struct Cut {
        int corner;
        PointF midpoint;
        int edge;
    };
    // In square coordinates the first cut runs from (0, 1) through (0.5, 0) and meets the right
    // edge's line at (1, -1); the second gives (0, -1). Together they fix the outer top side. The
    // pairs must stay in this order for the outer lines built below.
    const Cut cuts[8] = {
        {3, *m01, right}, {2, *m01, left},   {3, *m12, top},  {0, *m12, bottom},
        {1, *m23, left},  {0, *m23, right},  {2, *m30, top},  {1, *m30, bottom},
    };
    PointF points[8];
    for (int i = 0; i < 8; ++i) {
        const auto point = line_intersection(line_through(corner(cuts[i].corner), cuts[i].midpoint), edges[cuts[i].edge]);
        if (!point) return false;
        // A cut beyond the vanishing point lands on the wrong side of the
        // opposite edge: the square cannot be grown in this perspective.
        const int edge = cuts[i].edge;
        const Line& opposite = edges[(edge + 2) & 3];
        const float side_point = cross(opposite.direction, sub(*point, opposite.point));
        const float side_corner = cross(opposite.direction, sub(corner(kEdgeStart[edge]), opposite.point));
        // A sign of 0 means the point lies on the opposite edge's line or is NaN, and is refused
        // too.
        if (!(sign_of(side_point) != 0 && sign_of(side_point) == sign_of(side_corner))) return false;
        points[i] = *point;
    }
    const Line outer_top = line_through(points[1], points[0]);
    const Line outer_right = line_through(points[2], points[3]);
    const Line outer_bottom = line_through(points[4], points[5]);
    const Line outer_left = line_through(points[6], points[7]);
    const auto c0 = line_intersection(outer_left, outer_top);
    const auto c1 = line_intersection(outer_top, outer_right);
    const auto c2 = line_intersection(outer_right, outer_bottom);
    const auto c3 = line_intersection(outer_bottom, outer_left);
    if (!c0 || !c1 || !c2 || !c3) return false;
    if (!finite(*c0) || !finite(*c1) || !finite(*c2) || !finite(*c3)) return false;
    // The corners are replaced only after every check, which keeps the quad intact on a false
    // return.
    m_corners = {*c0, *c1, *c2, *c3};
    return true;
}

// Works in widths and heights of the starting quad. With left and right 0.5 and 1 wanted on both
// sides, one growth gives 1.5 each; the new sides then lie at 1/6 and 5/6 of the grown width of 3,
// which is 2 wide.
bool ObjDrawingParams::fit(float left, float right, float top, float bottom, float want_left, float want_right,
                           float want_top, float want_bottom) {
    // NaN would make every comparison in the loop false and pass as a finished fit.
    for (const float value : {left, right, top, bottom, want_left, want_right, want_top, want_bottom})
        if (!std::isfinite(value)) return false;

    // A failure at any step leaves the quad as it was: a half-fitted quad
    // would no longer match the size, angle or scale it is kept with.
    const std::array<PointF, 4> saved = m_corners;
    // Each growth moves every side out by the quad's current width or height, which triples: 1,
    // then 3, then 9.
    float step = 1;
    int growths = 0;
    while (left < want_left || right < want_right || top < want_top || bottom < want_bottom) {
        if (growths++ >= kMaxGrowths || !grow()) {
            m_corners = saved;
            return false;
        }
        left += step;
        right += step;
        top += step;
        bottom += step;
        step *= 3;
    }
    const float side_left = (left - want_left) / (left + right);
    const float side_right = 1 - (right - want_right) / (left + right);
    const float side_top = (top - want_top) / (top + bottom);
    const float side_bottom = 1 - (bottom - want_bottom) / (top + bottom);
    // The lookups read m_corners, still the grown quad, so all four results are collected before
    // any is stored.
    const std::array<PointF, 4> fitted = {
        map_tex_coords({side_left, side_top}), map_tex_coords({side_right, side_top}),
        map_tex_coords({side_right, side_bottom}), map_tex_coords({side_left, side_bottom})};
    for (int i = 0; i < 4; ++i) {
        // Refuses a result with a side shorter than 1, so a collapsed quad is not kept.
        if (!finite(fitted[i]) || length2(sub(fitted[(i + 1) & 3], fitted[i])) < 1) {
            m_corners = saved;
            return false;
        }
    }
    m_corners = fitted;
    return true;
}

// Expresses the pivot as distances to the box sides, then asks for the new box: sx and sy are its
// size relative to the present one, uv the pivot's fraction within it. Scaling by 2 about the
// middle turns 0.5 into 1 on each side.
bool ObjDrawingParams::fit_about(float sx, float sy, const PointF& uv) {
    const PointF pivot = rotated_tex_coords(m_pivot, m_size.x, m_size.y);
    return fit(pivot.x, 1 - pivot.x, pivot.y, 1 - pivot.y, sx * uv.x, sx * (1 - uv.x), sy * uv.y, sy * (1 - uv.y));
}

void ObjDrawingParams::set_image(const PointF& size_asked, const PointF& pivot_asked) {
    PointF size = size_asked;
    if (!(std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0 && size.y > 0))
        size = {default_size, default_size};
    const PointF pivot = finite(pivot_asked) ? pivot_asked : PointF{default_pivot, default_pivot};
    // Skipping the fit matters here: a refit looks the corners up approximately and would shift
    // them slightly.
    if (size == m_size && pivot == m_pivot) return;
    // When the resize cannot be fitted, the second try keeps the extent and only moves the quad to
    // suit the new pivot. Size and pivot are stored whatever the outcome.
    if (!fit_about(size.x / m_size.x, size.y / m_size.y, rotated_tex_coords(pivot, size.x, size.y)))
        fit_about(1, 1, rotated_tex_coords(pivot, m_size.x, m_size.y));
    m_size = size;
    m_pivot = pivot;
}

bool ObjDrawingParams::set_angle(float angle) {
    if (angle == m_angle) return true;
    const float w = m_size.x;
    const float h = m_size.y;
    const float c_old = std::cos(m_angle), s_old = std::sin(m_angle);
    const float c_new = std::cos(angle), s_new = std::sin(angle);
    // Ratio of the rotated bounding boxes. Turning a 128 x 64 picture from 0 to a quarter turn
    // gives sx = 64 / 128 = 0.5 and sy = 128 / 64 = 2.
    const float sx = (std::fabs(w * c_new) + std::fabs(h * s_new)) / (std::fabs(w * c_old) + std::fabs(h * s_old));
    const float sy = (std::fabs(h * c_new) + std::fabs(w * s_new)) / (std::fabs(h * c_old) + std::fabs(w * s_old));
    if (!fit_about(sx, sy, rotated_tex_coords(m_pivot, w, h))) return false;
    // Stored last, because the fit measures the present box with the old angle.
    m_angle = angle;
    return true;
}

bool ObjDrawingParams::set_scale(float scale) {
    if (scale == m_scale) return true;
    begin_log_message(unnamed_info_channel(), "set_scale(") << scale << ")" << std::endl;
    // The quad already carries the old scale, so only the ratio is applied: from 1.5 to 3 is a
    // factor of 2. A scale of 0 would collapse the sides, and the fit refuses it.
    const float factor = scale / m_scale;
    if (!fit_about(factor, factor, rotated_tex_coords(m_pivot, m_size.x, m_size.y))) return false;
    m_scale = scale;
    return true;
}

// Moves the ends apart by equal amounts, so the edge lengthens by twice the amount about its
// middle; a negative amount shortens it.
void ObjDrawingParams::stretch_edge(int i, float amount) { drag_edge(i, amount, -amount); }

// Moves both ends the same way, so the edge slides along its own line at the same length.
void ObjDrawingParams::shift_edge(int i, float amount) { drag_edge(i, amount, amount); }

// Moves both ends along the edge's own line. The limits are applied in order: minimum length
// first, then the end nearer the vanishing point, then the farther end, whose limit depends on the
// nearer one.
void ObjDrawingParams::drag_edge(int i, float move_end, float move_start) {
    i &= 3;
    PointF& a = corner(kEdgeStart[i]);
    PointF& b = corner(kEdgeEnd[i]);
    const PointF along = sub(b, a);
    const float length = std::sqrt(length2(along));
    const PointF u = unit(along);
    float mb = move_end;
    float ma = move_start;
    // Shrinks both moves in proportion so the length ends at 1. Length 10 with moves -8 and 8
    // gives factor -9 / -16 = 0.5625, so the moves become -4.5 and 4.5. A pure shift has no
    // difference to divide by and skips this.
    if (std::fabs(mb - ma) > 1e-6f && length + (mb - ma) < 1) {
        const float factor = (1 - length) / (mb - ma);
        mb *= factor;
        ma *= factor;
    }
    if (const auto x = line_intersection(edge_line(i), edge_line((i + 2) & 3))) {
        // Signed distances from each end to the meeting point; a move with the same sign as its
        // distance heads towards it.
        float db = dot(sub(*x, b), u);
        float da = dot(sub(*x, a), u);
        const bool a_near = std::fabs(da) <= std::fabs(db);
        float& near_move = a_near ? ma : mb;
        float& far_move = a_near ? mb : ma;
        const float near_distance = a_near ? da : db;
        float far_distance = a_near ? db : da;
        if (sign_of(near_move) == sign_of(near_distance) && std::fabs(near_distance) - 1 < std::fabs(near_move)) {
            // Stops the nearer end 1 short: distance 5 with move 8 becomes move 4. The farther end
            // must then stop 2 short, so the ends stay 1 apart, and its distance is reduced by 1
            // for the check below.
            near_move = (std::fabs(near_distance) - 1) * static_cast<float>(sign_of(near_distance));
            if (std::fabs(far_distance) >= 1)
                far_distance -= static_cast<float>(sign_of(far_distance));
            else
                far_move = (std::fabs(far_distance) - 2) * static_cast<float>(sign_of(far_distance));
        }
        if (sign_of(far_move) == sign_of(far_distance) && std::fabs(far_distance) - 1 < std::fabs(far_move))
            far_move = (std::fabs(far_distance) - 1) * static_cast<float>(sign_of(far_distance));
    }
    // The ends are references into m_corners, so they are written only after the edge lines and
    // distances have been taken from them.
    b = add(b, mul(u, mb));
    a = add(a, mul(u, ma));
}

// The order of fields is the format: read() must take them in the same sequence, with later
// additions at the end.
void ObjDrawingParams::write(io::OStream& out) const {
    out.write_byte(stream_version);
    out.write_dword(m_brightness);
    out.write_dword(m_contrast);
    out.write_dword(m_saturation);
    out.write_dword(m_hue);
    out.write_dword(m_alpha);
    out.write_dword(m_angle);
    out.write_dword(m_scale);
    out.write_bool(m_colorize);
    for (const float t : m_tint) out.write_dword(t);
    for (const PointF& c : m_corners) out.write_8(c.x, c.y);
    out.write_8(m_size.x, m_size.y);
    out.write_8(m_pivot.x, m_pivot.y);
    out.write_bool(m_mirror_x);
    out.write_bool(m_mirror_y);
    for (const float e : m_extra) out.write_dword(e);
}

// Version 3 and earlier end after the corners, 4 adds size and pivot, 5 the mirroring and 6 the
// extra values. A failed read returns at once, keeping the fields already read and leaving the
// rest as they were, so the object may hold a mixture.
void ObjDrawingParams::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    if (!in.read_dword(m_brightness) || !in.read_dword(m_contrast) || !in.read_dword(m_saturation) ||
        !in.read_dword(m_hue) || !in.read_dword(m_alpha) || !in.read_dword(m_angle) || !in.read_dword(m_scale) ||
        !in.read_bool(m_colorize))
        return;
    for (float& t : m_tint)
        if (!in.read_dword(t)) return;
    for (PointF& c : m_corners)
        if (!in.read_8(c.x, c.y)) return;
    // Before version 4 the quad was always made for a 128 x 128 picture
    // pivoted in its middle, whatever its corners are now.
    if (version < 4) {
        m_size = {default_size, default_size};
        m_pivot = {default_pivot, default_pivot};
    } else if (!in.read_8(m_size.x, m_size.y) || !in.read_8(m_pivot.x, m_pivot.y)) {
        return;
    }
    if (version < 5) {
        m_mirror_x = m_mirror_y = false;
    } else if (!in.read_bool(m_mirror_x) || !in.read_bool(m_mirror_y)) {
        return;
    }
    // The extra values came with version 6; older records leave them alone.
    if (version >= 6)
        for (float& e : m_extra)
            if (!in.read_dword(e)) return;
}

}  // namespace tovik::game::logic
