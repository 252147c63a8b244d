/*
 * Reads facts about a single object without changing it. The lookups share one path: objs_data
 * goes from the object to its game, and a name taken from the object then picks the entry, so a
 * missing game ends each of them early with the empty value.
 */
#include "logic/task_objs.h"

#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/objs_data_manager.h"

namespace tovik::game::logic::task_objs {

MaterialObj* material(Obj* obj) { return dynamic_cast<MaterialObj*>(obj); }

const DynamicObj* dynamic(const MaterialObj& obj) { return dynamic_cast<const DynamicObj*>(&obj); }

Game* game(const MaterialObj& obj) { return obj.game(); }

const ObjsDataManager* objs_data(const MaterialObj& obj) {
    const Game* owner = obj.game();
    return owner ? &owner->objs_data_manager() : nullptr;
}

const std::string& name(const MaterialObj& obj) { return obj.name(); }

const Position& position(const MaterialObj& obj) { return obj.position(); }

const std::string& dyn_obj_id(const DynamicObj& obj) { return obj.id(); }

std::string presentation_name(const MaterialObj& obj) { return obj.presentation_curr_name(); }

const PresentationData* presentation(const MaterialObj& obj) {
    const ObjsDataManager* objs = objs_data(obj);
    // The raw pointer owns nothing, so the caller must not keep it beyond the life of the
    // presentation.
    return objs ? objs->find_presentation(obj.presentation_curr_name()).get() : nullptr;
}

std::string title(const MaterialObj& obj) {
    const ObjsDataManager* objs = objs_data(obj);
    return objs ? presentation_title_key(*objs, obj.presentation_curr_name()) : std::string();
}

const ObjData* data(const MaterialObj& obj) {
    const ObjsDataManager* objs = objs_data(obj);
    // The key is the object's own name, not that of the presentation it shows.
    return objs ? objs->find_obj_data(obj.name()).get() : nullptr;
}

}  // namespace tovik::game::logic::task_objs
