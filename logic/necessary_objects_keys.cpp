/*
 * Sets up levels whose task is made of key groups, each asking for a number of objects that carry
 * its keys. During a level start, places move from the local list into chosen as soon as their
 * object is settled: marked and drawn objects of the groups, then other marked objects, then
 * random decoration. Only at the end does chosen become placements, when the task list knows all
 * its groups and can tell which objects the task needs. check_marking asks beforehand whether the
 * needs can be met, without drawing anything.
 */
#include "logic/necessary_objects_keys.h"

#include <boost/make_shared.hpp>
#include <set>

#include "logic/game.h"
#include "logic/objs_data_manager.h"
#include "logic/task_places_checker.h"
#include "logic/tasks_list_groups.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/xml_node_reader.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(NecessaryObjectsKeys);

namespace {

const std::string& keys_not_found_text() {
    static const std::string text = platform::utf8_to_cp1251("Не найден объект c item = false и keys = ");
    return text;
}

// A group's need: a negative num asks for nothing.
std::int32_t need_of(const KeyGroup& group) { return group.num > 0 ? group.num : 0; }

}  // namespace

void NecessaryObjectsKeys::write(io::OStream& out) const {
    NecessaryObjects::write(out);
    out.write_byte(std::uint8_t{0});
    // Each group carries a version byte of its own; read must take the fields in this same order.
    io::write_container(out, m_key_groups, [](io::OStream& o, const KeyGroup& group) {
        o.write_byte(std::uint8_t{0});
        o.write_string(group.title_key);
        o.write_int(group.num);
        group.keys.write(o);
    });
}

void NecessaryObjectsKeys::read(io::IStream& in) {
    NecessaryObjects::read(in);
    m_key_groups.clear();
    std::uint8_t version = 0;
    // The sum passed with the count is the least a stored group can take, 14 bytes, reached with
    // an empty title and no keys. It has to follow any change to the layout in write.
    std::uint32_t count = 0;
    // A version byte, a title, num and the keys (version byte and count).
    if (!in || !in.read_byte(version) || !in.read_count(count, 1 + 4 + 4 + 1 + 4)) return;
    m_key_groups.reserve(in.reserve_hint(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        KeyGroup group;
        if (!in.read_byte(version) || !in.read_string(group.title_key) || !in.read_int32(group.num)) return;
        group.keys.read(in);
        // A group joins the list only when it was read whole; after a failure the groups before it
        // remain.
        if (!in.ok()) return;
        m_key_groups.push_back(std::move(group));
    }
}

void NecessaryObjectsKeys::save_xml(kiln::xml::XmlNodeReader&, const std::string&) {
    throw_exception("NOT IMPLEMENTED");
}

void NecessaryObjectsKeys::load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) {
    NecessaryObjects::load_xml(document, path);
    m_key_groups.clear();
    const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path);
    if (!node) return;
    for (const kiln::xml::NodePtr& child : node->children) {
        if (child->name != "group") continue;
        const kiln::xml::AttributeRef title = child->find_attribute("title_key");
        const kiln::xml::AttributeRef num = child->find_attribute("num");
        // A group that lacks its title or its number is skipped as a whole.
        if (!title || !num) continue;
        KeyGroup group;
        group.title_key = narrow_xml_text(title.value());
        group.num = num.int_value();
        // Keys are numbered from 0 and end at the first gap: with key0, key1 and key3, the last is
        // not read.
        for (int i = 0;; ++i) {
            const kiln::xml::AttributeRef key = child->find_attribute("key" + std::to_string(i));
            if (!key) break;
            group.keys.add(narrow_xml_text(key.value()));
        }
        m_key_groups.push_back(std::move(group));
    }
}

bool NecessaryObjectsKeys::is_correct(const ObjsDataManager& objs_data) {
    for (const KeyGroup& group : m_key_groups) {
        if (objs_data.objs_by_keys(group.keys, false, true).empty()) {
            unnamed_info_channel().begin() << keys_not_found_text() << std::endl;
            group.keys.dump();
            return false;
        }
    }
    return true;
}

bool NecessaryObjectsKeys::fits_some_group(const Place& place, const TasksListGroups& tasks_list,
                                           const ObjsDataManager& objs_data) {
    const ObjDataPtr obj = objs_data.find_obj_data(place.m_obj_name);
    // An object without a description is reported and counts as fitting no group, so generate_objs
    // treats its place as decoration.
    if (!expect(static_cast<bool>(obj), "objs_data_manager.exist(place.obj_name())")) return false;
    for (const auto& [name, group] : tasks_list.groups())
        if (obj->contain_keys(objs_data, group.keys)) return true;
    return false;
}

void NecessaryObjectsKeys::place_group_objs(const ObjsDataManager& objs_data, std::vector<Place>& chosen,
                                            TasksListGroups& tasks_list, const KeyGroup& group,
                                            const ObjsByName& candidates, const ObjsByName& fresh,
                                            std::vector<Place>& places, std::int32_t n) {
    // Every candidate's free places it fits, by the candidate's name.
    std::map<std::string, std::vector<std::size_t>> fits;
    // A candidate gets an entry in fits only if some free place suits it, so with_fits leaves out
    // those that could stand nowhere.
    for (const auto& [name, obj] : candidates) {
        for (std::size_t p = 0; p < places.size(); ++p)
            if (places[p].m_obj_name.empty() && obj_fits_place(objs_data, *obj, places[p])) fits[name].push_back(p);
    }
    const std::size_t limit = count_free_places(places);
    std::set<std::size_t> used;
    const auto with_fits = [&](const ObjsByName& objs) {
        std::vector<std::string> names;
        for (const auto& entry : objs)
            if (fits.count(entry.first)) names.push_back(entry.first);
        return names;
    };
    // Names are drawn without repetition until the bag is empty, and fresh ones come first. With
    // candidates a and b, of which only b is fresh, and a need of 3, b is placed first; the bag is
    // then refilled with a and b, and one of each follows if places allow.
    std::vector<std::string> bag = with_fits(fresh);
    while (n > 0 && !fits.empty() && used.size() < limit) {
        // The keys of fits are all candidates and the loop runs only while fits has some, so the
        // refilled bag is not empty and the draw has a valid range.
        if (bag.empty()) bag = with_fits(candidates);
        const auto i = static_cast<std::size_t>(draw_index(bag.size()));
        const std::string name = bag[i];
        std::vector<std::size_t>& choice = fits[name];
        // Places taken by other objects are removed only now, when this candidate is drawn. If
        // none remain, the candidate is dropped for good, so each pass either fills a place or
        // shortens fits and the loop must end.
        std::erase_if(choice, [&](std::size_t p) { return used.count(p) != 0; });
        if (choice.empty()) {
            fits.erase(name);
            remove_by_swap(bag, i);
            continue;
        }
        const std::size_t k = choice[static_cast<std::size_t>(draw_index(choice.size()))];
        Place place = places[k];
        place.m_obj_name = name;
        chosen.push_back(std::move(place));
        tasks_list.add_to_group(group.title_key, group.keys);
        used.insert(k);
        remove_by_swap(bag, i);
        --n;
    }
    // The places stay put during the loop because fits and used hold indices. Removal goes from
    // the highest index down: with 5 places and 1 and 4 used, taking out 1 first would leave no
    // index 4.
    for (auto it = used.rbegin(); it != used.rend(); ++it) remove_by_swap(places, *it);
}

bool NecessaryObjectsKeys::check_marking(Game& game, const std::vector<Place>& places) {
    ProfileScope scope("NecessaryObjectsKeys::check_marking");
    const ObjsDataManager& objs_data = game.objs_data_manager();
    // Shared by all groups, so a marked object counts for one group only, the first in order that
    // has it among its candidates.
    std::vector<bool> claimed(places.size(), false);
    std::vector<KeyGroupRecord> records;
    for (const KeyGroup& group : m_key_groups) {
        KeyGroupRecord record;
        record.candidates = objs_data.objs_by_keys(group.keys, true, true);
        record.use_counts.assign(record.candidates.size(), 0);
        record.needed = need_of(group);
        for (std::size_t p = 0; p < places.size(); ++p) {
            if (claimed[p] || places[p].m_obj_name.empty()) continue;
            for (std::size_t c = 0; c < record.candidates.size(); ++c) {
                if (record.candidates[c]->name() != places[p].m_obj_name) continue;
                claimed[p] = true;
                ++record.use_counts[c];
                if (record.needed > 0) --record.needed;
                break;
            }
        }
        // Only groups that are still short go on: a need of 3 with one marked object leaves 2,
        // while a group whose need is met makes no record.
        if (record.needed > 0) records.push_back(std::move(record));
    }
    std::vector<Place> free_places;
    for (const Place& place : places)
        if (place.m_obj_name.empty()) free_places.push_back(place);
    // Each object a group still needs takes a free place of its own.
    for (const KeyGroupRecord& record : records)
        if (static_cast<std::size_t>(record.needed) > free_places.size()) return false;
    return check_key_groups(objs_data, records, free_places);
}

LevelFilling NecessaryObjectsKeys::generate_objs(Game& game, std::vector<Place> places,
                                                 float random_filling_percentage,
                                                 float not_everpresent_objects_percentage) {
    ProfileScope scope("NecessaryObjectsKeys::generate_objs");
    const ObjsDataManager& objs_data = game.objs_data_manager();
    const std::size_t total = places.size();
    auto tasks_list = boost::make_shared<TasksListGroups>();
    tasks_list->set_output_group(m_output_group);
    std::vector<Place> chosen;
    ObjsByName all = randomable_objs_by_name(objs_data);

    for (const KeyGroup& group : m_key_groups) {
        const ObjsByName candidates = objs_by_keys_by_name(objs_data, group.keys);
        // fresh loses the objects already standing on marked places, while candidates stays
        // complete so that an object can be repeated when the fresh ones run out.
        ObjsByName fresh = candidates;
        std::int32_t need = need_of(group);
        // Pre-marked objects of the group count first, whatever their flags.
        for (std::size_t p = 0; need > 0 && p < places.size();) {
            const std::string& name = places[p].m_obj_name;
            const ObjDataPtr obj = name.empty() ? ObjDataPtr() : objs_data.find_obj_data(name);
            if (!obj || !obj->contain_keys(objs_data, group.keys)) {
                ++p;
                continue;
            }
            // name refers into places[p], so the removal must come last. It puts another place at
            // p, which is why p does not advance here.
            all.erase(name);
            fresh.erase(name);
            chosen.push_back(places[p]);
            tasks_list->add_to_group(group.title_key, group.keys);
            remove_by_swap(places, p);
            // At 0 the search stops: with a need of 2 and 3 matching marked objects, the third
            // stays in the list for a later group or for the sweep below.
            --need;
        }
        place_group_objs(objs_data, chosen, *tasks_list, group, candidates, fresh, places, need);
        // No random decoration may pass for an object of the group.
        erase_objs_containing_keys(objs_data, all, group.keys);
    }

    // The remaining marked objects are kept without a task entry; afterwards places holds only
    // free ones, ready for decoration.
    for (std::size_t p = 0; p < places.size();) {
        if (places[p].m_obj_name.empty()) {
            ++p;
            continue;
        }
        all.erase(places[p].m_obj_name);
        chosen.push_back(places[p]);
        remove_by_swap(places, p);
    }

    ObjCandidates pool = objs_of_map(all);
    while (!pool.empty() && !places.empty()) {
        // The places that have left the list are the filled ones: of 20 places with 8 left, 12
        // count as filled.
        if (!filling_below(random_filling_percentage, total - places.size(), total)) break;
        const auto [k, j] = choose_obj_and_place(objs_data, pool, places);
        if (k < 0) break;
        chosen.push_back(places[static_cast<std::size_t>(k)]);
        remove_by_swap(places, static_cast<std::size_t>(k));
        remove_by_swap(pool, static_cast<std::size_t>(j));
    }

    LevelFilling filling;
    filling.tasks_list = tasks_list;
    std::size_t count = 0;
    std::vector<Place> deferred;
    for (const Place& place : chosen) {
        if (!place.everpresent()) {
            // Counts all objects that are not everpresent, including those that fit a group and
            // are placed whatever the percentage says.
            ++count;
            if (!fits_some_group(place, *tasks_list, objs_data)) {
                deferred.push_back(place);
                continue;
            }
        }
        filling.objs.emplace_back(place.m_obj_name, place, 0);
    }
    const std::int64_t placed = static_cast<std::int64_t>(count - deferred.size());
    // Objects of the groups use up the share first. Of 10 counted objects with 6 deferred, 4 are
    // placed; a share of 7 then keeps 3 deferred ones at random, while a share of 2 gives -2,
    // which is raised to 0 before the cast to an unsigned size.
    const std::int64_t keep =
        std::max<std::int64_t>(0, percentage_of(not_everpresent_objects_percentage, count) - placed);
    for (const Place& place : random_subset(deferred, static_cast<std::size_t>(keep)))
        filling.objs.emplace_back(place.m_obj_name, place, 0);
    return filling;
}

}  // namespace tovik::game::logic
