// What the data step needs to know of the object descriptions to check the
// markings: names, kinds, flags and the presentations with their keys. Read
// from the same object files the game reads (the game's own reader loads
// them back in the tests).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/make_game_data/source_file.h"

namespace game_data {

struct PresentationInfo {
    std::string file;
    std::string title;
    bool takeable = true;
    float jx = 0, jy = 0;
    std::set<std::string> keys;
};

struct ObjectInfo {
    std::string name;
    std::string kind;  // static, animated, compound
    bool item = false;
    bool randomable = false;
    std::vector<std::string> presentations;  // the first is the one shown first
};

struct ObjectsInfo {
    std::map<std::string, ObjectInfo> objects;
    std::map<std::string, PresentationInfo> presentations;

    // Static.xml, Animated.xml, Compound.xml of the objects folder.
    void read_object_files(const std::string& objects_folder);
    // A level's own objects file (path + "_objs.xml"), when it exists.
    void read_level_objects(const std::string& level_path);
    // Whether some randomable static object that is no item carries every key.
    bool keys_fit(const std::set<std::string>& keys) const;
    // How far the pictures of the randomable objects that carry every key
    // reach from their junction points (left, up, right, down), at the
    // widest; all zero when none carries them.
    std::array<float, 4> reach(const std::set<std::string>& keys,
                               const std::function<std::pair<float, float>(const std::string&)>& picture_size) const;

private:
    void read_file(const std::string& path, const std::string& kind);
    void read_presentation(const Element& e);
};

const Element* child(const Element& e, const std::string& name);

}  // namespace game_data
