// The necessary objects of the "by_image" mode: the level lists presentation
// names (the looks of objects); a level start draws at most m_num of them,
// puts one object of each on a place, completes the task with random objects
// of other looks, fills part of the rest of the places with decoration and
// drops a share of the takeable decoration. The task shows each look as a
// picture of the kind m_image_type, turned and mirrored as the object stands.
#pragma once

#include <string>
#include <vector>

#include "logic/necessary_objects.h"
#include "logic/play_params.h"

namespace tovik::game::logic {

class NecessaryObjectsImages : public NecessaryObjects {
public:
    // What the class factory makes before a stream fills it: no picture kind
    // of the three.
    static constexpr std::int32_t unset_image_type = 3;

    NecessaryObjectsImages() = default;
    explicit NecessaryObjectsImages(ImageType image_type) : m_image_type(static_cast<std::int32_t>(image_type)) {}

    // The base part, version byte 0, the picture kind, the names.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    bool check_marking(Game& game, const std::vector<Place>& places) override;
    LevelFilling generate_objs(Game& game, std::vector<Place> places, float random_filling_percentage,
                               float not_everpresent_objects_percentage) override;
    // Every listed look has an object description that is no item.
    bool is_correct(const ObjsDataManager& objs_data) override;
    // "NOT IMPLEMENTED".
    void save_xml(kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // num and output_group; then the attributes obj0, obj1, ... up to the
    // first missing one; then the "presentation_name" of every "obj" child.
    void load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) override;
    // "NOT IMPLEMENTED".
    void store_to_xml(const ObjsDataManager& objs_data, kiln::xml::XmlNodeReader& document, const std::string& path,
                      const std::vector<Place>& places) override;
    // The "score_group" of each "obj" child goes to the place of its look.
    void apply_to_places(const ObjsDataManager& objs_data, const kiln::xml::XmlNodeReader& document,
                         const std::string& path, std::vector<Place>& places) override;

    // The first place whose object shows the presentation.
    static const Place* find_place_by_presentation(const ObjsDataManager& objs_data,
                                                   const std::vector<Place>& places,
                                                   const std::string& presentation_name);
    static void set_score_group_by_presentation(const ObjsDataManager& objs_data, std::vector<Place>& places,
                                                const std::string& presentation_name, std::int32_t score_group);
    // Erases every description that shows the presentation.
    static void remove_objs_of_presentation(const ObjsDataManager& objs_data, ObjsByName& objs,
                                            const std::string& presentation_name);

    std::int32_t m_image_type = unset_image_type;
    std::vector<std::string> m_presentation_names;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::NecessaryObjectsImages, tovik::class_names::necessary_objects_images)
