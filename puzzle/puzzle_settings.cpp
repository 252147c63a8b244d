/*
 * Reads the jigsaw's settings from XML and throws on a bad value, so a constructed object holds
 * only numbers that passed the checks. Coordinate pairs go through position_pair(), which parses
 * them as floats and hands each half to whole_position() for the range check and the conversion.
 * The limits on alpha, distance and speeds are tested after all values have been read. File names
 * are stored as they come; nothing is loaded here.
 */
#include "puzzle/puzzle_settings.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace tovik::puzzle {

namespace {

[[noreturn]] void refuse_settings(const std::string& what) {
    throw_runtime_error(SourceLocation{"puzzle/PuzzleSettings", __LINE__, "tovik::puzzle::PuzzleSettings::PuzzleSettings"},
                        "Puzzle settings: " + what);
}

// Truncated toward zero; refused beyond max_position (NaN too).
int whole_position(float value, const std::string& key) {
    // Written as a negated <= because a comparison with NaN is false, and placed before the cast
    // because converting a float that int cannot hold is undefined. Exactly 1000000 passes, and
    // -2.7 becomes -2.
    if (!(std::fabs(value) <= float(PuzzleSettings::max_position)))
        refuse_settings(key + " lies beyond " + std::to_string(PuzzleSettings::max_position));
    return int(value);
}

math::Vector2<int> position_pair(const kiln::XmlReader& reader, const std::string& key) {
    const math::Vector2<float> v = math::to_vector2f(reader.get_string(key));
    return {whole_position(v.x, key), whole_position(v.y, key)};
}

}  // namespace

PuzzleSettings::PuzzleSettings(const kiln::XmlReader& reader, const std::string& path, CursorPosition cursor_position,
                               Notify on_attach)
    : MiniGameSettingsBase(std::move(cursor_position), std::move(on_attach)) {
    image_fname = reader.get_string(path + "/@image_fname");
    mask_fname = reader.get_string(path + "/@mask_fname");
    back_fname = reader.get_string(path + "/@back_fname");
    screen_size = position_pair(reader, path + "/@screen_size");
    // image_pos is a point and not a vector, so the pair takes its range check in a local first.
    const math::Vector2<int> pos = position_pair(reader, path + "/@image_pos");
    image_pos = {pos.x, pos.y};
    shadow_shift = position_pair(reader, path + "/piece/shadow/@shift");
    shadow_alpha = reader.uint_or(path + "/piece/shadow/@alpha", 0);
    attach_distance = reader.uint_or(path + "/piece/attach/@distance", 0);
    initial_speed = reader.get_float(path + "/piece/attach/@initial_speed", 0.0f);
    acceleration = reader.get_float(path + "/piece/attach/@acceleration", 0.0f);

    if (shadow_alpha > max_alpha)
        refuse_settings("the shadow alpha " + std::to_string(shadow_alpha) + " is above " + std::to_string(max_alpha));
    if (attach_distance > unsigned(max_position))
        refuse_settings("the attach distance is above " + std::to_string(max_position));
    if (!std::isfinite(initial_speed) || !std::isfinite(acceleration))
        refuse_settings("the attach speeds must be finite numbers");
}

PuzzleSettings::~PuzzleSettings() = default;

}  // namespace tovik::puzzle
