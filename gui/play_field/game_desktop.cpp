/*
 * Runs one level on the play field and keeps its game, renderers, sounds and editor in the shared
 * Impl_. prepare_game drops what the previous level left, reads the level's objects, makes the
 * game from a save or from the creator, and then either pushes a loading screen or completes at
 * once. The object callbacks keep the renderer list in step with the game's objects, and drawing,
 * the loading screen and the shape lookup all work from that list. While the loading screen is up
 * the control is disabled, which is also what keeps on_draw off the renderers.
 */
#include "gui/play_field/game_desktop.h"
#include "gui/editor/editor_dialog.h"
#include "gui/play_field/contour_export.h"

#include "gui/play_field/game_desktop_impl.h"

#include <boost/make_shared.hpp>
#include <limits>

#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "gui/screens/accessors.h"
#include "gui/base/image_cache.h"
#include "gui/screens/level_loading_screen.h"
#include "gui/play_field/level_save.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/play_field/lighting.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/play_field/play_field_drawing.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/play_field/simple_game_creator.h"
#include "logic/game.h"
#include "logic/dynamic_obj.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "logic/mission.h"
#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "logic/presentation_data.h"
#include "logic/tasks_list.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/profiler.h"
#include "tovik/xml_reader.h"
#include "tovik/kiln/sound.h"

namespace tovik::game::gui {

namespace {

// When set, prepare_game exports object contours, but only with a session and for a level whose
// task entry is by image.
kiln::ConfigValueReadOnly<bool> g_create_task_list_contours("debug/@create_task_list_contours", false);
kiln::ConfigValueReadOnly<float> g_foul_dtime("game/@foul_dtime", 30.0f);

// The pictures the object can show: every state's of a dynamic object, else
// the one it shows now.
std::vector<std::string> pictures_of(const logic::MaterialObj& obj) {
    // A dynamic object without states gives an empty list, so the caller then has no picture to
    // check.
    if (const auto* dynamic = dynamic_cast<const logic::DynamicObj*>(&obj)) {
        std::vector<std::string> pictures;
        for (const logic::DynObjState& state : dynamic->states()) pictures.push_back(state.file_name);
        return pictures;
    }
    return {obj.presentation_curr_name()};
}

// Whether the level's task needs the object: its list asks for it, it is an
// item (a key), or the level's closing action opens it.
bool task_needs(logic::Game& game, const logic::MaterialObj& obj) {
    // The list can be null, so both tests that use it check it first; the item test between them
    // works without a list.
    logic::TasksList* list = game.tasks_list();
    if (list && list->is_task_obj(obj)) return true;
    const auto data = game.objs_data_manager().find_obj_data(obj.name());
    if (data && data->item()) return true;
    const auto* dynamic = dynamic_cast<const logic::DynamicObj*>(&obj);
    // The empty id is ruled out first: otherwise an object without an id would match a closing
    // action that names no object.
    return list && dynamic && !dynamic->id().empty() && dynamic->id() == list->necessary_action().m_dyn_obj_id;
}

}  // namespace

// A level whose task needs an object it cannot draw could never be won: it
// is refused. The pictures come into the level's cache, where the drawing
// finds them; one that does not load was named in the log as it was asked
// for.
void GameDesktop::refuse_undrawable_task() {
    Impl_& d = *m_impl;
    for (const auto& o : d.m_game.objs()) {
        const auto* obj = dynamic_cast<const logic::MaterialObj*>(o.get());
        // Objects the task does not need are skipped, so a missing picture of mere scenery does
        // not refuse the level.
        if (!obj || !task_needs(d.m_game, *obj)) continue;
        // Empty names are passed over. The first picture that cannot be had throws, which leaves
        // prepare_game before it marks the level as started.
        for (const std::string& picture : pictures_of(*obj))
            if (!picture.empty() && !image_cache().object_image(picture))
                throw_runtime_error(TOVIK_HERE, "The level " + level_file_of(d.m_level_info) +
                                                    " cannot be played: the picture " + picture + " of its object " +
                                                    obj->name() + ", which its task needs, is missing");
    }
}

// The object renderers and their hit shapes come with the object drawing;
// until then objects are not drawn and have no shape.
boost::shared_ptr<logic::Shape> shape_of_renderer(const RendererPtr& renderer);

namespace {

// The level editor's view of the desktop.
class DesktopEditorHost final : public EditorHost {
public:
    // Only a reference is kept, so the host must not outlive its desktop; the desktop's Impl_ owns
    // it.
    explicit DesktopEditorHost(GameDesktop& desktop) : m_desktop(desktop) {}

    logic::Game& game() override { return m_desktop.game(); }
    core::Session* session() override { return m_desktop.session(); }
    ImageCache& image_cache() override { return m_desktop.image_cache(); }
    kiln::ScreenSystem& screens() override { return m_desktop.screen_system(); }
    math::Point2<int> mouse_position() override { return m_desktop.mouse_position(); }
    const LevelInfo& level_info() override { return m_desktop.level_info(); }
    void open_level_for_editing(const LevelInfo& level) override {
        // The level must be set first, because prepare_game reads the level file and id from the
        // stored info.
        m_desktop.set_level_info(level);
        // With untouched, prepare_game neither loads nor removes the player's save and stores no
        // restart point, so opening a level in the editor leaves the player's progress as it was.
        m_desktop.prepare_game(GameDesktop::PlayerSaves::untouched);
    }
    boost::shared_ptr<PlaceRenderer> add_place_renderer(logic::Place& place) override {
        auto renderer = create_place_renderer(m_desktop, &place);
        // The renderer goes into the desktop's list as well as back to the editor, so it is drawn
        // along with the objects' renderers and leaves that list when prepare_game clears it.
        m_desktop.add_renderer(renderer);
        return renderer;
    }

private:
    GameDesktop& m_desktop;
};

}  // namespace


GameDesktop::GameDesktop(kiln::Control& parent, ScreenSystem& system, SessionControllerBase* controller,
                         const LevelInfo* level)
    : kiln::Control(parent, ""), m_impl(std::make_unique<Impl_>(*this, system, controller, level)) {
    m_impl->m_interface.set_up();
    // Without cheating no editor is made, so editor() returns null and callers have to check it.
    if (kiln::debug_cheating.value()) {
        m_impl->m_editor_host = std::make_unique<DesktopEditorHost>(*this);
        // The host is made before the editor, which takes a reference to it.
        m_impl->m_editor = std::make_unique<EditorInterface>(*this, *m_impl->m_editor_host);
        EditorInterface* editor = m_impl->m_editor.get();
        // The callback captures a raw pointer, so it may be called only while m_editor still holds
        // this editor.
        set_editor_dialog_host(this, [editor] { return editor->save_error(); });
        m_impl->m_editor_library.init(editor->bind_callbacks());
    }
}

GameDesktop::~GameDesktop() {
    // An exception leaving a destructor would end the program, so a failed save is only logged.
    try {
        screen_system().cursor_manager().set_alpha(255);
        // The save comes before stop_game, which resets the very game whose mode and progress are
        // needed here.
        if (has_level_progress()) save_level_progress();
        stop_game();
    } catch (const std::exception& e) {
        unnamed_error_channel().begin() << e.what() << std::endl;
    }
    // Standing after the try block, this releases the renderers even when saving threw.
    m_impl->m_ghosts.clear();
    release_renderers(m_impl->m_renderers);
}

logic::Game& GameDesktop::game() const { return m_impl->m_game; }
// Null when the desktop was made without a session controller; the methods below test for that
// before using the session.
core::Session* GameDesktop::session() const {
    return m_impl->m_session_controller ? m_impl->m_session_controller->session() : nullptr;
}
ScreenSystem& GameDesktop::screen_system() const { return m_impl->m_screen_system; }
SessionControllerBase* GameDesktop::session_controller() const { return m_impl->m_session_controller; }
Interface& GameDesktop::interface() const { return m_impl->m_interface; }
ImageCache& GameDesktop::image_cache() const { return m_impl->m_image_cache; }
Lighting& GameDesktop::lighting() const { return m_impl->m_lighting; }
DifferencesCursor& GameDesktop::differences_cursor() const { return m_impl->m_differences_cursor; }
const LevelInfo& GameDesktop::level_info() const { return m_impl->m_level_info; }
void GameDesktop::set_level_info(const LevelInfo& level) { m_impl->m_level_info = level; }
SimpleGameCreator& GameDesktop::creator() const { return m_impl->m_creator; }
EditorInterface* GameDesktop::editor() const { return m_impl->m_editor.get(); }
TutorInterface& GameDesktop::tutor() const { return *m_impl->m_tutor; }

math::Point2<int> GameDesktop::mouse_position() const { return screen_system().mouse_position(); }
math::Point2<float> GameDesktop::mouse_position_f() const { return float_to_point(mouse_position()); }
float GameDesktop::game_time() const { return m_impl->m_game.time(); }

Rect GameDesktop::visible_field_rect() const {
    const math::Point2<int> p = position();
    const math::Dimensions2<int> d = dimensions();
    // Position and size become left, top, right and bottom: a field at (10, 20) of 800 by 600
    // gives 10, 20, 810, 620.
    Rect field{p.x, p.y, p.x + d.width, p.y + d.height};
    const Rect panel = m_impl->m_interface.panel_rect();
    // Only the panel's width and height go into the subtraction; its position is not passed.
    field.subtract_side(0, 0, panel.right - panel.left, panel.bottom - panel.top);
    return field;
}

void GameDesktop::pause_game() { m_impl->m_game.pause(); }
void GameDesktop::resume_game() { m_impl->m_game.resume(); }
bool GameDesktop::is_game_paused() const { return m_impl->m_game.paused(); }

void GameDesktop::stop_game() {
    m_impl->m_game.reset();
    m_impl->m_level_started = false;
}

void GameDesktop::restart_level() {
    stop_game();
    // This has to come before prepare_game, whose fresh start stores a restart point again.
    restore_for_restart();
    prepare_game();
    // The interface restarts last, when the new game is in place.
    m_impl->m_interface.restart();
}

bool GameDesktop::level_started() const { return m_impl->m_level_started; }

void GameDesktop::prepare_game(PlayerSaves saves) {
    ProfileScope scope("GameDesktop::Impl_::prepare_game()");
    Impl_& d = *m_impl;
    // The old level's ghosts and renderers go before the new game is made, so that the list
    // afterwards holds only renderers added for the new one.
    d.m_ghosts.clear();
    release_renderers(d.m_renderers);
    // What the failed attempt's effects still held is gone with them.
    d.m_effects.set_credits_blocked(false);
    d.m_no_ghosts = true;
    d.m_step.stop_scroll();
    d.m_end.reset();
    core::Session* s = session();
    // The object data is read before the game is made, since image_params_function takes picture
    // sizes from the same session data.
    if (s) s->objects_data().read_level_objs(level_file_of(d.m_level_info));

    const LevelInfo& level = d.m_level_info;
    // There are three ways to start: for editing, a fresh game that leaves saves alone; with a
    // level save present, that save; otherwise a fresh game with a restart point stored first.
    if (saves == PlayerSaves::untouched) {
        d.m_game.reset();
        d.m_creator.start_game();
    } else if (has_level_id() && s && is_safe_level_id(level.id().view()) && s->level_save_exists(level.id())) {
        d.m_game.reset();
        const bool ok = load_autosave();
        // The save is removed whether or not it loaded, so one that fails is not tried again at
        // the next start.
        s->remove_level_save(level.id());
        if (!ok) {
            // A failed load may have filled part of the game, so it is reset before the level
            // starts afresh.
            d.m_game.reset();
            store_restart_point();
            d.m_creator.start_game();
        }
    } else {
        // The point is stored before the creator starts the level; restart_level later goes back
        // to it through restore_for_restart.
        store_restart_point();
        d.m_creator.start_game();
    }

    // The check walks the game's objects, so it can run only after one of the branches above has
    // made them.
    refuse_undrawable_task();
    if (s)
        add_default_best_results(*s, d.m_level_info, d.m_game.level_marking().result_default(),
                                 d.m_game.level_marking().result_default_delta());
    // A loaded game need not begin at 0. If it resumes at 120, starting from 0 here would leave a
    // gap of 120 before the first draw.
    d.m_last_draw_time = d.m_game.time();
    d.m_level_started = true;
    if (g_create_task_list_contours.value() && s && d.m_game.play_params().kind().task_entry == logic::TaskEntry::image)
        export_object_contours(d.m_game.level_marking(), d.m_interface, s->objects_data());

    if (has_level_id() && d.m_session_controller) {
        // Disabling makes on_draw return early until on_level_loading_complete enables the control
        // again.
        disable();
        d.m_interface.hide_buttons();
        auto loading = std::make_shared<LevelLoadingScreen>(screen_system(), d.m_renderers);
        loading->set_on_done([this] { on_level_loading_complete(); });
        // m_loading is a weak pointer, so it does not keep the screen alive; the local shared
        // pointer does that until the controller has been given it.
        d.m_loading = loading;
        d.m_session_controller->push_modal_screen(loading);
    } else {
        // Without a level id or a controller there is no loading screen, and the level is complete
        // before prepare_game returns.
        on_level_loading_complete();
    }
}

void GameDesktop::on_level_loading_complete() {
    ProfileScope scope("GameDesktop::Impl_::on_level_loading_complete()");
    // From here on on_draw draws again.
    set_enabled(true);
    // A level with an id had its buttons hidden in prepare_game if a loading screen was pushed;
    // one without an id gets that here, and no start sound.
    if (!has_level_id())
        m_impl->m_interface.hide_buttons();
    else
        m_impl->play("data//sound//game//start_level");
    {
        ProfileScope sounds("GameDesktop::Impl_::on_level_loading_complete()::level_sounds_player.init");
        m_impl->m_sounds.init(m_impl->m_game.level_marking().ambience());
    }
    // Made once, when the first level completes, and kept for later levels; fairies() returns null
    // before that.
    if (!m_impl->m_fairies) m_impl->m_fairies = std::make_unique<FairiesManager>(m_impl->m_effects);
}

LevelLoadingScreen* GameDesktop::level_loading_screen() const {
    // Null when the screen is gone. The result is a raw pointer that does not keep the screen
    // alive, so it should not be stored.
    return dynamic_cast<LevelLoadingScreen*>(m_impl->m_loading.lock().get());
}

DesktopEffectsHost& GameDesktop::effects_host() const { return m_impl->m_effects; }
FairiesManager* GameDesktop::fairies() const { return m_impl->m_fairies.get(); }
const LevelSoundsPlayer& GameDesktop::level_sounds() const { return m_impl->m_sounds; }
void GameDesktop::set_sound_layer(SoundLayer* layer) {
    // Null selects the default layer, so the pointer stays valid for sound_layer(), which
    // dereferences it unchecked.
    m_impl->m_sound_layer = layer ? layer : &default_sound_layer();
    m_impl->m_sounds.set_layer(m_impl->m_sound_layer);
}
SoundLayer& GameDesktop::sound_layer() const { return *m_impl->m_sound_layer; }

// --- renderers --------------------------------------------------------------------

void GameDesktop::add_renderer(const RendererPtr& renderer) {
    if (!renderer) return;
    m_impl->m_renderers.push_back(renderer);
    // Ghosts are known by either of two types. m_ghosts holds them weakly, so the renderer list
    // alone decides here how long they live.
    if (dynamic_cast<GhostRendererTag*>(renderer.get()) || dynamic_cast<GhostRenderer*>(renderer.get()))
        m_impl->m_ghosts.push_back(renderer);
}

const RendererList& GameDesktop::renderers() const { return m_impl->m_renderers; }

RendererPtr GameDesktop::shared_renderer(const BasicRenderer* renderer) const {
    // Finds the owning pointer for a raw one by a linear search; the result is empty when the
    // renderer is not in the list.
    for (const RendererPtr& r : m_impl->m_renderers)
        if (r.get() == renderer) return r;
    return {};
}

RendererPtr GameDesktop::renderer_of_obj(const logic::MaterialObj* obj) const {
    for (const RendererPtr& r : m_impl->m_renderers) {
        const auto* game_renderer = dynamic_cast<const BasicGameRenderer*>(r.get());
        // The test of obj matters: a renderer whose object has gone locks to null and would
        // otherwise match a null argument.
        if (game_renderer && obj && game_renderer->drawn_object().lock().get() == obj) return r;
    }
    return {};
}

bool GameDesktop::has_ghosts() const {
    // Expired entries stay in the list until prepare_game clears it, so its size says nothing
    // about living ghosts.
    for (const auto& ghost : m_impl->m_ghosts)
        if (!ghost.expired()) return true;
    return false;
}
bool GameDesktop::no_ghosts() const { return m_impl->m_no_ghosts; }
void GameDesktop::set_no_ghosts(bool no_ghosts) { m_impl->m_no_ghosts = no_ghosts; }
// The moment is kept in game time, the same clock as game_time(), so the two can be compared
// directly.
void GameDesktop::note_ghost_kick() { m_impl->m_last_ghost_kick = game_time(); }
float GameDesktop::last_ghost_kick() const { return m_impl->m_last_ghost_kick; }

bool GameDesktop::has_level_id() const { return !m_impl->m_level_info.id().view().empty(); }
bool GameDesktop::has_level_progress() const {
    // Edit mode has no progress to keep, so the destructor writes no save for a level that is
    // being edited.
    return has_level_id() && m_impl->m_game.mode() != logic::Game::mode_edit;
}
bool GameDesktop::has_separate_window_obj() const { return !m_impl->m_game.dyn_obj_in_separate_window().expired(); }

// --- callbacks ----------------------------------------------------------------------

void GameDesktop::set_on_menu(Callback callback) {
    // The callback is copied here and moved only on the next line; the other way round an empty
    // callback would be stored.
    m_impl->m_on_menu = callback;
    m_impl->m_interface.set_menu_handler(std::move(callback));
}
void GameDesktop::set_on_pause(Callback callback) { m_impl->m_on_pause = std::move(callback); }
void GameDesktop::set_on_level_failed(Callback callback) { m_impl->m_on_level_failed = std::move(callback); }
void GameDesktop::set_on_level_won(Callback callback) { m_impl->m_on_level_won = std::move(callback); }
void GameDesktop::set_on_continue(Callback callback) { m_impl->m_on_continue = std::move(callback); }
const GameDesktop::Callback& GameDesktop::on_menu() const { return m_impl->m_on_menu; }
const GameDesktop::Callback& GameDesktop::on_level_won() const { return m_impl->m_on_level_won; }
const GameDesktop::Callback& GameDesktop::on_continue() const { return m_impl->m_on_continue; }
const GameDesktop::Callback& GameDesktop::on_level_failed() const { return m_impl->m_on_level_failed; }

void GameDesktop::on_screen_activated() {
    // Deactivation gives the system cursor back to other screens, so it is hidden again here if
    // the foul still lasts.
    if (m_impl->m_step.cursor_hidden_for_foul()) screen_system().cursor_manager().hide_system_cursor();
}

void GameDesktop::on_screen_deactivated() {
    m_impl->m_step.restore_cursor();
    if (m_impl->m_step.cursor_hidden_for_foul()) screen_system().cursor_manager().show_system_cursor();
    // Full opacity is restored because the cursor manager belongs to the screen system, which
    // other screens share.
    screen_system().cursor_manager().set_alpha(255);
}

// --- the level save and the restart copy ------------------------------------------

void GameDesktop::save_level_progress() { m_impl->m_saves.save_progress(); }
bool GameDesktop::write_level_save() { return m_impl->m_saves.write(); }
bool GameDesktop::load_autosave() { return m_impl->m_saves.load(); }
bool GameDesktop::store_restart_point() { return m_impl->m_saves.store_restart_point(); }
bool GameDesktop::restore_for_restart() { return m_impl->m_saves.restore_for_restart(); }

// --- the creator's callbacks ----------------------------------------------------------

void GameDesktop::on_obj_added(const boost::weak_ptr<logic::Obj>& obj) {
    const auto shared = obj.lock();
    // An expired object locks to null and the cast passes null on, so one test covers both a gone
    // object and one that is not material.
    const auto material = boost::dynamic_pointer_cast<logic::MaterialObj>(shared);
    if (!material) return;
    add_renderer(create_obj_renderer(*this, material));
}

// Replaces the renderer of a changed object: its old ones are taken out of the list and released,
// then a new one is made through on_obj_added and goes to the end of the list.
void GameDesktop::on_obj_changed(logic::Obj* obj) {
    auto* material = dynamic_cast<logic::MaterialObj*>(obj);
    if (!material) return;
    bool removed = false;
    RendererList dropped;
    for (auto it = m_impl->m_renderers.begin(); it != m_impl->m_renderers.end();) {
        const auto* r = dynamic_cast<const BasicGameRenderer*>(it->get());
        if (r && r->drawn_object().lock().get() == material) {
            // The copy keeps the renderer alive after the erase, so that all of them can be
            // released together once the loop over the list has finished.
            dropped.push_back(*it);
            // erase returns the next element, so the iterator is advanced only in the other
            // branch.
            it = m_impl->m_renderers.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    release_renderers(dropped);
    // An object that had no renderer before gets none now; this only renews what was there.
    if (removed) {
        if (auto shared = m_impl->m_game.shared_obj(obj)) on_obj_added(shared);
    }
}

boost::shared_ptr<logic::Shape> GameDesktop::obj_shape_function(const logic::MaterialObj* obj) {
    const RendererPtr renderer = renderer_of_obj(obj);
    // An object's renderer must be in the list before its shape is asked for, so a missing one is
    // an error and not an empty shape.
    if (!renderer)
        throw_runtime_error(SourceLocation{"gui/GameDesktop_Game", 1046, "tovik::game::gui::GameDesktop::obj_shape_function"},
                            "Can not find Renderer for MaterialObj");
    return shape_of_renderer(renderer);
}

logic::ImageParams GameDesktop::image_params_function(const std::string& presentation_name) {
    const logic::ObjsDataManager& data = m_impl->m_game.objs_data_manager();
    // Every early return below hands back these defaults: for an unknown presentation, without a
    // session, or for a picture of no size.
    logic::ImageParams params;
    if (!expect(data.presentation_exists(presentation_name),
                "game().objs_data_manager().presentation_exists(presentation_name)"))
        return params;
    core::Session* s = session();
    if (!s) return params;
    const math::Dimensions2<int> size = s->objects_data().frame_size(presentation_name);
    const auto presentation = data.presentation(presentation_name);
    // A picture of no size has no pivot: the defaults stand.
    if (size.width <= 0 || size.height <= 0 || !presentation) return params;
    params.m_width = static_cast<float>(size.width);
    params.m_height = static_cast<float>(size.height);
    // The pivot is a fraction of the picture's size, not pixels: a junction point of (50, 75) in a
    // picture of 200 by 100 gives 0.25 and 0.75.
    params.m_pivot_x = presentation->junction_point.x / params.m_width;
    params.m_pivot_y = presentation->junction_point.y / params.m_height;
    return params;
}

// An empty result means that there was no session or the level file did not load. Unlike the two
// methods below, it looks for no name at the path, as the caller passes the object's name.
std::string GameDesktop::define_presentation_from_xml(const std::string& obj_name, const std::string& level_file,
                                                      const std::string& path) {
    core::Session* s = session();
    kiln::XmlReader reader;
    if (!s || !reader.load(level_file)) return {};
    return s->objects_data().add_dyn_obj_state(obj_name, reader, path);
}

std::string GameDesktop::define_dynamic_obj_from_xml(const std::string& level_file, const std::string& path) {
    core::Session* s = session();
    kiln::XmlReader reader;
    // The order counts: the path can be looked up only once the reader has loaded the file. An
    // object without a name value gives an empty string.
    if (!s || !reader.load(level_file) || !reader.exists(path + "/name/@value")) return {};
    return s->objects_data().read_dyn_obj(reader, path);
}

std::string GameDesktop::define_static_obj_from_xml(const std::string& level_file, const std::string& path) {
    core::Session* s = session();
    kiln::XmlReader reader;
    if (!s || !reader.load(level_file) || !reader.exists(path + "/name/@value")) return {};
    return s->objects_data().read_static_obj(reader, path);
}

// --- drawing ------------------------------------------------------------------------

void GameDesktop::on_draw(Kiln::Graphics* g) {
    Impl_& d = *m_impl;
    // The renderers' caches belong to the loading worker until it is done.
    if (!enabled() || !g) return;
    begin_object_drawing_frame();
    // The hooks are passed on by reference, so this local must live until the drawing is done.
    const auto hooks = make_desktop_draw_hooks(*this);
    PlayFieldDrawing(d.m_renderers, *hooks, d.m_last_draw_time).draw(*g);
}

std::shared_ptr<Kiln::MemoryImage> GameDesktop::snapshot() {
    // The enabled() test of on_draw is not repeated here, so a snapshot should be asked for only
    // once loading has completed.
    begin_object_drawing_frame();
    const auto hooks = make_desktop_draw_hooks(*this);
    return PlayFieldDrawing(m_impl->m_renderers, *hooks, m_impl->m_last_draw_time).snapshot();
}

// --- helpers ----------------------------------------------------------------------------

std::string darkening_file_of(const LevelInfo& level) {
    kiln::XmlReader reader;
    // A level whose file does not load or names no darkening gives an empty string. Otherwise the
    // name is taken relative to the image folder: "night.png" becomes "data/gui/images/night.png".
    if (!reader.load(level_file_of(level) + ".xml") || !reader.exists("level/darkening/@file_name")) return {};
    return "data/gui/images/" + reader.get_string("level/darkening/@file_name");
}

}  // namespace tovik::game::gui
