/*
 * Carries out the level editor's work on the play field: picking, adding, dragging and deleting
 * places, undo, and drawing the markers. The edited places live in m_places; the selection is an
 * iterator into that list and m_renderers is keyed by the addresses of its elements, so whatever
 * replaces the list or removes a place must also renew the selection and detach the renderers
 * concerned. A button press only notes what was grabbed and where; draw_overlay, run once per
 * frame, moves the grabbed thing or paints, and the release lets go. enter_editing fills the list
 * from the level marking, and leave_editing drops the selection and renderers but leaves the
 * places in the list.
 */
#include "gui/editor/editor_interface.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>
#include <sstream>

#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "framework/app/widget.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "gui/base/desktop_utils.h"
#include "gui/editor/editor_dialog.h"
#include "gui/renderers/obj_renderer.h"
#include "tovik/kiln/gui/screen_system.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "logic/place.h"
#include "logic/presentation_data.h"
#include "platform/text.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

// Half the side of a marker square, in pixels. It also sets the pick distance, but there
// pick_radius puts a floor of 6 under it.
kiln::ConfigValueReadOnly<float> g_place_radius("editor/@place_radius", 3.0f);

constexpr const char* kSkinPath = "menu/editor-interface";
constexpr int kCursorPointer = 0;
constexpr int kCursorHand = 11;

// The copied drawing parameters, shared by every level of the process.
std::shared_ptr<logic::ObjDrawingParams>& clipboard() {
    // Built on first use and empty until the first copy, so a paste has to test it.
    static std::shared_ptr<logic::ObjDrawingParams> params;
    return params;
}

// The squared distance, which spares a square root; callers compare it with a squared radius. A
// point 3 across and 4 down gives 25, which lies within a radius of 6 (36).
float distance2(const PointF& a, const PointF& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

Kiln::Font* debug_font() { return kiln::has_language_skin() ? kiln::skin().find_font("DebugFont") : nullptr; }

// The developer tools' small font, else the debug font.
Kiln::Font* panel_font() {
    if (!kiln::has_language_skin()) return nullptr;
    if (Kiln::Font* font = kiln::skin().find_font("menu/editor/font")) return font;
    return debug_font();
}

// Black text at (x, baseline y), cut to `width` pixels ("..." marking the
// cut) when a width is given.
void draw_text(Kiln::Graphics& g, const std::string& text, int x, int y, Kiln::Font* font = debug_font(),
               int width = 0) {
    // Without a font nothing is drawn, so a missing skin costs the text but no error.
    if (!font) return;
    std::wstring shown = platform::widen_bytes(text);
    if (width > 0) shown = Kiln::text_fitted_to_width(*font, shown, width);
    // The font and colour are set on a copy, so the caller's graphics keeps its own.
    Kiln::Graphics copy(g);
    copy.set_font(font);
    copy.set_color(Kiln::Color(0, 0, 0));
    copy.draw_string(shown, x, y);
}

// Falls back to (0, 0) when there is no language skin or the node has no position, so the texts
// then start at the panel's corner.
math::Point2<int> skin_position(const std::string& path) {
    if (!kiln::has_language_skin() || !kiln::skin().value_exist(path, "position")) return {0, 0};
    return kiln::skin().position(path);
}

}  // namespace

EditorInterface::EditorInterface(kiln::Control& parent, EditorHost& host)
    : kiln::Control(parent, kSkinPath), m_host(&host) {
    // Set here and not in the initialiser list: m_selected is declared before m_places, so the
    // list would not exist yet when the iterator was initialised.
    m_selected = m_places.places().end();
    hide();
}

// The host holds the renderers and they can outlive the editor, so they are detached from the
// places that die with it. An exception leaving a destructor would end the program, hence the
// catch.
EditorInterface::~EditorInterface() {
    try {
        remove_place_renderers();
    } catch (...) {
    }
}

// With the default radius of 3 the result is 6, so a marker can be picked slightly outside its
// drawn square. A configured 10 gives 10.
float EditorInterface::pick_radius() { return std::max(config_plain_value(g_place_radius), 6.0f); }

logic::Game& EditorInterface::game() const { return m_host->game(); }

PointF EditorInterface::mouse() const { return float_to_point(m_host->mouse_position()); }

PointF EditorInterface::mouse_on_plane() const { return screen_to_plane(game(), 0, m_plane, mouse()); }

// Index 0 means that window 0 is the first one holding the mouse; a point in another window or in
// none fails the test.
bool EditorInterface::mouse_in_window0() const { return math::rect_index_at(game().windows(), mouse()) == 0; }

bool EditorInterface::mouse_over_panel() const { return covers(m_host->mouse_position()); }

// Visibility is tested along with the hit, so a hidden panel or dialog doesn't take the mouse from
// the field. The dialog can be absent altogether.
bool EditorInterface::covers(const math::Point2<int>& point) const {
    if (visible() && hit(point)) return true;
    const EditorDialog* dialog = current_editor_dialog();
    return dialog && dialog->visible() && dialog->hit(point);
}

logic::Position* EditorInterface::position_of(logic::Place& place) const { return place.current_position(game()); }

// True also promises that position_of gives a non-null pointer, which the marker and handle
// drawing rely on when they dereference it unchecked.
bool EditorInterface::on_current_plane(logic::Place& place) const {
    const logic::Position* position = position_of(place);
    return position && position->m_plane == m_plane;
}

// The end iterator stands for no selection. The pointer refers to the element in the list, so it
// must not be kept across a step that erases or replaces places.
logic::Place* EditorInterface::selected() const {
    return m_selected == m_places.places().end() ? nullptr : &*m_selected;
}

bool EditorInterface::has_focus() const {
    const Kiln::WidgetManager* widgets = m_host->screens().widget_manager();
    if (!widgets || !widgets->m_focus_widget || !widgets->m_focus_widget->m_has_focus) return false;
    // A field of the panel or of the dialog of values is being typed in.
    const EditorDialog* dialog = current_editor_dialog();
    // Climbs from the focused widget's parent to the root, so a text field counts however deeply
    // it is nested. The focused widget itself is not compared.
    for (const Kiln::WidgetContainer* w = widgets->m_focus_widget->parent(); w; w = w->parent())
        if (w == widget() || (dialog && w == dialog->widget())) return true;
    return false;
}

// Called on every frame of a drag, so without the flag the message about a missing callback would
// be repeated each frame.
void EditorInterface::notify_params_changed() {
    if (m_callbacks.editor_apply_params) {
        m_callbacks.editor_apply_params();
        return;
    }
    // Without a dialog nothing reads the fields: told once.
    if (!m_apply_params_missing_told) begin_expect() << "m_callbacks.editor_apply_params" << end_line;
    m_apply_params_missing_told = true;
}

// --- Edit mode ----------------------------------------------------------------------

void EditorInterface::enter_editing() {
    m_dragged.reset();
    fill_lists();
    reload_places();
    // Set last, so an exception while the lists or places are loaded doesn't mark the editor as
    // holding the level's places.
    m_editing = true;
}

void EditorInterface::leave_editing() {
    m_editing = false;
    // The brush's hand goes with edit mode.
    if (m_mode == paint_mask) m_host->screens().set_cursor(kCursorPointer);
    // The selection is reset directly and not through select_place, which keeps the dialog out of
    // it.
    m_selected = m_places.places().end();
    m_dragged.reset();
    m_dragging_shadow = false;
    remove_place_renderers();
}

std::vector<logic::Place> EditorInterface::places_for_marking() const {
    return {m_places.places().begin(), m_places.places().end()};
}

// Puts the level's places in the list anew. The old iterator is replaced right after the
// assignment, before anything can read it, and select_place comes last, when the list and its
// renderers are complete.
void EditorInterface::reload_places() {
    // The renderers read the places about to go.
    remove_place_renderers();
    m_places.assign_level(game().level_marking().places(), m_host->level_info().path());
    m_selected = m_places.places().end();
    create_place_renderers();
    select_place(m_places.places().end());
}

// --- Renderers ----------------------------------------------------------------------

void EditorInterface::add_renderer(logic::Place& place) {
    // The key is the place's address, so the entry holds only while that element stays where it
    // is. The weak pointer leaves the renderer's lifetime to the host.
    m_renderers[&place] = m_host->add_place_renderer(place);
}

void EditorInterface::create_place_renderers() {
    for (logic::Place& place : m_places.places()) add_renderer(place);
}

// Detaches the renderer of one place and forgets it. A place without an entry is ignored, and an
// expired renderer just loses its entry.
void EditorInterface::detach_renderer(const logic::Place* place) {
    const auto it = m_renderers.find(place);
    if (it == m_renderers.end()) return;
    if (auto renderer = it->second.lock()) renderer->detach();
    m_renderers.erase(it);
}

void EditorInterface::remove_place_renderers() {
    for (auto& [place, weak] : m_renderers)
        if (auto renderer = weak.lock()) renderer->detach();
    m_renderers.clear();
}

boost::shared_ptr<PlaceRenderer> EditorInterface::renderer_of(const logic::Place* place) const {
    const auto it = m_renderers.find(place);
    return it == m_renderers.end() ? nullptr : it->second.lock();
}

// --- Picking ------------------------------------------------------------------------

EditorInterface::PlaceIt EditorInterface::nearest_place() const {
    // The cast lets a const method hand out an iterator through which the caller can edit; the
    // search itself changes nothing.
    PlaceList& list = const_cast<PlacesWithUndo&>(m_places).places();
    if (!mouse_in_window0()) return list.end();
    const PointF p = mouse_on_plane();
    const float r = pick_radius();
    float best = std::numeric_limits<float>::infinity();
    PlaceIt found = list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        const logic::Position* position = position_of(*it);
        if (!position || position->m_plane != m_plane) continue;
        const float d2 = distance2(position->m_point, p);
        // The radius is inclusive, and the strict comparison with the best so far keeps the
        // earlier place on a tie. With a radius of 6, places 5 and 4 away give 25 and 16, and the
        // second wins.
        if (d2 <= r * r && d2 < best) {
            best = d2;
            found = it;
        }
    }
    return found;
}

// Each place on the plane needs an entry with a live renderer here; a missing or expired one
// throws. So this must not run between remove_place_renderers and create_place_renderers.
EditorInterface::PlaceIt EditorInterface::selected_place_by_image() const {
    PlaceList& list = const_cast<PlacesWithUndo&>(m_places).places();
    if (!mouse_in_window0()) return list.end();
    PlaceIt found = list.end();
    std::int32_t depth = 0;
    for (auto it = list.begin(); it != list.end(); ++it) {
        const logic::Position* position = position_of(*it);
        if (!position || position->m_plane != m_plane) continue;
        // A higher level is further in front, so a place no higher than the one found is skipped
        // before the costlier picture test. The check on found matters: depth starts at 0, and
        // without it a first place at level 0 would never be tested.
        if (found != list.end() && position->m_level <= depth) continue;
        const auto entry = m_renderers.find(&*it);
        if (entry == m_renderers.end()) throw_runtime_error(TOVIK_HERE, "Could not find renderer for place");
        const auto renderer = entry->second.lock();
        if (!renderer) throw_runtime_error(TOVIK_HERE, "PlaceRenderer expired");
        if (renderer->contains(mouse())) {
            found = it;
            depth = position->m_level;
        }
    }
    return found;
}

// --- Mouse --------------------------------------------------------------------------

void EditorInterface::on_field_click() {
    switch (m_mode) {
    case move_places:
        if (mouse_in_window0()) {
            // A place within the pick radius is selected before a new one is considered, so a
            // click adds a place only where no marker is near.
            const PlaceIt near = nearest_place();
            if (near != m_places.places().end())
                select_place(near);
            else
                add_place(mouse_on_plane());
        }
        break;
    case pick_by_image:
        if (mouse_in_window0()) {
            // A nearby marker wins over a picture, so a place hidden behind a larger picture can
            // still be chosen by its marker.
            PlaceIt pick = nearest_place();
            if (pick == m_places.places().end()) pick = selected_place_by_image();
            if (pick != m_places.places().end()) select_place(pick);
        }
        break;
    case mask_source:
        make_mask_from_nearest();
        break;
    default:
        break;
    }
    // A text field of the panel gives the editor keys back.
    if (Kiln::WidgetManager* widgets = m_host->screens().widget_manager()) widgets->set_focus(nullptr);
}

// Gives the selected place a new mask that takes its picture from the nearest place. The
// conditions are all checked before the old mask is removed, so an early return leaves the objects
// data and the place as they were.
void EditorInterface::make_mask_from_nearest() {
    logic::Place* target = selected();
    core::Session* session = m_host->session();
    if (!target || !session) return;
    const PlaceIt near = nearest_place();
    if (near == m_places.places().end()) return;
    const logic::ObjsDataManager& objs = game().objs_data_manager();
    if (!objs.exist(near->obj_name())) return;
    const std::string source = objs.presentation_name(near->obj_name());
    if (!objs.presentation_exists(source)) return;
    const logic::Position* at = position_of(*target);
    const logic::Position* source_at = position_of(*near);
    if (!at || !source_at) return;
    core::ObjsDataReader& reader = session->objects_data();
    reader.remove_mask(target->obj_name());
    // Asked for after the old mask is gone and before the new one is added, so the name is unique
    // among the objects as they stand at this point.
    const std::string name = reader.unique_mask_name(source);
    auto mask = boost::make_shared<core::MaskData>(name, math::Vector2<float>(at->m_point.x, at->m_point.y), source,
                                                 math::Vector2<float>(source_at->m_point.x, source_at->m_point.y));
    mask->init(reader);
    mask->expand();
    reader.add_mask(mask);
    target->m_obj_name = name;
    // A change without a snapshot of its own.
    m_places.mark_changed();
    // The place now has another object name, so what its renderer cached for the old one must go.
    if (auto renderer = renderer_of(target)) renderer->reset_cache();
}

// The pivot is turned into a fraction of the picture's cell and then mapped into the place's
// possibly distorted quad. A pivot at (20, 10) in a 40 by 40 cell becomes (0.5, 0.25). The cell
// size is tested first because it is the divisor.
PointF EditorInterface::anchor(logic::Place& place, const logic::Position& position) const {
    if (place.obj_name().empty()) return {0, 0};
    const logic::ObjsDataManager& objs = game().objs_data_manager();
    if (!objs.exist(place.obj_name())) return {0, 0};
    const std::string name = objs.presentation_name(place.obj_name());
    const auto presentation = objs.find_presentation(name);
    const auto image = m_host->image_cache().object_image(name);
    if (!presentation || !image || image->cell_width() <= 0 || image->cell_height() <= 0) return {0, 0};
    const float w = float(image->cell_width()), h = float(image->cell_height());
    return position.m_params.quad_point({presentation->junction_point.x / w, presentation->junction_point.y / h}, w, h);
}

// Decides what a left press on the selected place grabs: in texture_corners a corner or side
// midpoint first, otherwise the place itself. The button is noted even when nothing is selected,
// since the mask brush reads it.
void EditorInterface::on_select_press() {
    m_left_down = true;
    logic::Place* place = selected();
    if (game().mode() != logic::Game::mode_edit || !place) return;
    // Taken before the drag can change anything, so a single undo goes back over the whole drag
    // and not over one frame of it.
    m_places.save_state();
    const logic::Position* position = position_of(*place);
    if (!position) return;
    const PointF m = mouse();
    const PointF s = position_on_field(game(), *position);
    if (m_mode == texture_corners) {
        const PointF a = anchor(*place, *position);
        // The position on the field marks the pivot, so taking the pivot off gives the origin the
        // quad's corners are measured from. draw_corner_handles does the same sum, which keeps the
        // drawn handles and the grabbed ones together.
        const PointF o(s.x - a.x, s.y - a.y);
        const logic::ObjDrawingParams& params = position->m_params;
        const float r2 = handle_radius * handle_radius;
        // Handles 0 to 3 are the corners and 4 to 7 the midpoints of the sides starting at them;
        // the mask with 3 turns corner 4 into corner 0, so handle 7 lies between corners 3 and 0.
        // The loop ends at the first hit, and the limit is strict: 3 across and 4 down is exactly
        // 5 pixels and misses.
        for (unsigned i = 0; i < 4 && !m_dragged; ++i) {
            const PointF c = params.corner(int(i)), next = params.corner(int(i + 1) & 3);
            const PointF corner(o.x + c.x, o.y + c.y);
            const PointF middle(o.x + (c.x + next.x) * 0.5f, o.y + (c.y + next.y) * 0.5f);
            if (distance2(corner, m) < r2)
                m_dragged = std::make_shared<MoveablePoint_TextureCorner>(game(), *place, i, m);
            else if (distance2(middle, m) < r2)
                m_dragged = std::make_shared<MoveablePoint_TextureCorner>(game(), *place, i + 4, m);
        }
    }
    if (m_dragged) return;
    // In these two modes the press must fall near the place's point. pick_by_image skips the
    // distance test, so the selected place can be dragged from anywhere, and the mask modes start
    // no drag.
    if (m_mode == move_places || m_mode == texture_corners) {
        const float r = pick_radius();
        if (distance2(s, m) > r * r) return;
    } else if (m_mode != pick_by_image) {
        return;
    }
    m_dragged = std::make_shared<MoveablePoint_Place>(game(), *place, m);
}

void EditorInterface::on_select_release() {
    m_left_down = false;
    m_dragged.reset();
}

// Grabs the selected place's shadow when the press falls within its picture's rectangle. A place
// without a known shadow returns before the snapshot, so it adds no undo step.
void EditorInterface::on_context_press() {
    m_right_down = true;
    m_dragging_shadow = false;
    logic::Place* place = selected();
    if (game().mode() != logic::Game::mode_edit || !place) return;
    if (!game().objs_data_manager().shadow_exists(place->m_shadow_name)) return;
    m_places.save_state();
    const logic::Position* position = position_of(*place);
    if (!position) return;
    const PointF top_left = shadow_top_left(game(), *position, place->m_shadow_name, place->m_shadow_offset);
    const auto image = m_host->image_cache().shadow_image(place->m_shadow_name);
    const float w = image ? float(image->width) : 0.0f, h = image ? float(image->height) : 0.0f;
    const PointF m = mouse();
    if (math::Rectangle2<float>(top_left.x, top_left.y, top_left.x + w, top_left.y + h).contains(m)) {
        m_dragging_shadow = true;
        // The offset and mouse at the press are kept because draw_overlay works out each new
        // offset from them.
        m_shadow_drag_offset = place->m_shadow_offset;
        m_shadow_drag_mouse = m;
    }
}

void EditorInterface::on_context_release() {
    m_right_down = false;
    m_dragging_shadow = false;
}

// --- Editing ------------------------------------------------------------------------

void EditorInterface::refresh_selection() {
    if (selected()) select_place(m_selected);
}

// Puts a new place one level above the highest on its plane, counting the marking's dynamic
// objects as well as the edited places. With levels 0 and 3 there it gets 4, and on an empty plane
// 0.
void EditorInterface::add_place(const PointF& plane_point) {
    m_places.save_state();
    logic::LevelMarking& marking = game().level_marking();
    std::int32_t depth = 0;
    for (const logic::DynObjDesc& desc : marking.dyn_objs())
        for (const logic::DynObjState& state : desc.states)
            if (state.position.m_plane == m_plane) depth = std::max(depth, state.position.m_level + 1);
    for (logic::Place& place : m_places.places())
        for (const logic::Position& position : place.m_positions)
            if (position.m_plane == m_plane) depth = std::max(depth, position.m_level + 1);

    const logic::Position position(0, m_plane, plane_point, depth, true);
    boost::shared_ptr<logic::DynamicObj> dyn;
    // The object is looked up at the mouse and not at plane_point, so the two should belong to the
    // same spot. The first dynamic object ends the loop; without one dyn is left null and the
    // place is made unbound.
    for (const auto& weak : game().objs_at(mouse()))
        if ((dyn = boost::dynamic_pointer_cast<logic::DynamicObj>(weak.lock()))) break;
    const std::int32_t id = marking.new_place_id();
    if (dyn)
        m_places.places().emplace_back(id, *dyn, position);
    else
        m_places.places().emplace_back(id, position);
    const PlaceIt added = std::prev(m_places.places().end());
    add_renderer(*added);
    select_place(added);
}

void EditorInterface::delete_place() {
    m_places.save_state();
    logic::Place* place = selected();
    if (!place) return;
    // The drag and the renderer belong to the place and have to go before it is erased. The erase
    // invalidates m_selected, so select_place must follow at once.
    m_dragged.reset();
    m_dragging_shadow = false;
    detach_renderer(place);
    m_places.places().erase(m_selected);
    select_place(m_places.places().end());
}

void EditorInterface::copy_drawing_params() {
    logic::Place* place = selected();
    const logic::Position* position = place ? position_of(*place) : nullptr;
    // Stores a copy, so later edits of the place don't alter what a paste gives. Without a
    // selected position the previous copy is kept.
    if (position) clipboard() = std::make_shared<logic::ObjDrawingParams>(position->m_params);
}

void EditorInterface::paste_drawing_params() {
    m_places.save_state();
    logic::Place* place = selected();
    logic::Position* position = place ? position_of(*place) : nullptr;
    if (!position || !clipboard()) return;
    position->m_params = *clipboard();
    select_place(m_selected);
}

// Checks first that there is a step to take, so a vain undo keeps the selection and renderers. The
// selection is cleared while its iterator is still valid, and nothing is selected afterwards.
void EditorInterface::restore_state(bool forward) {
    if (!(forward ? m_places.can_redo() : m_places.can_undo())) return;
    select_place(m_places.places().end());
    m_dragged.reset();
    m_dragging_shadow = false;
    // Every place is about to be replaced: no renderer may keep one.
    remove_place_renderers();
    if (forward)
        m_places.redo_state();
    else
        m_places.undo_state();
    create_place_renderers();
}

void EditorInterface::undo() { restore_state(false); }

void EditorInterface::redo() { restore_state(true); }

void EditorInterface::next_plane() {
    // m_plane counts from 0, so with three planes it stops at 2, which the panel shows as "3 of
    // 3".
    if (m_plane + 1 < int(game().planes().size())) ++m_plane;
}

void EditorInterface::previous_plane() {
    if (m_plane > 0) --m_plane;
}

void EditorInterface::set_obj_edit_mode(int mode) {
    // Setting the mode already in use keeps a running drag; a real change ends it, so a corner
    // handle can't be carried into another mode.
    if (mode == m_mode) return;
    m_dragged.reset();
    m_mode = mode;
}

void EditorInterface::show_at_origin() {
    set_position({0, 0});
    set_visible(true);
}

void EditorInterface::show_at_right() {
    // Beside the dialog of values when that is shown at the right edge.
    const EditorDialog* dialog = current_editor_dialog();
    // The panel's right edge meets the dialog's left one, or the screen's edge without a visible
    // dialog. For a panel 200 wide, a dialog at 800 puts it at 600, and a bare screen of 1024 puts
    // it at 824.
    const int right = dialog && dialog->visible() ? dialog->position().x : config_plain_value(kiln::screen_lx);
    set_position({right - dimensions().width, 0});
    set_visible(true);
}

// --- Drawing ------------------------------------------------------------------------

void EditorInterface::on_draw(Kiln::Graphics* g) {
    if (!g) return;
    const auto background = m_host->image_cache().image("data/gui/backgrounds/editor_panel");
    if (background) g->draw_image(background.get(), 0, 0);
    // The plane and mask-source lines on the panel, where it never covers
    // them.
    if (game().mode() == logic::Game::mode_edit) draw_planes_info(*g);
}

// The stroke and the drags come before the markers, so the markers show where things are in this
// frame and not in the last one.
void EditorInterface::draw_overlay(Kiln::Graphics& g) {
    const math::Point2<int> mouse_now = m_host->mouse_position();
    if (game().mode() == logic::Game::mode_edit) {
        const bool brush = m_mode == paint_mask && !mouse_over_panel();
        // Set on every frame in edit mode, so the hand turns back into the pointer as soon as the
        // mouse enters the panel or the brush mode ends.
        m_host->screens().set_cursor(brush ? kCursorHand : kCursorPointer);
        if (brush) draw_brush(g, mouse_now);
        if (m_mode == paint_mask && (m_left_down || m_right_down) && !mouse_over_panel()) paint_stroke();

        draw_text(g, std::to_string(m_places.places().size()), 600, 500);
        logic::Place* place = selected();
        if (m_dragged && place) {
            m_dragged->drag_to(mouse());
            // The dialog shows where the place is now: a value typed next
            // keeps the dragged point.
            if (const logic::Position* at = position_of(*place)) {
                m_callbacks.x = at->m_point.x;
                m_callbacks.y = at->m_point.y;
            }
            notify_params_changed();
        }
        if (m_dragging_shadow && place && !game().paused()) {
            const PointF m = mouse();
            // Worked out from the values at the press and not added up frame by frame, so no
            // rounding builds up. An offset of (5, 5) grabbed at (100, 100) becomes (15, 2) with
            // the mouse at (110, 97).
            place->m_shadow_offset =
                PointF(m_shadow_drag_offset.x + (m.x - m_shadow_drag_mouse.x),
                       m_shadow_drag_offset.y + (m.y - m_shadow_drag_mouse.y));
        }
        draw_markers(g);
        if (m_mode == texture_corners) draw_corner_handles(g);
    }
    // Updated on every call, outside edit mode too and after the stroke, which needs the previous
    // frame's point as its start.
    m_last_mouse = mouse_now;
}

// The selected place gets a black frame 2 pixels outside its red square. With the default radius
// of 3 and a place at (100, 50), the frame starts at (95, 45) and the square at (97, 47).
void EditorInterface::draw_markers(Kiln::Graphics& g) {
    const float r = config_plain_value(g_place_radius);
    const Kiln::Color previous = g.get_color();
    if (logic::Place* place = selected(); place && on_current_plane(*place)) {
        const PointF s = position_on_field(game(), *position_of(*place));
        g.set_color(Kiln::Color(0, 0, 0));
        g.draw_rect(int(s.x - r - 2), int(s.y - r - 2), int(2 * r + 4), int(2 * r + 4));
    }
    g.set_color(Kiln::Color(255, 0, 0));
    for (logic::Place& place : m_places.places()) {
        if (!on_current_plane(place)) continue;
        const PointF s = position_on_field(game(), *position_of(place));
        g.fill_rect(int(s.x - r), int(s.y - r), int(2 * r), int(2 * r));
    }
    g.set_color(previous);
}

void EditorInterface::draw_corner_handles(Kiln::Graphics& g) {
    logic::Place* place = selected();
    if (!place || !on_current_plane(*place)) return;
    const logic::Position& position = *position_of(*place);
    const PointF s = position_on_field(game(), position);
    const PointF a = anchor(*place, position);
    const PointF o(s.x - a.x, s.y - a.y);
    const logic::ObjDrawingParams& params = position.m_params;
    const Kiln::Color side_colours[4] = {Kiln::Color(255, 255, 255), Kiln::Color(255, 0, 0), Kiln::Color(0, 255, 0),
                                         Kiln::Color(0, 0, 255)};
    const Kiln::Color previous = g.get_color();
    // A handle is a black square of 6 pixels with a white dot of 2 in it, so it stands out on
    // light and dark pictures alike. It changes the colour, so each side's colour is set after it.
    auto square = [&](const PointF& p) {
        g.set_color(Kiln::Color(0, 0, 0));
        g.fill_rect(int(p.x - 3), int(p.y - 3), 6, 6);
        g.set_color(Kiln::Color(255, 255, 255));
        g.fill_rect(int(p.x - 1), int(p.y - 1), 2, 2);
    };
    for (int i = 0; i < 4; ++i) {
        const PointF c(o.x + params.corner(i).x, o.y + params.corner(i).y);
        const PointF next(o.x + params.corner(i + 1).x, o.y + params.corner(i + 1).y);
        const PointF before(o.x + params.corner(i + 3).x, o.y + params.corner(i + 3).y);
        square(c);
        draw_text(g, std::to_string(i), int(c.x), int(c.y));
        g.set_color(side_colours[i]);
        g.draw_line(int(c.x), int(c.y), int(next.x), int(next.y));
        square(PointF((before.x + c.x) * 0.5f, (before.y + c.y) * 0.5f));
    }
    g.set_color(previous);
}

void EditorInterface::draw_planes_info(Kiln::Graphics& g) {
    Kiln::Font* font = panel_font();
    const int width = dimensions().width;
    const math::Point2<int> at = skin_position("menu/editor-interface/planes_info");
    // The plane is shown counting from 1. Taking the left margin off twice leaves the same margin
    // on the right: in a panel 200 wide, a text at 10 is cut to 180.
    draw_text(g, "Plane: " + std::to_string(m_plane + 1) + " of " + std::to_string(game().planes().size()), at.x,
              at.y, font, width - 2 * at.x);
    logic::Place* place = selected();
    if (!place || (m_mode != paint_mask && m_mode != mask_source)) return;
    std::ostringstream text;
    // A new stream takes the global locale; the classic one keeps the coordinates free of local
    // digit grouping and decimal commas.
    text.imbue(std::locale::classic());
    text << "Mask source: ";
    core::Session* session = m_host->session();
    // Without a session or a mask of that name the line ends after its label.
    if (const auto mask = session ? session->objects_data().mask(place->obj_name()) : nullptr)
        text << mask->image_file() << " (" << mask->image_position().x << "; " << mask->image_position().y << ")";
    const math::Point2<int> source_at = skin_position("menu/editor-interface/mask_source");
    draw_text(g, text.str(), source_at.x, source_at.y, font, width - 2 * source_at.x);
}

}  // namespace tovik::game::gui
