#include "logic/necessary_objects_pairs.h"

#include <array>
#include <boost/make_shared.hpp>
#include <map>
#include <string_view>
#include <unordered_map>

#include "logic/game.h"
#include "logic/objs_data_manager.h"
#include "logic/tasks_list_pairs.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/xml_node_reader.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(NecessaryObjectsPairs);

namespace {

// An object description with the presentation it shows at last (null when
// the objects data lacks it).
struct ObjWithPresentation {
    ObjDataPtr obj;
    boost::shared_ptr<PresentationData> presentation;
    // Of the search's sets of place keys (bit i for set i): which the object
    // was asked about, and which it carries.
    mutable std::uint64_t keys_asked = 0;
    mutable std::uint64_t keys_carried = 0;
};
// Every description of the objects data, by name.
using ObjsData = std::map<std::string, ObjWithPresentation>;

// One or two objects (pointing into the list the search was made from)
// that may make a pair; one object pairs with a copy of itself.
struct ObjsForPair {
    std::array<const ObjWithPresentation*, 2> objs{};
    std::size_t size = 0;
    const ObjWithPresentation* const* begin() const { return objs.data(); }
    const ObjWithPresentation* const* end() const { return objs.data() + size; }
};
// A place not used yet and those objects of an ObjsForPair that may go
// there.
struct PlaceOption {
    std::int32_t place_index = 0;
    std::array<const ObjWithPresentation*, 2> objs{};
    std::size_t size = 0;
    void add(const ObjWithPresentation* obj) { objs[size++] = obj; }
};
// Two or more options of one ObjsForPair: any two make a pair.
using PairCandidate = std::vector<PlaceOption>;
struct AddPairResult {
    bool added = false;
    std::string title_key;
};

// Texts of the program's code page, made once.
const char* cp1251(const char* utf8, std::string& storage) {
    storage = platform::utf8_to_cp1251(utf8);
    return storage.c_str();
}

const std::string& title_not_found_text() {
    static const std::string text = platform::utf8_to_cp1251("Не найден объект c item = false и title = ");
    return text;
}

const std::string& few_places_text() {
    static const std::string text = platform::utf8_to_cp1251("На уровне меньше 2 предметов с title_key = ");
    return text;
}

const std::string& short_task_text() {
    static const std::string text = platform::utf8_to_cp1251("В задание не попало задаваемое число предметов");
    return text;
}

// The profiler scope names of the pair search.
struct ScopeNames {
    std::string existing_storage, new_storage, adding_storage;
    const char* existing = cp1251("поиск сущ-их подходящих пар", existing_storage);
    const char* new_pairs = cp1251("поиск вариантов для создания пары", new_storage);
    const char* adding = cp1251("добавление пары (если есть вариант)", adding_storage);
};

const ScopeNames& scope_names() {
    static const ScopeNames names;
    return names;
}

// The objects of the map in name order.
ObjCandidates create_vector_objs_data(const ObjsData& objs) {
    ProfileScope scope("create_vector_objs_data");
    ObjCandidates result;
    result.reserve(objs.size());
    for (const auto& entry : objs) result.push_back(entry.second.obj);
    return result;
}

ObjsData create_objs_data(const ObjsDataManager& objs_data) {
    ProfileScope scope("create_objs_data");
    ObjsData result;
    for (const auto& [name, obj] : objs_data.data().objects)
        result.emplace_hint(result.end(), name, ObjWithPresentation{obj, data_of_final_presentation(objs_data, name)});
    return result;
}

// The presentation of the object on a chosen place, or null after the soft
// check `missing`.
boost::shared_ptr<PresentationData> chosen_presentation(const ObjsDataManager& objs_data, const Place& place,
                                                        const char* missing) {
    const auto presentation = objs_data.find_presentation(objs_data.presentation_name(place.m_obj_name));
    expect(static_cast<bool>(presentation), missing);
    return presentation;
}

// Whether the object of chosen place k pairs with the object of another
// chosen place.
bool is_paired_with_chosen(const ObjsDataManager& objs_data, const std::vector<Place>& chosen, std::size_t k,
                           const TasksListPairs& tasks_list) {
    const auto first =
        chosen_presentation(objs_data, chosen[k], "objs_data_manager.presentation_exists(pres_name_0)");
    if (!first) return false;
    for (std::size_t j = 0; j < chosen.size(); ++j) {
        if (j == k) continue;
        const auto second =
            chosen_presentation(objs_data, chosen[j], "objs_data_manager.presentation_exists(pres_name_1)");
        if (second && tasks_list.is_pair(*first, *second)) return true;
    }
    return false;
}

// The pair search of one generation: the places not used yet, the places
// chosen so far (each naming its object) and the tasks list of the pairs.
class PairSearch {
public:
    PairSearch(const ObjsDataManager& objs_data, std::vector<Place>& places, std::vector<Place>& chosen,
               TasksListPairs& tasks_list)
        : m_objs_data(objs_data), m_places(places), m_chosen(chosen), m_tasks_list(tasks_list) {
        // The places keep their keys for the whole search: each distinct set
        // of keys is asked of an object once.
        for (const Place& place : m_places) {
            std::size_t set = 0;
            while (set < m_key_sets.size() && !(m_key_sets[set] == place.m_keys)) ++set;
            if (set == m_key_sets.size()) m_key_sets.push_back(place.m_keys);
            m_key_set_of.push_back(set);
        }
    }

    AddPairResult add_pair(const std::string& title_key) {
        ProfileScope scope("NecessaryObjectsPairs::add_pair(title)");
        std::vector<ObjWithPresentation> objs;
        for (const ObjDataPtr& obj : m_objs_data.objs_by_title_key(title_key, false, true))
            objs.push_back({obj, data_of_final_presentation(m_objs_data, obj->name())});
        std::vector<const ObjWithPresentation*> list;
        list.reserve(objs.size());
        for (const ObjWithPresentation& o : objs) list.push_back(&o);
        return add_pair(objs_for_pairs(list));
    }

    // The map is the generation's own: it changes only through
    // remove_objs_of_title below while the search runs, so its list of
    // possible pairs is made once and thinned as titles go.
    AddPairResult add_pair(const ObjsData& objs) {
        ProfileScope scope("NecessaryObjectsPairs::add_pair(objs)");
        if (!m_map_pairs_made) {
            std::vector<const ObjWithPresentation*> list;
            list.reserve(objs.size());
            for (const auto& entry : objs) list.push_back(&entry.second);
            m_map_pairs = objs_for_pairs(list);
            m_map_pairs_made = true;
        }
        return add_pair(m_map_pairs);
    }

    // Erases every object the objects data lists for the title (items and
    // objects that are not randomable included) from the map.
    void remove_objs_of_title(ObjsData& objs, const std::string& title_key) {
        // The possible pairs of the title go first, while their objects are
        // still in the map (an object without presentation has no title).
        std::erase_if(m_map_pairs, [&](const ObjsForPair& entry) {
            for (const ObjWithPresentation* o : entry)
                if (o->presentation && o->presentation->title_key == title_key) return true;
            return false;
        });
        for (const ObjDataPtr& obj : m_objs_data.objs_by_title_key(title_key, false, false)) objs.erase(obj->name());
    }

    AddPairResult add_pair(const std::vector<ObjsForPair>& objs_for_pairs) {
        ProfileScope scope("NecessaryObjectsPairs::add_pair(objs_for_pairs)");
        const ScopeNames& names = scope_names();
        std::vector<PairCandidate> candidates;
        std::vector<std::int32_t> forced;
        PairCandidate candidate;
        {
            // Pairs of objects that already stand on places.
            ProfileScope existing(names.existing);
            for (const ObjsForPair& entry : objs_for_pairs) {
                candidate.clear();
                for (std::size_t i = 0; i < m_places.size(); ++i) {
                    const std::string& name = m_places[i].m_obj_name;
                    if (name.empty()) continue;
                    for (const ObjWithPresentation* o : entry) {
                        if (o->obj->name() != name) continue;
                        PlaceOption option{static_cast<std::int32_t>(i)};
                        option.add(o);
                        candidate.push_back(option);
                        break;
                    }
                }
                if (candidate.size() >= 2) {
                    candidates.push_back(candidate);
                    forced.push_back(-1);
                }
            }
        }
        if (candidates.empty()) {
            // New pairs: free places the entry's randomable objects fit,
            // and a place that already holds one of them, which then comes
            // first.
            ProfileScope new_pairs(names.new_pairs);
            for (const ObjsForPair& entry : objs_for_pairs) {
                candidate.clear();
                std::int32_t forced_index = -1;
                for (std::size_t i = 0; i < m_places.size(); ++i) {
                    const Place& place = m_places[i];
                    if (place.m_obj_name.empty()) {
                        PlaceOption option{static_cast<std::int32_t>(i)};
                        for (const ObjWithPresentation* o : entry)
                            if (o->obj->randomable() && fits(*o, i)) option.add(o);
                        if (option.size > 0) candidate.push_back(option);
                        continue;
                    }
                    for (const ObjWithPresentation* o : entry) {
                        if (o->obj->name() != place.m_obj_name) continue;
                        PlaceOption option{static_cast<std::int32_t>(i)};
                        option.add(o);
                        candidate.push_back(option);
                        forced_index = static_cast<std::int32_t>(candidate.size() - 1);
                        break;
                    }
                }
                if (candidate.size() >= 2) {
                    candidates.push_back(candidate);
                    forced.push_back(forced_index);
                }
            }
        }
        if (candidates.empty()) return {};

        ProfileScope adding(names.adding);
        const auto c = static_cast<std::size_t>(draw_index(candidates.size()));
        const PairCandidate& chosen_candidate = candidates[c];
        const std::size_t n = chosen_candidate.size();
        const std::size_t l =
            forced[c] != -1 ? static_cast<std::size_t>(forced[c]) : static_cast<std::size_t>(draw_index(n));
        std::size_t m = static_cast<std::size_t>(draw_index(n - 1));
        if (m >= l) ++m;
        std::string title_key;
        for (const std::size_t option_index : {l, m}) {
            const PlaceOption& option = chosen_candidate[option_index];
            Place& place = m_places[static_cast<std::size_t>(option.place_index)];
            const ObjWithPresentation& o = *option.objs[static_cast<std::size_t>(draw_index(option.size))];
            place.m_obj_name = o.obj->name();
            m_chosen.push_back(place);
            if (option_index == l) title_key = title_key_of_final_presentation(m_objs_data, o.obj->name());
        }
        m_tasks_list.add_title(title_key);
        const auto first = static_cast<std::size_t>(chosen_candidate[l].place_index);
        const auto second = static_cast<std::size_t>(chosen_candidate[m].place_index);
        remove_place(std::max(first, second));
        remove_place(std::min(first, second));
        return {true, title_key};
    }

private:
    // Every object with each later object it pairs with, or alone when it
    // pairs with none, in the objects' order. Objects of different titles
    // never pair, so each object is compared only with the later objects of
    // its own title.
    std::vector<ObjsForPair> objs_for_pairs(const std::vector<const ObjWithPresentation*>& objs) const {
        ProfileScope scope("creating objs_for_pairs");
        std::vector<ObjsForPair> result;
        {
            // At least one entry per object; the pairs add the rest as they
            // come.
            ProfileScope reserve("objs_for_pairs.reserve(sqr(objs.size()));");
            result.reserve(objs.size());
        }
        std::unordered_map<std::string_view, std::vector<std::size_t>> by_title;
        std::vector<std::size_t> rank(objs.size(), 0);
        for (std::size_t i = 0; i < objs.size(); ++i) {
            if (!objs[i]->presentation) continue;
            std::vector<std::size_t>& same = by_title[objs[i]->presentation->title_key];
            rank[i] = same.size();
            same.push_back(i);
        }
        for (std::size_t i = 0; i < objs.size(); ++i) {
            const ObjWithPresentation* a = objs[i];
            bool paired = false;
            if (!a->presentation) {
                // Left out of every pair.
                if (objs.size() > 1) expect(false, "pres_data0 && pres_data1");
            } else {
                const std::vector<std::size_t>& same = by_title[a->presentation->title_key];
                for (std::size_t q = rank[i] + 1; q < same.size(); ++q) {
                    const ObjWithPresentation* b = objs[same[q]];
                    if (!m_tasks_list.is_pair(*a->presentation, *b->presentation)) continue;
                    ProfileScope add("objs_for_pairs::add pair");
                    result.push_back({{a, b}, 2});
                    paired = true;
                }
            }
            if (!paired) {
                ProfileScope add("objs_for_pairs::add single");
                result.push_back({{a, nullptr}, 1});
            }
        }
        return result;
    }

    // Whether the object stands on the place of that index (its keys).
    bool fits(const ObjWithPresentation& o, std::size_t place) const {
        const std::size_t set = m_key_set_of[place];
        if (set >= 64) return o.obj->contain_keys(m_objs_data, m_key_sets[set]);
        const std::uint64_t bit = std::uint64_t{1} << set;
        if (!(o.keys_asked & bit)) {
            o.keys_asked |= bit;
            if (o.obj->contain_keys(m_objs_data, m_key_sets[set])) o.keys_carried |= bit;
        }
        return (o.keys_carried & bit) != 0;
    }

    void remove_place(std::size_t i) {
        remove_by_swap(m_places, i);
        remove_by_swap(m_key_set_of, i);
    }

    const ObjsDataManager& m_objs_data;
    std::vector<Place>& m_places;
    std::vector<Place>& m_chosen;
    TasksListPairs& m_tasks_list;
    std::vector<KeysHolder> m_key_sets;
    std::vector<std::size_t> m_key_set_of;  // per place of m_places
    std::vector<ObjsForPair> m_map_pairs;
    bool m_map_pairs_made = false;
};

}  // namespace

void NecessaryObjectsPairs::write(io::OStream& out) const {
    write_value_and_names(*this, out, static_cast<std::int32_t>(task_mode), title_keys);
}

void NecessaryObjectsPairs::read(io::IStream& in) {
    auto mode = static_cast<std::int32_t>(task_mode);
    read_value_and_names(*this, in, mode, title_keys);
    task_mode = static_cast<TaskMode>(mode);
}

void NecessaryObjectsPairs::save_xml(kiln::xml::XmlNodeReader&, const std::string&) {
    throw_exception("NOT IMPLEMENTED");
}

void NecessaryObjectsPairs::store_to_xml(const ObjsDataManager&, kiln::xml::XmlNodeReader&, const std::string&,
                                         const std::vector<Place>&) {
    throw_exception("NOT IMPLEMENTED");
}

void NecessaryObjectsPairs::load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) {
    NecessaryObjects::load_xml(document, path);
    title_keys.clear();
    if (const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path))
        title_keys = listed_obj_names(*node, "title_key");
}

bool NecessaryObjectsPairs::is_correct(const ObjsDataManager& objs_data) {
    return every_name_has_objs(title_keys, title_not_found_text(), [&](const std::string& title_key) {
        return !objs_data.objs_by_title_key(title_key, false, true).empty();
    });
}

void NecessaryObjectsPairs::apply_to_places(const ObjsDataManager& objs_data,
                                            const kiln::xml::XmlNodeReader& document, const std::string& path,
                                            std::vector<Place>& places) {
    for_each_score_group(document, path, "title_key", [&](const std::string& title_key, std::int32_t score_group) {
        // Every place of the title gets the group; a pair needs two of them.
        std::size_t count = 0;
        visit_place_presentations(objs_data, places, [&](std::size_t p, const PresentationData& presentation) {
            if (presentation.title_key == title_key) {
                places[p].m_placement_value = score_group;
                ++count;
            }
            return true;
        });
        if (count < 2) begin_expect() << few_places_text() << title_key << std::endl;
    });
}

bool NecessaryObjectsPairs::check_marking(Game& game, const std::vector<Place>& places) {
    ProfileScope scope("NecessaryObjectsPairs::check_marking");
    for (int run = 0; run < 10; ++run) {
        const LevelFilling filling = generate_objs(game, places, 0.0f, 1.0f);
        const auto* pairs = dynamic_cast<const TasksListPairs*>(filling.tasks_list.get());
        // The pairs added, whatever the task mode shows of them.
        if (!pairs || static_cast<std::int64_t>(pairs->titles().size()) != m_num) return false;
    }
    return true;
}

LevelFilling NecessaryObjectsPairs::generate_objs(Game& game, std::vector<Place> places,
                                                  float random_filling_percentage,
                                                  float not_everpresent_objects_percentage) {
    ProfileScope scope("NecessaryObjectsPairs::generate_objs");
    const ObjsDataManager& objs_data = game.objs_data_manager();
    const std::size_t num = m_num > 0 ? static_cast<std::size_t>(m_num) : 0;
    const std::vector<std::string> chosen_keys = random_subset(title_keys, num);
    const std::size_t total = places.size();

    auto tasks_list = boost::make_shared<TasksListPairs>(static_cast<std::int32_t>(task_mode));
    tasks_list->set_output_group(m_output_group);
    std::vector<Place> chosen;
    chosen.reserve(total);
    ObjsData objs = create_objs_data(objs_data);
    PairSearch search(objs_data, places, chosen, *tasks_list);
    const bool titles = task_mode == TaskMode::t_titles;

    if (titles) {
        for (const std::string& title_key : chosen_keys) {
            if (places.empty()) break;
            const AddPairResult added = search.add_pair(title_key);
            if (added.added)
                search.remove_objs_of_title(objs, added.title_key);
            else
                begin_expect() << "Could not add pair with title_key = " << title_key << std::endl;
        }
    }
    while (places.size() >= 2 && tasks_list->titles().size() < num) {
        const AddPairResult added = search.add_pair(objs);
        if (!added.added) break;
        // In the "num" mode a title may serve several pairs.
        if (titles) search.remove_objs_of_title(objs, added.title_key);
    }

    for (std::size_t p = 0; p < places.size();) {
        if (places[p].m_obj_name.empty()) {
            ++p;
            continue;
        }
        objs.erase(places[p].m_obj_name);
        chosen.push_back(places[p]);
        remove_by_swap(places, p);
    }

    if (!objs.empty() && !places.empty() &&
        filling_below(random_filling_percentage, total - places.size(), total)) {
        ObjCandidates list = create_vector_objs_data(objs);
        while (!list.empty() && !places.empty() &&
               filling_below(random_filling_percentage, total - places.size(), total)) {
            const auto [k, j] = choose_obj_and_place(objs_data, list, places);
            if (k < 0 || static_cast<std::size_t>(k) >= places.size()) break;
            chosen.push_back(places[static_cast<std::size_t>(k)]);
            remove_by_swap(places, static_cast<std::size_t>(k));
            remove_by_swap(list, static_cast<std::size_t>(j));
        }
    }

    if (tasks_list->pairs_left() != m_num) begin_expect() << short_task_text() << std::endl;

    LevelFilling filling;
    filling.tasks_list = tasks_list;
    std::size_t not_everpresent = 0;
    std::vector<Place> aside;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const Place& place = chosen[k];
        if (!place.everpresent()) {
            ++not_everpresent;
            if (!is_paired_with_chosen(objs_data, chosen, k, *tasks_list)) {
                aside.push_back(place);
                continue;
            }
        }
        filling.objs.emplace_back(place.m_obj_name, place, 0);
    }
    const auto placed = static_cast<std::int64_t>(not_everpresent - aside.size());
    const std::int64_t keep =
        std::max<std::int64_t>(0, percentage_of(not_everpresent_objects_percentage, not_everpresent) - placed);
    for (const Place& place : random_subset(aside, static_cast<std::size_t>(keep)))
        filling.objs.emplace_back(place.m_obj_name, place, 0);
    return filling;
}

}  // namespace tovik::game::logic
