// The running hidden-object game: so far what the start of a level needs: the
// creator's callbacks and objects data, the level's marking and the play
// parameters chosen for this play.
#pragma once

#include <cstdint>
#include <string>

#include "logic/campaign_keys.h"
#include "logic/game_creator.h"
#include "logic/level_marking.h"
#include "logic/objs_data_manager.h"
#include "logic/plane.h"
#include "logic/play_params.h"

namespace tovik::game::logic {

class GameAction;
class Mission;
class TasksList;

class Game {
public:
    Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Takes the creator's operations in their order, opens the level's
    // marking (with its checks) and chooses the play parameters of this
    // play.
    void init(GameCreator& creator);
    // Takes the creator's callbacks, objects data, level file and campaign
    // data; opens nothing.
    void take_creator(GameCreator& creator);

    const ObjsDataManager& objs_data_manager() const { return m_objs_data_manager; }
    CampaignProgressData* campaign_data() const { return m_campaign_data; }
    CampaignKeys& campaign_keys() { return m_campaign_keys; }
    const CampaignKeys& campaign_keys() const { return m_campaign_keys; }
    const std::string& level_file() const { return m_level_file; }

    // The creator's callbacks as the level loading calls them. The image
    // parameters log "m_image_params_func" first when that callback is
    // empty; an empty callback raises boost's bad function call.
    ImageParams image_params(const std::string& presentation_name) const;
    std::string dyn_obj_state(const std::string& obj_name, const std::string& level_file,
                              const std::string& path) const;
    std::string dyn_obj(const std::string& level_file, const std::string& path) const;

    // The current state index of the dynamic object of that id, -1 when
    // the game has none.
    int dyn_obj_state_index(const std::string& id) const;

    const PlayParams& play_params() const { return m_play_params; }
    void set_play_params(const PlayParams& params) { m_play_params = params; }

    // Hands the action to the creator's action callback; its handlers run
    // before this returns. Without a callback the action goes nowhere.
    void post_action(const boost::shared_ptr<GameAction>& action) const;

    // The fouls the player has left, from the campaign data; without one
    // logs "m_campaign_data" and gives -1 (no count, never "none left").
    int fouls_left() const;

    TasksList* tasks_list() const { return m_tasks_list.get(); }
    void set_tasks_list(boost::shared_ptr<TasksList> tasks_list) { m_tasks_list = std::move(tasks_list); }

    const boost::shared_ptr<Mission>& mission() const { return m_mission; }
    // Takes the mission and points it at this game.
    void set_mission(boost::shared_ptr<Mission> mission);

    // One plane per size, in order, each centred on the screen.
    void create_planes(const std::vector<std::pair<float, float>>& sizes);
    Planes& planes() { return m_planes; }
    const Planes& planes() const { return m_planes; }
    // The plane at that index, none when out of range.
    boost::shared_ptr<Plane> plane(int index) const;
    // Scrolls the planes by dx on the configured screen width.
    void scroll(float dx);

    // The cursor kind (cursor_kinds.h) the play field shows for this step;
    // the last object that asks in a step wins.
    void set_cursor_kind(int kind) { m_cursor_kind = kind; }
    int cursor_kind() const { return m_cursor_kind; }

    LevelMarking& level_marking() { return m_level_marking; }
    const LevelMarking& level_marking() const { return m_level_marking; }

    // The player's lives ("game/@num_lifes", 3 by default, at construction)
    // and the level's points; a campaign player's carry-over sets both.
    std::int32_t lifes() const { return m_lifes; }
    void set_lifes(std::int32_t lifes) { m_lifes = lifes; }
    std::int32_t points() const { return m_points; }
    void set_points(std::int32_t points) { m_points = points; }

private:
    // The creator's operations up to the objects data, in their order.
    void take_callbacks(GameCreator& creator);

    GameCreator::ObjAddedFunc m_obj_added_func;
    GameCreator::ObjRemovedFunc m_obj_removed_func;
    GameCreator::ObjDetachedFunc m_obj_detached_func;
    GameCreator::ActionFunc m_action_func;
    GameCreator::CursorFunc m_cursor_func;
    GameCreator::ShapeFunc m_shape_func;
    GameCreator::DynObjFunc m_dyn_obj_func;
    GameCreator::DynObjStateFunc m_dyn_obj_state_func;
    GameCreator::ImageParamsFunc m_image_params_func;
    GameCreator::StaticObjFunc m_static_obj_func;
    ObjsDataManager m_objs_data_manager;
    std::string m_level_file;
    CampaignProgressData* m_campaign_data = nullptr;

    LevelMarking m_level_marking;
    PlayParams m_play_params;
    boost::shared_ptr<TasksList> m_tasks_list;
    boost::shared_ptr<Mission> m_mission;
    Planes m_planes;
    CampaignKeys m_campaign_keys;
    int m_cursor_kind = 0;
    std::int32_t m_lifes;
    std::int32_t m_points = 0;
};

}  // namespace tovik::game::logic
