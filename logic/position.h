// One position of a marked place: the point on one plane of one window, the
// drawing order within the plane, visibility, and how the object and its
// shadow are drawn there. Also the size and pivot of a picture as the
// interface side reports them.
#pragma once

#include <cstdint>
#include <string>

#include "logic/obj_drawing_params.h"

namespace tovik::game::logic {

class Position {
public:
    static constexpr std::uint8_t stream_version = 1;

    Position() = default;
    Position(std::int32_t window, std::int32_t plane, const PointF& point, std::int32_t level, bool visible)
        : m_window(window), m_plane(plane), m_point(point), m_level(level), m_visible(visible) {}

    friend bool operator==(const Position&, const Position&) = default;

    // Free bytes kept with the position (the lighting of dark levels keeps
    // its settings in them).
    const std::string& data() const { return m_data; }
    void set_data(std::string data) { m_data = std::move(data); }

    void write(io::OStream& out) const;
    // Version 0 has no data bytes: they are emptied.
    void read(io::IStream& in);

    std::int32_t m_window = 0;
    std::int32_t m_plane = -1;  // -1: no plane
    PointF m_point;
    std::int32_t m_level = 0;  // drawing order within the plane, smaller first
    bool m_visible = false;
    ObjDrawingParams m_params;
    ObjDrawingParams m_shadow_params;
    std::string m_data;
};

// A picture's size in pixels and its pivot as a fraction of that size.
struct ImageParams {
    float m_width = ObjDrawingParams::default_size;
    float m_height = ObjDrawingParams::default_size;
    float m_pivot_x = ObjDrawingParams::default_pivot;
    float m_pivot_y = ObjDrawingParams::default_pivot;

    friend bool operator==(const ImageParams&, const ImageParams&) = default;
};

}  // namespace tovik::game::logic
