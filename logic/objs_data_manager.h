// ObjsDataManager: a handle to the objects data, the one record of every
// object description, presentation and shadow of a game session. Handles are
// copied freely and all see the same data; the objects data reader
// (Core/objs_data_reader.h) fills it. Nothing is ever removed from it.
//
// The three maps order their names byte by byte (unsigned), a prefix before
// the longer name; every query that gives several descriptions gives them in
// that order.
#pragma once

#include <boost/shared_ptr.hpp>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "logic/keys_holder.h"
#include "logic/obj_data.h"
#include "logic/presentation_data.h"

namespace tovik::game::logic {

class ObjsDataManager {
public:
    using ObjDataPtr = boost::shared_ptr<ObjData>;
    using PresentationPtr = boost::shared_ptr<PresentationData>;
    using ShadowPtr = boost::shared_ptr<ShadowData>;
    using ObjList = std::vector<ObjDataPtr>;
    using RepresentationExists = std::function<bool(const std::string& name, PresentationData::Representation)>;

    struct Data {
        std::map<std::string, ObjDataPtr> objects;
        std::map<std::string, PresentationPtr> presentations;
        std::map<std::string, ShadowPtr> shadows;
        // Whether a picture of the kind exists for the object; set by the
        // objects data reader.
        RepresentationExists representation_exists;
        // The soft checks already logged by expect_once.
        std::set<std::string> reported_checks;
    };

    // A handle to new, empty data.
    ObjsDataManager();
    explicit ObjsDataManager(boost::shared_ptr<Data> data);

    const boost::shared_ptr<Data>& data_ptr() const { return m_data; }
    Data& data() const { return *m_data; }

    bool exist(const std::string& name) const;
    // The soft check "<check>" logged the first time it fails in the
    // session only: the lookups asked every step (keys for the cursor
    // hints) tell a missing description once, not at every step.
    void expect_once(const std::string& check) const;
    bool presentation_exists(const std::string& file_name) const;
    bool shadow_exists(const std::string& file_name) const;

    // The stored entry; a name without one throws a runtime error naming it.
    ObjDataPtr obj_data(const std::string& name) const;
    PresentationPtr presentation(const std::string& file_name) const;
    ShadowPtr shadow(const std::string& file_name) const;

    // The stored entry, or null.
    ObjDataPtr find_obj_data(const std::string& name) const;
    PresentationPtr find_presentation(const std::string& file_name) const;
    ShadowPtr find_shadow(const std::string& file_name) const;

    // The object's presentation_name; for a name without an object the soft
    // check "exist(<name>)" and the empty text.
    std::string presentation_name(const std::string& name) const;
    // The title key of the object's presentation; the soft check
    // "exist(<name>)" or "presentation_exists(presentation_name)" and the
    // empty text when the object or its presentation is missing.
    std::string title_key(const std::string& name) const;

    // The filters of the queries below: with `only_randomable` an object
    // must be randomable, with `no_items` it must not be an item.
    //
    // Objects whose contain_keys gives true for the keys.
    ObjList objs_by_keys(const KeysHolder& keys, bool only_randomable, bool no_items) const;
    // Objects whose presentation has exactly this title key; an object whose
    // presentation is not stored is skipped after a soft check.
    ObjList objs_by_title_key(const std::string& title_key, bool only_randomable, bool no_items) const;
    // Objects whose presentation_name is the file name.
    ObjList objs_by_presentation(const std::string& file_name, bool only_randomable, bool no_items) const;
    ObjList objs_of_kind(ObjData::Kind kind) const;
    // The file names of all shadows, in name order.
    std::vector<std::string> shadow_names() const;

    // Asks the data's representation_exists; false while none is set.
    bool representation_exists(const std::string& name, PresentationData::Representation representation) const;

private:
    boost::shared_ptr<Data> m_data;
};

}  // namespace tovik::game::logic
