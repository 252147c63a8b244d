/*
 * Turns names from the level document or the stream into pools of object descriptions, fits these
 * onto places by their keys and thins out the finished placements. The drawing steps consume the
 * caller's vectors: a chosen candidate and its place leave together, and an index holds only until
 * the next remove_by_swap. Random choices go through draw_index, so adding, dropping or reordering
 * a draw changes the level that a given random sequence yields. Marked places have to be taken out
 * before random filling, and the thinning needs the tasks list in place to spare what the tasks
 * use.
 */
#include "logic/necessary_objects.h"

#include <algorithm>

#include "logic/objs_data_manager.h"
#include "logic/task_places_checker.h"
#include "platform/crt_rand.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/xml_node_reader.h"

namespace tovik::game::logic {

namespace {

// Single precision on purpose: 50 % of 10 gives 5.
constexpr float kPercent = 0.01f;

float clamp_percentage(float percentage) {
    // Written as a negated test because `percentage <= 0` is false for NaN, which std::min would
    // then pass on to the integer cast in percentage_of.
    if (!(percentage > 0.0f)) return 0.0f;  // NaN too
    return std::min(percentage, 100.0f);
}

}  // namespace

void NecessaryObjects::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_int(m_num);
    out.write_int(m_output_group);
}

void NecessaryObjects::read(io::IStream& in) {
    std::uint8_t version = 0;
    // The chained reads stop at the first failure, so m_output_group keeps its old value when the
    // version or m_num cannot be read.
    if (in.read_byte(version) && in.read_int32(m_num)) in.read_int32(m_output_group);
}

void NecessaryObjects::load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) {
    const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path);
    if (!TOVIK_EXPECT(node)) return;
    const kiln::xml::AttributeRef num = node->find_attribute("num");
    const kiln::xml::AttributeRef output_group = node->find_attribute("output_group");
    // Both attributes are tested before either field is set, so the two numbers change together or
    // not at all.
    if (!expect(num && output_group, "num && output_group")) return;
    m_num = num.int_value();
    m_output_group = output_group.int_value();
}

void NecessaryObjects::save_xml(kiln::xml::XmlNodeReader& document, const std::string& path) {
    const kiln::xml::NodePtr node = kiln::xml::find_or_create_node(document.nodes(), path);
    if (!node) return;
    const auto wide = [](std::int32_t value) {
        const std::string text = std::to_string(value);
        // std::to_string gives just digits and a minus sign, so widening char by char is exact
        // here; text in a code page would need a real conversion.
        return std::wstring(text.begin(), text.end());
    };
    node->attributes["num"] = wide(m_num);
    node->attributes["output_group"] = wide(m_output_group);
}

void NecessaryObjects::apply_to_places(const ObjsDataManager&, const kiln::xml::XmlNodeReader&, const std::string&,
                                       std::vector<Place>&) {}

void NecessaryObjects::store_to_xml(const ObjsDataManager&, kiln::xml::XmlNodeReader&, const std::string&,
                                    const std::vector<Place>&) {}

std::string narrow_xml_text(const std::wstring& text) { return platform::cp1251_encode(text); }

std::vector<std::string> listed_obj_names(const kiln::xml::Node& node, const char* child_attribute) {
    std::vector<std::string> names;
    // The numbering must have no gaps: with obj0, obj1 and obj3 the loop takes two names and does
    // not reach obj3. Repeated names are kept, and check_listed_marking treats each as an entry of
    // its own.
    for (int i = 0;; ++i) {
        const kiln::xml::AttributeRef name = node.find_attribute("obj" + std::to_string(i));
        if (!name) break;
        names.push_back(narrow_xml_text(name.value()));
    }
    for (const kiln::xml::NodePtr& child : node.children) {
        if (child->name != "obj") continue;
        if (const kiln::xml::AttributeRef name = child->find_attribute(child_attribute))
            names.push_back(narrow_xml_text(name.value()));
    }
    return names;
}

void write_value_and_names(const NecessaryObjects& kind, io::OStream& out, std::int32_t value,
                           const std::vector<std::string>& names) {
    // The qualified call bypasses virtual dispatch; a derived write() that uses this helper would
    // otherwise be called again from here without end.
    kind.NecessaryObjects::write(out);
    out.write_byte(std::uint8_t{0});
    out.write_int(value);
    io::write_container(out, names, [](io::OStream& o, const std::string& name) { o.write_string(name); });
}

void read_value_and_names(NecessaryObjects& kind, io::IStream& in, std::int32_t& value,
                          std::vector<std::string>& names) {
    kind.NecessaryObjects::read(in);
    names.clear();
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    // The base read returns nothing, so the stream itself is tested for a failure there before the
    // second part is read.
    if (!in || !in.read_byte(version) || !in.read_int32(value) || !in.read_count(count, 4)) return;
    names.reserve(in.reserve_hint(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        // A failure in mid-list keeps the names read so far, so `names` can end up shorter than
        // `count`.
        if (!in.read_string(name)) return;
        names.push_back(std::move(name));
    }
}

// Gives 0 to size - 1: a drawn 17 with size 5 gives 2. The size must not be 0, as the modulo would
// divide by zero; the callers test for an empty vector first.
int draw_index(std::size_t size) { return static_cast<int>(static_cast<std::size_t>(platform::crt_rand()) % size); }

boost::shared_ptr<PresentationData> data_of_final_presentation(const ObjsDataManager& objs_data,
                                                               const std::string& obj_name) {
    ProfileScope scope("data_of_final_presentation");
    const ObjDataPtr obj = objs_data.find_obj_data(obj_name);
    if (!expect(static_cast<bool>(obj), "objs_data_manager.exist(obj_name)")) return {};
    const std::string presentation_name = obj->presentation_name();
    auto presentation = objs_data.find_presentation(presentation_name);
    if (!expect(static_cast<bool>(presentation), "objs_data_manager.presentation_exists(presentation_name)"))
        return {};
    return presentation;
}

const PresentationData* data_of_final_presentation_ptr(const ObjsDataManager& objs_data,
                                                       const std::string& obj_name) {
    // The temporary shared pointer is gone on return, so the raw pointer is good only while
    // another owner keeps the presentation alive.
    return data_of_final_presentation(objs_data, obj_name).get();
}

std::string title_key_of_final_presentation(const ObjsDataManager& objs_data, const std::string& obj_name) {
    const auto presentation = data_of_final_presentation(objs_data, obj_name);
    return presentation ? presentation->title_key : std::string();
}

void erase_objs_with_title_key(const ObjsDataManager& objs_data, ObjCandidates& candidates,
                               const std::string& title_key) {
    // Going from the back matters, since remove_by_swap moves the last element into place i. That
    // element has already been tested here; a forward walk that steps on after a removal would
    // skip it.
    for (std::size_t i = candidates.size(); i-- > 0;) {
        const auto presentation = objs_data.find_presentation(candidates[i]->presentation_name());
        if (presentation && presentation->title_key == title_key) remove_by_swap(candidates, i);
    }
}

void erase_objs_with_presentation(ObjCandidates& candidates, const std::string& presentation_name) {
    // Compares the name held in the description, so it needs no lookup and also removes candidates
    // whose presentation does not exist.
    for (std::size_t i = candidates.size(); i-- > 0;)
        if (candidates[i]->presentation_name() == presentation_name) remove_by_swap(candidates, i);
}

ObjsByName objs_by_keys_by_name(const ObjsDataManager& objs_data, const KeysHolder& keys) {
    ObjsByName result;
    // Keying by name merges duplicates and fixes the order, so which object a drawn index picks
    // from objs_of_map does not depend on the order the manager returns.
    for (const ObjDataPtr& obj : objs_data.objs_by_keys(keys, true, true)) result[obj->name()] = obj;
    return result;
}

ObjsByName randomable_objs_by_name(const ObjsDataManager& objs_data) {
    return objs_by_keys_by_name(objs_data, KeysHolder());
}

void erase_objs_containing_keys(const ObjsDataManager& objs_data, ObjsByName& objs, const KeysHolder& keys) {
    std::erase_if(objs, [&](const auto& entry) { return entry.second->contain_keys(objs_data, keys); });
}

ObjCandidates objs_of_map(const ObjsByName& objs) {
    ObjCandidates result;
    result.reserve(objs.size());
    for (const auto& entry : objs) result.push_back(entry.second);
    return result;
}

std::size_t count_free_places(const std::vector<Place>& places) {
    return static_cast<std::size_t>(
        std::count_if(places.begin(), places.end(), [](const Place& place) { return place.m_obj_name.empty(); }));
}

// Looks at the keys alone, not at an object already named on the place; a caller that wants free
// places has to filter them itself, as choose_free_place does.
bool obj_fits_place(const ObjsDataManager& objs_data, const ObjData& obj, const Place& place) {
    return obj.contain_keys(objs_data, place.m_keys);
}

std::pair<std::int32_t, std::int32_t> choose_obj_and_place(const ObjsDataManager& objs_data,
                                                           ObjCandidates& candidates, std::vector<Place>& places) {
    if (candidates.empty() || places.empty()) return {-1, -1};
    std::vector<std::int32_t> fitting;
    // The object is drawn first and a place for it second. A round without a fitting place removes
    // its candidate, so the loop ends after at most as many rounds as there are candidates.
    for (;;) {
        const auto b = static_cast<std::size_t>(draw_index(candidates.size()));
        fitting.clear();
        for (std::size_t p = 0; p < places.size(); ++p)
            if (obj_fits_place(objs_data, *candidates[b], places[p])) fitting.push_back(static_cast<std::int32_t>(p));
        if (!fitting.empty()) {
            // `fitting` holds indices into `places`, so the draw is mapped back: with fitting {1,
            // 4, 6} a drawn 11 gives 11 % 3 = 2, hence place 6.
            const std::int32_t place = fitting[static_cast<std::size_t>(draw_index(fitting.size()))];
            // Overwrites any name already on the place, which is why marked places have to leave
            // the vector beforehand, as place_marked_objs makes them do.
            places[static_cast<std::size_t>(place)].m_obj_name = candidates[b]->name();
            // The place index comes first. The chosen candidate stays in the vector, so both
            // indices are valid until the caller removes something.
            return {place, static_cast<std::int32_t>(b)};
        }
        remove_by_swap(candidates, b);
        if (candidates.empty()) return {-1, -1};
    }
}

ObjAndPlace fill_random_place(const ObjsDataManager& objs_data, std::vector<ObjPlacement>& placements,
                              ObjCandidates& candidates, std::vector<Place>& places, std::int32_t count) {
    const auto [place_index, candidate_index] = choose_obj_and_place(objs_data, candidates, places);
    if (place_index < 0) return {};
    const auto p = static_cast<std::size_t>(place_index);
    const auto c = static_cast<std::size_t>(candidate_index);
    const Place& place = places[p];
    // A place whose object lacks a description gets no placement.
    if (const ObjDataPtr obj = objs_data.find_obj_data(place.m_obj_name)) {
        for (std::int32_t window = 0; window < count; ++window)
            placements.emplace_back(obj->name(), place, window);
    } else {
        // The place and the candidate are still removed below, so a filling loop moves on instead
        // of meeting the same pair again.
        begin_expect() << "objs_data_manager.exist(place.obj_name())" << std::endl;
    }
    // The copies have to be made before the removals: `place` refers into `places`, and
    // remove_by_swap overwrites or destroys that element.
    ObjAndPlace result{candidates[c], place};
    remove_by_swap(places, p);
    remove_by_swap(candidates, c);
    return result;
}

ObjDataPtr fill_random_place_obj(const ObjsDataManager& objs_data, std::vector<ObjPlacement>& placements,
                                 ObjCandidates& candidates, std::vector<Place>& places, std::int32_t count) {
    return fill_random_place(objs_data, placements, candidates, places, count).obj;
}

FreePlaceChoice choose_free_place(const ObjsDataManager& objs_data, const ObjCandidates& candidates,
                                  const std::vector<Place>& places) {
    // Each free place that something fits gets one entry, so a place with one fitting candidate
    // weighs as much in the first draw as a place with nine. choose_obj_and_place works the other
    // way round and draws the object first.
    std::vector<std::pair<std::int32_t, std::vector<const ObjData*>>> pairs;
    for (std::size_t p = 0; p < places.size(); ++p) {
        if (!places[p].m_obj_name.empty()) continue;
        // Raw pointers are enough, because `candidates` keeps the descriptions alive until the
        // name has been copied into the result.
        std::vector<const ObjData*> fitting;
        for (const ObjDataPtr& obj : candidates)
            if (obj_fits_place(objs_data, *obj, places[p])) fitting.push_back(obj.get());
        if (!fitting.empty()) pairs.emplace_back(static_cast<std::int32_t>(p), std::move(fitting));
    }
    if (pairs.empty()) return {};
    // With pairs (2, {A, B}) and (5, {C}), draws of 7 and 4 give 7 % 2 = 1 and 4 % 1 = 0, so C
    // goes on place 5. Both draws are made even when there is just one option.
    const auto& pair = pairs[static_cast<std::size_t>(draw_index(pairs.size()))];
    const ObjData* obj = pair.second[static_cast<std::size_t>(draw_index(pair.second.size()))];
    // The index counts in the full `places` vector. The name is not written on the place, so the
    // caller has to do that before choosing again or the same place may come up twice.
    return {true, pair.first, obj->name()};
}

FreePlaceChoice choose_free_place_by_title_key(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                                               const std::string& title_key) {
    return choose_free_place(objs_data, objs_data.objs_by_title_key(title_key, false, true), places);
}

FreePlaceChoice choose_free_place_by_presentation(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                                                  const std::string& presentation_name) {
    return choose_free_place(objs_data, objs_data.objs_by_presentation(presentation_name, false, true), places);
}

FreePlaceChoice place_for_entry(const std::vector<Place>& places,
                                const std::function<bool(const std::string&)>& marked_shows,
                                const std::function<FreePlaceChoice()>& choose_free) {
    // A marked place is taken without a random draw. Nothing records that it was used, so a second
    // entry accepting the same object finds it again unless the caller changes `places` in
    // between.
    for (std::size_t p = 0; p < places.size(); ++p) {
        if (!places[p].m_obj_name.empty() && marked_shows(places[p].m_obj_name))
            return {true, static_cast<std::int32_t>(p), places[p].m_obj_name};
    }
    FreePlaceChoice choice = choose_free();
    // An empty m_obj_name is the sign of a free place, so a choice without a name could not mark
    // one and counts as not found.
    if (choice.obj_name.empty()) choice.found = false;
    return choice;
}

void fill_places_up_to(const ObjsDataManager& objs_data, std::vector<ObjPlacement>& placements,
                       ObjCandidates& pool, std::vector<Place>& places, float percentage, std::size_t total) {
    while (!places.empty()) {
        // Places already removed count as filled, so `total` must be at least places.size() or the
        // subtraction wraps. With total 10, 8 places left and 35 %, the shares 0.2 and 0.3 go on
        // and 0.4 stops: four places end up filled, one step past the limit.
        if (!filling_below(percentage, total - places.size(), total)) break;
        fill_random_place_obj(objs_data, placements, pool, places, 1);
        // When no candidate fits, the step above has emptied the pool without removing a place;
        // without this test the loop would then never end.
        if (pool.empty()) break;
    }
}

std::int32_t percentage_of(float percentage, std::size_t count) {
    // Single precision rounds 500 * 0.01f to exactly 5. Carried out in double with the same float
    // constant, the product stays just below 5 and the cast would cut it to 4.
    const float product = clamp_percentage(percentage) * static_cast<float>(count) * kPercent;
    return static_cast<std::int32_t>(product);
}

bool filling_below(float percentage, std::size_t filled, std::size_t total) {
    // Avoids 0 / 0; with no places there is nothing to fill.
    if (total == 0) return false;
    const float share = static_cast<float>(filled) / static_cast<float>(total);
    // The comparison is strict, so 50 % of 4 places stops at 2, 0 % fills none, and 100 % goes on
    // until the share reaches 1.
    return clamp_percentage(percentage) * kPercent > share;
}

void remove_not_everpresent_objs(LevelFilling& filling, std::vector<bool> everpresents, float percentage,
                                 const ObjsDataManager& objs_data) {
    std::vector<ObjPlacement>& objs = filling.objs;
    // Flags and placements are matched by index, so the flags must be built from this same vector,
    // in its order, with nothing removed since.
    if (!expect(objs.size() == everpresents.size(), "objs_num == everpresents.size()")) return;
    std::size_t count = 0;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (everpresents[i]) continue;
        // Counts placements the tasks need as well, though they cannot be removed: the percentage
        // applies to all that are not everpresent.
        ++count;
        if (!filling.tasks_list || !filling.tasks_list->has_obj_name(objs[i].m_obj_name, filling, objs_data))
            candidates.push_back(i);
    }
    // Despite its name this is the share to take away. With 10 such placements, 6 of them needed
    // by tasks, and 30 %, it is 70, so 7 are asked for; random_subset stops at the 4 candidates
    // and 6 remain.
    const float kept = 100.0f - clamp_percentage(percentage);
    std::vector<std::size_t> chosen =
        random_subset(candidates, static_cast<std::size_t>(percentage_of(kept, count)));
    // Indices are removed from the highest down, so each swap leaves the lower ones valid. With
    // six objects and {1, 5} chosen, removing 1 first would move object 5 into slot 1 and leave
    // index 5 out of range.
    std::sort(chosen.begin(), chosen.end());
    for (std::size_t k = chosen.size(); k-- > 0;) remove_by_swap(objs, chosen[k]);
}

void remove_takeable_objs(LevelFilling& filling, float percentage, const ObjsDataManager& objs_data) {
    std::vector<bool> everpresents;
    everpresents.reserve(filling.objs.size());
    // Pushes one flag for each placement, in order, which is what the size test in
    // remove_not_everpresent_objs relies on.
    for (const ObjPlacement& placement : filling.objs) {
        const auto presentation = data_of_final_presentation(objs_data, placement.m_obj_name);
        // Without presentation data the object is kept.
        everpresents.push_back(!expect(static_cast<bool>(presentation), "pres_data") || !presentation->takeable);
    }
    remove_not_everpresent_objs(filling, std::move(everpresents), percentage, objs_data);
}

void place_marked_objs(std::vector<Place>& places, std::vector<ObjPlacement>& placements, ObjsByName& objs) {
    // The index stays put after a removal, because the last place has moved into this slot
    // untested. From X, free, Y the loop places X, finds Y at 0, places it, and leaves the free
    // place.
    for (std::size_t p = 0; p < places.size();) {
        if (places[p].m_obj_name.empty()) {
            ++p;
            continue;
        }
        placements.emplace_back(places[p].m_obj_name, places[p], 0);
        // Has to come before remove_by_swap, which replaces the name used as the key here. A name
        // that is not in the pool is simply ignored.
        objs.erase(places[p].m_obj_name);
        remove_by_swap(places, p);
    }
}

bool every_name_has_objs(const std::vector<std::string>& names, const std::string& not_found_text,
                         const std::function<bool(const std::string&)>& has_objs) {
    for (const std::string& name : names) {
        if (!has_objs(name)) {
            unnamed_info_channel().begin() << not_found_text << name << std::endl;
            return false;
        }
    }
    return true;
}

void visit_place_presentations(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                               const std::function<bool(std::size_t, const PresentationData&)>& visit) {
    for (std::size_t p = 0; p < places.size(); ++p) {
        const Place& place = places[p];
        const ObjDataPtr obj = objs_data.find_obj_data(place.m_obj_name);
        if (!obj) {
            begin_expect() << "objs_data_manager.exist(" << place.m_obj_name << ")" << std::endl;
            continue;
        }
        const auto presentation = objs_data.find_presentation(obj->presentation_name());
        if (!expect(static_cast<bool>(presentation), "objs_data_manager.presentation_exists(presentation_name)"))
            continue;
        // The index counts the places passed over too, so the visitor can use it on `places`
        // directly.
        if (!visit(p, *presentation)) return;
    }
}

void for_each_score_group(const kiln::xml::XmlNodeReader& document, const std::string& path,
                          const char* name_attribute,
                          const std::function<void(const std::string&, std::int32_t)>& apply) {
    const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path);
    // Unlike in load_xml, a missing element passes without a check, and `apply` is not called.
    if (!node) return;
    for (const kiln::xml::NodePtr& child : node->children) {
        if (child->name != "obj") continue;
        const kiln::xml::AttributeRef name = child->find_attribute(name_attribute);
        const kiln::xml::AttributeRef score_group = child->find_attribute("score_group");
        // Runs in document order, so for a name listed twice the later score group is applied
        // last.
        if (name && score_group) apply(narrow_xml_text(name.value()), score_group.int_value());
    }
}

bool check_listed_marking(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                          const std::vector<std::string>& listed, std::int32_t num,
                          const std::function<const std::string&(const PresentationData&)>& key_of,
                          const ObjsOfName& objs_of) {
    // A copy to cross off: each marked place uses up one entry, so a name listed twice needs two
    // marked places before it is gone.
    std::vector<std::string> names = listed;
    ObjsByName all = randomable_objs_by_name(objs_data);
    std::vector<Place> free_places;
    for (const Place& place : places) {
        if (place.m_obj_name.empty()) {
            free_places.push_back(place);
            continue;
        }
        const auto presentation = data_of_final_presentation(objs_data, place.m_obj_name);
        // An object without presentation data is handled like an unlisted one: it uses up no entry
        // and just leaves the pool by its name.
        const auto found =
            presentation ? std::find(names.begin(), names.end(), key_of(*presentation)) : names.end();
        if (found != names.end()) {
            // Copied first, because the erase invalidates `found` while the name is still needed.
            const std::string name = *found;
            names.erase(found);
            // Asks without the randomable and item filters, so whatever shows this name leaves the
            // pool, not just the object on the place.
            for (const ObjDataPtr& obj : objs_of(name, false, false)) all.erase(obj->name());
        } else {
            all.erase(place.m_obj_name);
        }
    }
    std::vector<ObjCandidates> groups;
    // Unlike the erasing above, this takes only randomable objects that are not items, one group
    // for each entry still without a place.
    for (const std::string& name : names) groups.push_back(objs_of(name, true, true));
    // More names than num wraps around to a need no pool can meet.
    const auto extra = static_cast<std::uint32_t>(num) - static_cast<std::uint32_t>(listed.size());
    // `extra` is counted from the full list, not from the entries left: with num 10 and 4 listed
    // names it is 6, even if two of the four already stand on marked places.
    return TaskPlacesChecker::check(objs_data, groups, objs_of_map(all), extra, free_places);
}

}  // namespace tovik::game::logic
