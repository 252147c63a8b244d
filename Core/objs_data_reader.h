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
//   file is missing;
//   "data/logic/objects/mask_data.dat" (from the program's folder): the mask
//   cache, read as the last step of reload and written when the reader goes
//   while "debug/@cheating" is on.
//
// It is also where the pictures of an object name come from (object images,
// shadows, outlines, icons and parts, all through the language skin's image
// loading) and where the masks (Core/mask_data.h) live.
//
// A name belongs to one kind of description for the whole session: an
// element that names a stored description of another kind is skipped after
// a soft check naming the name and both kinds.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <string>

#include "Core/scalings.h"
#include "logic/obj_data.h"
#include "logic/objs_data_manager.h"
#include "logic/presentation_data.h"
#include "tovik/geometry.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::core {

class MaskData;

class ObjsDataReader {
public:
    using Data = logic::ObjsDataManager::Data;
    using ImagePtr = std::shared_ptr<Kiln::MemoryImage>;
    using MaskPtr = boost::shared_ptr<MaskData>;
    using Masks = std::map<std::string, MaskPtr>;

    // The mask cache, relative to the program's folder.
    static constexpr const char* mask_cache_path = "data/logic/objects/mask_data.dat";

    // Empty data; nothing is read.
    ObjsDataReader();
    // Writes the mask cache first when "debug/@cheating" is on; a failure
    // is logged and the old cache file stays.
    ~ObjsDataReader();
    ObjsDataReader(const ObjsDataReader&) = delete;
    ObjsDataReader& operator=(const ObjsDataReader&) = delete;

    // Empties the outline cache, reads the scalings, then the static,
    // animated and compound objects and the shadows, in that order, and with
    // `with_masks` the mask cache last; entries already stored are read again
    // in place. An object file that cannot be read or a value that does not
    // convert throws and leaves the later files unread; a damaged mask cache
    // raises tovik::io::Failure.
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

    // --- Pictures (I: the images folder) ---
    // A mask's image for a mask's name; otherwise I + "/" + name with its
    // extension stripped (the image loading tries its own), through the
    // skin's image loading, kept in the skin's cache unless `no_store`. A
    // picture that does not load is reported ("Could not load image: ").
    ImagePtr object_image(const std::string& name, bool no_store = false);
    // I + "/shadows/" + the file name as it stands; nothing reported.
    ImagePtr shadow_image(const std::string& file_name, bool no_store = false);
    // The first cell's size of the object image; (0, 0) after a soft check
    // without one.
    math::Dimensions2<int> frame_size(const std::string& name);
    // Icons and parts: I + "/Representations/Icons/" (or "Parts/") + name,
    // stripped, empty when missing. Outlines: the object image's hard black
    // band of width 4, made once per name and kept until the next reload
    // (made anew and not kept with `no_store`); empty without an image.
    ImagePtr image_representation(const std::string& name, logic::PresentationData::Representation representation,
                                  bool no_store = false);
    // Outlines always exist; icons and parts when their picture loads.
    bool representation_exists(const std::string& name, logic::PresentationData::Representation representation);
    std::size_t contour_cache_size() const { return m_contour_cache.size(); }

    // --- Masks ---
    // The mask of that name, empty when none.
    MaskPtr mask(const std::string& name) const;
    const Masks& masks() const { return m_masks; }
    // Stores the mask under its own name, replacing one of that name.
    void add_mask(const MaskPtr& mask);
    void remove_mask(const std::string& name);
    // "mask_" + base + "_" + n for the first n = 0, 1, ... that names neither
    // an object nor a presentation.
    std::string unique_mask_name(const std::string& base) const;
    // Crop, or expand, every mask in name order (leaving and entering the
    // level editor).
    void crop_masks();
    void expand_masks();
    // Replaces the masks by those of the cache file, each given init (no
    // masks without the file). A file that cannot be read raises
    // tovik::io::Failure naming it and leaves the masks as they were.
    void read_mask_cache();
    // Writes every mask (cropped) to the cache file through a temporary
    // file; a failure raises and keeps the old file.
    void write_mask_cache();

    // The configured folders.
    static std::string objects_folder();
    static std::string objects_images_folder();

private:
    // The destructor's write: only with "debug/@cheating"; nothing leaves it.
    void write_mask_cache_at_end() noexcept;
    // The description stored under `name`, created with `kind` when there is
    // none; null (after a soft check) when it is of another kind.
    boost::shared_ptr<logic::ObjData> find_or_create(const std::string& name, logic::ObjData::Kind kind);
    // obj0, obj1, ... of a static objects file.
    void read_static_elements(const kiln::XmlReader& reader);

    boost::shared_ptr<Data> m_data;
    std::map<std::string, ImagePtr> m_contour_cache;
    Masks m_masks;
    Scalings m_scalings;
};

}  // namespace tovik::game::core
