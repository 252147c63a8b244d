// The choice of a level's objects for one play mode: each kind reads its
// task definition from the level file, checks it against the objects data
// and the marking, and when a level starts fills the places and builds the
// tasks list.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "logic/obj_placement.h"
#include "logic/place.h"
#include "logic/tasks_list.h"
#include "tovik/stream.h"

namespace tovik::kiln::xml {
class XmlNodeReader;
}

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
    // Copies per-entry settings of the element at the tree path onto the
    // places; the base does nothing.
    virtual void apply_to_places(const ObjsDataManager& objs_data, const kiln::xml::XmlNodeReader& document,
                                 const std::string& path, std::vector<Place>& places);

    std::int32_t m_num = 0;
    std::int32_t m_output_group = 0;
};

}  // namespace tovik::game::logic
