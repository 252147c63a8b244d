/*
 * Turns one key event into a call on the play-field host or on the editor it hands out. A press
 * goes through one switch, whose cases ask for cheat mode, an existing editor or a certain game
 * mode as the key requires; a release matters only for the two arrow keys. An event that already
 * has a consumer returns first and changes nothing.
 */
#include "gui/play_field/play_field_keys.h"

#include "tovik/kiln/gui/events.h"

namespace tovik::game::gui {

namespace {

// Also false when there is no editor, so a caller may use the editor pointer without its own null
// test once this returns true.
bool editor_free(const PlayFieldKeyHost& host) {
    const EditorKeyTarget* editor = host.editor();
    return editor && host.game_mode() == 1 && !editor->has_focus();
}

void on_key_press(PlayFieldKeyHost& host, std::uint32_t key, kiln::EventResult& result) {
    EditorKeyTarget* editor = host.editor();
    const bool cheating = host.cheating();
    switch (key) {
        case key_code::escape:
            // The callback may be unset, and calling an empty std::function throws; Escape is then
            // left untaken for others.
            if (host.on_menu()) {
                host.on_menu()();
                result.taken = true;
            }
            break;
        case key_code::space:
            if (host.on_pause()) host.on_pause()();
            break;
        // The first argument picks the direction, the second says the key is down; the matching
        // release passes false.
        case key_code::left: host.set_scroll_key(true, true); break;
        case key_code::right: host.set_scroll_key(false, true); break;
        case key_code::f2:
            if (cheating) host.save_level_progress();
            break;
        case key_code::f3:
            if (cheating) host.load_autosave();
            break;
        case key_code::f4:
            if (cheating && editor) host.toggle_edit_mode();
            break;
        case key_code::f5:
            if (cheating) {
                // The dialogs open even without an editor; only the panel depends on it.
                if (editor) editor->show_at_origin();
                host.show_editor_dialogs();
            }
            break;
        case key_code::f6:
            if (editor) editor->hide_panel();
            break;
        case key_code::f7:
            if (editor) editor->show_at_right();
            break;
        case key_code::c:
            if (!cheating || !editor) break;
            // The key has two meanings: in mode 1 it copies, in mode 0 it completes the mission.
            // In mode 1 with the panel focused neither branch runs.
            if (editor_free(host))
                editor->copy_drawing_params();
            else if (host.game_mode() == 0)
                host.complete_mission();
            break;
        case key_code::x:
            if (!cheating || !editor) break;
            if (editor_free(host))
                editor->redo();
            else if (host.game_mode() == 0)
                host.fail_mission();
            break;
        case key_code::v:
            if (editor_free(host)) editor->paste_drawing_params();
            break;
        case key_code::z:
            if (editor_free(host)) editor->undo();
            break;
        case key_code::plus:
            if (editor_free(host)) editor->next_plane();
            break;
        case key_code::minus:
            if (editor_free(host)) editor->previous_plane();
            break;
        case key_code::del:
            // Stricter than the other editing keys: focus on any widget of the window, not just
            // the editor's panel, keeps Delete from removing a place.
            if (editor_free(host) && !host.window_focus_held()) editor->delete_place();
            break;
        case key_code::p:
            if (cheating && (!editor || !editor->has_focus())) host.write_profile();
            break;
        default: break;
    }
}

}  // namespace

kiln::EventResult handle_play_field_key(PlayFieldKeyHost& host, const kiln::events::Event& event) {
    kiln::EventResult result;
    if (event.consumer()) return result;
    if (const auto* press = dynamic_cast<const kiln::KeyPressEvent*>(&event)) {
        on_key_press(host, press->key(), result);
    } else if (const auto* release = dynamic_cast<const kiln::KeyReleaseEvent*>(&event)) {
        if (release->key() == key_code::left) host.set_scroll_key(true, false);
        if (release->key() == key_code::right) host.set_scroll_key(false, false);
    }
    return result;
}

}  // namespace tovik::game::gui
