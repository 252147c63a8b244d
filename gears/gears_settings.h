// The settings of one gears game, read under the game's prefix P of the
// mini-games file: the folder of the gear and axis pictures
// (P/@gears_images_dir), the tooth shape (P/gears/tooth/@h, @l0, @l1, @d),
// the gear types P/gears/gear0, gear1 ... (@image, @n teeth, @num loose
// gears; the list ends at the first entry missing one of the three), the
// axis points P/points/@point0 ... ("x;y"), the two ends (P/ends/start/
// @point, @gear, @speed in radians per second; P/ends/finish/@point,
// @gear), the field's corners (P/game_field/@min, @max, truncated toward
// zero), the border picture (P/@game_field_border), the move onto and off
// an axis (P/gear_attach/@distance, @initial_speed, @speed_max,
// @acceleration, @back_acceleration), the shadow offsets
// (P/gear_shadow_shift/@free, @attached) and the alpha of a gear whose
// centre is on a free axis (P/gears/@alpha_min).
//
// Refused with the library's runtime error, naming what is wrong: ends
// naming no point, tooth sizes that are negative or not
// finite or give a tip radius above max_tip_radius, a type of more than
// max_teeth teeth, positions and offsets
// beyond max_position or not finite, more than max_loose_gears loose gears,
// an alpha outside 0..255, a capture distance, speed or acceleration of the
// moves outside 0..max_position and a start speed beyond it.
#pragma once

#include <string>
#include <vector>

#include "tovik/geometry.h"
#include "tovik/kiln/mini_game_base.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::gears {

struct GearType {
    std::string image;  // under gears_images_dir, without extension
    unsigned n = 0;     // teeth
};

class GearsSettings : public kiln::MiniGameSettingsBase {
public:
    static constexpr float max_tip_radius = 2048.0f;
    static constexpr float max_position = 1000000.0f;
    static constexpr unsigned max_loose_gears = 256;
    static constexpr unsigned max_teeth = 65536;

    // Loads the file itself: "Coldnot load: " + path when it does not load.
    // on_attach is the notification, called whenever a gear starts onto an
    // axis.
    GearsSettings(const std::string& file_path, const std::string& prefix, CursorPosition cursor_position,
                  Notify on_attach);
    // From the host's reader of the mini-games file (file_path stays empty
    // until the host names the file).
    GearsSettings(const kiln::XmlReader& reader, const std::string& prefix, CursorPosition cursor_position,
                  Notify on_attach);
    ~GearsSettings() override;

    // Reads every field again from file_path.
    void reread();
    void read(const kiln::XmlReader& reader);

    // n (l0 + d) / 2pi, and that plus h; 0 and h for a type that does not
    // exist.
    float root_radius(unsigned type) const;
    float tip_radius(unsigned type) const;
    // The type's teeth (0 for a type that does not exist).
    unsigned teeth(unsigned type) const;
    bool has_type(unsigned type) const { return type < gear_types.size(); }

    std::string gears_images_dir;
    float h = 0.0f;
    float l0 = 0.0f;
    float l1 = 0.0f;
    float d = 0.0f;
    std::vector<GearType> gear_types;
    std::vector<unsigned> num;
    std::vector<math::Point2<float>> points;
    unsigned start_point = 0;
    unsigned start_gear = 0;
    float start_speed = 0.0f;
    unsigned finish_point = 0;
    unsigned finish_gear = 0;
    math::Point2<int> game_field_min{0, 0};
    math::Point2<int> game_field_max{0, 0};
    std::string game_field_border;
    float distance = 0.0f;
    float initial_speed = 0.0f;
    float speed_max = 0.0f;
    float acceleration = 0.0f;
    float back_acceleration = 0.0f;
    math::Vector2<float> shadow_shift_free{0.0f, 0.0f};
    math::Vector2<float> shadow_shift_attached{0.0f, 0.0f};
    float alpha_min = 0.0f;
    std::string file_path;
    std::string prefix;

private:
    void check() const;
};

}  // namespace tovik::gears
