// The regions over which the jigsaw puzzle scatters its pieces: a zone can
// tell whether it holds a point, give its centre, a radius that bounds it,
// its area and a random point inside it. A box is an axis-parallel
// rectangle (x0 <= x < x1, y0 <= y < y1); a compound is a union of zones.
//
// A box of negative width or height is empty: its area is 0, so a compound
// never picks it while another child has area.
//
// Zones are stored objects: a zone alone is one version byte 0; a box two
// version bytes 0 and its four floats; a compound two version bytes 0, its
// children as a counted list of shared holders (a child held twice is one
// object again when read), then its centre, radius and area. Null children
// read from a stream are dropped.
//
// Random numbers come from the C runtime's rand() (platform::crt_rand) unless
// a test puts another source in place (set_zone_rand).
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "tovik/factory.h"
#include "tovik/geometry.h"
#include "tovik/stream.h"

namespace tovik::puzzle {

using ZoneRand = int (*)();
// The random source of every zone; null puts platform::crt_rand back.
void set_zone_rand(ZoneRand rand);
int zone_rand();

// The float nearest to 1 / 32767: rand() * k covers 0..1, both ends included.
inline constexpr float zone_rand_scale = 3.0518509e-05f;

class Zone : public io::Object {
public:
    ~Zone() override;
    virtual bool contains(float x, float y) const = 0;
    virtual float radius() const = 0;
    virtual float area() const = 0;
    virtual math::Point2<float> random_point() const = 0;
    virtual math::Point2<float> center() const = 0;
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

class ZoneBox : public Zone {
public:
    ZoneBox() = default;
    ZoneBox(float x0, float y0, float x1, float y1) { set(x0, y0, x1, y1); }
    void set(float x0, float y0, float x1, float y1);

    bool contains(float x, float y) const override;
    // Half the diagonal.
    float radius() const override;
    // 0 for a box of negative width or height.
    float area() const override;
    // Two rand() calls, r1 then r2: x = x0 + r2 (x1 - x0) k,
    // y = y0 + (y1 - y0) (r1 k).
    math::Point2<float> random_point() const override;
    math::Point2<float> center() const override;
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

class ZoneCompound : public Zone {
public:
    // Appends the child; the centre becomes the mean of the children's
    // centres, the area their sum, the radius the farthest reach of a child
    // from the centre.
    void add(boost::shared_ptr<Zone> child);

    bool contains(float x, float y) const override;
    float radius() const override { return m_radius; }
    float area() const override { return m_area; }
    // A point of pick_child(), or the centre without children.
    math::Point2<float> random_point() const override;
    math::Point2<float> center() const override { return m_center; }
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // A child chosen with a probability proportional to its area (one rand()
    // call); children without area are passed over while the others have
    // area; with no area at all, the first child; null without children.
    boost::shared_ptr<Zone> pick_child() const;

    const std::vector<boost::shared_ptr<Zone>>& children() const { return m_children; }

private:
    std::vector<boost::shared_ptr<Zone>> m_children;
    float m_area = 0.0f;
    math::Point2<float> m_center{0.0f, 0.0f};
    float m_radius = 0.0f;
};

}  // namespace tovik::puzzle

TOVIK_CLASS_NAME(tovik::puzzle::ZoneBox, tovik::class_names::puzzle_zone_box)
TOVIK_CLASS_NAME(tovik::puzzle::ZoneCompound, tovik::class_names::puzzle_zone_compound)
