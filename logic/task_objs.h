// What the tasks lists read of the level's objects: the game an object
// belongs to, the presentation it shows now and its title, its description
// and its position. Everything is looked up in the objects data of the
// object's game; an object without a game, or whose description or
// presentation the objects data lacks, answers with the empty value.
#pragma once

#include <string>

#include "logic/tasks_list.h"

namespace tovik::game::logic {

class ObjData;
class Position;
class PresentationData;

namespace task_objs {

// The object as a material object; null for other objects and for null.
MaterialObj* material(Obj* obj);
// The object as a dynamic object, or null.
const DynamicObj* dynamic(const MaterialObj& obj);
// The game the object belongs to, null while detached.
Game* game(const MaterialObj& obj);
// The objects data of the object's game, null without a game.
const ObjsDataManager* objs_data(const MaterialObj& obj);
const std::string& name(const MaterialObj& obj);
const Position& position(const MaterialObj& obj);
// The id of a dynamic object.
const std::string& dyn_obj_id(const DynamicObj& obj);
// The name of the presentation the object shows now.
std::string presentation_name(const MaterialObj& obj);
// That presentation, null when the objects data lacks it.
const PresentationData* presentation(const MaterialObj& obj);
// Its title key; empty when the presentation is unknown.
std::string title(const MaterialObj& obj);
// The object's description, null when the objects data lacks it.
const ObjData* data(const MaterialObj& obj);

}  // namespace task_objs

}  // namespace tovik::game::logic
