/*
 * Sets up levels whose task is a list of looks shown as pictures, and checks, loads and stores the
 * list of presentation names behind them. At a level start each place that gets an object leaves
 * the local list of places, while the objects still open to random choice shrink along with it.
 * The stages of generate_objs depend on that order: drawn names first, then marked places, then
 * random objects that complete the task, and decoration last.
 */
#include "logic/necessary_objects_images.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/objs_data_manager.h"
#include "logic/task_places_checker.h"
#include "logic/tasks_list_titles.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/xml_node_reader.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(NecessaryObjectsImages);

namespace {

// The text is converted on the first call and kept, so the returned reference stays valid
// afterwards.
const std::string& presentation_not_found_text() {
    static const std::string text =
        platform::utf8_to_cp1251("Не найден объект c item = false и presentation_name = ");
    return text;
}

// The picture of an entry: the look, turned and mirrored as the object
// stands on the first position of its place.
TaskImage task_image(const std::string& presentation_name, const Place& place) {
    TaskImage image;
    image.presentation_name = presentation_name;
    // generate_objs puts a listed look on position 0, so the picture has to copy the front
    // position to match what stands in the level. A place without positions leaves the orientation
    // at the defaults of TaskImage.
    if (!place.m_positions.empty()) {
        const ObjDrawingParams& params = place.m_positions.front().m_params;
        image.angle = params.m_angle;
        image.flip_horizontal = params.m_mirror_x;
        image.flip_vertical = params.m_mirror_y;
    }
    return image;
}

// Whether the object on a place shows the presentation; an object without
// presentation data shows none.
bool shows(const ObjsDataManager& objs_data, const std::string& obj_name, const std::string& presentation_name) {
    const ObjDataPtr obj = objs_data.find_obj_data(obj_name);
    if (!obj) return false;
    const auto presentation = objs_data.find_presentation(obj->presentation_name());
    return presentation && presentation->file_name == presentation_name;
}

}  // namespace

void NecessaryObjectsImages::write(io::OStream& out) const {
    write_value_and_names(*this, out, m_image_type, m_presentation_names);
}

void NecessaryObjectsImages::read(io::IStream& in) {
    read_value_and_names(*this, in, m_image_type, m_presentation_names);
}

void NecessaryObjectsImages::save_xml(kiln::xml::XmlNodeReader&, const std::string&) {
    throw_exception("NOT IMPLEMENTED");
}

void NecessaryObjectsImages::store_to_xml(const ObjsDataManager&, kiln::xml::XmlNodeReader&, const std::string&,
                                          const std::vector<Place>&) {
    throw_exception("NOT IMPLEMENTED");
}

void NecessaryObjectsImages::load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) {
    NecessaryObjects::load_xml(document, path);
    // Names from an earlier load must not remain; if the path leads to no node, the list stays
    // empty.
    m_presentation_names.clear();
    if (const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path))
        m_presentation_names = listed_obj_names(*node, "presentation_name");
}

bool NecessaryObjectsImages::is_correct(const ObjsDataManager& objs_data) {
    // The first flag is false, so a description that is left out of random choice still makes a
    // name correct.
    return every_name_has_objs(m_presentation_names, presentation_not_found_text(), [&](const std::string& name) {
        return !objs_data.objs_by_presentation(name, false, true).empty();
    });
}

const Place* NecessaryObjectsImages::find_place_by_presentation(const ObjsDataManager& objs_data,
                                                                const std::vector<Place>& places,
                                                                const std::string& presentation_name) {
    const Place* found = nullptr;
    visit_place_presentations(objs_data, places, [&](std::size_t p, const PresentationData& presentation) {
        // The visitor returns false once a match is found, which ends the walk at the first one.
        // The result points into the caller's vector and is valid only until that vector changes
        // size.
        if (presentation.file_name == presentation_name) found = &places[p];
        return !found;
    });
    return found;
}

void NecessaryObjectsImages::set_score_group_by_presentation(const ObjsDataManager& objs_data,
                                                             std::vector<Place>& places,
                                                             const std::string& presentation_name,
                                                             std::int32_t score_group) {
    const Place* place = find_place_by_presentation(objs_data, places, presentation_name);
    if (!place) {
        begin_expect() << "Could not find place with presentation_name = " << presentation_name << std::endl;
        return;
    }
    // The search returns a pointer to const, so its distance from the start of the vector gives
    // the index to write through: a pointer to the third place gives 2.
    places[static_cast<std::size_t>(place - places.data())].m_placement_value = score_group;
}

void NecessaryObjectsImages::remove_objs_of_presentation(const ObjsDataManager& objs_data, ObjsByName& objs,
                                                         const std::string& presentation_name) {
    // Both flags are false here, so items and objects outside random choice are listed too;
    // erasing a name the map does not hold changes nothing.
    for (const ObjDataPtr& obj : objs_data.objs_by_presentation(presentation_name, false, false))
        objs.erase(obj->name());
}

void NecessaryObjectsImages::apply_to_places(const ObjsDataManager& objs_data,
                                             const kiln::xml::XmlNodeReader& document, const std::string& path,
                                             std::vector<Place>& places) {
    for_each_score_group(document, path, "presentation_name",
                         [&](const std::string& presentation_name, std::int32_t score_group) {
                             set_score_group_by_presentation(objs_data, places, presentation_name, score_group);
                         });
}

bool NecessaryObjectsImages::check_marking(Game& game, const std::vector<Place>& places) {
    ProfileScope scope("NecessaryObjectsImages::check_marking");
    const ObjsDataManager& objs_data = game.objs_data_manager();
    return check_listed_marking(
        objs_data, places, m_presentation_names, m_num,
        [](const PresentationData& presentation) -> const std::string& { return presentation.file_name; },
        [&](const std::string& name, bool only_randomable, bool no_items) {
            return objs_data.objs_by_presentation(name, only_randomable, no_items);
        });
}

LevelFilling NecessaryObjectsImages::generate_objs(Game& game, std::vector<Place> places,
                                                   float random_filling_percentage,
                                                   float not_everpresent_objects_percentage) {
    ProfileScope scope("NecessaryObjectsImages::generate_objs");
    const ObjsDataManager& objs_data = game.objs_data_manager();
    // A negative m_num becomes 0, since the plain cast would make it a huge number.
    const std::size_t num = m_num > 0 ? static_cast<std::size_t>(m_num) : 0;
    const std::vector<std::string> chosen_names = random_subset(m_presentation_names, num);
    // Taken before places start to leave the list, so that the filling percentage refers to the
    // whole level.
    const std::size_t total = places.size();

    auto tasks_list = boost::make_shared<TasksListImages>();
    tasks_list->set_output_group(m_output_group);
    LevelFilling filling;
    // Both pointers share one list, so pictures added below also appear in the filling.
    filling.tasks_list = tasks_list;
    std::vector<ObjPlacement>& placements = filling.objs;
    ObjsByName all = randomable_objs_by_name(objs_data);

    for (const std::string& name : chosen_names) {
        const FreePlaceChoice choice = place_for_entry(
            places, [&](const std::string& obj_name) { return shows(objs_data, obj_name, name); },
            [&] { return choose_free_place_by_presentation(objs_data, places, name); });
        // A look without a place is skipped without a picture; the random stage below can make up
        // for the missing entry.
        if (!choice.found) continue;
        const std::string& obj_name = choice.obj_name;
        const std::size_t place_index = static_cast<std::size_t>(choice.place_index);
        // The picture and the placement must be made before the place is removed, because
        // afterwards this index stands for another place or for none.
        tasks_list->add_image(task_image(name, places[place_index]));
        placements.emplace_back(obj_name, places[place_index], 0);
        // With every description of this look gone, no later random draw can show a look that
        // already has a picture.
        remove_objs_of_presentation(objs_data, all, name);
        remove_by_swap(places, place_index);
    }

    place_marked_objs(places, placements, all);

    ObjCandidates pool = objs_of_map(all);
    while (!pool.empty()) {
        // The task is completed first, one object per round, and the rest is decoration. With
        // m_num 5 and 3 listed looks placed, up to 2 random objects join the task; once its size
        // reaches 5, or no place is left, the decoration step runs once and ends the loop.
        if (places.empty() || tasks_list->size() >= num) {
            fill_places_up_to(objs_data, placements, pool, places, random_filling_percentage, total);
            break;
        }
        const ObjAndPlace chosen = fill_random_place(objs_data, placements, pool, places, 1);
        if (chosen.obj) {
            const std::string name = chosen.obj->presentation_name();
            tasks_list->add_image(task_image(name, chosen.place));
            // Later draws then bring neither a second picture of this look nor decoration that
            // shows it.
            erase_objs_with_presentation(pool, name);
        }
    }

    // Comes last, when the filling holds all placements together with the finished task list.
    remove_takeable_objs(filling, not_everpresent_objects_percentage, objs_data);
    return filling;
}

}  // namespace tovik::game::logic
