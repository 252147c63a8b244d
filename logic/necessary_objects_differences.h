// The necessary objects of the "search_differences" mode: every place of
// such a level has a position on each of the two pictures. An object that
// stands on both is the same on both sides; one that stands on a single side
// is a difference. A level start fills free places at random, chooses which
// takeable objects appear at all and makes m_num of them differences.
#pragma once

#include <string>
#include <vector>

#include "logic/necessary_objects.h"

namespace tovik::game::logic {

class NecessaryObjectsDifferences : public NecessaryObjects {
public:
    // The base part, then version byte 0.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // Enough objects can stand on the places to make m_num differences.
    bool check_marking(Game& game, const std::vector<Place>& places) override;
    LevelFilling generate_objs(Game& game, std::vector<Place> places, float random_filling_percentage,
                               float not_everpresent_objects_percentage) override;
    // Always true: the task names no objects.
    bool is_correct(const ObjsDataManager& objs_data) override;
    // "NOT IMPLEMENTED".
    void save_xml(kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // "NOT IMPLEMENTED".
    void store_to_xml(const ObjsDataManager& objs_data, kiln::xml::XmlNodeReader& document, const std::string& path,
                      const std::vector<Place>& places) override;

    // Draws a free place (it leaves `free_indices`), then an object of the
    // map that fits it (it leaves the map); a place no object fits is passed
    // over. False when nothing was placed.
    static bool fill_free_place_at_random(const ObjsDataManager& objs_data, ObjsByName& objs,
                                          std::vector<Place>& places, std::vector<std::size_t>& free_indices);
    // A difference stands on one side drawn at random; any other object on
    // both, side 0 first.
    static void add_difference_placements(std::vector<ObjPlacement>& placements, const Place& place,
                                          bool difference);
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::NecessaryObjectsDifferences, tovik::class_names::necessary_objects_differences)
