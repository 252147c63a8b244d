// The play field's private state: what the desktop holds (the game, the
// renderers, the interface, the lighting, the editor, the effects, the
// sounds, the tutor), its parts (the input, the step, the level's end, the
// saving; each in its own header with its own state), and its clicks and
// reactions to the game's actions (game_desktop_game.cpp). Only the
// desktop's files include it.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "Core/session.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/play_field/desktop_input.h"
#include "gui/play_field/desktop_saves.h"
#include "gui/play_field/desktop_step.h"
#include "gui/play_field/differences_cursor.h"
#include "gui/editor/editor_interface.h"
#include "gui/renderers/fairies_manager.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/interface.h"
#include "gui/base/game_app_services.h"
#include "gui/base/image_cache.h"
#include "gui/base/tutor_interface.h"
#include "gui/play_field/level_end.h"
#include "gui/play_field/level_sounds_player.h"
#include "gui/play_field/lighting.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/play_field/simple_game_creator.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"

namespace tovik::game::gui {

struct GameDesktop::Impl_ {
    Impl_(GameDesktop& owner, ScreenSystem& system, SessionControllerBase* controller, const LevelInfo* level)
        : m_owner(owner),
          m_screen_system(system),
          m_session_controller(controller),
          m_session(controller ? controller->session() : nullptr),
          m_interface(owner),
          m_creator(owner),
          m_lighting(make_desktop_lighting_host(owner)),
          m_level_info(level ? *level : LevelInfo()),
          m_effects(owner),
          m_sounds([this] { return m_game.time(); }),
          m_tutor(make_tutor(system, controller, owner)) {
        m_image_cache.set_objects_data(m_session ? &m_session->objects_data() : nullptr);
        if (level) m_lighting.set_up(darkening_file_of(*level));
    }

    GameDesktop& m_owner;
    ScreenSystem& m_screen_system;
    SessionControllerBase* m_session_controller;
    core::Session* m_session;
    Interface m_interface;
    Callback m_on_menu, m_on_pause;
    bool m_level_started = false;
    logic::Game m_game;
    float m_last_draw_time = 0.0f;
    SimpleGameCreator m_creator;
    RendererList m_renderers;
    std::vector<boost::weak_ptr<BasicRenderer>> m_ghosts;
    Callback m_on_level_won, m_on_level_failed, m_on_continue;
    Lighting m_lighting;
    LevelInfo m_level_info;
    // The level editor's panel (only with debug/@cheating), its view of the
    // desktop, and its dialogs.
    std::unique_ptr<EditorHost> m_editor_host;
    std::unique_ptr<EditorInterface> m_editor;
    EditorDialogLibrary m_editor_library;
    DifferencesCursor m_differences_cursor{m_owner};
    bool m_no_ghosts = true;
    float m_last_ghost_kick = -std::numeric_limits<float>::infinity();
    ImageCache m_image_cache;
    std::weak_ptr<kiln::BasicScreen> m_loading;

    // The effects' view of the play field; it outlives the renderers.
    DesktopEffectsHost m_effects;
    // Made when the level has loaded (it reads the common skin).
    std::unique_ptr<FairiesManager> m_fairies;
    // Where the play field's sounds go (the application's by default).
    SoundLayer* m_sound_layer = &default_sound_layer();
    LevelSoundsPlayer m_sounds;
    // The level's tutor: the application's, else one that teaches nothing.
    std::unique_ptr<TutorInterface> m_tutor;

    static std::unique_ptr<TutorInterface> make_tutor(ScreenSystem& system, SessionControllerBase* controller,
                                                      GameDesktop& desktop) {
        GameAppServices* app = system.app();
        if (!app || !controller) return std::make_unique<TutorInterface>();
        std::unique_ptr<TutorInterface> tutor = app->create_tutor(*controller, TutorOwner{&desktop, nullptr, nullptr});
        return tutor ? std::move(tutor) : std::make_unique<TutorInterface>();
    }

    // The parts.
    DesktopInput m_input{*this};
    DesktopStep m_step{*this};
    LevelEnd m_end{*this};
    DesktopSaves m_saves{*this};

    bool mission_in_progress() const {
        return m_game.mission() && m_game.mission()->state() == logic::Mission::in_play;
    }

    void play(const std::string& path) { m_sound_layer->play(path, false); }

    // Clicks and reactions (game_desktop_game.cpp).
    void on_click();
    void on_game_action(const boost::shared_ptr<logic::GameAction>& action);
    void on_play_time();
    void on_foul();
    void on_take_obj(const logic::GameActionTakeObj& data);
    void on_dyn_obj_unlock(const logic::GameActionDynObjUnlock& data);
    void on_dyn_obj(const logic::GameActionData_DynObj& data);
    void on_bad_click(logic::GameActionData_BadClick& data);
    void on_bonus_task_complete(int amount);
    void on_bonus_task_fail();
    logic::CampaignProgressData* progress();
};

}  // namespace tovik::game::gui
