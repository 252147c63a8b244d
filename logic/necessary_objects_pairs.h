// The necessary objects of the "search_pairs" mode: the player finds two
// objects that form a pair (equal titles; in the "num" task mode also equal
// keys). A level start puts the task's pairs on places (pairs of pre-marked
// objects first), then the other pre-marked objects and random decoration,
// and keeps a share of the places whose objects are not always present.
#pragma once

#include <string>
#include <vector>

#include "logic/necessary_objects.h"
#include "logic/play_params.h"

namespace tovik::game::logic {

class TasksListPairs;

class NecessaryObjectsPairs : public NecessaryObjects {
public:
    // What the class factory makes before a stream fills it.
    NecessaryObjectsPairs() = default;
    explicit NecessaryObjectsPairs(TaskMode mode) : task_mode(mode) {}

    // The base part, version byte 0, the task mode, the title keys.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // Ten generations in a row each put m_num pairs into the task.
    bool check_marking(Game& game, const std::vector<Place>& places) override;
    LevelFilling generate_objs(Game& game, std::vector<Place> places, float random_filling_percentage,
                               float not_everpresent_objects_percentage) override;
    // Every title key has an object description that is no item.
    bool is_correct(const ObjsDataManager& objs_data) override;
    // "NOT IMPLEMENTED".
    void save_xml(kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // num and output_group; then the attributes obj0, obj1, ... up to the
    // first missing one; then the "title_key" of every "obj" child.
    void load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // "NOT IMPLEMENTED".
    void store_to_xml(const ObjsDataManager& objs_data, kiln::xml::XmlNodeReader& document, const std::string& path,
                      const std::vector<Place>& places) override;
    // The "score_group" of each "obj" child goes to every place of its
    // title; a title found on fewer than two places is logged.
    void apply_to_places(const ObjsDataManager& objs_data, const kiln::xml::XmlNodeReader& document,
                         const std::string& path, std::vector<Place>& places) override;

    TaskMode task_mode = TaskMode::t_titles;
    std::vector<std::string> title_keys;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::NecessaryObjectsPairs, tovik::class_names::necessary_objects_pairs)
