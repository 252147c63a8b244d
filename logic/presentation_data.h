// Presentations and shadows: the pictures of object descriptions.
//
// A presentation is one picture (a still image or an animation strip, one
// frame per row) with how it is drawn and taken; its file name is its key in
// the objects data. A shadow is a shadow picture with the point at which it
// is attached to its object.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "logic/keys_holder.h"
#include "tovik/geometry.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::logic {

class PresentationData {
public:
    // The ways a task can show an object.
    enum Representation : std::int32_t {
        representation_contour = 0,
        representation_icon = 1,
        representation_part = 2,
    };

    struct LightSource {
        std::string fire_presentation;
        math::Vector2<float> fire_point;
        std::string lighting_image;
        // A click lights the source only when an object kept in the player's
        // key records carries this key; empty: any click lights it.
        std::string turn_on_obj_key;
        bool turn_off_available = false;
    };

    // The area of the picture changed by mask editing (empty while
    // x1 <= x0 or y1 <= y0).
    using Area = math::Rectangle2<std::int32_t>;

    PresentationData() = default;
    // Copies every field; the keys are copied, the light source is shared.
    PresentationData(const PresentationData&) = default;
    PresentationData& operator=(const PresentationData&) = default;

    // Reads the element at `path`. False, with nothing else read, when it
    // has no "/@file_name". Conversion errors of the values are thrown as
    // they come ("Cannot convert value to bool", ...).
    bool load_xml(const kiln::XmlReader& reader, const std::string& path);

    std::string file_name;
    std::string title_key;
    bool takeable = true;
    bool take_by_box = false;
    // The picture's anchor, in picture pixels: the point placed at the
    // object's position.
    math::Vector2<float> junction_point;
    std::uint32_t num_rows = 1;
    float play_time = 0.0f;
    bool additive = false;
    // Added to the player's tip charge when the object is taken: 1 or 0.
    float tip_progress = 0.0f;
    Area changed_area;
    KeysHolder keys;
    boost::shared_ptr<LightSource> light_source;
    // Centre of the light, in picture pixels, relative to the junction point.
    math::Vector2<float> lighting_center;
};

class ShadowData {
public:
    std::string file_name;
    // The point of the shadow picture placed on the object's junction point.
    math::Vector2<float> junction_point;
    std::uint32_t num_rows = 1;
};

// The integer pair text ("12;34") as a float vector.
math::Vector2<float> int_pair_as_float(const std::string& text);

}  // namespace tovik::game::logic
