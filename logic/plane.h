// One depth layer of the scene: a picture area of its own size placed at an
// offset on the screen. The planes scroll sideways with a parallax: each
// moves by how much wider than the screen it is, relative to the first.
#pragma once

#include <boost/shared_ptr.hpp>
#include <vector>

#include "logic/obj_drawing_params.h"
#include "tovik/factory.h"
#include "tovik/geometry.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

class Plane : public io::Object {
public:
    Plane() = default;
    Plane(const math::Vector2F& offset, float width, float height)
        : m_offset(offset), m_width(width), m_height(height) {}

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    PointF to_level(const PointF& p) const { return {p.x + m_offset.x, p.y + m_offset.y}; }
    PointF to_plane(const PointF& p) const { return {p.x - m_offset.x, p.y - m_offset.y}; }

    const math::Vector2F& offset() const { return m_offset; }
    void set_offset(const math::Vector2F& offset) { m_offset = offset; }
    float width() const { return m_width; }
    float height() const { return m_height; }

private:
    math::Vector2F m_offset;
    float m_width = 0;
    float m_height = 0;
};

using Planes = std::vector<boost::shared_ptr<Plane>>;

// A plane of that size centred on a screen of lx by ly pixels.
boost::shared_ptr<Plane> make_centred_plane(float width, float height, int lx, int ly);

// How far the first plane may move for a scroll by dx on a screen `screen_width`
// wide: its left edge stays at or left of the screen's, its right edge at or
// right of the screen's.
float scroll_limit(const Planes& planes, float dx, float screen_width);
// Scrolls every plane by its share of the first plane's movement. When the
// first plane is exactly as wide as the screen, it cannot move and neither
// do the others.
void scroll_planes(Planes& planes, float dx, float screen_width);

// Version byte 0, then the planes as a container of shared pointers.
void write_planes(io::OStream& out, const Planes& planes);
// Empties the list first; an empty pointer in the stream fails it.
void read_planes(io::IStream& in, Planes& planes);

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::Plane, tovik::class_names::plane)
