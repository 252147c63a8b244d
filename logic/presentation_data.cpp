/*
 * Fills a presentation from its XML element, in the order plain attributes, optional light source,
 * light centre, numbered keys. The file name decides whether there is a presentation at all; the
 * other values fall back to defaults.
 */
#include "logic/presentation_data.h"

#include <boost/make_shared.hpp>

#include "tovik/xml_reader.h"

namespace tovik::game::logic {

math::Vector2<float> int_pair_as_float(const std::string& text) {
    const math::Vector2<int> pair = math::parse_int_pair(text);
    return {static_cast<float>(pair.x), static_cast<float>(pair.y)};
}

// On a reused object, absent attributes differ: takeable, take_by_box and junction_point return to
// fixed defaults, while title_key, num_rows, additive, tip_progress and play_time keep their
// current values.
bool PresentationData::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    const std::string file_key = path + "/@file_name";
    if (!reader.exists(file_key)) return false;
    file_name = reader.get_string(file_key);
    if (reader.exists(path + "/@title_key")) title_key = reader.get_string(path + "/@title_key");
    takeable = reader.get_bool(path + "/@takeable", true);
    take_by_box = reader.get_bool(path + "/@take_by_box", false);
    junction_point = int_pair_as_float(reader.get_string(path + "/@junction_point", "0;0"));
    num_rows = reader.uint_or(path + "/@num_rows", num_rows);
    additive = reader.get_bool(path + "/@additive", additive);
    // Read as a bool: a taken object gives a whole tip charge or none.
    if (reader.exists(path + "/@tip_progress")) tip_progress = reader.get_bool(path + "/@tip_progress", false) ? 1.0f : 0.0f;
    play_time = reader.get_float(path + "/@play_time", play_time);

    const std::string light = path + "/light_source/@";
    // One of these attributes is enough to make a light source.
    if (reader.exists(light + "fire_presentation") || reader.exists(light + "fire_point") ||
        reader.exists(light + "lighting_image") || reader.exists(light + "turn_on_obj_key") ||
        reader.exists(light + "turn_off_available")) {
        // A new object rather than a change to the old one, which copies of this presentation may
        // share.
        auto source = boost::make_shared<LightSource>();
        source->fire_presentation = reader.get_string(light + "fire_presentation");
        source->fire_point = int_pair_as_float(reader.get_string(light + "fire_point"));
        source->lighting_image = reader.get_string(light + "lighting_image");
        source->turn_on_obj_key = reader.get_string(light + "turn_on_obj_key");
        source->turn_off_available = reader.get_bool(light + "turn_off_available", false);
        light_source = source;
    }

    if (reader.exists(path + "/@lighting_center")) lighting_center = int_pair_as_float(reader.get_string(path + "/@lighting_center"));

    // Cleared so that a second load does not add to the first. Numbering stops at the first gap:
    // with key0 and key2, just key0 is kept.
    keys.clear();
    for (unsigned i = 0;; ++i) {
        const std::string key = path + "/@key" + std::to_string(i);
        if (!reader.exists(key)) break;
        keys.add(reader.get_string(key));
    }
    return true;
}

}  // namespace tovik::game::logic
