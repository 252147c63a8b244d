/*
 * Runs one level: it builds the objects from the level marking, steps them, routes clicks and
 * reports events as actions. init takes the creator's callbacks and data, opens the marking and
 * calls create_level_objs; from then on update walks the objects, checks the mission and drops the
 * erased ones, in that order. on_click picks a click rule and ends in a take, an object's own
 * reaction or a bad click. erase_obj marks an object and flush_erased removes it from m_objs, so
 * the list can be walked while handlers run. A loaded game goes through read_objs, then
 * attach_loaded_objs.
 */
#include "logic/game.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <limits>

#include "logic/animated_obj.h"
#include "logic/campaign_progress_data.h"
#include "logic/compound_obj.h"
#include "logic/dynamic_obj.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/shape.h"
#include "logic/static_obj.h"
#include "logic/tasks_list.h"
#include "platform/clock.h"
#include "platform/crt_rand.h"
#include "platform/text.h"
#include "tovik/boost_io.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"
#include "tovik/profiler.h"

namespace tovik::game::logic {

namespace {

kiln::ConfigValueReadOnly<int> g_num_lifes("game/@num_lifes", 3);
kiln::ConfigValueReadOnly<bool> g_skip_checking_playlists("debug/@skip_checking_playlists", false);
constexpr const char* kSourceFile = "logic/Game";

}  // namespace

Game::Game()
    : m_campaign_keys(*this),
      m_lifes(g_num_lifes.value()),
      m_reserved_value(std::numeric_limits<float>::infinity()),
      m_objs_index(*this) {
    std::int64_t counter = 0;
    platform::QueryPerformanceCounter(&counter);
    platform::crt_srand(static_cast<std::uint32_t>(counter));
}

Game::~Game() {
    // Others may hold an object longer than the game lives: detaching keeps it from pointing at a
    // dead game. One that has moved to another game is left alone.
    for (const auto& obj : m_objs) {
        if (obj && obj->game() == this) obj->detach();
    }
    if (m_mission && m_mission->game() == this) m_mission->set_game(nullptr);
}

void Game::take_callbacks(GameCreator& creator) {
    m_obj_added_func = creator.obj_added_func();
    m_obj_removed_func = creator.obj_removed_func();
    m_obj_detached_func = creator.obj_detached_func();
    m_action_func = creator.action_func();
    m_cursor_func = creator.cursor_func();
    m_shape_func = creator.shape_func();
    m_dyn_obj_func = creator.dyn_obj_func();
    m_dyn_obj_state_func = creator.dyn_obj_state_func();
    m_image_params_func = creator.image_params_func();
    m_static_obj_func = creator.static_obj_func();
    m_necessary_objects_maker = creator.necessary_objects_maker();
    m_objs_data_manager = creator.objs_data_manager();
}

// Takes the same things from the creator as init but builds nothing: no marking is opened and no
// mission or object is made.
void Game::take_creator(GameCreator& creator) {
    take_callbacks(creator);
    m_level_file = creator.level_file();
    m_campaign_data = creator.campaign_data();
}

void Game::init(GameCreator& creator) {
    // update does nothing while this is false, so a half-built level is not stepped.
    m_started = false;
    take_callbacks(creator);
    m_level_file = creator.level_file();
    // The marking is given this game, so the callbacks and the objects data are put in place
    // before it; the play parameters and the objects are then read from the opened marking.
    m_level_marking.open(*this, m_level_file, true);
    m_campaign_data = creator.campaign_data();
    m_play_params = m_level_marking.play_params_rand();
    set_mission(creator.create_mission());
    create_level_objs();
    create_bonus_objs();
    m_tip_charge = 1.0f;
    m_started = true;
}

// Replaces the windows, planes and objects by those of the marking. Both init and set_mode come
// here, so the old objects are let go first. Outside the play mode the dynamic objects are made
// but no filling is generated.
void Game::create_level_objs() {
    m_objs_index.clear();
    m_windows.clear();
    for (const LevelMarking::Window& w : m_level_marking.windows()) {
        m_windows.emplace_back(static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.width),
                               static_cast<float>(w.height));
    }
    std::vector<std::pair<float, float>> sizes;
    for (const LevelMarking::PlaneSize& p : m_level_marking.planes())
        sizes.emplace_back(static_cast<float>(p.width), static_cast<float>(p.height));
    create_planes(sizes);

    // The objects dropped here no longer reach the game.
    ObjList old;
    // Emptied by a swap, so that nothing called while an object detaches finds the old ones in
    // m_objs.
    old.swap(m_objs);
    for (const auto& obj : old) {
        if (obj && obj->game() == this) obj->detach();
    }
    old.clear();
    m_objs_to_erase.clear();
    m_dyn_obj_in_separate_window.reset();
    m_necessary_enabled = false;

    // The dynamic objects come first: create_placement_obj looks up the owner of a placed object
    // by id among them.
    for (const DynObjDesc& desc : m_level_marking.dyn_objs()) create_dyn_obj(*this, desc);

    if (m_mode == mode_play) {
        LevelFilling filling = m_level_marking.generate_objs(*this);
        m_tasks_list = filling.tasks_list;
        if (m_tasks_list) m_tasks_list->connect_actions(*this);
        // Each pair is compared once: with three objects 0-1, 0-2 and 1-2. Two at an equal
        // position stop the load with an error.
        for (std::size_t i = 0; i < filling.objs.size(); ++i) {
            for (std::size_t j = i + 1; j < filling.objs.size(); ++j) {
                if (filling.objs[i].m_position == filling.objs[j].m_position) {
                    static const std::string message =
                        platform::utf8_to_cp1251("В одной позиции несколько объектов");
                    throw_runtime_error(
                        SourceLocation{kSourceFile, __LINE__, "tovik::game::logic::Game::create_level_objs"}, message);
                }
            }
        }
        for (const ObjPlacement& placement : filling.objs) create_placement_obj(*this, placement);
    }

    if (m_tasks_list) {
        const NecessaryAction& action = m_tasks_list->necessary_action();
        if (!action.m_title_key.empty() && !action.m_dyn_obj_id.empty()) {
            const auto obj = dyn_obj_by_id(action.m_dyn_obj_id).lock();
            // A level whose necessary action has nothing to act on could never
            // be won: refused as it loads.
            if (!obj)
                throw_runtime_error(SourceLocation{kSourceFile, __LINE__, "tovik::game::logic::Game::create_level_objs"},
                                    "The necessary action " + action.m_title_key + " names no dynamic object: " +
                                        action.m_dyn_obj_id);
            // Held off until no task is left; update then enables it through necessary_action_obj.
            obj->set_enabled(false);
        }
    }
    post_action(boost::make_shared<GameAction>(action_id::objs_created, boost::make_shared<GameActionData>()));
}

// Puts the run's counters back and stops update through m_started. The objects stay in m_objs
// until create_level_objs or read_objs replaces them.
void Game::reset() {
    m_points = 0;
    m_reserved_value = std::numeric_limits<float>::infinity();
    m_lifes = g_num_lifes.value();
    m_time = 0;
    if (m_mission && m_mission->game() == this) m_mission->set_game(nullptr);
    m_mission.reset();
    m_obj_added_func.clear();
    m_obj_detached_func.clear();
    m_action_func.clear();
    m_started = false;
    m_life_lost = false;
    m_bad_clicks.reset();
    m_cursor_kind = 0;
    m_tips_used = 0;
    m_tip_charge = 1.0f;
    // The objects marked to leave may be gone by the next flush, and a new
    // object could take an address kept here.
    m_objs_to_erase.clear();
}

void Game::set_mode(int mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    create_level_objs();
}

void Game::update(float dt) {
    ProfileScope scope("Game::update()");
    if (!m_started || m_pause_count > 0) return;
    // Set back in each step: an object that wants another cursor asks for it again in its
    // on_update.
    m_cursor_kind = 0;
    m_time += dt;
    // The flag makes this happen once per level; while tasks are left the pointer is empty and the
    // question is asked again in the next step.
    if (!m_necessary_enabled) {
        if (const boost::shared_ptr<DynamicObj> obj = necessary_action_obj()) {
            m_necessary_enabled = true;
            obj->set_enabled(true);
        }
    }
    // Objects added during the walk update from the next step.
    struct Walk {
        explicit Walk(Game& game) : game(game) {
            game.m_in_walk = true;
            game.m_cursor_objs_found = false;
        }
        // Runs when an on_update raises as well, so the kept cursor list does not outlive the
        // walk.
        ~Walk() {
            game.m_in_walk = false;
            game.m_cursor_objs.clear();
        }
        Game& game;
    };
    {
        Walk walk(*this);
        const std::size_t count = m_objs.size();
        // The second bound covers a list that a handler made shorter, as a change of mode can.
        for (std::size_t i = 0; i < count && i < m_objs.size(); ++i) {
            // A copy of the pointer keeps the object alive if its own update removes it from the
            // list.
            const boost::shared_ptr<Obj> obj = m_objs[i];
            if (obj && obj->game() == this) obj->on_update(dt);
        }
    }
    if (const boost::shared_ptr<Mission> mission = m_mission) mission->check();
    // Erased objects leave after the walk and the check, when nothing here goes through m_objs by
    // position, and before the index is updated from the list.
    flush_erased();
    m_objs_index.update(m_objs);
    m_bad_clicks.fall(dt);
    if (kiln::has_common_skin() && kiln::common_skin().value_exist("menu/game", "tip_restore_time")) {
        // With a restore time of 20 a step of 0.5 adds 0.025, so forty steps fill an empty charge;
        // the cap then holds it at 1.
        m_tip_charge += dt / kiln::common_skin().real("menu/game", "tip_restore_time");
        if (m_tip_charge > 1.0f) m_tip_charge = 1.0f;
    }
}

// Empty while tasks are left, without a tasks list, or when the list names no necessary action.
// create_level_objs refuses an id that matches nothing, but the object may have left the level
// since.
boost::shared_ptr<DynamicObj> Game::necessary_action_obj() const {
    if (!m_tasks_list || m_tasks_list->num_left() != 0) return {};
    const NecessaryAction& action = m_tasks_list->necessary_action();
    if (action.m_title_key.empty() || action.m_dyn_obj_id.empty()) return {};
    boost::shared_ptr<DynamicObj> obj = dyn_obj_by_id(action.m_dyn_obj_id).lock();
    TOVIK_EXPECT(obj);
    return obj;
}

void Game::on_click() {
    const PointF p = cursor_position();
    bool handled = false;
    switch (m_play_params.kind().click_rule) {
        case ClickRule::differences:
            handled = m_differences_clicks.click(p);
            break;
        case ClickRule::pairs:
            handled = m_pairs_clicks.click(p);
            break;
        case ClickRule::objects:
            handled = click_objs(p);
            break;
    }
    if (!handled) bad_click();
}

// Looks for something to take among the objects at the point, then lets an open separate window
// react, then gives the click to the top object. An object outside the open window cannot be
// taken; it marks the click as blocked.
bool Game::click_objs(const PointF& p) {
    const MaterialObjs objs = objs_at(p);
    if (objs.empty()) return false;
    bool handled = false;
    const boost::shared_ptr<MaterialObj> top = objs.front().lock();
    bool top_active = top && is_in_active_window(top.get());
    bool blocked = false;
    for (const auto& weak : objs) {
        const boost::shared_ptr<MaterialObj> o = weak.lock();
        if (!o || o->game() != this) continue;
        const boost::shared_ptr<DynamicObj> open = m_dyn_obj_in_separate_window.lock();
        if (open && o != open && o->owner().lock() != open) {
            blocked = true;
            continue;
        }
        const ObjsDataManager::ObjDataPtr desc = m_objs_data_manager.find_obj_data(o->name());
        // An item always goes to the keys (when the take happens); else the
        // first object a task wants is taken.
        if ((desc && desc->item()) || (m_tasks_list && m_tasks_list->is_task_obj(*o))) {
            // Handled even when a handler refuses the take, so such a click is not a bad one; the
            // top object no longer gets it either.
            handled = true;
            top_active = false;
            try_take_obj(o.get());
            break;
        }
    }
    if (blocked) {
        if (const boost::shared_ptr<DynamicObj> open = m_dyn_obj_in_separate_window.lock()) {
            // A click that meets the scene behind the window asks the open object to leave its
            // close-up state.
            open->activate();
            handled = true;
        } else {
            expect(false, "!dyn_obj_in_separate_window().expired()");
        }
    }
    // Tested again: activate may have changed the window or taken the object out of the game.
    if (top_active && top && top->game() == this && is_in_active_window(top.get())) handled = top->on_click();
    return handled;
}

void Game::bad_click() {
    const auto data = boost::make_shared<GameActionData_BadClick>();
    post_action(boost::make_shared<GameAction>(action_id::bad_click, data));
    // The data is read after the post, so a handler can excuse the click through counts; a foul
    // follows when add_bad_click returns true.
    if (data->counts && m_bad_clicks.add_bad_click(data->reset_on_foul)) commit_foul();
}

void Game::commit_foul() { post_action(boost::make_shared<GameAction>(action_id::foul)); }

// Asks before taking: allow is read after the handlers had their turn, and false leaves the object
// in place. The index sent with the action is -1 when there is no tasks list.
bool Game::try_take_obj(MaterialObj* obj) {
    const boost::shared_ptr<MaterialObj> shared = boost::dynamic_pointer_cast<MaterialObj>(shared_obj(obj));
    const int index = m_tasks_list ? m_tasks_list->index_of(*obj) : -1;
    auto data = boost::make_shared<GameActionBeforeTakeObj>(shared, index);
    post_action(boost::make_shared<GameAction>(action_id::before_take_obj, data));
    if (!data->allow) return false;
    return take_obj(obj);
}

bool Game::take_obj(MaterialObj* obj) {
    const ObjsDataManager::ObjDataPtr desc = m_objs_data_manager.find_obj_data(obj->name());
    // The object stays alive through the handlers.
    const boost::shared_ptr<Obj> keep = shared_obj(obj);
    // Without campaign data the key is lost after a soft check.
    if (desc && desc->item()) m_campaign_keys.add_key(obj->name());
    // Posted while the object is still in the game, so handlers can read it; the key of an item
    // has been added by then.
    post_action(boost::make_shared<GameAction>(action_id::take_obj,
                                               boost::make_shared<GameActionTakeObj>(obj, desc && desc->item())));
    // This sets a mark: the object stays in m_objs until the flush near the end of update.
    erase_obj(obj);
    return true;
}

void Game::add_obj(const boost::shared_ptr<Obj>& obj) {
    if (!obj) return;
    // In the list before the callback and the init, so that shared_obj finds it from inside them.
    m_objs.push_back(obj);
    if (m_obj_added_func) m_obj_added_func(obj);
    obj->attach_and_init(*this);
}

void Game::erase_obj(Obj* obj) {
    // The marks are a set, so an object erased twice in a step leaves once.
    if (obj) m_objs_to_erase.insert(obj);
}

void Game::flush_erased() {
    if (m_objs_to_erase.empty()) return;
    std::set<const Obj*> marked;
    // Swapped out first: an object marked by a handler below waits for the next flush instead of
    // changing the set in use.
    marked.swap(m_objs_to_erase);
    ObjList leaving;
    ObjList staying;
    for (const auto& obj : m_objs) (marked.count(obj.get()) ? leaving : staying).push_back(obj);
    m_objs.swap(staying);
    for (const auto& obj : leaving) {
        // A taken object is no longer found under the cursor.
        if (const auto* material = dynamic_cast<const MaterialObj*>(obj.get())) m_objs_index.erase(material);
        if (obj->game() == this) obj->detach();
        if (m_obj_detached_func) m_obj_detached_func(obj);
    }
}

boost::shared_ptr<Obj> Game::shared_obj(const Obj* obj) const {
    for (const auto& o : m_objs) {
        if (o.get() == obj) return o;
    }
    return {};
}

boost::weak_ptr<DynamicObj> Game::dyn_obj_by_id(const std::string& id) const {
    for (const auto& o : m_objs) {
        if (const auto dyn = boost::dynamic_pointer_cast<DynamicObj>(o); dyn && dyn->id() == id) return dyn;
    }
    return {};
}

// During a walk the hit test runs for the first caller and later ones get the kept list, which
// does not follow movements made further on in the same walk. Outside a walk the test runs anew.
Game::MaterialObjs Game::objs_under_cursor() const {
    if (!m_in_walk) return objs_at(cursor_position());
    if (!m_cursor_objs_found) {
        m_cursor_objs = objs_at(cursor_position());
        m_cursor_objs_found = true;
    }
    return m_cursor_objs;
}

// n counts down past the dynamic objects: for n = 1 the first takes it to 0 and the second is
// returned. A negative or too large n gives an empty pointer.
boost::weak_ptr<DynamicObj> Game::dyn_obj_at(int n) const {
    for (const auto& o : m_objs) {
        if (const auto dyn = boost::dynamic_pointer_cast<DynamicObj>(o); dyn && n-- == 0) return dyn;
    }
    return {};
}

const math::Rect2F* Game::window(int index) const {
    // As unsigned, -1 becomes a huge number, so one comparison refuses negative indexes too.
    if (static_cast<unsigned>(index) >= m_windows.size()) return nullptr;
    return &m_windows[static_cast<std::size_t>(index)];
}

void Game::set_dyn_obj_in_separate_window(const boost::shared_ptr<DynamicObj>& obj) {
    if (m_play_params.kind().two_pictures) expect(false, "play_params().play_mode() != search_differences");
    const boost::shared_ptr<DynamicObj> shown = m_dyn_obj_in_separate_window.lock();
    // One object at a time holds the window: the one shown goes on to its next state and gives the
    // window up on the way, through clear_dyn_obj_in_separate_window.
    if (shown && shown != obj) shown->next_state();
    expect(m_dyn_obj_in_separate_window.expired() || m_dyn_obj_in_separate_window.lock() == obj,
           "m_dyn_obj_in_separate_window.expired()");
    m_dyn_obj_in_separate_window = obj;
}

void Game::clear_dyn_obj_in_separate_window(const DynamicObj* obj) {
    if (!expect(m_dyn_obj_in_separate_window.lock().get() == obj, "m_dyn_obj_in_separate_window.lock().get() == obj"))
        return;
    m_dyn_obj_in_separate_window.reset();
}

bool Game::is_in_active_window(const MaterialObj* obj) const {
    const boost::shared_ptr<DynamicObj> open = m_dyn_obj_in_separate_window.lock();
    if (!open) return true;
    if (obj == open.get()) return true;
    return obj && obj->owner().lock() == open;
}

// Looks for a compound object with one state whose presentation has a light source that needs a
// key. Slot 0 gets the state's item, 1 the compound's name, 2 the first object found by the key, 3
// and 4 the presentations of the compound and of its state. The loop does not stop at a match, so
// the last one counts.
SpecialObjNames find_special_obj_names(const ObjsDataManager& objs_data) {
    SpecialObjNames names;
    std::string key;
    for (const auto& desc : objs_data.objs_of_kind(ObjData::kind_compound)) {
        const auto* compound = dynamic_cast<const CompoundObjData*>(desc.get());
        if (!compound || compound->states().size() != 1) continue;
        const CompoundObjData::State& state = compound->states().front();
        const ObjsDataManager::PresentationPtr presentation = objs_data.find_presentation(state.presentation);
        if (!presentation || !presentation->light_source || presentation->light_source->turn_on_obj_key.empty())
            continue;
        names[0] = state.item_obj_name;
        names[1] = compound->name();
        key = presentation->light_source->turn_on_obj_key;
        names[3] = compound->presentation();
        names[4] = state.presentation;
    }
    names[2].clear();
    if (!key.empty()) {
        KeysHolder keys;
        keys.add(key);
        const ObjsDataManager::ObjList found = objs_data.objs_by_keys(keys, false, false);
        if (!found.empty()) names[2] = found.front()->name();
    }
    return names;
}

const SpecialObjNames& Game::special_obj_names() const {
    const boost::shared_ptr<ObjsDataManager::Data>& data = m_objs_data_manager.data_ptr();
    // The weak pointer tells old data from new data at the same address without keeping the old
    // alive. The expired test matters when there is no data: two null pointers would be equal and
    // pass for a match.
    const bool same_data = m_special_names_searched && !m_special_names_data.expired() &&
                           m_special_names_data.lock() == data;
    if (same_data) return m_special_names;
    m_special_names = find_special_obj_names(m_objs_data_manager);
    m_special_names_data = data;
    m_special_names_searched = true;
    return m_special_names;
}

void Game::write_objs(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    io::write_container(out, m_objs, [](io::OStream& o, const boost::shared_ptr<Obj>& obj) { io::write_shared(o, obj); });
}

// Leaves the objects unattached: attach_loaded_objs must follow before the game steps them.
void Game::read_objs(io::IStream& in) {
    m_objs.clear();
    m_objs_to_erase.clear();
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    io::read_container(in, m_objs, [](io::IStream& i, boost::shared_ptr<Obj>& obj) {
        io::read_shared(i, obj);
        // attach_loaded_objs and flush_erased follow these pointers without a test, so a null one
        // fails the stream.
        if (i.ok() && !obj) i.setstate(io::Stream::failbit);
        return i.ok();
    });
}

// Connects what was read. The first pass gives the objects their game and the second runs their
// init, so an init can already reach objects later in the list.
void Game::attach_loaded_objs() {
    if (m_mission) m_mission->set_game(this);
    const ObjList objs = m_objs;
    for (const auto& obj : objs) {
        if (m_obj_added_func) m_obj_added_func(obj);
        obj->attach_loaded(*this);
    }
    for (const auto& obj : objs) obj->attach_and_init(*this);
    m_objs_index.clear();
    if (m_tasks_list) m_tasks_list->connect_actions(*this);
}

namespace {

// Whether the objects data describe `name` as an object of the kind.
bool described_as(const Game& game, const std::string& name, bool (*kind_fits)(ObjData::Kind)) {
    const ObjsDataManager::ObjDataPtr data = game.objs_data_manager().find_obj_data(name);
    return data && kind_fits(data->kind());
}

bool dynamic_kind(ObjData::Kind kind) { return kind == ObjData::kind_dynamic; }
// These are the kinds create_placement_obj can make; a kind added there must be added here too, or
// checked_states clears the names of its objects.
bool placement_kind(ObjData::Kind kind) {
    return kind == ObjData::kind_static || kind == ObjData::kind_animated || kind == ObjData::kind_compound;
}

// An animated object's states that make an object nothing describes make
// nothing: reported here, as the level loads, rather than failing mid-level.
AnimatedObjData::StateList checked_states(const Game& game, const std::string& name,
                                          AnimatedObjData::StateList states) {
    for (AnimatedObjData::State& state : states.states) {
        if (state.obj_new_name.empty() || described_as(game, state.obj_new_name, placement_kind)) continue;
        begin_log_message(unnamed_error_channel(), "The animated object ")
            << name << " makes " << state.obj_new_name << ", which no object description of a placed kind names: it makes nothing"
            << std::endl;
        // An empty name makes no object. The states came by value, so the description in the
        // objects data keeps its own name.
        state.obj_new_name.clear();
    }
    return states;
}

}  // namespace

bool makes_placement_obj(const Game& game, const std::string& name) { return described_as(game, name, placement_kind); }

boost::shared_ptr<DynamicObj> create_dyn_obj(Game& game, const DynObjDesc& desc) {
    // Every operation of a dynamic object reads its current state.
    if (!expect(!desc.states.empty(), "!desc.states.empty()")) return {};
    // Its state changes read its description: without one of the dynamic
    // kind the object is left out of the level, reported as it loads.
    if (!described_as(game, desc.name, dynamic_kind)) {
        begin_log_message(unnamed_error_channel(), "The dynamic object ")
            << desc.id << " of the level has no dynamic object description (named \"" << desc.name
            << "\"): it is left out" << std::endl;
        return {};
    }
    auto obj = boost::make_shared<DynamicObj>();
    obj->set_name(desc.name);
    obj->set_id(desc.id);
    obj->set_states(desc.states);
    if (desc.locked) obj->set_key_name(desc.key_name);
    // set_mini_game locks the object as set_key_name does, so a mini-game locks it even when the
    // description says unlocked. Both parts are needed, as on_click tests both.
    if (!desc.mini_game_type.empty() && !desc.mini_game_id.empty())
        obj->set_mini_game(desc.mini_game_type, desc.mini_game_id);
    // Comes last, because the init that add_obj starts takes the position from the first state.
    game.add_obj(obj);
    return obj;
}

boost::shared_ptr<MaterialObj> create_placement_obj(Game& game, const ObjPlacement& placement) {
    const ObjsDataManager::ObjDataPtr data = game.objs_data_manager().find_obj_data(placement.m_obj_name);
    if (!data) throw_runtime_error(SourceLocation{kSourceFile, __LINE__, "tovik::game::logic::create_placement_obj"},
                                   "No object description: " + placement.m_obj_name);
    boost::shared_ptr<MaterialObj> obj;
    switch (data->kind()) {
    case ObjData::kind_static:
        obj = boost::make_shared<StaticObj>();
        break;
    case ObjData::kind_animated: {
        auto animated = boost::make_shared<AnimatedObj>();
        animated->set_data(checked_states(game, data->name(), static_cast<const AnimatedObjData&>(*data).state_list()));
        obj = animated;
        break;
    }
    case ObjData::kind_compound: {
        auto compound = boost::make_shared<CompoundObj>();
        compound->set_data(static_cast<const CompoundObjData&>(*data));
        obj = compound;
        break;
    }
    default:
        throw_runtime_error(SourceLocation{kSourceFile, __LINE__, "tovik::game::logic::create_placement_obj"},
                            "Not a placement object: " + placement.m_obj_name);
    }
    obj->set_name(data->name());
    obj->set_position(placement.m_position);
    obj->set_shadow(placement.m_place_text, placement.m_place_pair);
    obj->set_light_on(placement.m_place_flag);
    obj->set_placement(placement);
    // The dynamic object must be in the game by now; an id that matches nothing gives an empty
    // owner.
    if (!placement.m_dyn_obj_id.empty()) obj->set_owner(game.dyn_obj_by_id(placement.m_dyn_obj_id), placement.m_positions);
    game.add_obj(obj);
    return obj;
}

ImageParams Game::image_params(const std::string& presentation_name) const {
    TOVIK_EXPECT(m_image_params_func);
    return m_image_params_func(presentation_name);
}

std::string Game::dyn_obj_state(const std::string& obj_name, const std::string& level_file,
                                const std::string& path) const {
    return m_dyn_obj_state_func(obj_name, level_file, path);
}

std::string Game::dyn_obj(const std::string& level_file, const std::string& path) const {
    return m_dyn_obj_func(level_file, path);
}

// Without an action function the action is dropped and its data keeps the values it was made with:
// try_take_obj then goes by the initial allow.
void Game::post_action(const boost::shared_ptr<GameAction>& action) const {
    if (m_action_func) m_action_func(action);
}

int Game::fouls_left() const {
    // Without campaign data no foul may be committed: the mission fails at
    // its first check.
    if (!TOVIK_EXPECT(m_campaign_data)) return 0;
    return m_campaign_data->fouls_left(0);
}

void Game::set_mission(boost::shared_ptr<Mission> mission) {
    m_mission = std::move(mission);
    if (m_mission) m_mission->set_game(this);
}

void Game::create_planes(const std::vector<std::pair<float, float>>& sizes) {
    m_planes.clear();
    const int lx = kiln::config_plain_value(kiln::screen_lx);
    const int ly = kiln::config_plain_value(kiln::screen_ly);
    // The planes are centred for the configured screen size; a pointer taken earlier from plane()
    // keeps its old plane alive but no longer scrolls with the game.
    for (const auto& [w, h] : sizes) m_planes.push_back(make_centred_plane(w, h, lx, ly));
}

boost::shared_ptr<Plane> Game::plane(int index) const {
    if (static_cast<unsigned>(index) >= m_planes.size()) return {};
    return m_planes[static_cast<std::size_t>(index)];
}

void Game::scroll(float dx) {
    scroll_planes(m_planes, dx, static_cast<float>(kiln::config_plain_value(kiln::screen_lx)));
}

int Game::dyn_obj_state_index(const std::string& id) const {
    const boost::shared_ptr<DynamicObj> obj = dyn_obj_by_id(id).lock();
    // -1 tells an unknown id from state 0.
    return obj ? obj->state_index() : -1;
}

}  // namespace tovik::game::logic
