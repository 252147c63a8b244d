// The play field's input, a part of the desktop: the mouse buttons on the
// field (a click for the game, or the level editor's in edit mode), the keys
// (the key table of play_field_keys.h over the desktop), and the switch in
// and out of edit mode with the editor's panel, dialog and masks.
#pragma once

#include "gui/play_field/game_desktop.h"
#include "tovik/geometry.h"

namespace tovik::game::gui {

class DesktopInput {
public:
    explicit DesktopInput(GameDesktop::Impl_& desktop) : d(desktop) {}

    // A mouse or key event that reached the play field.
    kiln::EventResult on_event(kiln::events::Event& event);
    void toggle_edit_mode();
    // A level save was read: the editor takes up the mode it holds. Without
    // the editor a level saved in edit mode plays.
    void on_level_restored();

private:
    kiln::EventResult on_key(const kiln::events::Event& event);
    // The editor's panel, dialog and masks for edit mode (shown, masks
    // whole) or for play (hidden, masks cropped).
    void show_editor(bool editing);
    // A right click on the field in edit mode: the dynamic objects under the
    // mouse leave their states, and in the differences mode those under the
    // mirrored point of the other picture too.
    void editor_context_click();
    void activate_dyn_objs_at(const math::Point2<float>& point);

    GameDesktop::Impl_& d;
};

}  // namespace tovik::game::gui
