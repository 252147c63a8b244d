// The play field's keys and its hooks for the level editor: the key table
// (play_field_keys.h) over the desktop, and the switch in and out of edit
// mode.
#include "framework/app/widget.h"
#include "framework/app/widget_manager.h"
#include "gui/play_field/game_desktop_impl.h"
#include "gui/play_field/play_field_keys.h"
#include "gui/screens/screen_system.h"
#include "tovik/config_value.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

// Read on demand through cheating(), and false unless the configuration sets it.
kiln::ConfigValueReadOnly<bool> g_cheating("debug/@cheating", false);

// Adapter between the key table and the desktop. It holds a reference and no state of its own, so
// whatever a key changes lives in the desktop or its parts.
class DesktopKeyHost : public PlayFieldKeyHost {
public:
    explicit DesktopKeyHost(GameDesktop::Impl_& desktop) : d(desktop) {}

    const std::function<void()>& on_menu() const override { return d.m_on_menu; }
    const std::function<void()>& on_pause() const override { return d.m_on_pause; }
    void set_scroll_key(bool left, bool down) override { (left ? d.m_scroll_left_key : d.m_scroll_right_key) = down; }
    bool cheating() const override { return g_cheating.value(); }
    EditorInterface* editor() const override { return d.m_editor.get(); }
    int game_mode() const override { return d.m_game.mode(); }
    void toggle_edit_mode() override { d.toggle_edit_mode(); }
    void save_level_progress() override { d.m_owner.save_level_progress(); }
    void load_autosave() override { d.m_owner.load_autosave(); }
    void show_editor_dialogs() override { d.m_editor_library.show(); }
    // The mission may be null, in which case the key does nothing. The same holds for
    // fail_mission().
    void complete_mission() override {
        if (d.m_game.mission()) d.m_game.mission()->complete();
    }
    void fail_mission() override {
        if (d.m_game.mission()) d.m_game.mission()->fail();
    }
    // True when the focused widget itself reports that it has the focus. A missing widget manager
    // or no focused widget counts as not held.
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
    // The host is built on the stack for this one event and refers to the desktop, so nothing may
    // keep a pointer to it after the call returns.
    DesktopKeyHost host(*this);
    return handle_play_field_key(host, event);
}

// Without an editor the mode stays as it is. Otherwise the panels are switched first, then the
// game's mode, and the editor is told last, when the new mode is already in force.
void GameDesktop::Impl_::toggle_edit_mode() {
    if (!m_editor) return;
    // Read before set_mode() changes it: the same flag picks the panels to switch and the mode to
    // set.
    const bool leaving = m_game.mode() == logic::Game::mode_edit;
    if (leaving) {
        m_editor->hide();
        m_editor_library.hide();
        // Clears the HUD's task list and bonus task, so entries from before the edit are not
        // carried into play.
        m_interface.restart();
    } else {
        m_editor->set_visible(true);
        m_editor_library.show();
    }
    m_game.set_mode(leaving ? logic::Game::mode_play : logic::Game::mode_edit);
    // The mode is read back from the game, so the editor hears of the mode that really holds, not
    // the one that was asked for.
    if (m_game.mode() == logic::Game::mode_edit)
        m_editor->on_edit_started();
    else
        m_editor->on_edit_ended();
}

}  // namespace tovik::game::gui
