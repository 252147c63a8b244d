// The keys of the play field during a level, and the developer keys that
// work only with debug/@cheating (and, for the editing ones, with the level
// editor's panel). Key presses are handled only when no control consumed
// them yet, also while the game is paused; Escape (with a menu callback) is
// the only key taken.
//
// The editor counts as free when it exists, the game is in edit mode and no
// widget of its panel holds the keyboard focus.
#pragma once

#include <cstdint>
#include <functional>

#include "gui/editor/editor_key_target.h"
#include "tovik/kiln/gui/control.h"

namespace tovik::game::gui {

namespace key_code {
inline constexpr std::uint32_t escape = 27, space = 32, left = 37, right = 39, del = 46;
inline constexpr std::uint32_t f2 = 113, f3 = 114, f4 = 115, f5 = 116, f6 = 117, f7 = 118;
inline constexpr std::uint32_t c = 67, p = 80, v = 86, x = 88, z = 90, plus = 187, minus = 189;
}  // namespace key_code

// What the keys reach of the play field.
class PlayFieldKeyHost {
public:
    virtual ~PlayFieldKeyHost() = default;
    virtual const std::function<void()>& on_menu() const = 0;
    virtual const std::function<void()>& on_pause() const = 0;
    virtual void set_scroll_key(bool left, bool down) = 0;
    virtual bool cheating() const = 0;
    // The level editor; null without debug/@cheating.
    virtual EditorKeyTarget* editor() const = 0;
    virtual int game_mode() const = 0;
    virtual void toggle_edit_mode() = 0;
    virtual void save_level_progress() = 0;
    virtual void load_autosave() = 0;
    virtual void show_editor_dialogs() = 0;
    virtual void complete_mission() = 0;
    virtual void fail_mission() = 0;
    // Whether a widget of the window holds the keyboard focus.
    virtual bool window_focus_held() const = 0;
    // The profiler's report ("profile.log"), then a fresh profile.
    virtual void write_profile() = 0;
};

// A key press or release of the play field.
kiln::EventResult handle_play_field_key(PlayFieldKeyHost& host, const kiln::events::Event& event);

}  // namespace tovik::game::gui
