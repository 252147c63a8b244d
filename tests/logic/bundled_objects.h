// The game's own static object descriptions (data/logic/objects/Static.xml)
// as objects data, read without the objects data reader: each description
// with its one presentation.
#pragma once

#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>

#include "logic/obj_data.h"
#include "logic/objs_data_manager.h"
#include "logic/presentation_data.h"
#include "tovik/xml_reader.h"

namespace logic_test {

// `data_dir` is the source tree's data folder, ending in "/".
inline tovik::game::logic::ObjsDataManager bundled_static_objects(const std::string& data_dir) {
    using namespace tovik::game::logic;
    tovik::kiln::XmlReader reader;
    if (!reader.load(data_dir + "logic/objects/Static.xml")) throw std::runtime_error("Static.xml did not load");
    ObjsDataManager objs;
    for (int i = 0;; ++i) {
        const std::string path = "obj" + std::to_string(i);
        if (!reader.exists(path + "/name/@value")) break;
        auto obj = boost::make_shared<StaticObjData>();
        obj->load_xml(reader, path);
        auto presentation = boost::make_shared<PresentationData>();
        if (!presentation->load_xml(reader, path + "/presentation")) continue;
        objs.data().objects[obj->name()] = obj;
        objs.data().presentations[presentation->file_name] = presentation;
    }
    return objs;
}

// Level 1's chest, as the objects data reader takes it from the level: a
// dynamic object of three states whose pictures cannot be taken, all with
// the title key.
inline void add_level1_chest(tovik::game::logic::ObjsDataManager& objs, const std::string& title_key = {}) {
    using namespace tovik::game::logic;
    auto chest = boost::make_shared<DynamicObjData>();
    chest->set_name("chest");
    for (const char* file : {"chest_closed.png", "chest_open_big.png", "chest_open.png"}) {
        chest->add_state(file);
        auto presentation = boost::make_shared<PresentationData>();
        presentation->file_name = file;
        presentation->title_key = title_key;
        presentation->takeable = false;
        objs.data().presentations[file] = presentation;
    }
    objs.data().objects["chest"] = chest;
}

}  // namespace logic_test
