/*
 * Scrolls layers of different widths together and stores them. scroll_planes passes the wanted
 * movement through scroll_limit, which cuts it at the first plane's edges, then scales the result
 * for each further plane by its spare width. The movement is subtracted from the offsets, so a
 * positive one shifts the first plane left.
 */
#include "logic/plane.h"

#include "tovik/boost_io.h"
#include "tovik/class_names.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(Plane);

void Plane::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_8(m_offset.x, m_offset.y);
    out.write_8(m_width, m_height);
}

void Plane::read(io::IStream& in) {
    std::uint8_t version = 0;
    float x = 0, y = 0, w = 0, h = 0;
    // The values go into locals first, so a failed read leaves the plane as it was.
    if (!in.read_byte(version) || !in.read_8(x, y) || !in.read_8(w, h)) return;
    m_offset = {x, y};
    m_width = w;
    m_height = h;
}

boost::shared_ptr<Plane> make_centred_plane(float width, float height, int lx, int ly) {
    return boost::shared_ptr<Plane>(
        new Plane({(static_cast<float>(lx) - width) / 2, (static_cast<float>(ly) - height) / 2}, width, height));
}

float scroll_limit(const Planes& planes, float dx, float screen_width) {
    if (planes.empty() || !planes.front()) return 0;
    const float x = planes.front()->offset().x;
    const float w = planes.front()->width();
    // With x -100, width 1500 and screen 1000, dx 50 gives t -150 and returns 50, while dx 600
    // gives t -700, which is held at -500 and returns 400.
    float t = x - dx;
    if (t > 0) t = 0;
    if (t + w < screen_width) t = screen_width - w;
    return x - t;
}

void scroll_planes(Planes& planes, float dx, float screen_width) {
    if (planes.empty() || !planes.front()) return;
    const float d = scroll_limit(planes, dx, screen_width);
    const float base = planes.front()->width() - screen_width;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        Plane* plane = planes[i].get();
        if (!plane) continue;
        float f = 1;
        if (i != 0) {
            // A first plane as wide as the screen never moves (d is 0):
            // the others stay too rather than take a 0/0 factor.
            if (base == 0) continue;
            // With a screen of 1000 and a first plane of 1500, a plane of 1250 gets 250 / 500 =
            // 0.5 and moves half as far.
            f = (plane->width() - screen_width) / base;
        }
        math::Vector2F offset = plane->offset();
        offset.x += f * -d;
        plane->set_offset(offset);
    }
}

void write_planes(io::OStream& out, const Planes& planes) {
    out.write_byte(std::uint8_t{0});
    io::write_container(out, planes, [](io::OStream& o, const boost::shared_ptr<Plane>& p) { io::write_shared(o, p); });
}

void read_planes(io::IStream& in, Planes& planes) {
    planes.clear();
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    io::read_container(in, planes, [](io::IStream& i, boost::shared_ptr<Plane>& p) {
        io::read_shared(i, p);
        if (i.ok() && !p) i.setstate(io::Stream::failbit);
        return i.ok();
    });
}

}  // namespace tovik::game::logic
