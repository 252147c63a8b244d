#include "logic/task_objs.h"

#include "logic/position.h"

// The level's objects are not built yet: no object is a material object and
// none belongs to a game.
namespace tovik::game::logic::task_objs {

namespace {
const std::string empty_text;
const Position default_position;
}  // namespace

MaterialObj* material(Obj*) { return nullptr; }
const DynamicObj* dynamic(const MaterialObj&) { return nullptr; }
Game* game(const MaterialObj&) { return nullptr; }
const ObjsDataManager* objs_data(const MaterialObj&) { return nullptr; }
const std::string& name(const MaterialObj&) { return empty_text; }
const Position& position(const MaterialObj&) { return default_position; }
const std::string& dyn_obj_id(const DynamicObj&) { return empty_text; }
std::string presentation_name(const MaterialObj&) { return {}; }
const PresentationData* presentation(const MaterialObj&) { return nullptr; }
std::string title(const MaterialObj&) { return {}; }
const ObjData* data(const MaterialObj&) { return nullptr; }

}  // namespace tovik::game::logic::task_objs
