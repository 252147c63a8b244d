// ObjsDataReader: the one owner and filler of a game session's objects data.
// It reads the object files at start-up (reload), each level's own objects
// and dynamic objects as levels are loaded, and hands out handles
// (logic::ObjsDataManager) to everybody else.
//
// Files, with O the value of "data/@objects_folder" and I that of
// "data/@objects_images_folder":
//   O + "/Static.xml", O + "/Animated.xml", O + "/Compound.xml" and
//   I + "/shadows/shadows.xml": elements obj0, obj1, ... up to the first
//   missing number; a file that cannot be read throws "Cannot open" and its
//   path;
//   O + "/scalings.dat": factors for junction points (Core/scalings.h);
//   a level's path + "_objs.xml": more static descriptions, skipped when the
//   file is missing.
//
// A name belongs to one kind of description for the whole session: an
// element that names a stored description of another kind is skipped after
// a soft check naming the name and both kinds.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "Core/scalings.h"
#include "logic/obj_data.h"
#include "logic/objs_data_manager.h"
#include "logic/presentation_data.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::core {

class ObjsDataReader {
public:
    using Data = logic::ObjsDataManager::Data;

    // Empty data; nothing is read.
    ObjsDataReader();
    ~ObjsDataReader();
    ObjsDataReader(const ObjsDataReader&) = delete;
    ObjsDataReader& operator=(const ObjsDataReader&) = delete;

    // Reads the scalings, then the static, animated and compound objects and
    // the shadows, in that order; entries already stored are read again in
    // place. An object file that cannot be read or a value that does not
    // convert throws and leaves the later files unread.
    void reload(bool with_masks);

    void read_scalings();
    void read_static_objs();
    void read_animated_objs();
    void read_compound_objs();
    void read_shadows();

    // The level's own descriptions from `level_path` + "_objs.xml", read like
    // the static objects file; nothing happens when the file cannot be read.
    void read_level_objs(const std::string& level_path);

    // Reads the presentation element at `path` and stores it under its file
    // name, over an earlier one of that name; its junction point is scaled
    // when the scalings name it. An element without a file name is stored
    // under the empty name after the soft check "loaded".
    boost::shared_ptr<logic::PresentationData> read_presentation(const kiln::XmlReader& reader,
                                                                 const std::string& path);
    // One static description and its presentation; its name, or the empty
    // text when the element has none or the description was refused.
    std::string read_static_obj(const kiln::XmlReader& reader, const std::string& path);
    // One dynamic description (no presentation); its name or the empty text.
    std::string read_dyn_obj(const kiln::XmlReader& reader, const std::string& path);
    // Reads the presentation element at `path`, appends it to the states of
    // the dynamic description `name` and gives its file name. A name that is
    // not a stored dynamic description is refused (soft check, empty text,
    // nothing read).
    std::string add_dyn_obj_state(const std::string& name, const kiln::XmlReader& reader, const std::string& path);

    // A handle to the data.
    logic::ObjsDataManager objs_data() const { return logic::ObjsDataManager(m_data); }
    const boost::shared_ptr<Data>& data() const { return m_data; }
    const Scalings& scalings() const { return m_scalings; }

    // Whether the object has a picture of that kind. The pictures are made
    // from the object images, which this reader does not load yet: false.
    bool representation_exists(const std::string& name, logic::PresentationData::Representation representation) const;

    // The configured folders.
    static std::string objects_folder();
    static std::string objects_images_folder();

private:
    // The description stored under `name`, created with `kind` when there is
    // none; null (after a soft check) when it is of another kind.
    boost::shared_ptr<logic::ObjData> find_or_create(const std::string& name, logic::ObjData::Kind kind);
    // obj0, obj1, ... of a static objects file.
    void read_static_elements(const kiln::XmlReader& reader);

    boost::shared_ptr<Data> m_data;
    Scalings m_scalings;
};

}  // namespace tovik::game::core
