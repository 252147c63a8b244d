/*
 * Supplies a level's rules with callbacks that forward to the desktop, and starts or restores the
 * desktop's game with itself as the creator. Callbacks that need the desktop capture its raw
 * pointer instead of the creator, so they depend on the desktop's lifetime alone. Session data and
 * the player are looked up afresh on each request, and a missing session, profile or player gives
 * an empty result.
 */
#include "gui/play_field/simple_game_creator.h"

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/objs_data_reader.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "logic/game.h"
#include "logic/mission.h"

namespace tovik::game::gui {

// The creator owns only the small holder, which its destructor deletes; the desktop inside it is
// merely referenced.
SimpleGameCreator::SimpleGameCreator(GameDesktop& desktop) : m_desktop(new DesktopHolder{&desktop}) {}

SimpleGameCreator::~SimpleGameCreator() { delete m_desktop; }

boost::shared_ptr<logic::Mission> SimpleGameCreator::create_mission() { return boost::make_shared<logic::Mission>(); }

logic::GameCreator::ObjAddedFunc SimpleGameCreator::obj_added_func() {
    GameDesktop* desktop = m_desktop->desktop;
    return [desktop](boost::weak_ptr<logic::Obj> obj) { desktop->on_obj_added(obj); };
}

logic::GameCreator::ObjRemovedFunc SimpleGameCreator::obj_removed_func() {
    GameDesktop* desktop = m_desktop->desktop;
    // A removal reaches the desktop as a change of the object, by raw pointer, whereas an addition
    // passes a weak_ptr.
    return [desktop](logic::Obj* obj) { desktop->on_obj_changed(obj); };
}

logic::GameCreator::ObjDetachedFunc SimpleGameCreator::obj_detached_func() {
    // Nothing has to happen on detaching, but the game still gets a function it can call.
    return [](boost::weak_ptr<logic::Obj>) {};
}

logic::GameCreator::ActionFunc SimpleGameCreator::action_func() {
    GameDesktop* desktop = m_desktop->desktop;
    return [desktop](boost::shared_ptr<logic::GameAction> action) { desktop->on_game_action(action); };
}

logic::GameCreator::CursorFunc SimpleGameCreator::cursor_func() {
    GameDesktop* desktop = m_desktop->desktop;
    // The position is read at each call, not when the function is handed out.
    return [desktop] { return desktop->mouse_position_f(); };
}

logic::GameCreator::ShapeFunc SimpleGameCreator::shape_func() {
    GameDesktop* desktop = m_desktop->desktop;
    return [desktop](const logic::MaterialObj* obj) { return desktop->obj_shape_function(obj); };
}

logic::GameCreator::ImageParamsFunc SimpleGameCreator::image_params_func() {
    GameDesktop* desktop = m_desktop->desktop;
    return [desktop](const std::string& name) { return desktop->image_params_function(name); };
}

logic::GameCreator::DynObjStateFunc SimpleGameCreator::dyn_obj_state_func() {
    GameDesktop* desktop = m_desktop->desktop;
    return [desktop](const std::string& obj_name, const std::string& level_file, const std::string& path) {
        return desktop->define_presentation_from_xml(obj_name, level_file, path);
    };
}

logic::GameCreator::DynObjFunc SimpleGameCreator::dyn_obj_func() {
    GameDesktop* desktop = m_desktop->desktop;
    return [desktop](const std::string& level_file, const std::string& path) {
        return desktop->define_dynamic_obj_from_xml(level_file, path);
    };
}

logic::GameCreator::StaticObjFunc SimpleGameCreator::static_obj_func() {
    GameDesktop* desktop = m_desktop->desktop;
    return [desktop](const std::string& level_file, const std::string& path) {
        return desktop->define_static_obj_from_xml(level_file, path);
    };
}

logic::ObjsDataManager SimpleGameCreator::objs_data_manager() {
    core::Session* session = m_desktop->desktop->session();
    return session ? session->objects_data().objs_data() : logic::ObjsDataManager();
}

logic::CampaignProgressData* SimpleGameCreator::campaign_data() {
    const auto player = campaign_player();
    // Each call replaces the held progress, so a raw pointer from an earlier call is no longer
    // kept alive from here.
    m_progress_in_use = player ? player->progress() : nullptr;
    return m_progress_in_use.get();
}

std::string SimpleGameCreator::level_file() { return level_file_of(m_desktop->desktop->level_info()); }

boost::shared_ptr<core::CampaignPlayer> SimpleGameCreator::campaign_player() {
    core::Session* session = m_desktop->desktop->session();
    // Session, profile and property are tested in turn, because each can be absent on its own.
    if (!session) return {};
    const auto profile = session->current_profile();
    return profile ? profile->find_property<core::CampaignPlayer>() : boost::shared_ptr<core::CampaignPlayer>();
}

void SimpleGameCreator::start_game() {
    logic::Game& game = m_desktop->desktop->game();
    // The order matters: init sets up the game, the carry-over then changes it, and only after
    // that are points and time copied into the statistics. If the carry leaves the game at 500
    // points, the statistics start from 500 too.
    game.init(*this);
    const auto player = campaign_player();
    // Without a player the game still runs, with no carry-over and no statistics.
    if (!player) return;
    // Lives and points carry over from a won level to the next one.
    if (player->carry_valid()) player->carry().apply(game);
    core::LevelPlayStats& stats = player->level_play_stats();
    // Resetting after the setters would wipe the starting values.
    stats.reset();
    stats.set_points(game.points());
    stats.set_time(game.time());
}

// The saved state comes through the stream, so neither the carry-over nor the statistics reset of
// start_game() is applied here.
void SimpleGameCreator::restore_game(io::IStream& saved) { m_desktop->desktop->game().init(*this, &saved); }

}  // namespace tovik::game::gui
