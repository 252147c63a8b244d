/*
 * Implements the scatter zones: geometry, random points and stream storage for a box and for a
 * union of zones. A compound caches centre, area and radius, which add() recomputes and read()
 * takes from the stream, so its queries need no walk over the children except contains() and the
 * weighted choice in pick_child(). Random draws go through zone_rand(), whose source is one global
 * shared by every zone.
 */
#include "puzzle/zones.h"

#include <algorithm>
#include <cmath>

#include "platform/crt_rand.h"
#include "tovik/boost_io.h"

namespace tovik::puzzle {

namespace {

ZoneRand g_zone_rand = nullptr;

// Consumes the byte and drops its value; false means only that no byte could be read.
bool read_version(io::IStream& in) {
    std::uint8_t version = 0;
    return in.read_byte(version);
}

}  // namespace

TOVIK_REGISTER_FACTORY(ZoneBox);
TOVIK_REGISTER_FACTORY(ZoneCompound);

void set_zone_rand(ZoneRand rand) { g_zone_rand = rand; }

int zone_rand() { return g_zone_rand ? g_zone_rand() : platform::crt_rand(); }

Zone::~Zone() = default;

void Zone::write(io::OStream& out) const { out.write_byte(std::uint8_t{0}); }

void Zone::read(io::IStream& in) { read_version(in); }

void ZoneBox::write(io::OStream& out) const {
    Zone::write(out);
    out.write_byte(std::uint8_t{0});
    out.write_8(x0, y0);
    out.write_8(x1, y1);
}

void ZoneBox::read(io::IStream& in) {
    // The first byte belongs to the Zone part and the second to the derived class, in the order
    // write() puts them out.
    if (!read_version(in) || !read_version(in)) return;
    if (in.read_8(x0, y0)) in.read_8(x1, y1);
}

void ZoneCompound::write(io::OStream& out) const {
    Zone::write(out);
    out.write_byte(std::uint8_t{0});
    io::write_container(out, m_children,
                        [](io::OStream& o, const boost::shared_ptr<Zone>& child) { io::write_shared(o, child); });
    out.write_8(m_center.x, m_center.y);
    out.write_dword(m_radius);
    out.write_dword(m_area);
}

void ZoneCompound::read(io::IStream& in) {
    if (!read_version(in) || !read_version(in)) return;
    const bool read = io::read_container(in, m_children, [](io::IStream& i, boost::shared_ptr<Zone>& child) {
        io::read_shared(i, child);
        return i.ok();
    });
    // Done before the early return, so that even after a failed read no null child is left for the
    // loops that dereference every child.
    std::erase(m_children, nullptr);
    if (!read) return;
    if (in.read_8(m_center.x, m_center.y) && in.read_dword(m_radius)) in.read_dword(m_area);
}

void ZoneBox::set(float nx0, float ny0, float nx1, float ny1) {
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
}

bool ZoneBox::contains(float x, float y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }

math::Point2<float> ZoneBox::center() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }

float ZoneBox::radius() const {
    const math::Point2<float> c = center();
    return std::hypot(c.x - x0, c.y - y0);
}

float ZoneBox::area() const {
    // The negated comparisons also turn a NaN corner into area 0.
    if (!(x1 > x0) || !(y1 > y0)) return 0.0f;
    return (y1 - y0) * (x1 - x0);
}

math::Point2<float> ZoneBox::random_point() const {
    const int r1 = zone_rand();
    const int r2 = zone_rand();
    const float fy = float(r1) * zone_rand_scale;
    return {x0 + float(r2) * (x1 - x0) * zone_rand_scale, y0 + (y1 - y0) * fy};
}

// A null child is ignored. The radius needs a second pass because it is measured from the finished
// centre. Boxes (0,0)-(2,2) and (4,0)-(6,2) give centre (3,1), area 8 and radius 2 + 1.41.
void ZoneCompound::add(boost::shared_ptr<Zone> child) {
    if (!child) return;
    m_children.push_back(std::move(child));
    float sx = 0.0f, sy = 0.0f, area = 0.0f;
    for (const auto& c : m_children) {
        const math::Point2<float> p = c->center();
        sx += p.x;
        sy += p.y;
        area += c->area();
    }
    const float n = float(m_children.size());
    m_center = {sx / n, sy / n};
    m_area = area;
    m_radius = 0.0f;
    for (const auto& c : m_children) {
        const math::Point2<float> p = c->center();
        m_radius = std::max(m_radius, std::hypot(p.x - m_center.x, p.y - m_center.y) + c->radius());
    }
}

bool ZoneCompound::contains(float x, float y) const {
    for (const auto& c : m_children)
        if (c->contains(x, y)) return true;
    return false;
}

boost::shared_ptr<Zone> ZoneCompound::pick_child() const {
    if (m_children.empty()) return {};
    const float r = float(zone_rand()) * zone_rand_scale;
    if (!(m_area > 0.0f)) return m_children.front();
    // Walks the children, using up a random share of the total area. With areas 30 and 70 and r =
    // 0.5, c starts at 50, the first child leaves 20, and the second is chosen.
    float c = m_area * r;
    boost::shared_ptr<Zone> last_with_area;
    for (const auto& child : m_children) {
        const float a = child->area();
        // Without this skip, r = 0 would choose an empty child standing first.
        if (!(a > 0.0f)) continue;
        last_with_area = child;
        if (c - a <= 0.0f) return child;
        c -= a;
    }
    // Rounding may leave a sliver past the last child: it is the last one's.
    return last_with_area;
}

math::Point2<float> ZoneCompound::random_point() const {
    const boost::shared_ptr<Zone> child = pick_child();
    return child ? child->random_point() : m_center;
}

}  // namespace tovik::puzzle
