/*
 * Reads the game's settings from XML and refuses those the game cannot run with. The constructor
 * fills the fields in, collects element kinds until one has no id, and calls check last, so a
 * finished object has passed every test there. Numbers for the board arrive as floats and are
 * brought into int range before they are compared. Any refusal leaves by exception with a text
 * naming the setting.
 */
#include "shifter/shifter_settings.h"

#include <climits>
#include <cmath>

#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace tovik::shifter {

namespace {

[[noreturn]] void refuse_shifter(const std::string& what) {
    throw_runtime_error(SourceLocation{"shifter/ShifterSettings", __LINE__,
                                       "tovik::shifter::ShifterSettings::ShifterSettings"},
                        "Shifter settings: " + what);
}

// Truncated toward zero and held to the int range (NaN is 0).
int whole_int(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // This is the largest float below 2^31; the next one no longer fits an int.
    if (value >= 2147483520.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return int(value);
}

// The pair "a;b" at key; refused when the key is missing.
math::Vector2<float> required_pair(const kiln::XmlReader& reader, const std::string& key) {
    if (!reader.exists(key)) refuse_shifter("\"" + key + "\" is missing");
    return math::to_vector2f(reader.get_string(key));
}

}  // namespace

// The order must match the state enum. The names serve both as XML keys and as endings of the
// picture names, so a change here affects the data as well.
const char* shifter_state_name(int state) {
    static const char* const names[shifter_state_count] = {"normal0", "normal1", "active", "disappear", "hint"};
    return state >= 0 && state < shifter_state_count ? names[state] : "";
}

// False means an empty id, which ends the constructor's list. Missing state values become 0: check
// then refuses the row count but accepts the time.
bool ShifterElementType::read(const kiln::XmlReader& reader, const std::string& prefix) {
    id = reader.get_string(prefix + "/@id");
    if (id.empty()) return false;
    for (int s = 0; s < shifter_state_count; ++s) {
        const std::string key = prefix + "/states/" + shifter_state_name(s);
        rows_in_animation[std::size_t(s)] = reader.uint_or(key + "/@rows_in_animation", 0);
        animation_time[std::size_t(s)] = reader.get_float(key + "/@animation_time", 0.0f);
    }
    return true;
}

ShifterSettings::ShifterSettings(const kiln::XmlReader& reader, const std::string& path,
                                 CursorPosition cursor_position, Notify on_consume)
    : MiniGameSettingsBase(std::move(cursor_position), std::move(on_consume)) {
    cells_images_dir = reader.get_string(path + "/@cells_images_dir");
    num_consume_for_complete = reader.uint_or(path + "/@num_consume_for_complete", 0);
    const math::Vector2<float> pos = required_pair(reader, path + "/board/@pos");
    board_position = {whole_int(pos.x), whole_int(pos.y)};
    // Rows come first: "8;6" is 8 rows of 6 columns, and a fraction such as 2.9 counts as 2.
    const math::Vector2<float> rows_cols = required_pair(reader, path + "/board/@rows_cols");
    rows = whole_int(rows_cols.x);
    cols = whole_int(rows_cols.y);
    run_length = reader.uint_or(path + "/consume/@num", 0);
    dist_start = reader.uint_or(path + "/consume/@dist_start", 0);
    dist_finish = reader.uint_or(path + "/consume/@dist_finish", 0);
    initial_speed = reader.get_float(path + "/line/@initial_speed", 0.0f);
    acceleration = reader.get_float(path + "/line/@acceleration", 0.0f);
    speed_max = reader.get_float(path + "/line/@speed_max", 0.0f);
    back_accel_path = reader.get_float(path + "/line/@back_accel_path", 0.0f);
    const math::Vector2<float> interval = required_pair(reader, path + "/elements/states/normal1/@time_interval");
    normal1_min = interval.x;
    normal1_max = interval.y;
    element_types.reserve(8);
    // Numbering must run without gaps: with element0, element1 and element3, reading stops at 2
    // and element3 is ignored. The position in this list is the kind number elements use.
    for (int i = 0;; ++i) {
        ShifterElementType type;
        if (!type.read(reader, path + "/element" + std::to_string(i))) break;
        element_types.push_back(std::move(type));
    }
    check();
}

ShifterSettings::~ShifterSettings() = default;

void ShifterSettings::check() const {
    // Each side is bounded before the product is formed, so the huge values whole_int can return
    // never get multiplied.
    if (rows < 1 || cols < 1 || rows > max_cells || cols > max_cells || rows * cols > max_cells)
        refuse_shifter("the board of " + std::to_string(rows) + " rows and " + std::to_string(cols) +
                       " columns is not 1 to " + std::to_string(max_cells) + " cells");
    // Two comparisons instead of an absolute value, since whole_int can return INT_MIN, which has
    // no positive counterpart.
    const auto out = [](int v) { return v < -max_position || v > max_position; };
    if (out(board_position.x) || out(board_position.y))
        refuse_shifter("the board position lies beyond " + std::to_string(max_position));
    if (element_types.size() < 3)
        refuse_shifter("the game needs at least three element kinds, it has " +
                       std::to_string(element_types.size()));
    // A run need fit only one direction: on 3 rows by 8 columns a length of 5 passes and 9 is
    // refused. The casts rely on both sides having been found positive above.
    if (run_length < 2 || (run_length > unsigned(rows) && run_length > unsigned(cols)))
        refuse_shifter("the run length " + std::to_string(run_length) + " is not 2 to the board's side");
    if (num_consume_for_complete == 0) refuse_shifter("num_consume_for_complete must be above 0");
    for (const ShifterElementType& type : element_types) {
        for (int s = 0; s < shifter_state_count; ++s) {
            const unsigned rows_in = type.rows_in_animation[std::size_t(s)];
            if (rows_in == 0 || rows_in > max_rows_in_animation)
                refuse_shifter("the element \"" + type.id + "\" has rows_in_animation of " +
                               shifter_state_name(s) + " not 1 to " + std::to_string(max_rows_in_animation));
            const float t = type.animation_time[std::size_t(s)];
            // Zero is allowed. NaN would slip past the sign test alone, hence the finiteness test.
            if (!std::isfinite(t) || t < 0.0f)
                refuse_shifter("the element \"" + type.id + "\" has a bad animation_time of " +
                               shifter_state_name(s));
        }
    }
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(initial_speed) || !finite(acceleration) || !finite(speed_max) || !finite(back_accel_path))
        refuse_shifter("the line speeds must be numbers");
    // A line released toward its place must move toward it: backwards it
    // would run away for ever and take no later press.
    if (initial_speed < 0.0f || acceleration < 0.0f)
        refuse_shifter("the line's initial_speed and acceleration must be 0 or more");
    // Equal limits are accepted and give every element the same countdown.
    if (!finite(normal1_min) || !finite(normal1_max) || normal1_min < 0.0f || normal1_max < normal1_min)
        refuse_shifter("the normal1 time_interval is not min;max with 0 <= min <= max");
}

}  // namespace tovik::shifter
