// Depth ordering of overlapping pictures on one plane: the editor raises a
// position directly in front of the nearest overlapping position in front
// of it, or lowers it to the depth of the nearest overlapping one behind.
//
// Two positions overlap when the bounding boxes of their pictures, as
// their drawing parameters place them, overlap with a positive area. A
// position with several pictures (an object with states) overlaps when
// any pair does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logic/position.h"
#include "tovik/geometry.h"

namespace tovik::game::gui {

// A picture's size in pixels and its pivot as fractions of that size.
struct ObjImageInfo {
    bool found = false;
    logic::PointF size;
    logic::PointF pivot;
};

class ObjLevelManager {
public:
    // The picture of a presentation name.
    using ImageLookup = std::function<ObjImageInfo(const std::string& presentation)>;
    // One position of the plane and the names of its pictures.
    struct Entry {
        logic::Position* position = nullptr;
        std::vector<std::string> images;
    };

    ObjLevelManager(std::vector<Entry> entries, ImageLookup images)
        : m_entries(std::move(entries)), m_images(std::move(images)) {}

    // M goes directly in front of the nearest overlapping position in front
    // of it; the ones in front of that move a step further. Nothing changes
    // without one.
    void raise(const std::vector<std::string>& names, logic::Position& m);
    // M takes the depth of the nearest overlapping position behind it, which
    // (with everything in front of it) moves a step forward. Nothing changes
    // without one.
    void lower(const std::vector<std::string>& names, logic::Position& m);

    // The picture's box as placed at the position: the quad fitted to the
    // picture, its pivot on the position's point.
    static math::Rectangle2<float> position_bounds(const logic::Position& position, const ObjImageInfo& image);

private:
    bool overlaps(const std::vector<std::string>& names, const logic::Position& m, const Entry& q) const;

    std::vector<Entry> m_entries;
    ImageLookup m_images;
};

}  // namespace tovik::game::gui
