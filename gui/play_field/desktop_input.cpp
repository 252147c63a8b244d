// The play field's keys and its hooks for the level editor: the key table
// (play_field_keys.h) over the desktop, and the switch in and out of edit
// mode.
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
#include "tovik/config_value.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<bool> g_cheating("debug/@cheating", false);

// Shown when the edited places cannot fill the level for every set of play
// parameters.
const std::string& auto_markup_warning() {
    static const std::string text =
        platform::utf8_to_cp1251("Алгоритм авторазметки не всегда сможет заполнить уровень в соответствии с заданием");
    return text;
}

class DesktopKeyHost : public PlayFieldKeyHost {
public:
    explicit DesktopKeyHost(GameDesktop::Impl_& desktop) : d(desktop) {}

    const std::function<void()>& on_menu() const override { return d.m_on_menu; }
    const std::function<void()>& on_pause() const override { return d.m_on_pause; }
    void set_scroll_key(bool left, bool down) override { (left ? d.m_scroll_left_key : d.m_scroll_right_key) = down; }
    bool cheating() const override { return g_cheating.value(); }
    EditorKeyTarget* editor() const override { return d.m_editor.get(); }
    int game_mode() const override { return d.m_game.mode(); }
    void toggle_edit_mode() override { d.toggle_edit_mode(); }
    void save_level_progress() override { d.m_owner.save_level_progress(); }
    void load_autosave() override { d.m_owner.load_autosave(); }
    void show_editor_dialogs() override { d.m_editor_library.show(); }
    void complete_mission() override {
        if (d.m_game.mission()) d.m_game.mission()->complete();
    }
    void fail_mission() override {
        if (d.m_game.mission()) d.m_game.mission()->fail();
    }
    bool window_focus_held() const override {
        const Kiln::WidgetManager* widgets = d.m_screen_system.widget_manager();
        return widgets && widgets->m_focus_widget && widgets->m_focus_widget->m_has_focus;
    }
    void write_profile() override {
        write_profile_report(1.0f);
        reset_profile();
    }

private:
    GameDesktop::Impl_& d;
};

}  // namespace

kiln::EventResult GameDesktop::Impl_::on_key(const kiln::events::Event& event) {
    DesktopKeyHost host(*this);
    return handle_play_field_key(host, event);
}

void GameDesktop::Impl_::show_editor(bool editing) {
    core::ObjsDataReader* objects = m_session ? &m_session->objects_data() : nullptr;
    if (editing) {
        m_editor->set_visible(true);
        m_editor_library.show();
        if (objects) objects->expand_masks();
    } else {
        m_editor->hide();
        m_editor_library.hide();
        if (objects) objects->crop_masks();
    }
}

void GameDesktop::Impl_::toggle_edit_mode() {
    if (!m_editor) return;
    if (m_game.mode() == logic::Game::mode_edit) {
        show_editor(false);
        // Only places the editor took from the level go back to it: an
        // editor that never held them leaves the level's places alone.
        if (m_editor->editing()) {
            logic::LevelMarking& marking = m_game.level_marking();
            marking.set_places(m_editor->places_for_marking());
            if (!marking.check_marking(m_game)) {
                if (Kiln::AppBase* app = Kiln::gAppBase.load())
                    app->message_box(auto_markup_warning(), "Error", platform::MB_OK);
            }
        }
        m_interface.restart();
        m_game.set_mode(logic::Game::mode_play);
        m_editor->leave_editing();
    } else {
        show_editor(true);
        m_game.set_mode(logic::Game::mode_edit);
        m_editor->enter_editing();
    }
}

void GameDesktop::Impl_::on_level_restored() {
    const bool editing = m_game.mode() == logic::Game::mode_edit;
    if (!m_editor) {
        if (!editing) return;
        m_interface.restart();
        m_game.set_mode(logic::Game::mode_play);
        return;
    }
    if (editing) {
        show_editor(true);
        m_editor->enter_editing();
    } else if (m_editor->editing()) {
        show_editor(false);
        m_editor->leave_editing();
    }
}

void GameDesktop::Impl_::editor_context_click() {
    activate_dyn_objs_at(m_owner.mouse_position_f());
    if (m_differences_cursor.is_active()) activate_dyn_objs_at(m_differences_cursor.mirrored_point());
}

void GameDesktop::Impl_::activate_dyn_objs_at(const math::Point2<float>& point) {
    if (!m_editor) return;
    for (const auto& weak : m_game.objs_at(point))
        if (auto dyn = boost::dynamic_pointer_cast<logic::DynamicObj>(weak.lock())) {
            dyn->activate();
            // The dialog shows the position of the state the object is in now.
            m_editor->refresh_selection();
        }
}

}  // namespace tovik::game::gui
