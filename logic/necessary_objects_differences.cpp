/*
 * Builds the pair of pictures for a level start, and tests beforehand whether a marked level can
 * supply enough differences. generate_objs works on its own copy of the places: it writes drawn
 * names into free ones, splits the named ones into those that may differ and those that may not,
 * and turns both lists into placements. The map of randomable objects loses a name as soon as a
 * place bears it, so a draw does not repeat an object that already stands somewhere.
 */
#include "logic/necessary_objects_differences.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/objs_data_manager.h"
#include "logic/task_places_checker.h"
#include "logic/tasks_list_titles.h"
#include "tovik/exception.h"
#include "tovik/profiler.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(NecessaryObjectsDifferences);

void NecessaryObjectsDifferences::write(io::OStream& out) const {
    NecessaryObjects::write(out);
    out.write_byte(std::uint8_t{0});
}

void NecessaryObjectsDifferences::read(io::IStream& in) {
    NecessaryObjects::read(in);
    // The byte is consumed and not examined; a stream that has already failed is not read again.
    std::uint8_t version = 0;
    if (in) in.read_byte(version);
}

bool NecessaryObjectsDifferences::is_correct(const ObjsDataManager&) { return true; }

void NecessaryObjectsDifferences::save_xml(kiln::xml::XmlNodeReader&, const std::string&) {
    throw_exception("NOT IMPLEMENTED");
}

void NecessaryObjectsDifferences::store_to_xml(const ObjsDataManager&, kiln::xml::XmlNodeReader&,
                                               const std::string&, const std::vector<Place>&) {
    throw_exception("NOT IMPLEMENTED");
}

bool NecessaryObjectsDifferences::fill_free_place_at_random(const ObjsDataManager& objs_data, ObjsByName& objs,
                                                            std::vector<Place>& places,
                                                            std::vector<std::size_t>& free_indices) {
    if (objs.empty()) return false;
    while (!objs.empty() && !free_indices.empty()) {
        // Every pass uses up one free index, so the loop ends even if nothing fits. The index goes
        // before the fit is tested, and since generate_objs keeps the list between calls, a place
        // that no object fits is not drawn again.
        const auto k = static_cast<std::size_t>(draw_index(free_indices.size()));
        Place& place = places[free_indices[k]];
        remove_by_swap(free_indices, k);
        std::vector<const ObjData*> fitting;
        for (const auto& entry : objs)
            if (obj_fits_place(objs_data, *entry.second, place)) fitting.push_back(entry.second.get());
        if (fitting.empty()) continue;
        // A copy, because erasing the map entry may release the description this name is read
        // from.
        const std::string name = fitting[static_cast<std::size_t>(draw_index(fitting.size()))]->name();
        place.m_obj_name = name;
        objs.erase(name);
        return true;
    }
    return false;
}

void NecessaryObjectsDifferences::add_difference_placements(std::vector<ObjPlacement>& placements,
                                                            const Place& place, bool difference) {
    if (difference) {
        placements.emplace_back(place.m_obj_name, place, draw_index(2));
        return;
    }
    placements.emplace_back(place.m_obj_name, place, 0);
    placements.emplace_back(place.m_obj_name, place, 1);
}

bool NecessaryObjectsDifferences::check_marking(Game& game, const std::vector<Place>& places) {
    ProfileScope scope("NecessaryObjectsDifferences::check_marking");
    const ObjsDataManager& objs_data = game.objs_data_manager();
    ObjsByName all = randomable_objs_by_name(objs_data);
    std::vector<Place> free_places;
    for (const Place& place : places) {
        if (place.m_obj_name.empty())
            free_places.push_back(place);
        else
            all.erase(place.m_obj_name);
    }
    // With m_num 5 and 3 named places, 2 more objects must find room. The signed type keeps the
    // comparison right for a negative m_num, which passes at once.
    const auto marked = static_cast<std::int64_t>(places.size() - free_places.size());
    if (marked >= m_num) return true;
    const auto extra = static_cast<std::uint32_t>(m_num - marked);
    return TaskPlacesChecker::check(objs_data, {}, objs_of_map(all), extra, free_places);
}

LevelFilling NecessaryObjectsDifferences::generate_objs(Game& game, std::vector<Place> places,
                                                        float random_filling_percentage,
                                                        float not_everpresent_objects_percentage) {
    ProfileScope scope("NecessaryObjectsDifferences::generate_objs");
    const ObjsDataManager& objs_data = game.objs_data_manager();
    ObjsByName all = randomable_objs_by_name(objs_data);
    std::vector<std::size_t> free_indices;
    for (std::size_t p = 0; p < places.size(); ++p) {
        if (places[p].m_obj_name.empty())
            free_indices.push_back(p);
        else
            all.erase(places[p].m_obj_name);
    }
    const std::size_t total = places.size();
    // Marked places count towards the percentage: with 10 places, 4 of them marked, filling starts
    // from 4.
    std::size_t filled = total - free_indices.size();
    while (filling_below(random_filling_percentage, filled, total)) {
        if (!fill_free_place_at_random(objs_data, all, places, free_indices)) break;
        ++filled;
    }

    // Takeable objects may become differences or stay away; items and
    // objects that cannot be taken (or whose look is missing) stand on both
    // sides.
    std::vector<Place> candidates;
    std::vector<Place> fixed;
    for (const Place& place : places) {
        if (place.m_obj_name.empty()) continue;
        const ObjDataPtr obj = objs_data.find_obj_data(place.m_obj_name);
        // A name without a description goes to neither list and so appears on neither side.
        if (!obj) continue;
        const auto presentation = objs_data.find_presentation(obj->presentation_name());
        if (!obj->item() && presentation && presentation->takeable)
            candidates.push_back(place);
        else
            fixed.push_back(place);
    }
    // The percentage cannot push the number below m_num. For m_num 5, a share of 3 still draws 5
    // objects, all differences; a share of 8 draws 5 differences and 3 objects for both sides,
    // given enough candidates.
    const std::int32_t shown = percentage_of(not_everpresent_objects_percentage, candidates.size());
    const std::int32_t count = std::max(m_num, shown);

    LevelFilling filling;
    std::int32_t made = 0;
    for (const Place& place : random_subset(candidates, static_cast<std::size_t>(std::max(count, 0)))) {
        const bool difference = made < m_num;
        add_difference_placements(filling.objs, place, difference);
        if (difference) ++made;
    }
    for (const Place& place : fixed) add_difference_placements(filling.objs, place, false);

    // The task gets the number really made: with m_num 5 and only 4 candidates it is 4.
    auto tasks_list = boost::make_shared<TasksListDifferences>(made);
    tasks_list->set_output_group(m_output_group);
    filling.tasks_list = tasks_list;
    return filling;
}

}  // namespace tovik::game::logic
