// The play field's private state, shared by the files that make up the
// desktop: its set-up and level start, its fixed step, and its clicks and
// reactions to the game's actions. Nothing outside the desktop includes it.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "Core/session.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/play_field/differences_cursor.h"
#include "gui/editor/editor_interface.h"
#include "gui/renderers/fairies_manager.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/interface.h"
#include "gui/base/game_app_services.h"
#include "gui/base/image_cache.h"
#include "gui/base/tutor_interface.h"
#include "gui/play_field/level_sounds_player.h"
#include "gui/play_field/lighting.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/play_field/simple_game_creator.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"

namespace tovik::kiln {
class TextTooltip;
}

namespace tovik::game::gui {

struct GameDesktop::Impl_ {
    static constexpr float infinity = std::numeric_limits<float>::infinity();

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
    bool m_complete_shown = false, m_failure_handled = false, m_won_handled = false;
    float m_last_ghost_kick = -infinity;
    ImageCache m_image_cache;
    float m_foul_cursor_until = infinity;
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

    // The camera: the arrow keys held, and a scripted scroll (a tip
    // bringing its objects into view) with the distance still to go.
    bool m_scroll_left_key = false, m_scroll_right_key = false;
    bool m_auto_scroll = false;
    float m_auto_scroll_left = 0.0f;

    // The cursor kind the play field put over the application's own.
    bool m_cursor_overridden = false;
    int m_saved_cursor = 0;
    // The need-candle / need-match tip while it shows.
    std::shared_ptr<kiln::TextTooltip> m_tip_tooltip;

    bool mission_in_progress() const {
        return m_game.mission() && m_game.mission()->state() == logic::Mission::in_play;
    }

    void play(const std::string& path) { m_sound_layer->play(path, false); }

    // The step (desktop_step.cpp).
    void calculate();
    void scroll_camera(float dt);
    void add_play_time(float dt);
    // The end of the level (level_end.cpp).
    void on_mission_state(int state);
    void on_level_won();
    void on_level_lost();
    bool effects_finished();
    void on_continue();
    void save_profiles();
    void update_cursor();
    void restore_cursor();
    void update_tip_tooltip();
    void drop_tip_tooltip();

    // Keys and the editor's hooks (desktop_input.cpp).
    kiln::EventResult on_key(const kiln::events::Event& event);
    void toggle_edit_mode();
    // The editor's panel, dialog and masks for edit mode (shown, masks
    // whole) or for play (hidden, masks cropped).
    void show_editor(bool editing);
    // A level save was read: the editor takes up the mode it holds. Without
    // the editor a level saved in edit mode plays.
    void on_level_restored();
    // A right click on the field in edit mode: the dynamic objects under the
    // mouse leave their states, and in the differences mode those under the
    // mirrored point of the other picture too.
    void editor_context_click();
    void activate_dyn_objs_at(const math::Point2<float>& point);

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
