// The level editor's panel as the play field sees it. The editor itself is
// a developer tool that is not part of this build: the panel here stays
// hidden and every editing request does nothing, so that the play field's
// keys and forwarding (which exist only with debug/@cheating) have their
// partner. The dialog library of the editor is the same kind of stand-in.
#pragma once

#include "tovik/geometry.h"

namespace tovik::game::gui {

class EditorInterface {
public:
    virtual ~EditorInterface() = default;

    // The panel.
    virtual bool visible() const { return m_visible; }
    virtual void set_visible(bool visible) { m_visible = visible; }
    virtual void hide() { m_visible = false; }
    virtual void show_at_left() {}
    virtual void show_at_right() {}
    // Whether a point lies on the shown panel.
    virtual bool hit(const math::Point2<int>&) const { return false; }
    // Whether a widget of the panel (an edit box) holds the keyboard focus.
    virtual bool has_focus() const { return false; }

    // Editing.
    virtual void on_field_click() {}
    virtual void on_select_press() {}
    virtual void on_select_release() {}
    virtual void on_context_press() {}
    virtual void on_context_release() {}
    virtual void refresh_selection() {}
    virtual void copy_params() {}
    virtual void paste_params() {}
    virtual void undo() {}
    virtual void redo() {}
    virtual void next_place() {}
    virtual void previous_place() {}
    virtual void delete_selected() {}
    virtual void on_edit_started() {}
    virtual void on_edit_ended() {}

private:
    bool m_visible = false;
};

class EditorDialogLibrary {
public:
    virtual ~EditorDialogLibrary() = default;
    virtual void show() { m_shown = true; }
    virtual void hide() { m_shown = false; }
    bool shown() const { return m_shown; }

private:
    bool m_shown = false;
};

}  // namespace tovik::game::gui
