// The level editor's handles: while the left button is held one of them
// follows the mouse, the point of the selected place or a corner or side
// midpoint of the quad its object picture is drawn into.
//
// A handle keeps the offset between the mouse and its point from the press
// on; drag_to, once per drawn frame, moves it by the mouse.
#pragma once

#include "gui/base/play_field_helpers.h"

namespace tovik::game::logic {
class Game;
class Place;
class Position;
}  // namespace tovik::game::logic

namespace tovik::game::gui {

// A field point as a point of the position's plane: less the origin of the
// position's window, then onto the plane.
PointF screen_to_plane(const logic::Game& game, int window, int plane, const PointF& point);

class MoveablePoint {
public:
    // `handle`: the handle's field point; `mouse`: the mouse at the press.
    MoveablePoint(const logic::Game& game, logic::Place& place, const PointF& handle, const PointF& mouse);
    virtual ~MoveablePoint() = default;

    // target = mouse - grab offset; delta = mouse - the mouse of the
    // previous move.
    void drag_to(const PointF& mouse);
    virtual void move_to(const PointF& target, const VectorF& delta) = 0;

    const PointF& grab_offset() const { return m_grab_offset; }

protected:
    // The place's current position; null when it has none.
    logic::Position* position() const;

    PointF m_grab_offset;
    PointF m_last_mouse;
    const logic::Game* m_game;
    logic::Place* m_place;
};

// The place's point.
class MoveablePoint_Place : public MoveablePoint {
public:
    MoveablePoint_Place(const logic::Game& game, logic::Place& place, const PointF& mouse);
    void move_to(const PointF& target, const VectorF& delta) override;
};

// Corner 0 to 3 of the object quad, or 4 to 7 the midpoint of the side from
// corner index - 4 to the next corner. A side slides along its own line; a
// corner is locked to one neighbour by the first movement that runs nearly
// along one of its two sides (squared projection of at least 0.97 of the
// movement's direction; a shorter one is consumed and moves nothing), then
// it follows the mouse along that side while the neighbour moves the other
// way.
class MoveablePoint_TextureCorner : public MoveablePoint {
public:
    static constexpr float lock_threshold = 0.97f;

    MoveablePoint_TextureCorner(const logic::Game& game, logic::Place& place, unsigned index, const PointF& mouse);
    void move_to(const PointF& target, const VectorF& delta) override;

    unsigned index() const { return m_index; }
    int locked() const { return m_locked; }

private:
    unsigned m_index;
    int m_locked = -1;
};

}  // namespace tovik::game::gui
