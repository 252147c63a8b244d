// One way of playing a level: the play mode, the two percentages that steer
// the choice of the level's objects, the kind of necessary objects that makes
// that choice, the necessary action and the tasks list's title key.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <string>

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::logic {

class NecessaryObjects;
class ObjsDataManager;

enum PlayMode : std::int32_t {
    none = -1,
    by_title = 0,
    search_pairs = 1,
    search_differences = 2,
    by_image = 3,
    by_keys = 4,
    play_mode_size = 5,
};

// "by_title", "search_pairs", "search_differences", "by_image", "by_keys",
// compared byte for byte; any other text raises "Wrong play_mode: <text>".
PlayMode play_mode_from_str(const std::string& text);

// The title key of the presentation of that name; empty when the objects
// data has no such presentation.
std::string presentation_title_key(const ObjsDataManager& objs_data, const std::string& presentation_name);

// A final click on a dynamic object that completes a level: the skin key
// that names it and the id of the dynamic object. Both empty for none.
struct NecessaryAction {
    std::string m_title_key;
    std::string m_dyn_obj_id;

    friend bool operator==(const NecessaryAction&, const NecessaryAction&) = default;

    // "/@title_key" and "/@dyn_obj_id" under the element (empty when absent).
    void load_xml(const kiln::XmlReader& reader, const std::string& path);
    // Version byte 0 and the two texts.
    void write(io::OStream& out) const;
    void read(io::IStream& in);
};

class PlayParams {
public:
    // Makes the necessary-objects kind of a play mode for the play_params
    // element at `path` of the level file.
    using NecessaryObjectsMaker =
        std::function<boost::shared_ptr<NecessaryObjects>(const kiln::XmlReader& reader, const std::string& path)>;

    // Installs the maker of a mode's kind (an empty one removes it). A mode
    // without a maker loads without a kind.
    static void set_necessary_objects_maker(PlayMode mode, NecessaryObjectsMaker maker);

    // Reads the play_params element at `path` (a flat key of the reader).
    // False, nothing read, when it has no "/@play_mode". The kind, when
    // its mode has one, reads its own element of the level file and must
    // fit the objects data ("Объекты задания - не корректны" otherwise).
    bool load_xml(const ObjsDataManager& objs_data, const std::string& file_path, const kiln::XmlReader& reader,
                  const std::string& path);

    PlayMode play_mode() const { return m_play_mode; }

    PlayMode m_play_mode = none;
    float m_random_filling_percentage = 0.0f;
    boost::shared_ptr<NecessaryObjects> m_necessary_objects;
    NecessaryAction m_necessary_action;
    std::string m_tasks_list_title_key;
    float m_not_everpresent_objects_percentage = 100.0f;
};

}  // namespace tovik::game::logic
