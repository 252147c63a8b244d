/*
 * Lets a level ask for objects by title key: it stores the listed titles, checks them against the
 * object descriptions and turns a sample of them into tasks. Titles arrive in m_titles from a
 * stream or from XML, the base part always being handled first. generate_objs then works on two
 * shrinking sets, the unused places and the unused descriptions, and takes from both as objects
 * are placed. Score groups travel separately, between the "obj" children and the m_placement_value
 * of the place whose object shows the title.
 */
#include "logic/necessary_objects_titles.h"

#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/objs_data_manager.h"
#include "logic/task_places_checker.h"
#include "logic/tasks_list_titles.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/xml_node_reader.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(NecessaryObjectsTitles);

namespace {

// Converted once, on the first call, to code page 1251, which is also the encoding save_xml
// decodes the titles from.
const std::string& title_not_found_text() {
    static const std::string text = platform::utf8_to_cp1251("Не найден объект c item = false и title = ");
    return text;
}

// The title of a placed or pre-marked object; empty without presentation data.
std::string title_of(const ObjsDataManager& objs_data, const std::string& obj_name) {
    return title_key_of_final_presentation(objs_data, obj_name);
}

}  // namespace

void NecessaryObjectsTitles::write(io::OStream& out) const {
    NecessaryObjects::write(out);
    out.write_byte(std::uint8_t{0});
    io::write_container(out, m_titles, [](io::OStream& o, const std::string& title) { o.write_string(title); });
}

void NecessaryObjectsTitles::read(io::IStream& in) {
    NecessaryObjects::read(in);
    // Cleared before the first stream check, so a stream that fails early leaves an empty list and
    // not the titles of an earlier load.
    m_titles.clear();
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    if (!in || !in.read_byte(version) || !in.read_count(count, 4)) return;
    m_titles.reserve(in.reserve_hint(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string title;
        // A string that fails ends the read with the titles before it kept; the caller has to look
        // at the stream state to notice.
        if (!in.read_string(title)) return;
        m_titles.push_back(std::move(title));
    }
}

void NecessaryObjectsTitles::load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) {
    NecessaryObjects::load_xml(document, path);
    // Emptied before the lookup: a path without a node means no titles, not the previous ones.
    m_titles.clear();
    const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path);
    if (!node) return;
    m_titles = listed_obj_names(*node, "title_key");
}

void NecessaryObjectsTitles::save_xml(kiln::xml::XmlNodeReader& document, const std::string& path) {
    NecessaryObjects::save_xml(document, path);
    const kiln::xml::NodePtr parent = kiln::xml::find_or_create_node(document.nodes(), path);
    if (!expect(static_cast<bool>(parent), "parent")) return;
    for (const std::string& title : m_titles) {
        auto child = std::make_shared<kiln::xml::Node>("obj");
        // Titles are held in code page 1251 while attribute values are wide text, hence the
        // decoding here.
        child->attributes["title_key"] = platform::cp1251_decode(title);
        parent->children.push_back(std::move(child));
    }
}

bool NecessaryObjectsTitles::is_correct(const ObjsDataManager& objs_data) {
    // The flags are only_randomable = false and no_items = true, as check_marking names them. A
    // title passes even if its objects are never drawn at random, but not if items alone carry it.
    return every_name_has_objs(m_titles, title_not_found_text(), [&](const std::string& title) {
        return !objs_data.objs_by_title_key(title, false, true).empty();
    });
}

const Place* NecessaryObjectsTitles::find_place_by_title(const ObjsDataManager& objs_data,
                                                         const std::vector<Place>& places, const std::string& title) {
    const Place* found = nullptr;
    visit_place_presentations(objs_data, places, [&](std::size_t p, const PresentationData& presentation) {
        if (presentation.title_key == title) found = &places[p];
        // Returning false once a match is held ends the visit; this is what makes the result the
        // first match. The pointer leads into the caller's vector and is valid only until that
        // vector grows, shrinks or is reordered.
        return !found;
    });
    return found;
}

void NecessaryObjectsTitles::set_score_group_by_title(const ObjsDataManager& objs_data, std::vector<Place>& places,
                                                      const std::string& title, std::int32_t score_group) {
    const Place* place = find_place_by_title(objs_data, places, title);
    if (!place) {
        begin_expect() << "Could not find place with title = " << title << std::endl;
        return;
    }
    // The search hands out a const pointer, so its distance from data() is turned back into an
    // index for writing: a pointer three places past the start changes places[3].
    places[static_cast<std::size_t>(place - places.data())].m_placement_value = score_group;
}

void NecessaryObjectsTitles::remove_objs_of_title(const ObjsDataManager& objs_data, ObjsByName& objs,
                                                  const std::string& title) {
    // Both flags are off, so items and descriptions that are not randomable are erased too.
    for (const ObjDataPtr& obj : objs_data.objs_by_title_key(title, false, false)) objs.erase(obj->name());
}

void NecessaryObjectsTitles::apply_to_places(const ObjsDataManager& objs_data,
                                             const kiln::xml::XmlNodeReader& document, const std::string& path,
                                             std::vector<Place>& places) {
    for_each_score_group(document, path, "title_key", [&](const std::string& title, std::int32_t score_group) {
        // Two children with the same title both reach the first matching place, and the value set
        // last stays.
        set_score_group_by_title(objs_data, places, title, score_group);
    });
}

void NecessaryObjectsTitles::store_to_xml(const ObjsDataManager& objs_data, kiln::xml::XmlNodeReader& document,
                                          const std::string& path, const std::vector<Place>& places) {
    const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path);
    if (!node) return;
    for (const kiln::xml::NodePtr& child : node->children) {
        if (child->name != "obj") continue;
        const kiln::xml::AttributeRef title_attribute = child->find_attribute("title_key");
        if (!title_attribute) continue;
        const std::string title = narrow_xml_text(title_attribute.value());
        if (const Place* place = find_place_by_title(objs_data, places, title)) {
            // The number consists of ASCII digits and perhaps a minus sign, so widening it
            // character by character loses nothing.
            const std::string text = std::to_string(place->m_placement_value);
            child->attributes.emplace("score_group", std::wstring(text.begin(), text.end()));
        } else {
            begin_expect() << "Could not find place with title = " << title << std::endl;
        }
    }
}

bool NecessaryObjectsTitles::check_marking(Game& game, const std::vector<Place>& places) {
    const ObjsDataManager& objs_data = game.objs_data_manager();
    return check_listed_marking(
        objs_data, places, m_titles, m_num,
        [](const PresentationData& presentation) -> const std::string& { return presentation.title_key; },
        [&](const std::string& title, bool only_randomable, bool no_items) {
            return objs_data.objs_by_title_key(title, only_randomable, no_items);
        });
}

LevelFilling NecessaryObjectsTitles::generate_objs(Game& game, std::vector<Place> places,
                                                   float random_filling_percentage,
                                                   float not_everpresent_objects_percentage) {
    const ObjsDataManager& objs_data = game.objs_data_manager();
    // A negative m_num becomes 0; cast directly it would turn into a huge count. With 0 no titles
    // are wanted and the loop below goes straight to filling.
    const std::size_t num = m_num > 0 ? static_cast<std::size_t>(m_num) : 0;
    const std::vector<std::string> chosen_titles = random_subset(m_titles, num);
    // Taken before any place is used up, so the filling percentage refers to all places of the
    // level and not to those left over.
    const std::size_t total = places.size();

    auto tasks_list = boost::make_shared<TasksListTitles>();
    tasks_list->set_output_group(m_output_group);
    LevelFilling filling;
    filling.tasks_list = tasks_list;
    std::vector<ObjPlacement>& placements = filling.objs;
    ObjsByName all = randomable_objs_by_name(objs_data);

    for (const std::string& title : chosen_titles) {
        const FreePlaceChoice choice = place_for_entry(
            places, [&](const std::string& obj_name) { return title_of(objs_data, obj_name) == title; },
            [&] {
                // Without a free place an empty choice is returned and the search is not started.
                return count_free_places(places) > 0 ? choose_free_place_by_title_key(objs_data, places, title)
                                                     : FreePlaceChoice{};
            });
        // A title that finds no place is dropped without an error and adds no task; the random
        // loop below can make up for it.
        if (!choice.found) continue;
        const std::string& obj_name = choice.obj_name;
        const std::size_t place_index = static_cast<std::size_t>(choice.place_index);
        tasks_list->add_title(title);
        // The placement must be built before remove_by_swap, after which the index may name
        // another place. obj_name is still good then, because it refers to the choice and not to
        // the place.
        placements.emplace_back(obj_name, places[place_index], 0);
        // Every description of the title goes, not just the placed one, so neither decoration nor
        // a random task can bring in a second object that fits it.
        remove_objs_of_title(objs_data, all, title);
        remove_by_swap(places, place_index);
    }

    // Works on what the chosen titles left in places and all, so it has to come after their loop
    // and before the pool is built.
    place_marked_objs(places, placements, all);

    ObjCandidates pool = objs_of_map(all);
    while (!pool.empty()) {
        // Random objects become tasks until num is reached; the rest is decoration. With num = 5
        // and three titles placed, two successful picks add tasks and the next turn fills up and
        // stops.
        if (places.empty() || tasks_list->size() >= num) {
            fill_places_up_to(objs_data, placements, pool, places, random_filling_percentage, total);
            break;
        }
        if (const ObjDataPtr obj = fill_random_place_obj(objs_data, placements, pool, places, 1)) {
            const std::string title = title_of(objs_data, obj->name());
            tasks_list->add_title(title);
            // Takes the whole title out of the pool, so no later pick can repeat a task or hide a
            // decoration that answers it.
            erase_objs_with_title_key(objs_data, pool, title);
        }
    }

    remove_takeable_objs(filling, not_everpresent_objects_percentage, objs_data);
    return filling;
}

}  // namespace tovik::game::logic
