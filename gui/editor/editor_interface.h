// The level editor over the play field (only with debug/@cheating): it edits
// a copy of the level marking's places (where each object may stand, on
// which plane, at what depth, drawn how, with which shadow), with undo,
// draws markers and handles over the field, paints object masks, and gives
// the places back to the marking when edit mode ends.
//
// The play field owns it, passes it its keys (editor_key_target.h), mouse
// buttons and drawing, and switches the game between play (mode 0) and edit
// mode (mode 1); the editor reaches the field through EditorHost. The editor is also a panel on the field, built from the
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
#include <string_view>

#include "gui/base/level_info.h"
#include "gui/base/play_field_helpers.h"
#include "gui/editor/editor_callbacks.h"
#include "gui/editor/editor_host.h"
#include "gui/editor/editor_key_target.h"
#include "gui/editor/obj_level_manager.h"
#include "gui/editor/moveable_point.h"
#include "gui/editor/places_with_undo.h"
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

    // A panel on the parent control (the play field) that the host serves.
    EditorInterface(kiln::Control& parent, EditorHost& host);
    ~EditorInterface() override;

    // --- Edit mode ---
    // The handle is dropped; the places become a copy of the marking's;
    // nothing selected; a renderer per place.
    void enter_editing();
    // Nothing selected (the listener is not told) and every renderer gone.
    void leave_editing();
    // Between enter_editing and leave_editing: the editor holds the level's
    // places (only then are they the marking's to take).
    bool editing() const { return m_editing; }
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

    // Whether the point lies on the visible panel or the visible dialog of
    // values: the mouse there is theirs, never the field's.
    bool covers(const math::Point2<int>& point) const;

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

    // The mask brush's size in pixels (0: an empty brush); the dialog's
    // field.
    void set_brush_size(float size) { m_callbacks.brush_size = size; }
    float brush_size() const { return m_callbacks.brush_size; }

    // --- The dialog's record (editor_commands.cpp) ---
    // Binds commands 0 to 38 and gives the record's address.
    EditorCallbacks* bind_callbacks();
    EditorCallbacks& callbacks() { return m_callbacks; }
    // The objects list: "<empty>", then (group, name) of every object that
    // is not dynamic, in name order; the object index becomes -1.
    void fill_object_list();
    // "<empty>", then every shadow name; the shadow index becomes -1.
    void fill_shadow_list();
    // The campaign's hidden-object levels, then "/dialogs/<name>" for each
    // "*.xml" in the levels folder's "dialogs", in name order; the level
    // index becomes -1.
    void fill_level_list();
    // The marking's dynamic objects with their state counts; the state's
    // id field is emptied.
    void fill_dyn_obj_list();
    void fill_lists();
    // The object index of the name (-1 when none), the list rebuilt first;
    // with `notify` the dialog reads the fields again.
    void select_object_entry(const std::string& name, bool notify);
    void select_shadow_entry(const std::string& name, bool notify);
    // The object's picture and pivot; not found without a description, a
    // presentation or a picture.
    ObjImageInfo object_image_info(const std::string& obj_name) const;
    ObjImageInfo presentation_image_info(const std::string& presentation) const;
    // The levels behind the level names.
    const std::vector<LevelInfo>& level_infos() const { return m_level_infos; }
    // The last save_marking's outcome: empty after success.
    const std::string& save_error() const { return m_save_error; }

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
    // The commands behind the record.
    void switch_level();
    void reload_objects();
    void save_marking();
    void apply_object();
    void apply_dyn_obj();
    void apply_shadow();
    // A change of the selected position without a snapshot.
    void apply_to_position(const std::function<void(logic::Place&, logic::Position&)>& change);
    // A change of the selected place after a snapshot (taken without a
    // selection too).
    void apply_with_snapshot(const std::function<void(logic::Place&, logic::Position&)>& change);
    void change_depth(bool raise);
    void change_state_depth(bool raise);
    ObjLevelManager level_manager();

    EditorHost* m_host;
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
    EditorCallbacks m_callbacks;
    std::vector<LevelInfo> m_level_infos;
    std::string m_save_error;
    bool m_apply_params_missing_told = false;
    bool m_editing = false;
};

// The level editor's dialog of values, reached through five entry points
// looked up by name in a table (by default the dialog of this program,
// editor_dialog.h); a missing entry point is simply not called.
class EditorDialogLibrary {
public:
    using Resolver = std::function<void*(std::string_view name)>;
    using InitFn = void (*)(EditorCallbacks*);
    using InitedFn = bool (*)();
    using VoidFn = void (*)();

    EditorDialogLibrary();
    explicit EditorDialogLibrary(Resolver resolver) : m_resolver(std::move(resolver)) {}
    // Releases the dialog when it was loaded.
    virtual ~EditorDialogLibrary();
    EditorDialogLibrary(const EditorDialogLibrary&) = delete;
    EditorDialogLibrary& operator=(const EditorDialogLibrary&) = delete;

    // Looks the entry points up on the first call only.
    void load();
    // load, then the dialog's init with the record when it has one.
    void init(EditorCallbacks* record);
    // Shown (hidden) when the dialog has its show (hide) and is ready.
    virtual void show();
    virtual void hide();
    bool shown() const { return m_shown; }
    bool load_tried() const { return m_load_tried; }

    InitFn init_editor_dialog = nullptr;
    InitedFn inited_editor_dialog = nullptr;
    VoidFn show_editor_dialog = nullptr;
    VoidFn hide_editor_dialog = nullptr;
    VoidFn editor_dialog = nullptr;

private:
    Resolver m_resolver;
    InitFn m_release = nullptr;
    EditorCallbacks* m_record = nullptr;
    bool m_shown = false;
    bool m_load_tried = false;
};

}  // namespace tovik::game::gui
