/*
 * Routes the mouse and key events that reach the play field, and moves the game in and out of edit
 * mode. Keys go through a short-lived host object that lets the shared key table act on the
 * desktop; mouse events go to the game or to the editor, depending on the game's mode. The state
 * lives in the desktop's implementation, not here. The toggle and a restored save follow the same
 * order: the editor's widgets and masks are switched first, and only then does the editor enter or
 * leave editing.
 */
#include "gui/play_field/desktop_input.h"

#include "Core/objs_data_reader.h"
#include "framework/app/app_base.h"
#include "framework/app/widget.h"
#include "framework/app/widget_manager.h"
#include "gui/play_field/game_desktop_impl.h"
#include "gui/play_field/play_field_keys.h"
#include "logic/dynamic_obj.h"
#include "platform/shell_services.h"
#include "platform/text.h"
#include "gui/screens/screen_system.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/common_config.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

// Shown when the edited places cannot fill the level for every set of play
// parameters.
const std::string& auto_markup_warning() {
    // Converted once, on the first call; the static keeps the returned reference valid afterwards.
    static const std::string text =
        platform::utf8_to_cp1251("Алгоритм авторазметки не всегда сможет заполнить уровень в соответствии с заданием");
    return text;
}

// Made on the stack for a single key event, so the reference to the desktop needs to hold only for
// that call.
class DesktopKeyHost : public PlayFieldKeyHost {
public:
    explicit DesktopKeyHost(GameDesktop::Impl_& desktop) : d(desktop) {}

    const std::function<void()>& on_menu() const override { return d.m_on_menu; }
    const std::function<void()>& on_pause() const override { return d.m_on_pause; }
    void set_scroll_key(bool left, bool down) override { d.m_step.set_scroll_key(left, down); }
    bool cheating() const override { return kiln::debug_cheating.value(); }
    EditorKeyTarget* editor() const override { return d.m_editor.get(); }
    int game_mode() const override { return d.m_game.mode(); }
    void toggle_edit_mode() override { d.m_input.toggle_edit_mode(); }
    void save_level_progress() override { d.m_owner.save_level_progress(); }
    void load_autosave() override { d.m_owner.load_autosave(); }
    void show_editor_dialogs() override { d.m_editor_library.show(); }
    void complete_mission() override {
        if (d.m_game.mission()) d.m_game.mission()->complete();
    }
    void fail_mission() override {
        if (d.m_game.mission()) d.m_game.mission()->fail();
    }
    // A focus widget alone is not enough, it must also have its focus flag set; without a widget
    // manager the answer is false.
    bool window_focus_held() const override {
        const Kiln::WidgetManager* widgets = d.m_screen_system.widget_manager();
        return widgets && widgets->m_focus_widget && widgets->m_focus_widget->m_has_focus;
    }
    // The counters are reset after the report, so the next report covers only the time since this
    // one.
    void write_profile() override {
        write_profile_report(1.0f);
        reset_profile();
    }

private:
    GameDesktop::Impl_& d;
};

}  // namespace

kiln::EventResult DesktopInput::on_event(kiln::events::Event& event) {
    if (dynamic_cast<kiln::KeyEvent*>(&event)) return on_key(event);
    // Presses count only when nothing else has consumed the event and the game is not paused.
    const bool free = event.consumer() == nullptr && !d.m_game.paused();
    EditorInterface* editor = d.m_editor.get();
    // In edit mode the field belongs to the editor, except under its panel
    // and its dialog of values.
    const bool editing = d.m_game.mode() == logic::Game::mode_edit;
    const bool on_field = !(editor && editor->covers(d.m_owner.mouse_position()));
    if (dynamic_cast<kiln::SelectPressEvent*>(&event)) {
        if (!free) return {};
        if (!editing)
            d.on_click();
        else if (editor && on_field)
            editor->on_field_click();
        // The editor hears of the press in play mode and under its own panel too; only the field's
        // click above depends on the mode and the place.
        if (editor) editor->on_select_press();
        return {true};
    }
    if (dynamic_cast<kiln::ContextPressEvent*>(&event)) {
        if (!free) return {};
        if (editing && editor && on_field) editor_context_click();
        if (editor) editor->on_context_press();
        return {true};
    }
    // Releases skip the test for a free event, so a press made before a pause still gets its
    // release. They are handed on unconsumed.
    if (dynamic_cast<kiln::SelectReleaseEvent*>(&event)) {
        if (editor) editor->on_select_release();
        return {};
    }
    if (dynamic_cast<kiln::ContextReleaseEvent*>(&event)) {
        if (editor) editor->on_context_release();
        return {};
    }
    if (dynamic_cast<kiln::PositionEvent*>(&event)) return {free};
    return {};
}

kiln::EventResult DesktopInput::on_key(const kiln::events::Event& event) {
    DesktopKeyHost host(d);
    return handle_play_field_key(host, event);
}

void DesktopInput::show_editor(bool editing) {
    // There may be no session; the panel and the dialog still switch, and only the masks are left
    // as they are.
    core::ObjsDataReader* objects = d.m_session ? &d.m_session->objects_data() : nullptr;
    if (editing) {
        d.m_editor->set_visible(true);
        d.m_editor_library.show();
        if (objects) objects->expand_masks();
    } else {
        d.m_editor->hide();
        d.m_editor_library.hide();
        if (objects) objects->crop_masks();
    }
}

// Leaving edit mode reads the places back while the editor is still editing, so leave_editing has
// to stay the last step. Without an editor the toggle does nothing.
void DesktopInput::toggle_edit_mode() {
    if (!d.m_editor) return;
    if (d.m_game.mode() == logic::Game::mode_edit) {
        show_editor(false);
        // Only places the editor took from the level go back to it: an
        // editor that never held them leaves the level's places alone.
        if (d.m_editor->editing()) {
            logic::LevelMarking& marking = d.m_game.level_marking();
            marking.set_places(d.m_editor->places_for_marking());
            // A failed check only warns, and only when there is an application to show the box:
            // the new places stay and play starts all the same.
            if (!marking.check_marking(d.m_game)) {
                if (Kiln::AppBase* app = Kiln::gAppBase.load())
                    app->message_box(auto_markup_warning(), "Error", platform::MB_OK);
            }
        }
        d.m_interface.restart();
        d.m_game.set_mode(logic::Game::mode_play);
        d.m_editor->leave_editing();
    } else {
        show_editor(true);
        d.m_game.set_mode(logic::Game::mode_edit);
        d.m_editor->enter_editing();
    }
}

// With an editor, a save in edit mode opens it, and a save in play mode closes it if it was still
// editing from before the load. A play save with an idle editor needs nothing.
void DesktopInput::on_level_restored() {
    const bool editing = d.m_game.mode() == logic::Game::mode_edit;
    if (!d.m_editor) {
        if (!editing) return;
        d.m_interface.restart();
        d.m_game.set_mode(logic::Game::mode_play);
        return;
    }
    if (editing) {
        show_editor(true);
        d.m_editor->enter_editing();
    } else if (d.m_editor->editing()) {
        show_editor(false);
        d.m_editor->leave_editing();
    }
}

void DesktopInput::editor_context_click() {
    activate_dyn_objs_at(d.m_owner.mouse_position_f());
    if (d.m_differences_cursor.is_active()) activate_dyn_objs_at(d.m_differences_cursor.mirrored_point());
}

void DesktopInput::activate_dyn_objs_at(const math::Point2<float>& point) {
    if (!d.m_editor) return;
    // Each dynamic object under the point is activated, not just the top one. Objects already
    // gone, or of another kind, fail the lock or the cast and are skipped.
    for (const auto& weak : d.m_game.objs_at(point))
        if (auto dyn = boost::dynamic_pointer_cast<logic::DynamicObj>(weak.lock())) {
            dyn->activate();
            // The dialog shows the position of the state the object is in now.
            d.m_editor->refresh_selection();
        }
}

}  // namespace tovik::game::gui
