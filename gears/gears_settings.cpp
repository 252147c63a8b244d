/*
 * Loads the settings of a gears game from XML keys under a prefix and refuses values the game
 * could not run with. Both constructors and reread() lead to read(), which fills the fields and
 * ends with check(); a refusal is an exception, so an object that gets built has passed the
 * checks. teeth(), root_radius() and tip_radius() derive sizes from the tooth values, and check()
 * uses the same functions as the game.
 */
#include "gears/gears_settings.h"

#include <cmath>

#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace tovik::gears {

namespace {

[[noreturn]] void refuse_gears_settings(const std::string& what) {
    throw_runtime_error(SourceLocation{"gears/GearsSettings", __LINE__, "tovik::gears::GearsSettings::reread"},
                        "Gears settings: " + what);
}

bool within_field(float v) { return std::fabs(v) <= GearsSettings::max_position; }  // NaN fails

void check_pair(const math::Vector2<float>& v, const std::string& what) {
    if (!within_field(v.x) || !within_field(v.y))
        refuse_gears_settings(what + " lies beyond " + std::to_string(int(GearsSettings::max_position)));
}

math::Point2<int> corner(const kiln::XmlReader& reader, const std::string& key) {
    const math::Vector2<float> v = math::to_vector2f(reader.get_string(key));
    // The range is checked before the casts, since converting a float that does not fit an int is
    // undefined; the casts cut towards zero, so 10.9 becomes 10 and -10.9 becomes -10.
    check_pair(v, "the field corner " + key);
    return {int(v.x), int(v.y)};
}

}  // namespace

GearsSettings::GearsSettings(const std::string& path, const std::string& p, CursorPosition cursor_position,
                             Notify on_attach)
    : MiniGameSettingsBase(std::move(cursor_position), std::move(on_attach)), file_path(path), prefix(p) {
    reread();
}

GearsSettings::GearsSettings(const kiln::XmlReader& reader, const std::string& p, CursorPosition cursor_position,
                             Notify on_attach)
    : MiniGameSettingsBase(std::move(cursor_position), std::move(on_attach)), prefix(p) {
    read(reader);
}

GearsSettings::~GearsSettings() = default;

// The new values are written over the old ones before check() runs, so after a refusal the fields
// hold the refused values; a file that cannot be loaded leaves them untouched.
void GearsSettings::reread() {
    kiln::XmlReader reader;
    if (!reader.load(file_path))
        throw_runtime_error(SourceLocation{"gears/GearsSettings", __LINE__, "tovik::gears::GearsSettings::reread"},
                            "Coldnot load: " + file_path);
    read(reader);
}

void GearsSettings::read(const kiln::XmlReader& reader) {
    const std::string& P = prefix;
    gears_images_dir = reader.get_string(P + "/@gears_images_dir");
    distance = reader.get_float(P + "/gear_attach/@distance", 0.0f);
    initial_speed = reader.get_float(P + "/gear_attach/@initial_speed", 0.0f);
    speed_max = reader.get_float(P + "/gear_attach/@speed_max", 0.0f);
    acceleration = reader.get_float(P + "/gear_attach/@acceleration", 0.0f);
    back_acceleration = reader.get_float(P + "/gear_attach/@back_acceleration", 0.0f);
    shadow_shift_free = math::to_vector2f(reader.get_string(P + "/gear_shadow_shift/@free"));
    shadow_shift_attached = math::to_vector2f(reader.get_string(P + "/gear_shadow_shift/@attached"));
    alpha_min = reader.get_float(P + "/gears/@alpha_min", 0.0f);
    game_field_min = corner(reader, P + "/game_field/@min");
    game_field_max = corner(reader, P + "/game_field/@max");
    game_field_border = reader.get_string(P + "/@game_field_border");
    h = reader.get_float(P + "/gears/tooth/@h", 0.0f);
    l0 = reader.get_float(P + "/gears/tooth/@l0", 0.0f);
    l1 = reader.get_float(P + "/gears/tooth/@l1", 0.0f);
    d = reader.get_float(P + "/gears/tooth/@d", 0.0f);

    // read() may run again on the same object, so the old entries go first. The index is the type
    // number and ties gear_types to num, which is why both grow together below.
    gear_types.clear();
    num.clear();
    gear_types.reserve(16);
    num.reserve(16);
    // Numbering has to be unbroken: with gear0, gear1 and gear3 present the loop stops at 2 and
    // gear3 is not read. A gear that lacks one of the three attributes ends the list too.
    for (unsigned i = 0;; ++i) {
        const std::string Q = P + "/gears/gear" + std::to_string(i);
        if (!reader.exists(Q + "/@image") || !reader.exists(Q + "/@n") || !reader.exists(Q + "/@num")) break;
        gear_types.push_back(GearType{reader.get_string(Q + "/@image"), reader.uint_or(Q + "/@n", 0)});
        num.push_back(reader.uint_or(Q + "/@num", 0));
    }

    points.clear();
    points.reserve(64);
    for (unsigned i = 0;; ++i) {
        const std::string key = P + "/points/@point" + std::to_string(i);
        if (!reader.exists(key)) break;
        const math::Vector2<float> v = math::to_vector2f(reader.get_string(key));
        points.push_back({v.x, v.y});
    }

    start_point = reader.uint_or(P + "/ends/start/@point", 0);
    start_gear = reader.uint_or(P + "/ends/start/@gear", 0);
    start_speed = reader.get_float(P + "/ends/start/@speed", 0.0f);
    finish_point = reader.uint_or(P + "/ends/finish/@point", 0);
    finish_gear = reader.uint_or(P + "/ends/finish/@gear", 0);
    check();
}

// The range tests on floats are written as a negation of what is wanted, so that NaN, which fails
// such comparisons, is refused too.
void GearsSettings::check() const {
    for (const auto& [name, value] : {std::pair{"h", h}, {"l0", l0}, {"l1", l1}, {"d", d}})
        if (!(value >= 0.0f) || !std::isfinite(value))
            refuse_gears_settings(std::string("the tooth size ") + name + " must be a finite number of 0 or more");
    unsigned loose = 0;
    for (std::size_t t = 0; t < gear_types.size(); ++t) {
        if (!(tip_radius(unsigned(t)) <= max_tip_radius))
            refuse_gears_settings("gear type " + std::to_string(t) + " has a tip radius above " +
                                  std::to_string(int(max_tip_radius)));
        if (gear_types[t].n > max_teeth)
            refuse_gears_settings("gear type " + std::to_string(t) + " has more than " + std::to_string(max_teeth) +
                                  " teeth");
        // Subtracting from the limit keeps the sum from wrapping round, as loose cannot exceed the
        // limit here. With a limit of 100 and 90 gears so far, a count of 20 is refused because 20
        // > 10.
        if (num[t] > max_loose_gears - loose)
            refuse_gears_settings("more than " + std::to_string(max_loose_gears) + " loose gears");
        loose += num[t];
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        check_pair({points[i].x, points[i].y}, "point " + std::to_string(i));
    check_pair(shadow_shift_free, "the free shadow shift");
    check_pair(shadow_shift_attached, "the attached shadow shift");
    if (start_point >= points.size() || finish_point >= points.size())
        refuse_gears_settings("the ends must name two of the " + std::to_string(points.size()) +
                              " points (start " + std::to_string(start_point) + ", finish " +
                              std::to_string(finish_point) + ")");
    // One axis holds one gear, and a shared index would also make connected() true from the
    // outset.
    if (start_point == finish_point)
        refuse_gears_settings("the start and the finish must be two points (both are " + std::to_string(start_point) +
                              ")");
    if (!(alpha_min >= 0.0f && alpha_min <= 255.0f)) refuse_gears_settings("alpha_min must lie in 0..255");
    for (const float v : {distance, initial_speed, speed_max, acceleration, back_acceleration})
        if (!(v >= 0.0f && v <= max_position))
            refuse_gears_settings("the attach distance, speeds and accelerations must lie in 0.." +
                                  std::to_string(int(max_position)));
    // A dropped gear moves onto its pin at a speed that starts at
    // initial_speed, grows by acceleration and stops at speed_max.
    if (speed_max == 0.0f || (initial_speed == 0.0f && acceleration == 0.0f))
        refuse_gears_settings("a dropped gear would never reach its pin: speed_max and initial_speed or acceleration "
                              "must be above 0");
    // A negative speed is allowed and turns the start gear the other way; 0 passes as well, and
    // then Gears::is_driven() is false for every gear.
    if (!within_field(start_speed))
        refuse_gears_settings("the start speed must lie within " + std::to_string(int(max_position)) +
                              " radians a second");
}

// An unknown type has no teeth, so its root radius is 0 and its tip radius is h.
unsigned GearsSettings::teeth(unsigned type) const { return has_type(type) ? gear_types[type].n : 0u; }

// The teeth times (l0 + d) make the circumference of the root circle, and 0.15915494 is 1 / (2
// pi): 20 teeth with l0 + d = 10 give 200 around and a radius of about 31.8.
float GearsSettings::root_radius(unsigned type) const {
    return float(teeth(type)) * (l0 + d) * 0.15915494f;
}

float GearsSettings::tip_radius(unsigned type) const { return root_radius(type) + h; }

}  // namespace tovik::gears
