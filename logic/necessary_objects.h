// The choice of a level's objects for one play mode: each kind reads its
// task definition from the level file, checks it against the objects data
// and the marking, and when a level starts fills the places and builds the
// tasks list.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logic/obj_data.h"
#include "logic/obj_placement.h"
#include "logic/presentation_data.h"
#include "logic/place.h"
#include "logic/tasks_list.h"
#include "tovik/stream.h"

namespace tovik::kiln::xml {
class Node;
class XmlNodeReader;
}  // namespace tovik::kiln::xml

namespace tovik::game::logic {

class Game;
class ObjsDataManager;

// The result of a generation: the objects on their places and the tasks list
// made for them.
struct LevelFilling {
    std::vector<ObjPlacement> objs;
    boost::shared_ptr<TasksList> tasks_list;
};

class NecessaryObjects : public io::Object {
public:
    // Version byte 0, m_num, m_output_group.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // Whether the kind's generation can always fill these places.
    virtual bool check_marking(Game& game, const std::vector<Place>& places) = 0;
    // Chooses the objects of one play on a copy of the places.
    virtual LevelFilling generate_objs(Game& game, std::vector<Place> places, float random_filling_percentage,
                                       float not_everpresent_objects_percentage) = 0;
    // Whether the task definition fits the objects data.
    virtual bool is_correct(const ObjsDataManager& objs_data) = 0;
    // Reads "num" and "output_group" of the element at the tree path; a
    // missing element or attribute is logged and changes nothing.
    virtual void load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path);
    // Writes "num" and "output_group" on the element at the tree path,
    // making it when missing.
    virtual void save_xml(kiln::xml::XmlNodeReader& document, const std::string& path);
    // Copies per-entry settings of the element at the tree path onto the
    // places; the base does nothing.
    virtual void apply_to_places(const ObjsDataManager& objs_data, const kiln::xml::XmlNodeReader& document,
                                 const std::string& path, std::vector<Place>& places);
    // Writes per-entry settings of the places back into the element; the
    // base does nothing.
    virtual void store_to_xml(const ObjsDataManager& objs_data, kiln::xml::XmlNodeReader& document,
                              const std::string& path, const std::vector<Place>& places);

    std::int32_t m_num = 0;
    std::int32_t m_output_group = 0;
};

// An attribute value of the level document in the program's code page.
std::string narrow_xml_text(const std::wstring& text);
// The entries an element lists: its attributes obj0, obj1, ... up to the
// first missing one, then the attribute `child_attribute` of every "obj"
// child that has it, in document order.
std::vector<std::string> listed_obj_names(const kiln::xml::Node& node, const char* child_attribute);

// The stream form the images and pairs kinds share: the base part, version
// byte 0, a 32-bit value (the picture kind, the task mode) and the names.
void write_value_and_names(const NecessaryObjects& kind, io::OStream& out, std::int32_t value,
                           const std::vector<std::string>& names);
// Mirror of it: the names are emptied first and read while the stream stays
// good.
void read_value_and_names(NecessaryObjects& kind, io::IStream& in, std::int32_t& value,
                          std::vector<std::string>& names);

// The shared steps the kinds build their choice from. Every random draw is
// the C runtime's rand modulo the size drawn from, in the order given here;
// removing element i of a vector moves the last element into place i.
// Percentages are clamped to 0..100 and multiplied in single precision.

using ObjDataPtr = boost::shared_ptr<ObjData>;
using ObjCandidates = std::vector<ObjDataPtr>;
using ObjsByName = std::map<std::string, ObjDataPtr>;

// What fill_random_place chose: the object (null for nothing) and a copy of
// its place.
struct ObjAndPlace {
    ObjDataPtr obj;
    Place place;
};

struct FreePlaceChoice {
    bool found = false;
    std::int32_t place_index = 0;
    std::string obj_name;
};

// The presentation of the object's description, or null after the soft
// check of the missing description or presentation.
boost::shared_ptr<PresentationData> data_of_final_presentation(const ObjsDataManager& objs_data,
                                                               const std::string& obj_name);
const PresentationData* data_of_final_presentation_ptr(const ObjsDataManager& objs_data, const std::string& obj_name);
// That presentation's title key; empty without one.
std::string title_key_of_final_presentation(const ObjsDataManager& objs_data, const std::string& obj_name);

// Remove, walking from the back, every candidate whose presentation has the
// title key (respectively is that presentation).
void erase_objs_with_title_key(const ObjsDataManager& objs_data, ObjCandidates& candidates,
                               const std::string& title_key);
void erase_objs_with_presentation(ObjCandidates& candidates, const std::string& presentation_name);

// The randomable non-item descriptions that carry every key, by name.
ObjsByName objs_by_keys_by_name(const ObjsDataManager& objs_data, const KeysHolder& keys);
// The pool of random objects: every randomable non-item description that
// can stand on a place.
ObjsByName randomable_objs_by_name(const ObjsDataManager& objs_data);
void erase_objs_containing_keys(const ObjsDataManager& objs_data, ObjsByName& objs, const KeysHolder& keys);
// The values of the map, in name order.
ObjCandidates objs_of_map(const ObjsByName& objs);

std::size_t count_free_places(const std::vector<Place>& places);
// The description stands on the place.
bool obj_fits_place(const ObjsDataManager& objs_data, const ObjData& obj, const Place& place);

// Draws a candidate and a place it fits (any place), names the candidate on
// that place and gives (place index, candidate index); candidates that fit
// nowhere are removed. (-1, -1) when nothing is left.
std::pair<std::int32_t, std::int32_t> choose_obj_and_place(const ObjsDataManager& objs_data,
                                                           ObjCandidates& candidates, std::vector<Place>& places);
// One step of random filling: chooses as above, appends the object's
// placements for the position indices 0 .. count-1, then removes the place
// and the candidate. Null object when nothing was chosen; a chosen object
// without a description places nothing.
ObjAndPlace fill_random_place(const ObjsDataManager& objs_data, std::vector<ObjPlacement>& placements,
                              ObjCandidates& candidates, std::vector<Place>& places, std::int32_t count);
ObjDataPtr fill_random_place_obj(const ObjsDataManager& objs_data, std::vector<ObjPlacement>& placements,
                                 ObjCandidates& candidates, std::vector<Place>& places, std::int32_t count);

// Draws a free place that some candidate fits, then one of its fitting
// candidates. Changes nothing.
FreePlaceChoice choose_free_place(const ObjsDataManager& objs_data, const ObjCandidates& candidates,
                                  const std::vector<Place>& places);
FreePlaceChoice choose_free_place_by_title_key(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                                               const std::string& title_key);
FreePlaceChoice choose_free_place_by_presentation(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                                                  const std::string& presentation_name);

// The place of one listed entry: the first place already marked with an
// object `marked_shows` accepts, else the free place `choose_free` draws.
FreePlaceChoice place_for_entry(const std::vector<Place>& places,
                                const std::function<bool(const std::string&)>& marked_shows,
                                const std::function<FreePlaceChoice()>& choose_free);
// Random filling of the places left, one object each, while the filled
// share of `total` stays below the percentage.
void fill_places_up_to(const ObjsDataManager& objs_data, std::vector<ObjPlacement>& placements,
                       ObjCandidates& pool, std::vector<Place>& places, float percentage, std::size_t total);

// Takes away (100 - p) % of the placements whose flag is false (not
// everpresent), never one the tasks list needs.
void remove_not_everpresent_objs(LevelFilling& filling, std::vector<bool> everpresents, float percentage,
                                 const ObjsDataManager& objs_data);

// The same with the flags taken from the placed objects: an object whose
// presentation is takeable is not everpresent; one without presentation data
// is kept.
void remove_takeable_objs(LevelFilling& filling, float percentage, const ObjsDataManager& objs_data);

// Moves every object already named on a place into the placements
// (position 0), erases it from `objs` and removes the place.
void place_marked_objs(std::vector<Place>& places, std::vector<ObjPlacement>& placements, ObjsByName& objs);

// Whether `has_objs` holds for every name; the first name without objects is
// logged on the info channel after `not_found_text`.
bool every_name_has_objs(const std::vector<std::string>& names, const std::string& not_found_text,
                         const std::function<bool(const std::string&)>& has_objs);

// Calls `visit` with the index and presentation of every place in order
// until it returns false; a place whose object has no description or no
// presentation fails its soft check and is passed over.
void visit_place_presentations(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                               const std::function<bool(std::size_t, const PresentationData&)>& visit);

// Calls `apply` with the attribute `name_attribute` (in the program's code
// page) and the "score_group" of every "obj" child of the element at the tree
// path that has both.
void for_each_score_group(const kiln::xml::XmlNodeReader& document, const std::string& path,
                          const char* name_attribute,
                          const std::function<void(const std::string&, std::int32_t)>& apply);

// Finds objects of one listed name: (name, only randomable, no items).
using ObjsOfName = std::function<std::vector<ObjDataPtr>(const std::string&, bool, bool)>;

// The marking check of the kinds whose entries name a presentation key
// (`key_of`): pre-marked places showing a listed key take that entry and its
// objects out of the pool, other pre-marked objects leave the pool; the
// remaining entries and (num - entries) random objects must fit the free
// places.
bool check_listed_marking(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                          const std::vector<std::string>& listed, std::int32_t num,
                          const std::function<const std::string&(const PresentationData&)>& key_of,
                          const ObjsOfName& objs_of);

// The number of objects a percentage of a count gives, truncated.
std::int32_t percentage_of(float percentage, std::size_t count);
// Random filling goes on while this holds.
bool filling_below(float percentage, std::size_t filled, std::size_t total);

// min(n, size) elements of distinct positions, in drawing order.
template <class T>
std::vector<T> random_subset(const std::vector<T>& values, std::size_t n);

// Removes element i: the last element moves into its place.
template <class T>
void remove_by_swap(std::vector<T>& values, std::size_t i) {
    if (i + 1 != values.size()) values[i] = std::move(values.back());
    values.pop_back();
}

int draw_index(std::size_t size);

template <class T>
std::vector<T> random_subset(const std::vector<T>& values, std::size_t n) {
    std::vector<T> pool = values;
    std::vector<T> result;
    while (!pool.empty() && result.size() < n) {
        const auto k = static_cast<std::size_t>(draw_index(pool.size()));
        result.push_back(pool[k]);
        remove_by_swap(pool, k);
    }
    return result;
}

}  // namespace tovik::game::logic
