// The necessary objects of the "by_title" mode: the level lists title keys;
// a level start draws at most m_num of them, puts one object of each on a
// place, completes the task with random objects of other titles and fills
// part of the rest of the places with decoration.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "logic/necessary_objects.h"

namespace tovik::game::logic {

class NecessaryObjectsTitles : public NecessaryObjects {
public:
    // The base part, version byte 0, the titles.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    bool check_marking(Game& game, const std::vector<Place>& places) override;
    LevelFilling generate_objs(Game& game, std::vector<Place> places, float random_filling_percentage,
                               float not_everpresent_objects_percentage) override;
    // Every listed title has an object description that is no item.
    bool is_correct(const ObjsDataManager& objs_data) override;
    // The base, then one "obj" child with "title_key" per title.
    void save_xml(kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // num and output_group; then the attributes obj0, obj1, ... up to the
    // first missing one; then the "title_key" of every "obj" child.
    void load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // Each "obj" child with "title_key" gets the "score_group" of the place
    // of its title (one it has already stays).
    void store_to_xml(const ObjsDataManager& objs_data, kiln::xml::XmlNodeReader& document, const std::string& path,
                      const std::vector<Place>& places) override;
    // The "score_group" of each "obj" child goes to the place of its title.
    void apply_to_places(const ObjsDataManager& objs_data, const kiln::xml::XmlNodeReader& document,
                         const std::string& path, std::vector<Place>& places) override;

    // The first place whose object's presentation has the title.
    static const Place* find_place_by_title(const ObjsDataManager& objs_data, const std::vector<Place>& places,
                                            const std::string& title);
    static void set_score_group_by_title(const ObjsDataManager& objs_data, std::vector<Place>& places,
                                         const std::string& title, std::int32_t score_group);
    // Erases every description whose presentation has the title.
    static void remove_objs_of_title(const ObjsDataManager& objs_data, ObjsByName& objs, const std::string& title);

    std::vector<std::string> m_titles;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::NecessaryObjectsTitles, tovik::class_names::necessary_objects_titles)
