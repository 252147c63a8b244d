// Everything the rules of a hidden-object level get from the interface side:
// a new mission, the callbacks into the play field, the objects data, the
// campaign data and the level file's path. The game asks its creator for all
// of them once, when it starts, and keeps what it gets; the creator outlives
// the game.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>

#include "logic/objs_data_manager.h"
#include "logic/play_params.h"
#include "logic/position.h"

namespace tovik::game::logic {

class CampaignProgressData;
class GameAction;
class MaterialObj;
class Mission;
class Obj;
class Shape;

class GameCreator {
public:
    using ObjAddedFunc = boost::function<void(boost::weak_ptr<Obj>)>;
    using ObjRemovedFunc = boost::function<void(Obj*)>;
    using ObjDetachedFunc = boost::function<void(boost::weak_ptr<Obj>)>;
    using ActionFunc = boost::function<void(boost::shared_ptr<GameAction>)>;
    using CursorFunc = boost::function<PointF()>;
    using ShapeFunc = boost::function<boost::shared_ptr<Shape>(const MaterialObj*)>;
    // The size and pivot of a presentation's picture; 128, 128, 0.5, 0.5
    // for a name the objects data lacks.
    using ImageParamsFunc = boost::function<ImageParams(const std::string& presentation_name)>;
    // Reads the presentation element at the path of the level file into the
    // named dynamic object's description; gives its file name.
    using DynObjStateFunc = boost::function<std::string(const std::string& obj_name, const std::string& level_file,
                                                        const std::string& path)>;
    // Reads the object description at the path of the level file; gives its
    // name, empty when the element has none.
    using DynObjFunc = boost::function<std::string(const std::string& level_file, const std::string& path)>;
    using StaticObjFunc = DynObjFunc;

    virtual ~GameCreator() = default;

    virtual boost::shared_ptr<Mission> create_mission() = 0;
    virtual ObjAddedFunc obj_added_func() = 0;
    virtual ObjRemovedFunc obj_removed_func() = 0;
    virtual ObjDetachedFunc obj_detached_func() = 0;
    virtual ActionFunc action_func() = 0;
    virtual CursorFunc cursor_func() = 0;
    virtual ShapeFunc shape_func() = 0;
    virtual ImageParamsFunc image_params_func() = 0;
    virtual DynObjStateFunc dyn_obj_state_func() = 0;
    virtual DynObjFunc dyn_obj_func() = 0;
    virtual StaticObjFunc static_obj_func() = 0;
    virtual ObjsDataManager objs_data_manager() = 0;
    // None outside a campaign.
    virtual CampaignProgressData* campaign_data() = 0;
    // The level's path without extension.
    virtual std::string level_file() = 0;
    // Makes the necessary-objects kinds of the level's plays in place of
    // their modes' own; the program's creators give none.
    virtual PlayParams::NecessaryObjectsMaker necessary_objects_maker() { return {}; }
};

}  // namespace tovik::game::logic
