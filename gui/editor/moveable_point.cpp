/*
 * Turns mouse movement into changes of a place's current position: either its point or the quad
 * its picture is drawn into. The press fixes the grab offset, then each drag_to hands move_to both
 * an absolute target and the step since the last call. The place handle uses the target, the
 * corner handle the step. The position is looked up again for every move, and a place without one
 * is left as it is.
 */
#include "gui/editor/moveable_point.h"

#include <cmath>

#include "logic/game.h"
#include "logic/place.h"

namespace tovik::game::gui {

namespace {

float dot(const VectorF& a, const VectorF& b) { return a.x * b.x + a.y * b.y; }

VectorF to_vector(const PointF& p) { return {p.x, p.y}; }

// The unit vector from `from` to `to`; zero when they coincide.
VectorF unit_between(const PointF& from, const PointF& to) { return normalize(from.vector_to(to)); }

PointF handle_of(const logic::Game& game, logic::Place& place, unsigned index) {
    const logic::Position* position = place.current_position(game);
    if (!position) return {};
    const PointF at = position_on_field(game, *position);
    const logic::ObjDrawingParams& params = position->m_params;
    if (index < 4) return at + to_vector(params.corner(int(index)));
    // Indices 4 to 7 are sides: 7 is the side from corner 3 to corner (3 + 1) & 3 = 0.
    const int side = int(index - 4);
    const PointF a = params.corner(side), b = params.corner((side + 1) & 3);
    return at + VectorF((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

}  // namespace

// A missing window or plane skips its step, so the point goes on unshifted or unmapped.
PointF screen_to_plane(const logic::Game& game, int window, int plane, const PointF& point) {
    PointF p = point;
    if (const math::Rect2F* rect = game.window(window)) p = PointF(p.x - rect->x, p.y - rect->y);
    if (const auto on = game.plane(plane)) p = on->to_plane(p);
    return p;
}

MoveablePoint::MoveablePoint(const logic::Game& game, logic::Place& place, const PointF& handle, const PointF& mouse)
    : m_grab_offset(mouse - handle), m_last_mouse(mouse), m_game(&game), m_place(&place) {}

void MoveablePoint::drag_to(const PointF& mouse) {
    // A press at (110, 55) on a handle at (100, 50) keeps the offset (10, 5), so a mouse at (120,
    // 55) gives the target (110, 50).
    const PointF target = mouse - m_grab_offset;
    const VectorF delta = m_last_mouse.vector_to(mouse);
    move_to(target, delta);
    m_last_mouse = mouse;
}

logic::Position* MoveablePoint::position() const { return m_place->current_position(*m_game); }

MoveablePoint_Place::MoveablePoint_Place(const logic::Game& game, logic::Place& place, const PointF& mouse)
    : MoveablePoint(game, place,
                    place.current_position(game) ? position_on_field(game, *place.current_position(game)) : PointF(),
                    mouse) {}

void MoveablePoint_Place::move_to(const PointF& target, const VectorF&) {
    if (logic::Position* at = position())
        at->m_point = screen_to_plane(*m_game, at->m_window, at->m_plane, target);
}

MoveablePoint_TextureCorner::MoveablePoint_TextureCorner(const logic::Game& game, logic::Place& place, unsigned index,
                                                         const PointF& mouse)
    : MoveablePoint(game, place, handle_of(game, place, index & 7u), mouse), m_index(index & 7u) {}

void MoveablePoint_TextureCorner::move_to(const PointF&, const VectorF& delta) {
    logic::Position* at = position();
    if (!at) return;
    logic::ObjDrawingParams& params = at->m_params;
    if (m_index >= 4) {
        const int side = int(m_index - 4);
        const logic::Line line = params.edge_line(side);
        // Only the part of the step along the side counts; the part across it is dropped.
        params.shift_edge(side, dot(to_vector(line.direction), delta));
        return;
    }
    const int c = int(m_index);
    if (m_locked < 0) {
        // The neighbours before and after, wrapping round: corner 0 has 3 and 1.
        const int p = (c + 3) & 3, n = (c + 1) & 3;
        const VectorF s1 = unit_between(params.corner(p), params.corner(c));
        const VectorF s2 = unit_between(params.corner(n), params.corner(c));
        const float v = std::fabs(dot(s1, delta)), w = std::fabs(dot(s2, delta));
        // The side with the longer projection wins, and a tie goes to n. Nothing resets m_locked,
        // so the choice holds for as long as this handle lives.
        if (v * v >= lock_threshold || w * w >= lock_threshold) m_locked = v > w ? p : n;
        // Until a movement decides the side, nothing moves.
        if (m_locked < 0) return;
    }
    // s points from the locked neighbour to the corner, so a movement away from the neighbour
    // gives a positive amount.
    const VectorF s = unit_between(params.corner(m_locked), params.corner(c));
    params.stretch_edge(logic::edge_between(c, m_locked), dot(s, delta));
}

}  // namespace tovik::game::gui
