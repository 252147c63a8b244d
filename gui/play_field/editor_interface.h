// The level editor over the play field (only with debug/@cheating): it edits
// a copy of the level marking's places (where each object may stand, on
// which plane, at what depth, drawn how, with which shadow), with undo,
// draws markers and handles over the field, paints object masks, and gives
// the places back to the marking when edit mode ends.
//
// The play field owns it, passes it its keys (play_field_keys.h), mouse
// buttons and drawing, and switches the game between play (mode 0) and edit
// mode (mode 1). The editor is also a panel on the field, built from the
// skin node "menu/editor-interface"; it starts hidden.
//
// Coordinates: a screen point becomes a point of the current plane by
// taking off the origin of the game's window 0 and the plane's offset. A
// click or pick counts only when window 0 is the first window under the
// mouse.
#pragma once

#include <boost/weak_ptr.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gui/base/play_field_helpers.h"
#include "gui/play_field/moveable_point.h"
#include "gui/play_field/places_with_undo.h"
#include "gui/play_field/play_field_keys.h"
#include "tovik/kiln/gui/control.h"

namespace Kiln {
class Graphics;
}

namespace tovik::game::logic {
class ObjDrawingParams;
class Place;
class Position;
}  // namespace tovik::game::logic

namespace tovik::game::gui {

class GameDesktop;
class PlaceRenderer;

class EditorInterface : public kiln::Control, public EditorKeyTarget {
public:
    // What a left click on the field and a left press do.
    enum ObjEditMode : int {
        move_places = 0,      // a click selects the nearest place or adds one; a press drags the place
        texture_corners = 1,  // a press drags a quad corner, a side midpoint or the place
        paint_mask = 2,       // held buttons paint the selected object's mask
        mask_source = 3,      // a click makes the nearest place's picture the selected mask's source
        pick_by_image = 4,    // a click selects the nearest place or the front-most picture
    };
    // Quad corners and side midpoints are taken within this many pixels.
    static constexpr float handle_radius = 5.0f;

    using PlaceList = PlacesWithUndo::PlaceList;
    using PlaceIt = PlaceList::iterator;

    explicit EditorInterface(GameDesktop& desktop);
    ~EditorInterface() override;

    // --- Edit mode ---
    // The handle is dropped; the places become a copy of the marking's;
    // nothing selected; a renderer per place.
    void enter_editing();
    // Nothing selected (the listener is not told) and every renderer gone.
    void leave_editing();
    // The edited places in the marking's form.
    std::vector<logic::Place> places_for_marking() const;

    // --- The play field's mouse and drawing ---
    void on_field_click();
    void on_select_press();
    void on_select_release();
    void on_context_press();
    void on_context_release();
    // Once per frame after the field: the cursor and brush, the mask
    // stroke, the dragged handle, the markers and handles, the panel texts.
    void draw_overlay(Kiln::Graphics& g);

    // --- Editing ---
    void select_place(PlaceIt place);
    void refresh_selection();
    // A new place at the plane point, in front of everything on its plane,
    // bound to the dynamic object under the mouse when there is one.
    void add_place(const PointF& plane_point);
    void set_obj_edit_mode(int mode);
    // The places become a copy of the marking's (the snapshots of another
    // level are forgotten), with new renderers.
    void reload_places();
    void create_place_renderers();
    void remove_place_renderers();

    // EditorKeyTarget.
    bool has_focus() const override;
    void hide_panel() override { hide(); }
    void show_at_origin() override;
    void show_at_right() override;
    void copy_drawing_params() override;
    void paste_drawing_params() override;
    void undo() override;
    void redo() override;
    void next_plane() override;
    void previous_plane() override;
    void delete_place() override;

    // Called after the selection or the selected place's values changed
    // (the parameter dialog reads them again).
    void set_on_params_changed(std::function<void()> callback) { m_on_params_changed = std::move(callback); }
    // The mask brush's size in pixels (0: an empty brush).
    void set_brush_size(float size) { m_brush_size = size; }
    float brush_size() const { return m_brush_size; }

    // --- State ---
    int mode() const { return m_mode; }
    int plane() const { return m_plane; }
    PlacesWithUndo& document() { return m_places; }
    PlaceList& places() { return m_places.places(); }
    // The selected place; null when none.
    logic::Place* selected() const;
    PlaceIt selected_it() const { return m_selected; }
    const std::shared_ptr<MoveablePoint>& dragged() const { return m_dragged; }
    bool dragging_shadow() const { return m_dragging_shadow; }
    boost::shared_ptr<PlaceRenderer> renderer_of(const logic::Place* place) const;
    std::size_t renderer_count() const { return m_renderers.size(); }
    // The pick radius: max(editor/@place_radius, 6).
    static float pick_radius();

    // The nearest place to the mouse on the current plane within the pick
    // radius (the first of equal distances); end when none or the mouse is
    // not in window 0.
    PlaceIt nearest_place() const;
    // The front-most place of the current plane whose drawn picture lies
    // under the mouse; end when none.
    PlaceIt selected_place_by_image() const;

    void on_draw(Kiln::Graphics* g) override;

private:
    logic::Game& game() const;
    PointF mouse() const;
    // The mouse as a point of the current plane.
    PointF mouse_on_plane() const;
    bool mouse_in_window0() const;
    bool mouse_over_panel() const;
    // The current position of a place (writable); null without one.
    logic::Position* position_of(logic::Place& place) const;
    bool on_current_plane(logic::Place& place) const;
    // The drawn picture's pivot in the quad of the position (0, 0 without
    // an object picture).
    PointF anchor(logic::Place& place, const logic::Position& position) const;
    void add_renderer(logic::Place& place);
    void detach_renderer(const logic::Place* place);
    // Undo (back) or redo (forward) of the places, with new renderers.
    void restore_state(bool forward);
    void make_mask_from_nearest();
    // The mask brush at the mouse, and a stroke of it from the mouse of the
    // previous frame (editor_mask_brush.cpp).
    void draw_brush(Kiln::Graphics& g, const math::Point2<int>& at);
    void paint_stroke();
    void draw_markers(Kiln::Graphics& g);
    void draw_corner_handles(Kiln::Graphics& g);
    void draw_planes_info(Kiln::Graphics& g);
    void notify_params_changed();

    GameDesktop* m_desktop;
    int m_plane = 0;
    PlaceIt m_selected;
    std::map<const logic::Place*, boost::weak_ptr<PlaceRenderer>> m_renderers;
    bool m_dragging_shadow = false;
    PointF m_shadow_drag_offset, m_shadow_drag_mouse;
    PlacesWithUndo m_places;
    std::shared_ptr<MoveablePoint> m_dragged;
    int m_mode = move_places;
    bool m_left_down = false;
    bool m_right_down = false;
    math::Point2<int> m_last_mouse;
    std::function<void()> m_on_params_changed;
    float m_brush_size = 0.0f;
};

// The level editor's dialog of values, outside the program: nothing here
// opens one; the play field asks it to show and hide with edit mode.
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
