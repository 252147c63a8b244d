/*
 * Turns numbered XML elements into the descriptions, presentations and shadows of the shared data.
 * For an object element, find_or_create supplies a stored or new description, the description
 * loads its own fields, and read_presentation stores the picture settings separately under their
 * file name. Dynamic objects take two steps: read_dyn_obj makes the description, then
 * add_dyn_obj_state gives it states one by one. Entries are updated in place, so pointers to them
 * stay valid when the files are read again.
 */
#include "Core/objs_data_reader.h"

#include <boost/make_shared.hpp>

#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace tovik::game::core {

namespace {

using logic::ObjData;
using logic::PresentationData;

kiln::ConfigValueReadOnly<std::string> g_objects_folder("data/@objects_folder", "data\\Logic\\Objects");
kiln::ConfigValueReadOnly<std::string> g_objects_images_folder("data/@objects_images_folder", "data\\Gui\\Objects");

std::string element(unsigned number) { return "obj" + std::to_string(number); }

// Loads an object file; a file that cannot be read throws "Cannot open" and
// the path from the reader's fixed place.
void load_objects_file(kiln::XmlReader& reader, const std::string& path, const SourceLocation& location) {
    if (!reader.load(path)) throw_runtime_error(location, "Cannot open" + path);
}

boost::shared_ptr<ObjData> make_obj_data(ObjData::Kind kind) {
    switch (kind) {
    case ObjData::kind_static: return boost::make_shared<logic::StaticObjData>();
    case ObjData::kind_dynamic: return boost::make_shared<logic::DynamicObjData>();
    case ObjData::kind_animated: return boost::make_shared<logic::AnimatedObjData>();
    case ObjData::kind_compound: return boost::make_shared<logic::CompoundObjData>();
    }
    return {};
}

}  // namespace

ObjsDataReader::ObjsDataReader() : m_data(boost::make_shared<Data>()) {
    // The function holds a bare pointer to this reader, while the data can live on in handles.
    // Copying is deleted, which also rules out moving, so the pointer fits until the destructor
    // clears it.
    m_data->representation_exists = [this](const std::string& name, PresentationData::Representation representation) {
        return representation_exists(name, representation);
    };
}

ObjsDataReader::~ObjsDataReader() {
    write_mask_cache_at_end();
    // Handles may outlive the reader: they must not call back into it.
    m_data->representation_exists = nullptr;
}

std::string ObjsDataReader::objects_folder() { return g_objects_folder.value(); }
std::string ObjsDataReader::objects_images_folder() { return g_objects_images_folder.value(); }

// Outlines go first because they were drawn from object images that may differ afterwards;
// image_representation makes them again on request. The scalings precede the object files since
// read_presentation applies m_scalings while reading, and a factor loaded later would not reach
// presentations already stored.
void ObjsDataReader::reload(bool with_masks) {
    m_contour_cache.clear();
    read_scalings();
    read_static_objs();
    read_animated_objs();
    read_compound_objs();
    read_shadows();
    // Last: the masks add descriptions of their own.
    if (with_masks) read_mask_cache();
}

void ObjsDataReader::read_scalings() { read_scalings_file(objects_folder() + "/" + "scalings.dat", m_scalings); }

void ObjsDataReader::read_static_objs() {
    kiln::XmlReader reader;
    load_objects_file(reader, objects_folder() + "/Static.xml",
                      SourceLocation{"Core/ObjsDataReader", 113, "tovik::game::core::ObjsDataReader::read_static_objs"});
    read_static_elements(reader);
}

void ObjsDataReader::read_static_elements(const kiln::XmlReader& reader) {
    for (unsigned n = 0;; ++n) {
        const std::string path = element(n);
        // A missing name ends the walk, not only a missing element: with names in obj0, obj1 and
        // obj3, obj3 is not reached.
        if (!reader.exists(path + "/name/@value")) break;
        read_static_obj(reader, path);
    }
}

void ObjsDataReader::read_animated_objs() {
    kiln::XmlReader reader;
    load_objects_file(
        reader, objects_folder() + "/Animated.xml",
        SourceLocation{"Core/ObjsDataReader", 173, "tovik::game::core::ObjsDataReader::read_animated_objs"});
    for (unsigned n = 0;; ++n) {
        const std::string path = element(n);
        const std::string name_key = path + "/name/@value";
        if (!reader.exists(name_key)) break;
        const auto obj = find_or_create(reader.get_string(name_key), ObjData::kind_animated);
        if (!obj) continue;
        obj->load_xml(reader, path);
        // The cast holds because find_or_create gives either a new AnimatedObjData or a stored
        // description whose kind is kind_animated.
        const auto& states = static_cast<const logic::AnimatedObjData&>(*obj).state_list().states;
        for (std::size_t i = 0; i < states.size(); ++i) {
            // For the second state of obj4 this is obj4/AnimatedObj/state1. Its presentation is
            // read in any case, its animation just when that names a file.
            const std::string state_path = path + "/AnimatedObj/state" + std::to_string(i);
            read_presentation(reader, state_path + "/presentation");
            if (reader.exists(state_path + "/animation/@file_name")) read_presentation(reader, state_path + "/animation");
        }
    }
}

void ObjsDataReader::read_compound_objs() {
    kiln::XmlReader reader;
    load_objects_file(
        reader, objects_folder() + "/Compound.xml",
        SourceLocation{"Core/ObjsDataReader", 221, "tovik::game::core::ObjsDataReader::read_compound_objs"});
    for (unsigned n = 0;; ++n) {
        const std::string path = element(n);
        const std::string name_key = path + "/name/@value";
        if (!reader.exists(name_key)) break;
        const auto obj = find_or_create(reader.get_string(name_key), ObjData::kind_compound);
        if (!obj) continue;
        obj->load_xml(reader, path);
        read_presentation(reader, path + "/CompoundObj/presentation");
        const auto& states = static_cast<const logic::CompoundObjData&>(*obj).states();
        for (std::size_t i = 0; i < states.size(); ++i)
            read_presentation(reader, path + "/CompoundObj/state" + std::to_string(i) + "/presentation");
    }
}

void ObjsDataReader::read_shadows() {
    kiln::XmlReader reader;
    load_objects_file(reader, objects_images_folder() + "/shadows/shadows.xml",
                      SourceLocation{"Core/ObjsDataReader", 315, "tovik::game::core::ObjsDataReader::read_shadows"});
    for (unsigned n = 0;; ++n) {
        const std::string path = element(n);
        const std::string file_key = path + "/@file_name";
        if (!reader.exists(file_key)) break;
        const std::string file_name = reader.get_string(file_key);
        // The file name is the key, so of two elements with the same one the later wins. Without
        // @num_rows the entry keeps the count it has.
        auto& shadow = m_data->shadows[file_name];
        if (!shadow) shadow = boost::make_shared<logic::ShadowData>();
        shadow->file_name = file_name;
        shadow->junction_point = logic::int_pair_as_float(reader.get_string(path + "/@junction_point"));
        if (reader.exists(path + "/@num_rows")) shadow->num_rows = reader.uint_or(path + "/@num_rows", shadow->num_rows);
    }
}

void ObjsDataReader::read_level_objs(const std::string& level_path) {
    kiln::XmlReader reader;
    if (!reader.load(level_path + "_objs.xml")) return;
    read_static_elements(reader);
}

boost::shared_ptr<PresentationData> ObjsDataReader::read_presentation(const kiln::XmlReader& reader,
                                                                      const std::string& path) {
    // Reads into a fresh object, so no field of an earlier read carries over. Copying the result
    // into the stored object, instead of replacing the pointer, lets holders of that pointer see
    // the new values.
    auto read = boost::make_shared<PresentationData>();
    expect(read->load_xml(reader, path), "loaded");
    auto& stored = m_data->presentations[read->file_name];
    if (stored)
        *stored = *read;
    else
        stored = read;
    const auto scaling = m_scalings.find(stored->file_name);
    // The point has just come unscaled from the element, so repeated reads do not multiply twice:
    // (10, 20) with a factor of 2 is (20, 40) after each reload, not (40, 80) after the second.
    if (scaling != m_scalings.end()) stored->junction_point = stored->junction_point * scaling->second;
    return stored;
}

std::string ObjsDataReader::read_static_obj(const kiln::XmlReader& reader, const std::string& path) {
    const std::string name_key = path + "/name/@value";
    if (!reader.exists(name_key)) return std::string();
    const std::string name = reader.get_string(name_key);
    const auto obj = find_or_create(name, ObjData::kind_static);
    // Leaving here also skips the presentation, so a refused element cannot replace a picture
    // entry of the same file name.
    if (!obj) return std::string();
    obj->load_xml(reader, path);
    read_presentation(reader, path + "/presentation");
    return name;
}

std::string ObjsDataReader::read_dyn_obj(const kiln::XmlReader& reader, const std::string& path) {
    const std::string name_key = path + "/name/@value";
    if (!reader.exists(name_key)) return std::string();
    const std::string name = reader.get_string(name_key);
    const auto obj = find_or_create(name, ObjData::kind_dynamic);
    if (!obj) return std::string();
    obj->load_xml(reader, path);
    return name;
}

std::string ObjsDataReader::add_dyn_obj_state(const std::string& name, const kiln::XmlReader& reader,
                                              const std::string& path) {
    // Uses find because operator[] would enter an empty object under an unknown name. This check
    // and the one on the kind come before read_presentation, which stores what it reads, so a
    // refused call leaves the presentations as they were.
    const auto found = m_data->objects.find(name);
    if (found == m_data->objects.end()) {
        begin_expect() << "exist(" << name << ")" << std::endl;
        return std::string();
    }
    const ObjData::Kind kind = found->second->kind();
    if (kind != ObjData::kind_dynamic) {
        begin_expect() << "the description " << name << " is " << logic::kind_name(kind) << ", not "
                       << logic::kind_name(ObjData::kind_dynamic) << std::endl;
        return std::string();
    }
    const auto dynamic = boost::static_pointer_cast<logic::DynamicObjData>(found->second);
    const auto presentation = read_presentation(reader, path);
    // The state refers to its picture by file name, the key under which read_presentation has just
    // stored it.
    dynamic->add_state(presentation->file_name);
    return presentation->file_name;
}

boost::shared_ptr<ObjData> ObjsDataReader::find_or_create(const std::string& name, ObjData::Kind kind) {
    // The reference points into the map: operator[] makes an empty slot for a new name, and the
    // assignment below fills it. A name held by another kind keeps its description.
    auto& stored = m_data->objects[name];
    if (!stored) {
        stored = make_obj_data(kind);
        return stored;
    }
    if (stored->kind() == kind) return stored;
    begin_expect() << "the description " << name << " is " << logic::kind_name(stored->kind()) << ", not "
                   << logic::kind_name(kind) << std::endl;
    return {};
}

}  // namespace tovik::game::core
