// What the play field's keys (gui/play_field/play_field_keys.h) reach of
// the level editor; the editor implements it.
#pragma once

namespace tovik::game::gui {

class EditorKeyTarget {
public:
    virtual ~EditorKeyTarget() = default;
    // Whether a widget of the editor's panel (an edit box) holds the
    // keyboard focus.
    virtual bool has_focus() const = 0;
    virtual void hide_panel() = 0;
    virtual void show_at_origin() = 0;
    virtual void show_at_right() = 0;
    virtual void copy_drawing_params() = 0;
    virtual void paste_drawing_params() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void next_plane() = 0;
    virtual void previous_plane() = 0;
    virtual void delete_place() = 0;
};

}  // namespace tovik::game::gui
