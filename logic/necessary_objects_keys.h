// The necessary objects of the "by_keys" mode: the level names groups of
// keys, and each group asks for a number of objects whose descriptions carry
// all its keys. A level start puts the group objects on places (pre-marked
// ones first), then the other pre-marked objects, then random decoration,
// and keeps a share of the places whose objects are not always present.
#pragma once

#include <string>
#include <vector>

#include "logic/keys_holder.h"
#include "logic/necessary_objects.h"

namespace tovik::game::logic {

class TasksListGroups;

// One "group" element: its name in the tasks list, the keys an object must
// all carry and how many objects the task asks for.
struct KeyGroup {
    std::string title_key;
    KeysHolder keys;
    std::int32_t num = 0;

    friend bool operator==(const KeyGroup&, const KeyGroup&) = default;
};

class NecessaryObjectsKeys : public NecessaryObjects {
public:
    // The base part, version byte 0, then the groups (each: version byte 0,
    // title key, num, keys).
    void write(io::OStream& out) const override;
    // Mirror of write; a group cut short by the stream is dropped.
    void read(io::IStream& in) override;

    bool check_marking(Game& game, const std::vector<Place>& places) override;
    LevelFilling generate_objs(Game& game, std::vector<Place> places, float random_filling_percentage,
                               float not_everpresent_objects_percentage) override;
    // Every group has a description that is no item and carries its keys;
    // otherwise the message and the group's keys go to the log.
    bool is_correct(const ObjsDataManager& objs_data) override;
    // "NOT IMPLEMENTED".
    void save_xml(kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // num and output_group; then one group per "group" child with
    // "title_key" and "num" (others are skipped), its keys the attributes
    // key0, key1, ... up to the first missing one.
    void load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) override;

    // The place's object carries the keys of some group of the list.
    static bool fits_some_group(const Place& place, const TasksListGroups& tasks_list,
                                const ObjsDataManager& objs_data);
    // Puts up to n objects of the group on free places: each fresh candidate
    // once before any candidate comes again. The places taken leave
    // `places`; copies naming their objects go to `chosen`.
    static void place_group_objs(const ObjsDataManager& objs_data, std::vector<Place>& chosen,
                                 TasksListGroups& tasks_list, const KeyGroup& group, const ObjsByName& candidates,
                                 const ObjsByName& fresh, std::vector<Place>& places, std::int32_t n);

    std::vector<KeyGroup> m_key_groups;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::NecessaryObjectsKeys, tovik::class_names::necessary_objects_keys)
