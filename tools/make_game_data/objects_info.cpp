/*
 * Collects the object descriptions into two maps, objects by name and presentations by picture
 * file, and answers which randomable static objects carry a given set of keys. read_object_files
 * and read_level_objects both go through read_file, which adds to the same maps on each call.
 * keys_fit and reach see just what has been read by then, so the reading has to come first.
 */
#include "tools/make_game_data/objects_info.h"

#include <algorithm>
#include <filesystem>

namespace game_data {

// The pointer leads into e's own children, so it is good just as long as that element lives; of
// several children with one name the first is found.
const Element* child(const Element& e, const std::string& name) {
    for (const Element& c : e.children)
        if (c.name == name) return &c;
    return nullptr;
}

namespace {

bool flag_of(const Element& obj, const std::string& name) {
    const Element* e = child(obj, name);
    return e && e->flag("value", false);
}

}  // namespace

void ObjectsInfo::read_presentation(const Element& e) {
    PresentationInfo p;
    p.file = e.text("file_name");
    p.title = e.text("title_key", "");
    p.takeable = e.flag("takeable", true);
    if (e.has("junction_point")) e.pair("junction_point", p.jx, p.jy);
    // Keys are numbered from key0 without gaps: with key0, key1 and key3 present, key3 is not
    // read.
    for (int i = 0; e.has("key" + std::to_string(i)); ++i) p.keys.insert(e.text("key" + std::to_string(i)));
    presentations[p.file] = p;
}

void ObjectsInfo::read_file(const std::string& path, const std::string& kind) {
    const Element top = read_source(path);
    // The first missing number ends the file, as with the keys.
    for (int n = 0;; ++n) {
        const Element* obj = child(top, "obj" + std::to_string(n));
        if (!obj) break;
        const Element* name = child(*obj, "name");
        if (!name) obj->fail("no <name>");
        ObjectInfo info;
        info.name = name->text("value");
        // A repeat within one kind passes and replaces the earlier object below. The count comes
        // first so that the lookup cannot add an empty entry for a new name.
        if (objects.count(info.name) && objects[info.name].kind != kind)
            obj->fail("the name " + info.name + " belongs to another kind of object");
        info.kind = kind;
        info.item = flag_of(*obj, "item");
        info.randomable = flag_of(*obj, "randomable");
        std::vector<const Element*> shown;
        if (kind == "static") {
            if (const Element* p = child(*obj, "presentation")) shown.push_back(p);
        } else if (kind == "animated") {
            const Element* list = child(*obj, "AnimatedObj");
            for (int i = 0; list; ++i) {
                const Element* state = child(*list, "state" + std::to_string(i));
                if (!state) break;
                if (const Element* p = child(*state, "presentation")) shown.push_back(p);
                // An animation is filed among the presentations but not in shown, so it does not
                // spare an object without a picture the failure below.
                if (const Element* a = child(*state, "animation")) read_presentation(*a);
            }
        } else {
            const Element* list = child(*obj, "CompoundObj");
            if (list) {
                if (const Element* p = child(*list, "presentation")) shown.push_back(p);
                for (int i = 0;; ++i) {
                    const Element* state = child(*list, "state" + std::to_string(i));
                    if (!state) break;
                    if (const Element* p = child(*state, "presentation")) shown.push_back(p);
                }
            }
        }
        // keys_fit and reach take presentations.front() unchecked and rest on this.
        if (shown.empty()) obj->fail("the object " + info.name + " has no presentation");
        for (const Element* p : shown) {
            read_presentation(*p);
            info.presentations.push_back(p->text("file_name"));
        }
        objects[info.name] = info;
    }
}

void ObjectsInfo::read_object_files(const std::string& folder) {
    read_file(folder + "/Static.xml", "static");
    read_file(folder + "/Animated.xml", "animated");
    read_file(folder + "/Compound.xml", "compound");
}

void ObjectsInfo::read_level_objects(const std::string& level_path) {
    const std::string path = level_path + "_objs.xml";
    if (std::filesystem::exists(path)) read_file(path, "static");
}

bool ObjectsInfo::keys_fit(const std::set<std::string>& keys) const {
    for (const auto& [name, o] : objects) {
        if (o.kind != "static" || !o.randomable || o.item) continue;
        const PresentationInfo& p = presentations.at(o.presentations.front());
        // std::includes needs both ranges sorted, which std::set gives; an empty set of keys fits
        // any object that gets this far.
        if (std::includes(p.keys.begin(), p.keys.end(), keys.begin(), keys.end())) return true;
    }
    return false;
}

std::array<float, 4> ObjectsInfo::reach(
    const std::set<std::string>& keys,
    const std::function<std::pair<float, float>(const std::string&)>& picture_size) const {
    std::array<float, 4> widest{};
    for (const auto& [name, o] : objects) {
        if (o.kind != "static" || !o.randomable || o.item) continue;
        const PresentationInfo& p = presentations.at(o.presentations.front());
        if (!std::includes(p.keys.begin(), p.keys.end(), keys.begin(), keys.end())) continue;
        const auto [w, h] = picture_size(p.file);
        // For a 40 by 30 picture with its junction at (10, 25) this is 10 left, 25 up, 30 right
        // and 5 down. Each side's maximum is kept on its own, so the four may come from different
        // pictures.
        const std::array<float, 4> r{p.jx, p.jy, w - p.jx, h - p.jy};
        for (std::size_t k = 0; k < 4; ++k) widest[k] = std::max(widest[k], r[k]);
    }
    return widest;
}

}  // namespace game_data
