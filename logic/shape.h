// An object's hit shape, made by the play field for each material object:
// the box of its image quad and of its visible pixels, and the exact test of
// a point, all in level coordinates.
#pragma once

#include "logic/obj_drawing_params.h"

namespace tovik::game::logic {

class Shape {
public:
    // Corners: `min` top-left, `max` bottom-right.
    struct Box {
        PointF min;
        PointF max;
        friend bool operator==(const Box&, const Box&) = default;
    };

    Shape() = default;
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    virtual ~Shape() = default;

    // The box of the object's image quad.
    virtual Box bounding_box() const = 0;
    // The box of the image's non-transparent pixels.
    virtual Box visible_box() const = 0;
    virtual bool contains(const PointF& point) const = 0;
    // Drops what the shape keeps of the object's renderer.
    virtual void reset() = 0;
};

}  // namespace tovik::game::logic
