/*
 * Draws level objects whose picture is recoloured and fitted into an arbitrary quad.
 * update_cache() keeps one entry per name: it adjusts the colours, shrinks the picture if needed,
 * cuts the quad into a mesh and fills the mesh into a ready image. draw() places that image by its
 * anchor and remembers entry and position. The bounds, hit tests and coordinate conversion answer
 * from that remembered state, so they need a draw() first. ObjShape passes such questions on
 * through a weak pointer.
 */
#include "gui/renderers/obj_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/float_color.h"
#include "gui/renderers/renderer.h"
#include "logic/contour.h"
#include "tovik/config_value.h"
#include "tovik/kiln/gui/coverage_fill.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

using logic::ObjDrawingParams;

LogChannel g_drawer_log("Tarnex.ObjDrawer", log_warning);
kiln::ConfigValueReadOnly<bool> g_draw_image_visible_box("debug/@draw_image_visible_box", false);

float length(const PointF& p) { return std::sqrt(p.x * p.x + p.y * p.y); }
PointF lerp(const PointF& a, const PointF& b, float f) { return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}; }

bool finite(const PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// --- Colours ---

// Also turns a value that is not a number (from hostile parameters) into 0.
float clamp255(float c) { return c > 0 ? (c > 255 ? 255.0f : c) : 0.0f; }

// The mean of the three channel means of the whole picture.
float mean_grey(const std::uint32_t* pixels, std::size_t count) {
    if (count == 0) return 0;
    // Doubles, because a float sum starts to round beyond 2^24, which about 65,800 white pixels
    // already reach.
    double r = 0, g = 0, b = 0;
    for (std::size_t k = 0; k < count; ++k) {
        r += double((pixels[k] >> 16) & 0xFF);
        g += double((pixels[k] >> 8) & 0xFF);
        b += double(pixels[k] & 0xFF);
    }
    return float((r / double(count) + g / double(count) + b / double(count)) / 3.0);
}

// --- Quad geometry ---

struct QuadBox {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

QuadBox quad_box(const ObjDrawingParams& params) {
    // Starts from corner 0 and not from zeros, so a quad lying wholly at negative coordinates gets
    // its true box.
    QuadBox box{params.corner(0).x, params.corner(0).y, params.corner(0).x, params.corner(0).y};
    for (int i = 1; i < 4; ++i) {
        box.min_x = std::min(box.min_x, params.corner(i).x);
        box.min_y = std::min(box.min_y, params.corner(i).y);
        box.max_x = std::max(box.max_x, params.corner(i).x);
        box.max_y = std::max(box.max_y, params.corner(i).y);
    }
    return box;
}

bool corners_finite(const ObjDrawingParams& params) {
    for (int i = 0; i < 4; ++i)
        if (!finite(params.corner(i))) return false;
    return true;
}

// Edge 3 asks for corner(4), so corner() has to wrap round to corner 0.
float edge_length(const ObjDrawingParams& params, int i) { return length(params.corner(i + 1) - params.corner(i)); }

bool is_rectangle(const ObjDrawingParams& params) {
    // Equal opposite edges alone also fit a slanted parallelogram; the equal diagonals rule it
    // out. The rectangle may be turned, and lengths may differ by 0.1 pixel.
    const float diagonal_a = length(params.corner(2) - params.corner(0));
    const float diagonal_b = length(params.corner(3) - params.corner(1));
    return std::fabs(edge_length(params, 0) - edge_length(params, 2)) <= 0.1f &&
           std::fabs(edge_length(params, 1) - edge_length(params, 3)) <= 0.1f &&
           std::fabs(diagonal_a - diagonal_b) <= 0.1f;
}

// --- The mesh ---

struct MeshVertex {
    // Place in the quad's pixel coordinates.
    PointF p;
    // Place in the picture, from 0 to 1 along each axis.
    PointF uv;
};

struct Cell {
    // In the order of the quad's corners: texture (0,0), (1,0), (1,1), (0,1) for the whole quad.
    // Edge i runs from v[i] to v[(i + 1) & 3]; splitting keeps this order.
    std::array<MeshVertex, 4> v;
};

float longest_cell_edge(const Cell& cell) {
    float longest = 0;
    for (int i = 0; i < 4; ++i) longest = std::max(longest, length(cell.v[(i + 1) & 3].p - cell.v[i].p));
    return longest;
}

logic::Line line_through(const PointF& a, const PointF& b) {
    const PointF d = b - a;
    const float l = length(d);
    // A point and a unit direction. Two equal points have no direction, so (1, 0) stands in and
    // avoids a division by zero.
    return {a, l > 0 ? PointF{d.x / l, d.y / l} : PointF{1, 0}};
}

// The work area of one build.
class MeshBuilder {
public:
    // Only a reference is kept, so the params must outlive the builder.
    explicit MeshBuilder(const ObjDrawingParams& params) : m_params(params) {}

    void build() {
        Cell whole{{MeshVertex{m_params.corner(0), {0, 0}}, MeshVertex{m_params.corner(1), {1, 0}},
                    MeshVertex{m_params.corner(2), {1, 1}}, MeshVertex{m_params.corner(3), {0, 1}}}};
        // The key is the cell's longest edge, which puts the next cell to split at the end of the
        // map.
        m_mesh.emplace(longest_cell_edge(whole), whole);
        // A rectangle maps the picture evenly, so a single cell is exact. Other quads have a
        // perspective that is only approximated by small cells.
        if (!is_rectangle(m_params)) subdivide();
    }

    std::vector<Cell> cells() const {
        std::vector<Cell> all = m_final;
        for (const auto& [key, cell] : m_mesh) all.push_back(cell);
        return all;
    }
    std::size_t cell_count() const { return m_mesh.size() + m_final.size(); }

private:
    // One cut across the edges k and k + 2 of a cell: the cut line through
    // the diagonals' crossing of the part between the fractions lo and hi
    // (of the edges) and through the vanishing point of the quad's edges
    // that run along it.
    struct Cut {
        // a lies on edge k, b on the opposite edge.
        PointF a, b;
        // The cut's fraction along the edge in the texture, not on the screen.
        float f = 0;
    };
    struct Edges {
        PointF p0, p1, q0, q1;  // edge k from p0 to p1; q0 opposite p0, q1 opposite p1
        PointF p0_uv, p1_uv, q0_uv, q1_uv;
        // 1 for a cut of constant u, 0 for one of constant v.
        int line_kind = 0;
    };

    // In perspective the crossing of the diagonals is the image of the middle, so the cut through
    // it lies halfway in the texture although its screen distances differ. Between the fractions 0
    // and 1 it gets 0.5, and between 0.5 and 1 it gets 0.75. False means no usable cut line was
    // found, and out is left alone.
    bool cut_between(const Edges& e, const Cut& lo, const Cut& hi, Cut& out) {
        // Counted over the whole build, failed cuts included, so that the total work is bounded.
        ++m_steps;
        const auto centre = logic::line_intersection(line_through(lo.a, hi.b), line_through(hi.a, lo.b));
        // If the diagonals do not cross, as in a collapsed cell, the mean of the four ends serves
        // as the centre.
        const PointF c = centre ? *centre : lerp(lerp(lo.a, hi.a, 0.5f), lerp(lo.b, hi.b, 0.5f), 0.5f);
        const logic::Line cut = m_params.centre_line(e.line_kind, c);
        const auto a = logic::line_intersection(cut, line_through(e.p0, e.p1));
        const auto b = logic::line_intersection(cut, line_through(e.q0, e.q1));
        if (!a || !b || !finite(*a) || !finite(*b)) return false;
        out = {*a, *b, (lo.f + hi.f) * 0.5f};
        return true;
    }

    bool split(const Cell& cell, Cell& low, Cell& high) {
        // Finds the longest edge, the first one on a tie. Starting at -1 lets a cell with edges of
        // length 0 choose edge 0.
        int k = 0;
        float longest = -1;
        for (int i = 0; i < 4; ++i) {
            const float l = length(cell.v[(i + 1) & 3].p - cell.v[i].p);
            if (l > longest) longest = l, k = i;
        }
        const int k1 = (k + 1) & 3, k2 = (k + 2) & 3, k3 = (k + 3) & 3;
        // The opposite edge is stored from k3 to k2 so that p and q run the same way. For k = 0, p
        // goes from corner 0 to 1 and q from corner 3 to 2.
        Edges e{cell.v[k].p,  cell.v[k1].p,  cell.v[k3].p,  cell.v[k2].p,
                cell.v[k].uv, cell.v[k1].uv, cell.v[k3].uv, cell.v[k2].uv,
                // Edges 0 and 2 run along u: the cut is a line of constant u.
                (k & 1) == 0 ? 1 : 0};
        const Cut lo_end{e.p0, e.q0, 0}, hi_end{e.p1, e.q1, 1};
        Cut cut;
        if (!cut_between(e, lo_end, hi_end, cut)) return false;
        auto low_length = [&](const Cut& c) { return std::max(length(c.a - e.p0), length(c.b - e.q0)); };
        auto high_length = [&](const Cut& c) { return std::max(length(e.p1 - c.a), length(e.q1 - c.b)); };
        const bool low_long = low_length(cut) > ObjDrawer::max_cell_length;
        const bool high_long = high_length(cut) > ObjDrawer::max_cell_length;
        // With both pieces short or both long the middle cut stands. With only the high piece too
        // long, the cut moves on through the fractions 0.75, 0.875 and so on; with only the low
        // piece, through 0.25, 0.125.
        if (low_long != high_long) {
            // Move the cut into the longer piece until the rest of the cell is
            // long enough itself.
            while (m_steps < ObjDrawer::max_split_steps) {
                Cut next;
                // A cut that cannot be made leaves the last good one in place.
                if (!(high_long ? cut_between(e, cut, hi_end, next) : cut_between(e, lo_end, cut, next))) break;
                cut = next;
                const float rest = high_long ? low_length(cut) : high_length(cut);
                if (rest > ObjDrawer::max_cell_length) break;
            }
        }
        // Linear interpolation is right here because f is already a texture fraction; the screen
        // point comes from the cut itself.
        const MeshVertex ca{cut.a, lerp(e.p0_uv, e.p1_uv, cut.f)};
        const MeshVertex cb{cut.b, lerp(e.q0_uv, e.q1_uv, cut.f)};
        // low keeps the corners k and k3, high keeps k1 and k2. Both take the same two cut points,
        // so no gap opens between them.
        low = cell;
        low.v[k1] = ca;
        low.v[k2] = cb;
        high = cell;
        high.v[k] = ca;
        high.v[k3] = cb;
        return true;
    }

    void subdivide() {
        m_steps = 0;
        if (cell_count() >= std::size_t(ObjDrawer::max_cells)) return;
        while (m_steps < ObjDrawer::max_split_steps && !m_mesh.empty()) {
            const auto largest = std::prev(m_mesh.end());
            // The last key is the largest, so once it is short enough all waiting cells are.
            if (largest->first <= ObjDrawer::max_cell_length) break;
            // A copy, because erasing the entry destroys the original.
            const Cell cell = largest->second;
            m_mesh.erase(largest);
            Cell low, high;
            if (!split(cell, low, high)) {
                // A cell that cannot be split is set aside whole. Put back, it would be the
                // largest again and use up the remaining steps.
                m_final.push_back(cell);
                continue;
            }
            const float low_key = longest_cell_edge(low), high_key = longest_cell_edge(high);
            // A key that is not a number would break the map's ordering, and an infinite one would
            // stay the largest, so the uncut cell is kept instead.
            if (!std::isfinite(low_key) || !std::isfinite(high_key)) {
                m_final.push_back(cell);
                continue;
            }
            m_mesh.emplace(low_key, low);
            m_mesh.emplace(high_key, high);
            // A split replaces one cell by two, so the count grows by one at a time and stops
            // exactly at the limit.
            if (cell_count() >= std::size_t(ObjDrawer::max_cells)) break;
        }
    }

    const ObjDrawingParams& m_params;
    std::multimap<float, Cell> m_mesh;
    std::vector<Cell> m_final;
    int m_steps = 0;
};

// --- Drawing the mesh ---

using kiln::TexVertex;

bool differs(const TexVertex& a, const TexVertex& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, du = a.u - b.u, dv = a.v - b.v;
    // Both distances have to be large enough: at least 0.1 pixel on the target and 0.001 in the
    // texture. Vertices that agree in either one count as the same and are merged, which drops
    // slivers.
    return dx * dx + dy * dy >= 0.01f && du * du + dv * dv >= 1e-6f;
}

// Keeps the part of the polygon with sign * (coordinate - limit) >= 0, the
// coordinate being u (axis 0) or v (axis 1).
std::vector<TexVertex> clip_texture(const std::vector<TexVertex>& in, int axis, float limit, float sign) {
    std::vector<TexVertex> out;
    auto value = [&](const TexVertex& t) { return sign * ((axis == 0 ? t.u : t.v) - limit); };
    auto keep = [&](const TexVertex& t) {
        if (out.empty() || differs(t, out.back())) out.push_back(t);
    };
    const std::size_t n = in.size();
    for (std::size_t k = 0; k < n; ++k) {
        const TexVertex& q = in[k];
        const TexVertex& r = in[(k + 1) % n];
        const float dq = value(q), dr = value(r);
        if (dq >= 0) keep(q);
        // Strict signs: a vertex exactly on the limit is kept by the line above and makes no
        // second crossing point.
        if ((dq < 0 && dr > 0) || (dq > 0 && dr < 0)) {
            // The crossing's share of the way from q to r: values of -1 and 3 give -1 / -4 = 0.25.
            const float t = dq / (dq - dr);
            keep({q.x + (r.x - q.x) * t, q.y + (r.y - q.y) * t, q.u + (r.u - q.u) * t, q.v + (r.v - q.v) * t});
        }
    }
    while (out.size() > 1 && !differs(out.back(), out.front())) out.pop_back();
    return out;
}

void draw_textured_triangle(Kiln::MemoryImage& target, Kiln::MemoryImage& texture, const TexVertex& a,
                            const TexVertex& b, const TexVertex& c) {
    std::vector<TexVertex> polygon{a, b, c};
    // The four sides of the picture, as u >= 0, u <= 1, v >= 0 and v <= 1. A rotated picture does
    // not fill its box, so its mesh can reach outside them.
    const struct {
        int axis;
        float limit, sign;
    } planes[4] = {{0, 0, 1}, {0, 1, -1}, {1, 0, 1}, {1, 1, -1}};
    for (const auto& plane : planes) {
        polygon = clip_texture(polygon, plane.axis, plane.limit, plane.sign);
        // Fewer than three vertices enclose no area, so nothing of the triangle shows the picture.
        if (polygon.size() < 3) return;
    }
    // Cutting a triangle by straight limits leaves a convex polygon, so a fan from its first
    // vertex covers it.
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
        kiln::coverage_fill_triangle(target, texture, polygon[0], polygon[k], polygon[k + 1]);
}

// Turns texture coordinates of the rotated picture's box into those of the
// unrotated source of size (w, h).
PointF unrotate(const PointF& uv, float angle, float w, float h) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float box_w = std::fabs(w * c) + std::fabs(h * s);
    const float box_h = std::fabs(h * c) + std::fabs(w * s);
    // x is taken from v and y from u, so the angle is measured from the vertical axis, and the
    // sine gives u below. An angle of 0 returns uv unchanged. After a quarter turn the box is h by
    // w, and its point (1, 0.5) comes from (0.5, 1) of the source.
    const float x = (uv.y - 0.5f) * box_h;
    const float y = (uv.x - 0.5f) * box_w;
    const float rho = std::sqrt(x * x + y * y);
    const float theta = std::atan2(y, x) - angle;
    return {rho * std::sin(theta) / w + 0.5f, rho * std::cos(theta) / h + 0.5f};
}

// The outline skin values.
struct OutlineLook {
    Kiln::Color color{255, 255, 255, 255};
    unsigned width = 0;
    unsigned alpha0 = 0;
    unsigned alpha1 = 0;
};

OutlineLook outline_look() {
    static const std::string node = "menu/game/ObjDrawer/contour_params";
    kiln::Skin& skin = kiln::common_skin();
    OutlineLook look;
    const std::string text = skin.string(node, "color");
    // Three numbers separated by semicolons, as in "255;128;0". Channels left out stay 0, so "255"
    // alone gives pure red.
    int channels[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int& channel : channels) {
        const std::size_t end = text.find(';', start);
        channel = std::atoi(text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    look.color = Kiln::Color(channels[0], channels[1], channels[2], 255);
    // Clamped before the conversion, since -1 would become a huge unsigned number.
    look.width = unsigned(std::max(0, skin.integer(node, "width")));
    look.alpha0 = unsigned(std::max(0, skin.integer(node, "alpha0")));
    look.alpha1 = unsigned(std::max(0, skin.integer(node, "alpha1")));
    return look;
}

// A float position as whole pixels, kept inside the int range.
int to_pixel(float v) {
    // The negated test also catches a value that is not a number. Converting such a value or one
    // out of range to int would be undefined.
    if (!(v > -1e9f)) return -1000000000;
    if (!(v < 1e9f)) return 1000000000;
    return int(v);
}

}  // namespace

void adjust_colours(Kiln::MemoryImage& source, Kiln::MemoryImage& target, const ObjDrawingParams& params,
                    const logic::PresentationData::Area* area) {
    const int w = source.width, h = source.height;
    // Both pictures must have the same size, as the target is written with the source's width;
    // otherwise the target stays untouched.
    if (w <= 0 || h <= 0 || target.width != w || target.height != h) return;
    const std::uint32_t* in = source.pixels();
    std::uint32_t* out = target.pixels();
    if (!in || !out) return;
    int left = 0, top = 0, right = w, bottom = h;
    // The area is cut to the picture. One that is empty or reversed makes the loops below run zero
    // times.
    if (area) {
        left = std::clamp(area->x0, 0, w);
        right = std::clamp(area->x1, 0, w);
        top = std::clamp(area->y0, 0, h);
        bottom = std::clamp(area->y1, 0, h);
    }
    // Taken over the whole picture even when only an area is redone, so that the area gets the
    // same contrast as the rest.
    const float mean = params.m_contrast != 0 ? mean_grey(in, std::size_t(w) * std::size_t(h)) : 0.0f;
    float hue = params.m_hue;
    if (hue < 0) hue += 2;
    // Places the hue on three stretches that blend between channel orders. Hue 0 gives 3 and
    // leaves the colour alone; 2/3 gives 2 and turns pure red to green; -2/3 wraps to 4/3, gives 1
    // and turns pure red to blue.
    const float t = 3 - 1.5f * hue;
    const float brightness = params.m_brightness * 255;
    const float alpha_k = params.m_alpha + 1;
    const float saturation_k = params.m_saturation + 1;
    for (int y = top; y < bottom; ++y) {
        // Mirroring is done on the reading side: in a picture 100 high, target row 0 takes source
        // row 99.
        const int sy = params.m_mirror_y ? h - 1 - y : y;
        for (int x = left; x < right; ++x) {
            const int sx = params.m_mirror_x ? w - 1 - x : x;
            const std::uint32_t p = in[std::size_t(sy) * std::size_t(w) + std::size_t(sx)];
            const FloatColor split = argb_to_floats(p);
            float a = split.a, r = split.r, g = split.g, b = split.b;
            // Colouring replaces the hue shift. Dark greys run from black to the tint and light
            // ones from the tint to white: with a tint of 200, grey 63.75 gives 100 and grey
            // 191.25 gives 227.5.
            if (params.m_colorize) {
                const float grey = (r + g + b) / 3;
                if (grey < 127.5f) {
                    r = params.m_tint[0] * grey / 127.5f;
                    g = params.m_tint[1] * grey / 127.5f;
                    b = params.m_tint[2] * grey / 127.5f;
                } else {
                    const float c = (grey - 127.5f) / 127.5f;
                    r = params.m_tint[0] * (1 - c) + 255 * c;
                    g = params.m_tint[1] * (1 - c) + 255 * c;
                    b = params.m_tint[2] * (1 - c) + 255 * c;
                }
            } else if (t <= 1) {
                const float nr = (1 - t) * r + t * g, ng = (1 - t) * g + t * b, nb = t * r + (1 - t) * b;
                r = nr, g = ng, b = nb;
            } else if (t <= 2) {
                const float u = t - 1;
                const float nr = (1 - u) * g + u * b, ng = u * r + (1 - u) * b, nb = (1 - u) * r + u * g;
                r = nr, g = ng, b = nb;
            } else {
                const float u = t - 2;
                const float nr = u * r + (1 - u) * b, ng = (1 - u) * r + u * g, nb = u * b + (1 - u) * g;
                r = nr, g = ng, b = nb;
            }
            // Only the upper end is cut here. A darkened channel may fall below 0 and go on so
            // into the contrast or saturation step; the later clamps bring it back.
            r = std::min(r + brightness, 255.0f);
            g = std::min(g + brightness, 255.0f);
            b = std::min(b + brightness, 255.0f);
            if (params.m_contrast != 0) {
                // Moves the channel away from the mean: 150 with a mean of 100 and a contrast of
                // 0.5 becomes 175.
                r = clamp255(r + (r - mean) * params.m_contrast);
                g = clamp255(g + (g - mean) * params.m_contrast);
                b = clamp255(b + (b - mean) * params.m_contrast);
            }
            if (params.m_saturation != 0) {
                // Spreads the channels about their own grey; a saturation of -1 makes the factor 0
                // and leaves pure grey.
                const float grey = (r + g + b) / 3;
                r = (r - grey) * saturation_k + grey;
                g = (g - grey) * saturation_k + grey;
                b = (b - grey) * saturation_k + grey;
            }
            // The packing below needs values from 0 to 255; a larger one would spill into the
            // neighbouring channel.
            r = clamp255(r), g = clamp255(g), b = clamp255(b);
            a = clamp255(a * alpha_k);
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
        }
    }
    target.bits_changed();
}

std::vector<std::array<PointF, 4>> obj_drawer_mesh(const ObjDrawingParams& params) {
    std::vector<std::array<PointF, 4>> out;
    // No mesh can be built from infinite or undefined corners, so the list is empty.
    if (!corners_finite(params)) return out;
    MeshBuilder mesh(params);
    mesh.build();
    for (const Cell& cell : mesh.cells()) out.push_back({cell.v[0].p, cell.v[1].p, cell.v[2].p, cell.v[3].p});
    return out;
}

ObjDrawer::ObjDrawer(ObjDrawerHost& host) : m_host(&host) {}

ObjDrawer::~ObjDrawer() = default;

// Returns the entry of the name, rebuilt only when the params differ or the presentation carries a
// changed region. A null result means that the data or the name is unknown; an entry without
// m_drawn means that there is nothing to draw. The early returns below rely on this difference.
ObjDrawer::CachePtr ObjDrawer::update_cache(const std::string& name, const ObjDrawingParams& params) {
    const logic::ObjsDataManager* data = m_host->objs_data();
    if (!data) return {};
    const logic::ObjsDataManager::PresentationPtr presentation = data->find_presentation(name);
    if (!presentation) return {};
    const logic::PresentationData::Area region = presentation->changed_area;
    // Widened to 64 bits so that the difference of two extreme ints cannot overflow.
    const bool region_empty = std::int64_t(region.x1) - region.x0 < 1 || std::int64_t(region.y1) - region.y0 < 1;

    const BasicStrDup<char> key(name);
    CachePtr entry;
    if (const auto found = m_cache.find(key); found != m_cache.end()) {
        entry = found->second;
        if (entry->m_params == params && region_empty) return entry;
        // The old copy carries the old colours, so dropping it forces a full colour pass below.
        if (!(entry->m_params == params)) entry->m_source.reset();
    } else {
        entry = boost::shared_ptr<PresentationCache>(new PresentationCache);
        entry->m_name = key;
        m_cache.emplace(key, entry);
    }

    const ImagePtr image = m_host->presentation_image(name);
    entry->m_params = params;
    entry->m_outline.reset();
    // Entries are rebuilt in place; the new number tells visible_box() that its stored trims are
    // out of date.
    ++entry->m_generation;
    // Cleared before the work starts, so that an early return does not leave the previous image
    // showing.
    entry->m_drawn.reset();
    if (!image || image->width <= 0 || image->height <= 0 || !image->pixels()) {
        entry->m_source.reset();
        return entry;
    }

    // The colour pass: into a new copy over the whole picture, or, while the
    // presentation carries a changed region, over that region of the copy
    // already made (when it still has the picture's size).
    const bool reuse = entry->m_source && !region_empty && entry->m_source->width == image->width &&
                       entry->m_source->height == image->height;
    if (!reuse) {
        auto source = std::make_shared<Kiln::MemoryImage>();
        source->allocate(image->width, image->height);
        source->rows = image->rows;
        source->columns = image->columns;
        entry->m_source = source;
    }
    adjust_colours(*image, *entry->m_source, params, reuse ? &region : nullptr);
    // The region is used up; left in place, it would cause a rebuild on the next call.
    presentation->changed_area = {};

    // The size of one cell before any shrinking. junction_point is measured against it, and
    // to_screen() divides by it.
    entry->m_width = float(entry->m_source->cell_width());
    entry->m_height = float(entry->m_source->cell_height());
    if (!(entry->m_width > 0) || !(entry->m_height > 0)) return entry;
    if (!corners_finite(params)) {
        g_drawer_log.begin() << "the quad of \"" << name << "\" is not finite; nothing is drawn" << end_line;
        return entry;
    }
    const QuadBox box = quad_box(params);
    const float box_w = box.max_x - box.min_x, box_h = box.max_y - box.min_y;
    // The negated tests also refuse a size that is not a number, and they bound the allocation
    // below.
    if (!(box_w < float(max_drawn_size)) || !(box_h < float(max_drawn_size))) {
        g_drawer_log.begin() << "the quad of \"" << name << "\" is " << box_w << " x " << box_h
                             << " pixels, more than the drawer builds; nothing is drawn" << end_line;
        return entry;
    }

    // Scaling down first: the mesh never shrinks the picture by more than 5 %.
    const float q = std::max(box_w / entry->m_width, box_h / entry->m_height);
    if (q < 0.95f) {
        const int w = std::max(1, int(entry->m_width * q + 0.5f));
        const int h = std::max(1, int(entry->m_height * q + 0.5f));
        auto scaled = std::make_shared<Kiln::MemoryImage>();
        scaled->allocate(w, h);
        scaled->clear();
        scaled->stretch_area(entry->m_source.get(), Kiln::Rect(0, 0, w, h),
                             Kiln::Rect(0, 0, entry->m_source->width, entry->m_source->height), Kiln::Rect(0, 0, w, h),
                             Kiln::Color(255, 255, 255, 255), Kiln::DRAW_MODE_NORMAL, false);
        entry->m_source = scaled;
    }

    const PointF offset{presentation->junction_point.x, presentation->junction_point.y};
    Kiln::MemoryImage& source = *entry->m_source;
    // An upright picture within half a pixel of its own size needs no resampling, so the colour
    // copy itself is shared as the drawn image and keeps its sharpness.
    if (is_rectangle(params) && params.m_angle == 0 &&
        std::fabs(edge_length(params, 0) - float(source.cell_width())) <= 0.5f &&
        std::fabs(edge_length(params, 1) - float(source.cell_height())) <= 0.5f) {
        entry->m_drawn = entry->m_source;
        entry->m_anchor = {offset.x * params.m_scale, offset.y * params.m_scale};
        return entry;
    }

    MeshBuilder mesh(params);
    mesh.build();

    auto drawn = std::make_shared<Kiln::MemoryImage>();
    // The extra pixel holds the fraction cut off by the conversion: a box 99.5 wide gets 100
    // pixels.
    drawn->allocate(int(box_w) + 1, int(box_h) + 1);
    drawn->clear();
    const PointF fraction{offset.x / entry->m_width, offset.y / entry->m_height};
    // The junction point is taken through the quad like the picture's own points, then made
    // relative to the box, whose upper left corner is the drawn image's origin.
    const PointF anchor = params.quad_point(fraction, entry->m_width, entry->m_height);
    entry->m_anchor = {anchor.x - box.min_x, anchor.y - box.min_y};

    const float sw = float(source.width), sh = float(source.height);
    for (const Cell& cell : mesh.cells()) {
        TexVertex v[4];
        for (int i = 0; i < 4; ++i) {
            // With an angle the quad frames the rotated picture's box, so its coordinates are
            // first turned back to the upright source.
            const PointF uv = params.m_angle == 0 ? cell.v[i].uv : unrotate(cell.v[i].uv, params.m_angle, sw, sh);
            v[i] = {cell.v[i].p.x - box.min_x, cell.v[i].p.y - box.min_y, uv.x, uv.y};
        }
        // The two triangles share the diagonal from corner 1 to corner 3 and together cover the
        // cell.
        draw_textured_triangle(*drawn, source, v[0], v[1], v[3]);
        draw_textured_triangle(*drawn, source, v[2], v[1], v[3]);
    }
    entry->m_drawn = drawn;
    return entry;
}

void ObjDrawer::draw(Kiln::Graphics& g, const std::string& name, const PointF& position,
                     const ObjDrawingParams& params, bool outline) {
    const CachePtr entry = update_cache(name, params);
    // A plain pointer into the cache, so whatever empties the cache has to clear it too, as
    // clear() does.
    m_current = entry.get();
    if (!m_current || !m_current->m_drawn) return;
    m_drawn_flag = true;
    // The upper left corner of the image, chosen so that the anchor falls on the requested
    // position.
    m_position = {position.x - m_current->m_anchor.x, position.y - m_current->m_anchor.y};
    Kiln::MemoryImage* drawn = m_current->m_drawn.get();
    if (m_host->draw_at_float())
        draw_image_placed(g, drawn, m_position.x, m_position.y);
    else
        g.draw_image(drawn, to_pixel(m_position.x), to_pixel(m_position.y));

    if (outline) {
        const OutlineLook look = outline_look();
        // Made on the first outlined drawing and kept until update_cache() rebuilds the entry and
        // drops it.
        if (!m_current->m_outline)
            m_current->m_outline = logic::create_contour(*drawn, m_current->m_params.m_alpha, look.color, look.width,
                                                         look.alpha0, look.alpha1, false);
        if (m_current->m_outline) {
            const int mode = g.get_draw_mode();
            g.set_draw_mode(Kiln::DRAW_MODE_ADDITIVE);
            // The outline starts look.width pixels to the left of and above the image: with a
            // width of 3 and the image at 100 it is placed at 97.
            draw_image_placed(g, m_current->m_outline.get(), m_position.x - float(look.width),
                              m_position.y - float(look.width));
            g.set_draw_mode(mode);
        }
    }
    if (g_draw_image_visible_box.value()) {
        const FloatRect box = visible_box();
        const Kiln::Color previous = g.get_color();
        g.set_color(Kiln::Color(255, 255, 255));
        g.draw_rect(to_pixel(box.left), to_pixel(box.top), to_pixel(box.right - box.left),
                    to_pixel(box.bottom - box.top));
        g.set_color(previous);
    }
}

// Tells whether drawing with these arguments would hide the whole area behind opaque pixels. In
// doubt it answers false, so tint, scaling, another draw mode or a fractional shift is enough to
// refuse.
bool ObjDrawer::covers(const Kiln::Graphics& g, const std::string& name, const PointF& position,
                       const logic::ObjDrawingParams& params, const Kiln::Rect& area) {
    if (area.is_empty()) return true;
    if (g.draw_mode != Kiln::DRAW_MODE_NORMAL || g.tint_images || g.scale_x != 1.0f || g.scale_y != 1.0f ||
        g.trans_x != std::trunc(g.trans_x) || g.trans_y != std::trunc(g.trans_y) || std::fabs(g.trans_x) > 1.0e6f ||
        std::fabs(g.trans_y) > 1.0e6f)
        return false;
    // May build the image ahead of draw(), which then finds it in the cache. The last drawn
    // position stays as it is.
    const CachePtr entry = update_cache(name, params);
    if (!entry || !entry->m_drawn) return false;
    const float x = position.x - entry->m_anchor.x, y = position.y - entry->m_anchor.y;
    // draw() takes the plain blit at whole pixels (at any place when the
    // host does not draw at fractions, by to_pixel).
    if (m_host->draw_at_float() && !(x == std::trunc(x) && y == std::trunc(y))) return false;
    // Keeps the sums of position and translation below well inside the int range and refuses
    // values that are not numbers.
    if (!(std::fabs(x) < 1.0e6f && std::fabs(y) < 1.0e6f)) return false;
    Kiln::MemoryImage& drawn = *entry->m_drawn;
    if (drawn.width <= 0 || drawn.height <= 0) return false;
    // Brings the two transparency flags up to date before they are read.
    drawn.scan_alpha_after_change();
    if (drawn.has_transparency || drawn.has_translucency) return false;
    const Kiln::Rect placed(to_pixel(x) + int(g.trans_x), to_pixel(y) + int(g.trans_y), drawn.width, drawn.height);
    // The overlap equals the area exactly when the image contains all of it.
    return placed.intersect(area) == area;
}

void ObjDrawer::draw_shadow(Kiln::Graphics& g, const std::string& shadow_name, const PointF& position,
                            const ObjDrawingParams& params) {
    // One shadow is kept at a time. A different name or different params replace it, so
    // alternating between two shadows redoes the colour pass each time.
    if (!(shadow_name == m_shadow_name && params == m_shadow_params)) {
        m_shadow_image.reset();
        const logic::ObjsDataManager* data = m_host->objs_data();
        const ImagePtr image = data && data->shadow_exists(shadow_name) ? m_host->shadow_image(shadow_name) : nullptr;
        if (image && image->width > 0 && image->height > 0 && image->pixels()) {
            m_shadow_name = shadow_name;
            m_shadow_params = params;
            auto adjusted = std::make_shared<Kiln::MemoryImage>();
            adjusted->allocate(image->width, image->height);
            adjusted->rows = image->rows;
            adjusted->columns = image->columns;
            adjust_colours(*image, *adjusted, params, nullptr);
            m_shadow_image = adjusted;
            // The spot gets a plain pointer; m_shadow_image keeps the picture alive for it.
            m_shadow_spot.set_animation(m_shadow_image.get());
            m_shadow_spot.play();
        } else {
            // A request without a result is remembered as well, so it is not looked up again at
            // the next drawing. Another name, other params or clear() lead to a new attempt.
            m_shadow_name = shadow_name;
            m_shadow_params = params;
            m_shadow_spot.stop();
        }
    }
    if (!m_shadow_image) return;
    // Only the colours are worked into the shadow's picture; angle and scale are applied by the
    // spot while drawing.
    m_shadow_spot.set_rotation(m_shadow_params.m_angle);
    m_shadow_spot.set_scale(m_shadow_params.m_scale);
    m_shadow_spot.set_position(position.x, position.y);
    m_shadow_spot.draw(g);
}

ImagePtr ObjDrawer::cached_image() const { return m_current ? m_current->m_drawn : nullptr; }

bool ObjDrawer::has_image() const { return m_current && m_current->m_source && m_current->m_drawn && m_drawn_flag; }

FloatRect ObjDrawer::bounds() const {
    if (!has_image()) return {};
    const QuadBox box = quad_box(m_current->m_params);
    // Uses the quad's own size, not that of the image, which can be up to a pixel larger.
    return {m_position.x, m_position.y, m_position.x + (box.max_x - box.min_x),
            m_position.y + (box.max_y - box.min_y)};
}

FloatRect ObjDrawer::visible_box() {
    if (!has_image()) return {};
    // The entry's address is not enough, since a rebuild keeps it; the generation shows that the
    // pixels changed. The scan over all pixels thus runs once per build while the same entry stays
    // current.
    if (m_trims.entry != m_current || m_trims.generation != m_current->m_generation) {
        Kiln::MemoryImage& image = *m_current->m_drawn;
        const int w = image.cell_width(), h = image.cell_height();
        const std::uint32_t* pixels = image.pixels();
        const float alpha_k = m_current->m_params.m_alpha;
        int first_x = w, last_x = -1, first_y = h, last_y = -1;
        for (int y = 0; pixels && y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (logic::is_visible_pixel(pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)],
                                            alpha_k)) {
                    first_x = std::min(first_x, x);
                    last_x = std::max(last_x, x);
                    first_y = std::min(first_y, y);
                    last_y = std::max(last_y, y);
                }
        // No visible pixel: the trims become 0 on the left and top and the full size on the right
        // and bottom, which shrinks the box to about nothing.
        if (last_x < 0) first_x = first_y = 0, last_x = last_y = -1;
        // Stores margins rather than coordinates, so they stay valid when the object moves. With w
        // 100 and visible columns 10 to 79, the left margin is 10 and the right one 20.
        m_trims = {m_current, m_current->m_generation, first_x, first_y, w - (last_x + 1), h - (last_y + 1)};
    }
    const FloatRect b = bounds();
    return {b.left + float(m_trims.left), b.top + float(m_trims.top), b.right - float(m_trims.right),
            b.bottom - float(m_trims.bottom)};
}

bool ObjDrawer::contains(const PointF& point) const {
    if (!has_image()) return false;
    Kiln::MemoryImage& image = *m_current->m_drawn;
    const float dx = point.x - m_position.x, dy = point.y - m_position.y;
    const int w = image.cell_width(), h = image.cell_height();
    // Checked as floats first, because converting a far away or undefined value to int is not
    // defined. Offsets just above -1 pass and are cut to pixel 0, so -0.4 tests the first column.
    if (!(dx > -1.0f && dx < float(w) && dy > -1.0f && dy < float(h))) return false;
    const int x = int(dx), y = int(dy);
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const std::uint32_t* pixels = image.pixels();
    return pixels &&
           logic::is_visible_pixel(pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)],
                                   m_current->m_params.m_alpha);
}

PointF ObjDrawer::to_screen(const PointF& point) const {
    if (!has_image()) return {0, 0};
    const ObjDrawingParams& params = m_current->m_params;
    const QuadBox box = quad_box(params);
    // The point is given in pixels of the unshrunk picture. Neither size can be 0 here, because
    // update_cache() builds no drawn image then.
    const PointF q = params.quad_point({point.x / m_current->m_width, point.y / m_current->m_height},
                                       m_current->m_width, m_current->m_height);
    return {m_position.x + q.x - box.min_x, m_position.y + q.y - box.min_y};
}

// The shape holds a weak pointer, so it does not keep the drawer alive. The drawer itself has to
// be owned by a shared pointer for the link to work.
boost::shared_ptr<ObjShape> ObjDrawer::make_shape() { return boost::shared_ptr<ObjShape>(new ObjShape(weak_from_this())); }

void ObjDrawer::clear() {
    m_cache.clear();
    m_current = nullptr;
    m_shadow_image.reset();
    m_shadow_name.clear();
    m_shadow_params = ObjDrawingParams();
    m_shadow_spot.stop();
    // A new entry could get the address and generation of a deleted one, so the old trims must not
    // survive.
    m_trims = {};
}

// --- The hit shape ---

bool ObjShape::is_valid() const {
    // Locking keeps the drawer alive for the length of the call. Once it is gone, the shape is
    // invalid, its boxes are empty and it contains no point.
    const auto drawer = m_drawer.lock();
    return drawer && drawer->has_image();
}

logic::Shape::Box ObjShape::bounding_box() const {
    const auto drawer = m_drawer.lock();
    if (!drawer) return {};
    const FloatRect r = drawer->bounds();
    return {{r.left, r.top}, {r.right, r.bottom}};
}

logic::Shape::Box ObjShape::visible_box() const {
    const auto drawer = m_drawer.lock();
    if (!drawer) return {};
    const FloatRect r = drawer->visible_box();
    return {{r.left, r.top}, {r.right, r.bottom}};
}

bool ObjShape::contains(const PointF& point) const {
    const auto drawer = m_drawer.lock();
    return drawer && drawer->contains(point);
}

PointF ObjShape::to_screen(const PointF& point) const {
    const auto drawer = m_drawer.lock();
    return drawer ? drawer->to_screen(point) : PointF{0, 0};
}

void ObjShape::reset() {
    // The shape has no state besides its link, so the request goes to the drawer and concerns all
    // shapes made from it.
    if (const auto drawer = m_drawer.lock()) drawer->forget_current();
}

}  // namespace tovik::game::gui
