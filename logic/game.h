// The running hidden-object game: the creator's callbacks and objects data,
// the level's marking and the play parameters chosen for this play, the
// level's windows, planes and objects, the mission and the tasks list; the
// step, the click, the separate window and the saved list of objects.
#pragma once

#include <cstdint>
#include <array>
#include <limits>
#include <boost/weak_ptr.hpp>
#include <set>
#include <string>
#include <vector>

#include "logic/bad_clicks_meter.h"
#include "logic/campaign_keys.h"
#include "logic/game_creator.h"
#include "logic/level_marking.h"
#include "logic/material_objs_index.h"
#include "logic/objs_data_manager.h"
#include "logic/plane.h"
#include "logic/play_mode_clicks.h"
#include "logic/play_params.h"

namespace tovik::game::logic {

class DynamicObj;
class GameAction;
class MaterialObj;
class Mission;
class Obj;
class Shape;
class Position;
class TasksList;
struct DynObjDesc;
struct ObjPlacement;

// The five special object names: [0] the item of the single state of the
// chosen compound description, [1] that description's name, [2] the first
// description carrying the light-source key of that state's presentation,
// [3] the compound description's presentation, [4] the state's presentation.
using SpecialObjNames = std::array<std::string, 5>;

class Game {
public:
    using ObjList = std::vector<boost::shared_ptr<Obj>>;
    using MaterialObjs = std::vector<boost::weak_ptr<MaterialObj>>;

    static constexpr int mode_play = 0;
    static constexpr int mode_edit = 1;

    // Seeds the C runtime's random numbers from the performance counter:
    // every draw of the level start follows from it.
    Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    // Detaches the objects and the mission: whatever outlives the game no
    // longer reaches it.
    ~Game();

    // Takes the creator's operations in their order, opens the level's
    // marking (with its checks), chooses the play parameters of this play,
    // takes a new mission and creates the level's objects; the game is then
    // started.
    void init(GameCreator& creator);
    // Before every start and restore: points and time 0, lives from
    // "game/@num_lifes", no mission, not started, the bad-click meter, cursor
    // kind and tips used 0, a full tip charge, no object waiting to leave,
    // and the creator's added, detached and action callbacks emptied.
    // Objects, planes, windows and the tasks list stay.
    void reset();
    // Re-creates the level's objects: windows, planes, the marking's dynamic
    // objects and, in play mode, the objects of a new filling with its tasks
    // list (connected to the game's actions); then posts "objects created".
    // Two placements at one position raise a runtime error before any
    // placement object is made. The index is emptied until the next update.
    void create_level_objs();
    // Takes the creator's callbacks, objects data, level file and campaign
    // data; opens nothing.
    void take_creator(GameCreator& creator);

    const ObjsDataManager& objs_data_manager() const { return m_objs_data_manager; }
    CampaignProgressData* campaign_data() const { return m_campaign_data; }
    CampaignKeys& campaign_keys() { return m_campaign_keys; }
    const CampaignKeys& campaign_keys() const { return m_campaign_keys; }
    const std::string& level_file() const { return m_level_file; }
    // The creator's maker of necessary-objects kinds, empty in the program.
    const PlayParams::NecessaryObjectsMaker& necessary_objects_maker() const { return m_necessary_objects_maker; }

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
    // logs "m_campaign_data" and gives 0 (the mission then fails).
    int fouls_left() const;
    // Posts a foul (action 6); what it costs is the play field's matter.
    void commit_foul();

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
    // The running game.
    bool started() const { return m_started; }
    void set_started(bool started) { m_started = started; }
    void pause() { ++m_pause_count; }
    void resume() { --m_pause_count; }
    bool paused() const { return m_pause_count > 0; }
    // Seconds of play, advanced only by update.
    float time() const { return m_time; }
    // Kept with a saved level; nothing reads it.
    float reserved_value() const { return m_reserved_value; }
    bool life_lost() const { return m_life_lost; }

    // Misses, raised by bad clicks and lowered by game time.
    BadClicksMeter& bad_clicks() { return m_bad_clicks; }
    const BadClicksMeter& bad_clicks() const { return m_bad_clicks; }
    // The tip charge, 0 to 1, grown by update over "menu/game"
    // tip_restore_time seconds of the common skin; the tips used this level.
    float tip_charge() const { return m_tip_charge; }
    void set_tip_charge(float charge) { m_tip_charge = charge; }
    std::int32_t tips_used() const { return m_tips_used; }
    int mode() const { return m_mode; }
    // A new mode re-creates the level's objects; the same one does nothing.
    void set_mode(int mode);

    // One step of dt seconds while started and not paused: the cursor kind
    // goes back to 0, the time advances, the necessary action's object is
    // enabled once no task entry is left, every object updates in list
    // order (objects added meanwhile update from the next step), the
    // mission checks, the objects taken in the step leave the level, the
    // index follows the objects, the bad-click meter falls and the tip
    // charge grows.
    void update(float dt);
    // A click at the cursor: the first object a task wants (or an item) is
    // taken; else the topmost object in the active window reacts; a click
    // that did nothing is a bad click. A click outside the open separate
    // window activates the object shown in it.
    void on_click();
    // Posts a bad click (action 23); when its answer counts it, the meter
    // rises and may commit a foul.
    void bad_click();
    // Asks before taking (action 8) and takes when allowed.
    bool try_take_obj(MaterialObj* obj);
    // Takes without asking (action 9); an item goes to the player's keys
    // first. The object leaves at the next flush.
    bool take_obj(MaterialObj* obj);

    // The level's objects in the order they joined.
    const ObjList& objs() const { return m_objs; }
    // Appends the object, tells the creator, then attaches and inits it.
    void add_obj(const boost::shared_ptr<Obj>& obj);
    // Marks the object to leave the level at the next flush.
    void erase_obj(Obj* obj);
    // Detaches and drops the marked objects.
    void flush_erased();
    // The game's own pointer to the object, empty when it is not in the list.
    boost::shared_ptr<Obj> shared_obj(const Obj* obj) const;
    // The first dynamic object of that id (compared bytewise), empty when none.
    boost::weak_ptr<DynamicObj> dyn_obj_by_id(const std::string& id) const;
    // The n-th dynamic object of the list (from 0), empty when there are fewer.
    boost::weak_ptr<DynamicObj> dyn_obj_at(int n) const;

    // The objects under the point, frontmost first, as the index found them
    // at the last update (see MaterialObjsIndex).
    MaterialObjs objs_at(const PointF& point) const { return m_objs_index.objs_at(point); }
    // The frontmost object whose hit shape contains the point.
    boost::weak_ptr<MaterialObj> top_obj_at(const PointF& point) const { return m_objs_index.top_obj_at(point); }
    MaterialObjsIndex& objs_index() { return m_objs_index; }
    const MaterialObjsIndex& objs_index() const { return m_objs_index; }
    // The objects under the cursor. During the objects' updates of a step
    // the list is found once and shared, as the objects ask it every step.
    MaterialObjs objs_under_cursor() const;
    // The cursor in level coordinates, from the creator.
    PointF cursor_position() const { return m_cursor_func(); }
    // The creator's hit shape of the object.
    boost::shared_ptr<Shape> shape_of(const MaterialObj* obj) const { return m_shape_func(obj); }

    // The level's windows, in file order.
    const std::vector<math::Rect2F>& windows() const { return m_windows; }
    void set_windows(std::vector<math::Rect2F> windows) { m_windows = std::move(windows); }
    // The window at that index, null when out of range.
    const math::Rect2F* window(int index) const;

    // The dynamic object shown in the separate window.
    const boost::weak_ptr<DynamicObj>& dyn_obj_in_separate_window() const { return m_dyn_obj_in_separate_window; }
    // Shows the object in the separate window; one shown before goes to its
    // next state first.
    void set_dyn_obj_in_separate_window(const boost::shared_ptr<DynamicObj>& obj);
    // Forgets the object shown, when it is `obj`.
    void clear_dyn_obj_in_separate_window(const DynamicObj* obj);
    // True when no separate window is open, else for the object shown and
    // the objects on it.
    bool is_in_active_window(const MaterialObj* obj) const;

    // The special object names of the game's objects data (see
    // SpecialObjNames). A search that found nothing is remembered for this
    // objects data: the per-step cursor hints do not search again.
    const SpecialObjNames& special_obj_names() const;

    // The objects, in list order, as the level's saved state holds them:
    // a version byte 0, then the container of shared pointers. Reading
    // empties the list first; an empty pointer fails the stream.
    void write_objs(io::OStream& out) const;
    void read_objs(io::IStream& in);
    // After read_objs (and the mission, planes and tasks list): the creator
    // hears of every object, each is attached (on_loaded, then init), the
    // mission points at this game, the index is emptied until the next
    // update and the tasks list listens to the game's actions again.
    void attach_loaded_objs();

    // --- Tips, bonuses, the play modes' clicks and the saved level ---

    // The objects to show for a tip, none when no tip is given: the charge
    // must be full (exactly 1) and the tasks list must have a hint. A tip
    // given counts, empties the charge (unless "debug/@tips_infinity") and
    // posts "a tip was used".
    std::vector<MaterialObj*> use_tip();
    // Adds to the tip charge, capped at 1 (no lower bound).
    void add_tip_charge(float x);
    // The cost of the next bought tip.
    int buy_tip_cost() const { return tip_cost(static_cast<unsigned>(m_tips_used)); }
    // The cost of the n-th bought tip: the common skin's "cost<i>" values
    // under "menu/game/tips/buy", read once a run up to the first missing
    // index; n past the end costs as the last; 0 without any.
    static int tip_cost(unsigned n);
    // Forgets the cost table, so the next tip_cost reads the skin again.
    static void reset_tip_cost_table();

    // Makes the play's bonus objects (a group, good clicks, no tips); each
    // whose parameters are absent leaves the level again.
    void create_bonus_objs();

    // Whether an object of that name stands in that window at the same
    // plane and point as `pos`.
    bool has_counterpart(int window, const Position& pos, const std::string& name) const;
    PairsClicks& pairs_clicks() { return m_pairs_clicks; }
    DifferencesClicks& differences_clicks() { return m_differences_clicks; }

    // The lost-life mark: a restored game with it shows the lost-life screen
    // again (action 1).
    void set_life_lost(bool lost) { m_life_lost = lost; }

    // Writes the rules' state of the running level (the objects taken
    // earlier leave first).
    void save(io::OStream& out);
    // Reads what save wrote into a game whose creator and marking were just
    // taken (init with a saved state calls it). A short, damaged or
    // inconsistent state (no mission, no tasks list) raises
    // tovik::io::Failure, and what was read is dropped again.
    void load(io::IStream& in);
    // Starts the level from a saved state: the creator and the marking as
    // init takes them, then load; started only when the load succeeds.
    void init(GameCreator& creator, io::IStream* saved);

private:
    // The creator's operations up to the objects data, in their order.
    void take_callbacks(GameCreator& creator);
    // The click on the objects under p: takes an item or a task object,
    // closes the separate window, or lets the front object react; true
    // when something used the click.
    bool click_objs(const PointF& p);
    // The level's dynamic object named by the necessary action, when the
    // tasks list has no entry left and the action names a title and an
    // object. An action naming no object of the level logs a soft check.
    boost::shared_ptr<DynamicObj> necessary_action_obj() const;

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
    PlayParams::NecessaryObjectsMaker m_necessary_objects_maker;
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

    std::int32_t m_pause_count = 0;
    bool m_started = false;
    float m_time = 0;
    float m_reserved_value;
    bool m_life_lost = false;
    float m_tip_charge = 1.0f;
    std::int32_t m_tips_used = 0;
    BadClicksMeter m_bad_clicks;
    MaterialObjsIndex m_objs_index;
    std::int32_t m_mode = mode_play;
    std::vector<math::Rect2F> m_windows;
    ObjList m_objs;
    std::set<const Obj*> m_objs_to_erase;
    boost::weak_ptr<DynamicObj> m_dyn_obj_in_separate_window;
    // The objects' updates of a step are running, and what they found under
    // the cursor.
    bool m_in_walk = false;
    mutable bool m_cursor_objs_found = false;
    mutable MaterialObjs m_cursor_objs;
    // The necessary action's object was enabled in this level.
    bool m_necessary_enabled = false;
    // The special names found for the objects data, kept with that data.
    mutable SpecialObjNames m_special_names;
    mutable boost::weak_ptr<ObjsDataManager::Data> m_special_names_data;
    mutable bool m_special_names_searched = false;

    // The play modes' clicks; drops everything a failed load read.
    void drop_loaded();
    PairsClicks m_pairs_clicks{*this};
    DifferencesClicks m_differences_clicks{*this};
};

// A new dynamic object of the level file's description, added to the game.
boost::shared_ptr<DynamicObj> create_dyn_obj(Game& game, const DynObjDesc& desc);
// A new static, animated or compound object of the placement, added to the
// game. A description that is missing or of the dynamic kind raises a
// runtime error naming it.
boost::shared_ptr<MaterialObj> create_placement_obj(Game& game, const ObjPlacement& placement);
// Whether the objects data describe `name` as an object a placement makes
// (static, animated or compound).
bool makes_placement_obj(const Game& game, const std::string& name);
// Searches the objects data for the special object names.
SpecialObjNames find_special_obj_names(const ObjsDataManager& objs_data);

}  // namespace tovik::game::logic
