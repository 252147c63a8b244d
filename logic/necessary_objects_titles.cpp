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
    m_titles.clear();
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    if (!in || !in.read_byte(version) || !in.read_count(count, 4)) return;
    m_titles.reserve(in.reserve_hint(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string title;
        if (!in.read_string(title)) return;
        m_titles.push_back(std::move(title));
    }
}

void NecessaryObjectsTitles::load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) {
    NecessaryObjects::load_xml(document, path);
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
        child->attributes["title_key"] = platform::cp1251_decode(title);
        parent->children.push_back(std::move(child));
    }
}

bool NecessaryObjectsTitles::is_correct(const ObjsDataManager& objs_data) {
    for (const std::string& title : m_titles) {
        if (objs_data.objs_by_title_key(title, false, true).empty()) {
            unnamed_info_channel().begin() << title_not_found_text() << title << std::endl;
            return false;
        }
    }
    return true;
}

const Place* NecessaryObjectsTitles::find_place_by_title(const ObjsDataManager& objs_data,
                                                         const std::vector<Place>& places, const std::string& title) {
    for (const Place& place : places) {
        const ObjDataPtr obj = objs_data.find_obj_data(place.m_obj_name);
        if (!obj) {
            begin_expect() << "objs_data_manager.exist(" << place.m_obj_name << ")" << std::endl;
            continue;
        }
        const auto presentation = objs_data.find_presentation(obj->presentation_name());
        if (!expect(static_cast<bool>(presentation), "objs_data_manager.presentation_exists(presentation_name)"))
            continue;
        if (presentation->title_key == title) return &place;
    }
    return nullptr;
}

void NecessaryObjectsTitles::set_score_group_by_title(const ObjsDataManager& objs_data, std::vector<Place>& places,
                                                      const std::string& title, std::int32_t score_group) {
    const Place* place = find_place_by_title(objs_data, places, title);
    if (!place) {
        begin_expect() << "Could not find place with title = " << title << std::endl;
        return;
    }
    places[static_cast<std::size_t>(place - places.data())].m_placement_value = score_group;
}

void NecessaryObjectsTitles::remove_objs_of_title(const ObjsDataManager& objs_data, ObjsByName& objs,
                                                  const std::string& title) {
    for (const ObjDataPtr& obj : objs_data.objs_by_title_key(title, false, false)) objs.erase(obj->name());
}

void NecessaryObjectsTitles::apply_to_places(const ObjsDataManager& objs_data,
                                             const kiln::xml::XmlNodeReader& document, const std::string& path,
                                             std::vector<Place>& places) {
    const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path);
    if (!node) return;
    for (const kiln::xml::NodePtr& child : node->children) {
        if (child->name != "obj") continue;
        const kiln::xml::AttributeRef title = child->find_attribute("title_key");
        const kiln::xml::AttributeRef score_group = child->find_attribute("score_group");
        if (title && score_group)
            set_score_group_by_title(objs_data, places, narrow_xml_text(title.value()), score_group.int_value());
    }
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
            const std::string text = std::to_string(place->m_placement_value);
            child->attributes.emplace("score_group", std::wstring(text.begin(), text.end()));
        } else {
            begin_expect() << "Could not find place with title = " << title << std::endl;
        }
    }
}

bool NecessaryObjectsTitles::check_marking(Game& game, const std::vector<Place>& places) {
    const ObjsDataManager& objs_data = game.objs_data_manager();
    std::vector<std::string> titles = m_titles;
    ObjsByName all = randomable_objs_by_name(objs_data);
    std::vector<Place> free_places;
    for (const Place& place : places) {
        if (place.m_obj_name.empty()) {
            free_places.push_back(place);
            continue;
        }
        const auto presentation = data_of_final_presentation(objs_data, place.m_obj_name);
        const auto listed =
            presentation ? std::find(titles.begin(), titles.end(), presentation->title_key) : titles.end();
        if (listed != titles.end()) {
            const std::string title = *listed;
            titles.erase(listed);
            remove_objs_of_title(objs_data, all, title);
        } else {
            all.erase(place.m_obj_name);
        }
    }
    std::vector<ObjCandidates> groups;
    for (const std::string& title : titles) groups.push_back(objs_data.objs_by_title_key(title, true, true));
    const ObjCandidates pool = objs_of_map(all);
    // More titles than m_num wraps around to a need no pool can meet.
    const auto extra = static_cast<std::uint32_t>(m_num) - static_cast<std::uint32_t>(m_titles.size());
    return TaskPlacesChecker::check(objs_data, groups, pool, extra, free_places);
}

LevelFilling NecessaryObjectsTitles::generate_objs(Game& game, std::vector<Place> places,
                                                   float random_filling_percentage,
                                                   float not_everpresent_objects_percentage) {
    const ObjsDataManager& objs_data = game.objs_data_manager();
    const std::size_t num = m_num > 0 ? static_cast<std::size_t>(m_num) : 0;
    const std::vector<std::string> chosen_titles = random_subset(m_titles, num);
    const std::size_t total = places.size();

    auto tasks_list = boost::make_shared<TasksListTitles>();
    tasks_list->set_output_group(m_output_group);
    LevelFilling filling;
    filling.tasks_list = tasks_list;
    std::vector<ObjPlacement>& placements = filling.objs;
    ObjsByName all = randomable_objs_by_name(objs_data);

    for (const std::string& title : chosen_titles) {
        std::string obj_name;
        std::size_t place_index = places.size();
        for (std::size_t p = 0; p < places.size(); ++p) {
            if (!places[p].m_obj_name.empty() && title_of(objs_data, places[p].m_obj_name) == title) {
                obj_name = places[p].m_obj_name;
                place_index = p;
                break;
            }
        }
        if (obj_name.empty() && count_free_places(places) > 0) {
            const FreePlaceChoice choice = choose_free_place_by_title_key(objs_data, places, title);
            if (choice.found) {
                obj_name = choice.obj_name;
                place_index = static_cast<std::size_t>(choice.place_index);
            }
        }
        if (obj_name.empty()) continue;
        tasks_list->add_title(title);
        placements.emplace_back(obj_name, places[place_index], 0);
        remove_objs_of_title(objs_data, all, title);
        remove_by_swap(places, place_index);
    }

    for (std::size_t p = 0; p < places.size();) {
        if (places[p].m_obj_name.empty()) {
            ++p;
            continue;
        }
        placements.emplace_back(places[p].m_obj_name, places[p], 0);
        all.erase(places[p].m_obj_name);
        remove_by_swap(places, p);
    }

    ObjCandidates pool = objs_of_map(all);
    while (!pool.empty()) {
        if (places.empty() || tasks_list->size() >= num) {
            while (!places.empty()) {
                if (!filling_below(random_filling_percentage, total - places.size(), total)) break;
                fill_random_place_obj(objs_data, placements, pool, places, 1);
                if (pool.empty()) break;
            }
            break;
        }
        if (const ObjDataPtr obj = fill_random_place_obj(objs_data, placements, pool, places, 1)) {
            const std::string title = title_of(objs_data, obj->name());
            tasks_list->add_title(title);
            erase_objs_with_title_key(objs_data, pool, title);
        }
    }

    std::vector<bool> everpresents;
    everpresents.reserve(placements.size());
    for (const ObjPlacement& placement : placements) {
        const auto presentation = data_of_final_presentation(objs_data, placement.m_obj_name);
        // Without presentation data the object is kept.
        everpresents.push_back(!expect(static_cast<bool>(presentation), "pres_data") || !presentation->takeable);
    }
    remove_not_everpresent_objs(filling, std::move(everpresents), not_everpresent_objects_percentage, objs_data);
    return filling;
}

}  // namespace tovik::game::logic
