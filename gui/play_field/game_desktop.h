// The play-field control: shows and runs one hidden-object level. It owns
// the level's rules (logic::Game) with their creator, the list of renderers
// (in insertion order, owning them), the in-game interface, the lighting,
// the tutor and the level's image cache; renderers, the interface and the
// tools reach the level through it.
//
// The level starts with prepare_game: the level save of the current player
// is restored (paused) when there is one that reads, otherwise the restart
// copy is stored and a new game starts; then the desktop stays disabled
// under the level-loading screen until the loading completes. Leaving an
// unfinished level writes the level save (save_level_progress); restarting
// puts the restart copy back and prepares the level again.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <functional>
#include <memory>
#include <vector>

#include "gui/screens/confirm_dialogs.h"
#include "gui/base/desktop_utils.h"
#include "gui/base/level_info.h"
#include "gui/renderers/renderer.h"
#include "logic/position.h"
#include "tovik/kiln/gui/control.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::kiln {
class Tooltip;
}

namespace tovik::game::core {
class Session;
struct ScoreGroup;
}

namespace tovik::game::logic {
class Game;
class GameAction;
class MaterialObj;
class Obj;
class Shape;
}  // namespace tovik::game::logic

namespace tovik::game {
class ImageCache;
}

namespace tovik::game::gui {

class DesktopEffectsHost;
class DifferencesCursor;
class EditorInterface;
class FairiesManager;
class Interface;
class LevelLoadingScreen;
class LevelSoundsPlayer;
class Lighting;
class ScalingGameScreen;
class ScreenSystem;
class SessionControllerBase;
class SimpleGameCreator;
class SoundLayer;
class TutorInterface;

// Marks the ghost renderers: the desktop keeps a weak list of them.
class GhostRendererTag {
public:
    virtual ~GhostRendererTag() = default;
};

class GameDesktop : public kiln::Control, public LevelRestartTarget {
public:
    using Callback = std::function<void()>;

    // Without a level (null) nothing is set up for one.
    GameDesktop(kiln::Control& parent, ScreenSystem& system, SessionControllerBase* controller,
                const LevelInfo* level);
    // Writes the level save of a running level, stops the game, then
    // releases the renderers (dropping what their destructors add).
    ~GameDesktop() override;

    logic::Game& game() const;
    // Asked from the session controller at every call.
    core::Session* session() const;
    ScreenSystem& screen_system() const;
    SessionControllerBase* session_controller() const;
    Interface& interface() const;
    ImageCache& image_cache() const;
    Lighting& lighting() const;
    DifferencesCursor& differences_cursor() const;
    const LevelInfo& level_info() const;
    void set_level_info(const LevelInfo& level);
    SimpleGameCreator& creator() const;
    // The level editor (only with debug/@cheating), else null.
    EditorInterface* editor() const;
    // The level's tutor (the application's, else one that teaches nothing).
    TutorInterface& tutor() const;

    math::Point2<int> mouse_position() const;
    math::Point2<float> mouse_position_f() const;
    float game_time() const;
    // The desktop's rectangle less the interface's panel (moved to 0, 0).
    Rect visible_field_rect() const;

    void pause_game();
    void resume_game();
    bool is_game_paused() const;
    // Game::reset; the level is no longer started.
    void stop_game();
    void restart_level() override;
    // For the player: the level save restored, else the restart copy
    // stored and a new game started. For the level editor (PlayerSaves::
    // untouched): a new game of the level, the player's level save and
    // restart copy left as they are. Either way the level's loading comes
    // before it, and a level whose task needs an object picture that does
    // not load is refused (raises).
    enum class PlayerSaves { used, untouched };
    void prepare_game(PlayerSaves saves = PlayerSaves::used);
    // One fixed step of a loaded level: the game, the camera, the play
    // time, the mission, the cursor, the tips, the ambient sounds and the
    // fairies.
    void calculate();
    bool level_started() const;

    void add_renderer(const RendererPtr& renderer);
    const RendererList& renderers() const;
    RendererPtr shared_renderer(const BasicRenderer* renderer) const;
    // The first renderer (list order) that draws the object, or empty.
    RendererPtr renderer_of_obj(const logic::MaterialObj* obj) const;
    bool has_ghosts() const;
    bool no_ghosts() const;
    void set_no_ghosts(bool no_ghosts);
    void note_ghost_kick();
    float last_ghost_kick() const;

    bool has_level_id() const;
    bool has_level_progress() const;
    bool has_separate_window_obj() const;

    void set_on_menu(Callback callback);
    void set_on_pause(Callback callback);
    void set_on_level_failed(Callback callback);
    void set_on_level_won(Callback callback);
    void set_on_continue(Callback callback);
    const Callback& on_menu() const;
    const Callback& on_level_won() const;
    const Callback& on_continue() const;
    const Callback& on_level_failed() const;

    void on_screen_activated();
    void on_screen_deactivated();

    // The level save: written when the level is started and its mission in
    // progress; the unconditional form; and the read into the running game
    // (false when there is none or it does not read).
    void save_level_progress();
    bool write_level_save();
    bool load_autosave();
    // The restart copy of the desktop's level.
    bool store_restart_point();
    bool restore_for_restart();

    // The level loading completed: the desktop runs.
    void on_level_loading_complete();
    // The level-loading screen while it is up.
    LevelLoadingScreen* level_loading_screen() const;

    // The creator's callbacks.
    void on_game_action(const boost::shared_ptr<logic::GameAction>& action);
    void on_obj_added(const boost::weak_ptr<logic::Obj>& obj);
    void on_obj_changed(logic::Obj* obj);
    boost::shared_ptr<logic::Shape> obj_shape_function(const logic::MaterialObj* obj);
    logic::ImageParams image_params_function(const std::string& presentation_name);
    std::string define_presentation_from_xml(const std::string& obj_name, const std::string& level_file,
                                             const std::string& path);
    std::string define_dynamic_obj_from_xml(const std::string& level_file, const std::string& path);
    std::string define_static_obj_from_xml(const std::string& level_file, const std::string& path);

    // The mouse: a left press on the free play field is a click.
    kiln::EventResult accepts(const kiln::events::Event& event) override;
    kiln::EventResult on_event(kiln::events::Event& event) override;
    // The click at the mouse position: the ghosts, the subscribers of
    // action 24, then the game when nothing holds it back.
    void on_click();
    // The tip lights of the objects, the tip sound and a camera scroll
    // that brings them into view.
    void play_tip_effect(const std::vector<logic::Obj*>& objs);

    // The effects' view of the play field, the fairies (once the level has
    // loaded) and the ambient sounds.
    DesktopEffectsHost& effects_host() const;
    FairiesManager* fairies() const;
    const LevelSoundsPlayer& level_sounds() const;
    // Where the play field's sounds go; null gives the application's.
    void set_sound_layer(SoundLayer* layer);
    SoundLayer& sound_layer() const;

    void on_draw(Kiln::Graphics* g) override;
    // A new picture of the desktop's size with the renderers drawn into it,
    // without the interface (the zoom of a finished level).
    std::shared_ptr<Kiln::MemoryImage> snapshot();

    struct Impl_;

private:
    void refuse_undrawable_task();
    std::unique_ptr<Impl_> m_impl;
};

// The object renderer of a level object (empty while objects are not drawn).
RendererPtr create_obj_renderer(GameDesktop& desktop, const boost::shared_ptr<logic::MaterialObj>& obj);

// Places a tooltip near the point: above and to the left of it by default,
// clamped into the window, flipped below or to the right when it would leave
// the window at the top or the left (the flips stay with the tooltip).
void place_tooltip(kiln::Tooltip& tooltip, int x, int y, int offset, int window_width, int window_height);
// In the window of screen/@lx by screen/@ly.
void place_tooltip(kiln::Tooltip& tooltip, int x, int y, int offset);

// The prize of taking an object of a score group: low when low equals high,
// else low + rand() mod (high - low); 0 for a group out of range.
int take_prize(const std::vector<core::ScoreGroup>& groups, std::int32_t group);

// The number in the change-state sound of a dynamic object: the state
// before the current one, counted round the states; -1 without states.
int previous_state_index(int current, int states);

// "data/gui/images/" + the level file's level/darkening/@file_name, or empty
// when the file does not load or names none.
std::string darkening_file_of(const LevelInfo& level);

// The zoom of a won level: the desktop's picture and its panel's, the
// level's name for the caption; `on_complete` runs when the scene ends.
std::shared_ptr<ScalingGameScreen> create_scaling_game_screen(ScreenSystem& system, GameDesktop& desktop,
                                                              std::function<void()> on_complete);

}  // namespace tovik::game::gui
