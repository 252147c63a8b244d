/*
 * Answers questions about one shared store of object descriptions, presentations and shadows,
 * looked up by name. An object refers to its presentation by name, not by pointer, so that second
 * lookup can fail on its own. A missing entry is met in three ways: the find_ methods give null,
 * obj_data, presentation and shadow throw, and the text queries log and give empty text. The
 * queries that list objects walk the whole object map and keep its order.
 */
#include "logic/objs_data_manager.h"

#include <boost/make_shared.hpp>

#include "tovik/exception.h"

namespace tovik::game::logic {

namespace {

// One lookup serves all three maps. A missing name gives a default-made pointer, which is null,
// and find does not add an entry as operator[] would.
template <class Map>
typename Map::mapped_type find_in(const Map& map, const std::string& name) {
    const auto found = map.find(name);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

// A filter that is off lets everything through: with both flags false any object passes, and with
// only no_items set an item is refused whether randomable or not.
bool passes(const ObjData& obj, bool only_randomable, bool no_items) {
    return (!only_randomable || obj.randomable()) && (!no_items || !obj.item());
}

}  // namespace

ObjsDataManager::ObjsDataManager() : m_data(boost::make_shared<Data>()) {}

// A null argument is replaced with new, empty data, because the other methods dereference m_data
// without a test.
ObjsDataManager::ObjsDataManager(boost::shared_ptr<Data> data) : m_data(std::move(data)) {
    if (!m_data) m_data = boost::make_shared<Data>();
}

bool ObjsDataManager::exist(const std::string& name) const { return m_data->objects.count(name) != 0; }

void ObjsDataManager::expect_once(const std::string& check) const {
    // insert reports true only for a text not yet in the set, so a repeat logs nothing. The set
    // belongs to the shared data: a check told through one handle is silent through its copies
    // too.
    if (m_data->reported_checks.insert(check).second) begin_expect() << check << std::endl;
}

bool ObjsDataManager::presentation_exists(const std::string& file_name) const {
    return m_data->presentations.count(file_name) != 0;
}

bool ObjsDataManager::shadow_exists(const std::string& file_name) const {
    return m_data->shadows.count(file_name) != 0;
}

ObjsDataManager::ObjDataPtr ObjsDataManager::find_obj_data(const std::string& name) const {
    return find_in(m_data->objects, name);
}

ObjsDataManager::PresentationPtr ObjsDataManager::find_presentation(const std::string& file_name) const {
    return find_in(m_data->presentations, file_name);
}

ObjsDataManager::ShadowPtr ObjsDataManager::find_shadow(const std::string& file_name) const {
    return find_in(m_data->shadows, file_name);
}

ObjsDataManager::ObjDataPtr ObjsDataManager::obj_data(const std::string& name) const {
    ObjDataPtr found = find_obj_data(name);
    // An entry stored with a null pointer throws here as well, although exist gives true for its
    // name.
    if (!found) throw_runtime_error(TOVIK_HERE, "No object description named " + name);
    return found;
}

ObjsDataManager::PresentationPtr ObjsDataManager::presentation(const std::string& file_name) const {
    PresentationPtr found = find_presentation(file_name);
    if (!found) throw_runtime_error(TOVIK_HERE, "No presentation named " + file_name);
    return found;
}

ObjsDataManager::ShadowPtr ObjsDataManager::shadow(const std::string& file_name) const {
    ShadowPtr found = find_shadow(file_name);
    if (!found) throw_runtime_error(TOVIK_HERE, "No shadow named " + file_name);
    return found;
}

std::string ObjsDataManager::presentation_name(const std::string& name) const {
    const ObjDataPtr obj = find_obj_data(name);
    if (!obj) {
        begin_expect() << "exist(" << name << ")" << std::endl;
        return std::string();
    }
    return obj->presentation_name();
}

std::string ObjsDataManager::title_key(const std::string& name) const {
    const ObjDataPtr obj = find_obj_data(name);
    if (!obj) {
        begin_expect() << "exist(" << name << ")" << std::endl;
        return std::string();
    }
    const PresentationPtr presentation = find_presentation(obj->presentation_name());
    if (!expect(presentation != nullptr, "presentation_exists(presentation_name)")) return std::string();
    return presentation->title_key;
}

ObjsDataManager::ObjList ObjsDataManager::objs_by_keys(const KeysHolder& keys, bool only_randomable,
                                                       bool no_items) const {
    ObjList result;
    for (const auto& [name, obj] : m_data->objects) {
        // contain_keys is asked only about objects that pass the filters. The pointer is
        // dereferenced untested, so the map must hold no null descriptions.
        if (passes(*obj, only_randomable, no_items) && obj->contain_keys(*this, keys)) result.push_back(obj);
    }
    return result;
}

ObjsDataManager::ObjList ObjsDataManager::objs_by_title_key(const std::string& title_key, bool only_randomable,
                                                            bool no_items) const {
    ObjList result;
    for (const auto& [name, obj] : m_data->objects) {
        // Filtering comes first, so an object the filters refuse logs nothing even when its
        // presentation is missing.
        if (!passes(*obj, only_randomable, no_items)) continue;
        const PresentationPtr presentation = find_presentation(obj->presentation_name());
        if (!expect(presentation != nullptr, "presentation_exists(presentation_name)")) continue;
        if (presentation->title_key == title_key) result.push_back(obj);
    }
    return result;
}

ObjsDataManager::ObjList ObjsDataManager::objs_by_presentation(const std::string& file_name, bool only_randomable,
                                                               bool no_items) const {
    ObjList result;
    for (const auto& [name, obj] : m_data->objects) {
        if (passes(*obj, only_randomable, no_items) && obj->presentation_name() == file_name) result.push_back(obj);
    }
    return result;
}

ObjsDataManager::ObjList ObjsDataManager::objs_of_kind(ObjData::Kind kind) const {
    ObjList result;
    for (const auto& [name, obj] : m_data->objects) {
        if (obj->kind() == kind) result.push_back(obj);
    }
    return result;
}

std::vector<std::string> ObjsDataManager::shadow_names() const {
    std::vector<std::string> names;
    names.reserve(m_data->shadows.size());
    for (const auto& [name, shadow] : m_data->shadows) names.push_back(name);
    return names;
}

bool ObjsDataManager::representation_exists(const std::string& name,
                                            PresentationData::Representation representation) const {
    // Calling an empty std::function would throw, so it is tested first.
    return m_data->representation_exists && m_data->representation_exists(name, representation);
}

}  // namespace tovik::game::logic
