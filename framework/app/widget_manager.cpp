/*
 * Runs the root of the widget tree: it routes mouse and keyboard input to widgets and drives the
 * update and draw passes. Mouse input goes through a hit test to the widget under the pointer,
 * unless a pressed button has given one widget the capture; keys go to the focused widget. The
 * over, captured, focus and base-modal roles are raw pointers, so widget_removed has to clear them
 * when a widget leaves. Hooks can call back into the manager, which is why roles are usually
 * cleared before a hook runs. Drawing paints dirty children first, then the overlays queued
 * meanwhile, by ascending priority.
 */
#include "framework/app/widget_manager.h"

#include "framework/display/dd_image.h"

#include <algorithm>

#include "framework/app/app_base.h"
#include "framework/graphics/graphics.h"

namespace Kiln {

namespace {

constexpr int key_tab = 9;
constexpr int key_control = 17;

// The bit of down_buttons a click count stands for.
int button_bit(int clicks) {
    // Any negative count is the right button, 3 is the middle one, and everything else, a left
    // double click of 2 included, counts as left.
    if (clicks < 0) return 2;
    if (clicks == 3) return 4;
    return 1;
}

}  // namespace

WidgetManager::WidgetManager(AppBase* app) : m_app(app) { m_manager = this; }

WidgetManager::~WidgetManager() {
    // A local struct can recurse by name and shares this member function's access to the protected
    // fields of the widgets.
    struct Detach {
        static void run(Widget* w) {
            w->m_manager = nullptr;
            for (Widget* child : w->m_children) run(child);
        }
    };
    // The widgets outlive the manager, so the whole subtree forgets it. Only the top-level widgets
    // lose their parent; nested ones keep theirs, which still exists.
    for (Widget* w : m_children) {
        Detach::run(w);
        w->m_parent = nullptr;
    }
    m_children.clear();
}

// With equal source and destination rectangles map_mouse leaves every point where it is.
void WidgetManager::set_areas(int x, int y, int w, int h) { set_mouse_mapping(Rect(x, y, w, h), Rect(x, y, w, h)); }

bool WidgetManager::draws_3d() const { return m_app && m_app->display() && m_app->display()->is_3d(); }

// --- Tree roles ---

void WidgetManager::widget_removed(Widget* w) {
    if (!w) return;
    if (w == m_over_widget) drop_over_widget();
    if (w == m_captured_widget) {
        // The bits are copied and the capture is cleared before the widget gets its button
        // releases, so a hook that calls back in finds no capture left to release a second time.
        const int bits = m_down_buttons;
        m_captured_widget = nullptr;
        m_down_buttons = 0;
        release_held_buttons(w, bits);
    }
    if (w == m_focus_widget) {
        m_focus_widget = nullptr;
        w->lost_focus();
    }
    if (w == m_base_modal_widget) m_base_modal_widget = nullptr;
    // A queued overlay must not draw a widget that may be gone by then.
    for (auto& o : m_overlays) {
        // The entry is emptied rather than erased because draw_overlays may be walking the queue
        // by index at this moment.
        if (o.widget == w) o.widget = nullptr;
    }
}

// Focus is empty while the old widget hears of its loss. A widget that belongs to another manager,
// or to none, leaves it empty. Without application focus the new widget is only recorded, and
// app_got_focus calls its got_focus later.
void WidgetManager::set_focus(Widget* w) {
    if (w == m_focus_widget) return;
    Widget* old = m_focus_widget;
    m_focus_widget = nullptr;
    if (old) old->lost_focus();
    if (w && w->manager() == this) {
        m_focus_widget = w;
        if (m_app_has_focus) w->got_focus();
    }
}

// --- Mouse mapping ---

void WidgetManager::set_mouse_mapping(const Rect& dest, const Rect& source) {
    m_mouse_dest_rect = dest;
    m_mouse_source_rect = source;
    // Counts the destination's offset as an equal margin on both sides: x 80 and width 640 give a
    // width of 800.
    width = dest.width + 2 * dest.x;
    height = dest.height + 2 * dest.y;
}

// Converts a point from source to destination coordinates in place. With source x 100 and width
// 1280, and destination x 10 and width 640, an x of 740 becomes 640 * 640 / 1280 + 10 = 330. The
// product is taken in long long so that it cannot overflow int.
void WidgetManager::map_mouse(int& x, int& y) const {
    const Rect& d = m_mouse_dest_rect;
    const Rect& s = m_mouse_source_rect;
    // An empty source rectangle only moves the point: there is no scale to
    // divide by.
    const long long mx = s.width != 0 ? (long long)(x - s.x) * d.width / s.width : (long long)(x - s.x);
    const long long my = s.height != 0 ? (long long)(y - s.y) * d.height / s.height : (long long)(y - s.y);
    x = int(std::int32_t(mx + d.x));
    y = int(std::int32_t(my + d.y));
}

// --- Hit test ---

Widget* WidgetManager::find_widget_at(WidgetContainer* c, int x, int y, std::int32_t flags, int& local_x,
                                      int& local_y) {
    flags = c->m_flag_changes.apply(flags);
    bool below = false;
    // Walks from the last child to the first, as later children lie on top. Siblings reached after
    // the base-modal widget are behind it and get the below-modal flag changes.
    for (auto it = c->m_children.rbegin(); it != c->m_children.rend(); ++it) {
        Widget* child = *it;
        std::int32_t child_flags = child->m_flag_changes.apply(flags);
        if (below) child_flags = m_below_modal_changes.apply(child_flags);
        if ((child_flags & WIDGETFLAGS_ALLOW_MOUSE) && child->m_visible) {
            const int cx = x - child->x, cy = y - child->y;
            // Descendants are tried before the child's own rectangle is tested, so they can be hit
            // outside it, and also when the child itself has m_mouse_visible off.
            if (Widget* found = find_widget_at(child, cx, cy, child_flags, local_x, local_y)) return found;
            const Rect r = child->inset_rect();
            if (child->m_mouse_visible && x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height &&
                child->accepts_point(cx, cy)) {
                local_x = cx;
                local_y = cy;
                return child;
            }
        }
        below = below || child == m_base_modal_widget;
    }
    return nullptr;
}

Widget* WidgetManager::widget_at(int x, int y, int* local_x, int* local_y) {
    int lx = 0, ly = 0;
    Widget* w = find_widget_at(this, x, y, m_default_flags, lx, ly);
    // A disabled widget still blocks the point: the result is null, not the widget behind it. The
    // local coordinates are written all the same.
    if (w && w->m_disabled) w = nullptr;
    if (local_x) *local_x = lx;
    if (local_y) *local_y = ly;
    return w;
}

// --- Mouse dispatch ---

void WidgetManager::enter_widget(Widget* w) {
    w->m_is_over = true;
    w->mouse_enter();
    if (w->m_hand_cursor) w->show_hand_cursor(true);
}

void WidgetManager::leave_widget(Widget* w) {
    w->m_is_over = false;
    w->mouse_leave();
    if (w->m_hand_cursor) w->show_hand_cursor(false);
}

void WidgetManager::drop_over_widget() {
    Widget* old = m_over_widget;
    m_over_widget = nullptr;
    if (old) leave_widget(old);
}

// Moves the over role to the widget under the point, with leave before enter. A repeated position
// sends no mouse_move to a widget already under the pointer, so recheck_mouse can call this freely
// after the tree has changed.
void WidgetManager::mouse_position(int x, int y) {
    const bool moved = x != m_last_x || y != m_last_y;
    m_last_x = x;
    m_last_y = y;
    int lx = 0, ly = 0;
    Widget* w = widget_at(x, y, &lx, &ly);
    if (w != m_over_widget) {
        drop_over_widget();
        m_over_widget = w;
        if (w) {
            enter_widget(w);
            // The enter hook may have hidden or removed it.
            if (m_over_widget == w) w->mouse_move(lx, ly);
        }
    } else if (w && moved) {
        w->mouse_move(lx, ly);
    }
}

bool WidgetManager::mouse_move(int x, int y) {
    if (m_down_buttons != 0) {
        mouse_drag(x, y);
    } else {
        m_mouse_in_window = true;
        mouse_position(x, y);
    }
    return true;
}

void WidgetManager::mouse_drag(int x, int y) {
    m_mouse_in_window = true;
    m_last_x = x;
    m_last_y = y;
    // During a drag only the captured widget may hold the over role; it loses the role outside its
    // area and regains it on return.
    if (m_over_widget && m_over_widget != m_captured_widget) drop_over_widget();
    Widget* captured = m_captured_widget;
    if (!captured) return;
    const Point a = captured->absolute_position();
    // Coordinates may fall outside the widget: with its corner at (100, 50), a pointer at (90, 60)
    // arrives as (-10, 10).
    captured->mouse_drag(x - a.x, y - a.y);
    Widget* w = widget_at(x, y);
    // The member is read again because the drag hook may have ended the capture.
    if (w && w == m_captured_widget) {
        if (!m_over_widget) {
            m_over_widget = w;
            enter_widget(w);
        }
    } else {
        drop_over_widget();
    }
}

void WidgetManager::note_position(int x, int y) {
    // While buttons are held the widget holding the mouse keeps the over
    // role to itself: the move before this call has done the drag handling.
    if (m_down_buttons != 0) {
        m_last_x = x;
        m_last_y = y;
    } else {
        mouse_position(x, y);
    }
}

bool WidgetManager::mouse_down(int x, int y, int clicks) {
    note_position(x, y);
    // Closing the popup before the hit test lets this same press reach whatever lay beneath it.
    if (m_popup_command_widget && !m_popup_command_widget->contains(x, y)) drop_popup_command_widget();
    int lx = 0, ly = 0;
    Widget* w = widget_at(x, y, &lx, &ly);
    if (m_captured_widget) {
        // A press while a button is held goes to the widget holding the
        // mouse, in that widget's own coordinates.
        w = m_captured_widget;
        const Point a = w->absolute_position();
        lx = x - a.x;
        ly = y - a.y;
    }
    m_down_buttons |= button_bit(clicks);
    // May be null when the press hits nothing. The button still counts as held, so moves until its
    // release take the drag path and reach no widget.
    m_captured_widget = w;
    if (w) {
        if (w->wants_focus()) set_focus(w);
        w->m_is_down = true;
        w->mouse_down_with_clicks(lx, ly, clicks);
    }
    return true;
}

bool WidgetManager::mouse_up(int x, int y, int clicks) {
    const int bit = button_bit(clicks);
    Widget* w = m_captured_widget;
    if (w && (m_down_buttons & bit)) {
        m_down_buttons &= ~bit;
        // The capture lasts until the last button is up: with left and right held the bits are 3,
        // and releasing left leaves 2 and keeps the capture.
        if (m_down_buttons == 0) m_captured_widget = nullptr;
        w->m_is_down = false;
        // Relative to where the widget is on screen, as for the drag, so a
        // nested widget gets its own coordinates.
        const Point a = w->absolute_position();
        w->mouse_up_with_clicks(x - a.x, y - a.y, clicks);
    } else {
        m_down_buttons &= ~bit;
    }
    // Comes after the release so that, once no button is held, the widget now under the pointer
    // can take the over role.
    note_position(x, y);
    return true;
}

bool WidgetManager::mouse_exit(int, int) {
    // Keeps recheck_mouse from giving a widget the over role while the pointer is outside.
    m_mouse_in_window = false;
    drop_over_widget();
    return true;
}

void WidgetManager::mouse_wheel(int steps) {
    if (m_focus_widget) m_focus_widget->mouse_wheel(steps);
}

void WidgetManager::release_held_buttons(Widget* w, int bits) {
    // Pairs each button bit with the click count for a single release. Bits of 5 send a left
    // release (1) and then a middle one (3). Callers pass a copy of the bits, having already
    // cleared the members.
    static const int order[3][2] = {{1, 1}, {2, -1}, {4, 3}};
    for (const auto& [bit, clicks] : order) {
        if (!(bits & bit)) continue;
        w->m_is_down = false;
        const Point a = w->absolute_position();
        w->mouse_up_with_clicks(m_last_x - a.x, m_last_y - a.y, clicks);
    }
}

// Ends the capture while buttons may still be physically down. The real release that follows finds
// no captured widget and only clears its bit.
void WidgetManager::release_mouse() {
    if (!m_captured_widget || m_down_buttons == 0) return;
    Widget* w = m_captured_widget;
    const int bits = m_down_buttons;
    m_down_buttons = 0;
    m_captured_widget = nullptr;
    release_held_buttons(w, bits);
}

void WidgetManager::recheck_mouse() {
    if (m_captured_widget) {
        // While captured, the role can only be taken away here; mouse_drag gives it back.
        if (m_over_widget && widget_at(m_last_x, m_last_y) != m_captured_widget) drop_over_widget();
    } else if (m_mouse_in_window) {
        mouse_position(m_last_x, m_last_y);
    }
}

// --- Keyboard and focus ---

bool WidgetManager::key_down(int key) {
    // Only codes 0 to 254 are tracked, but the focused widget receives any code.
    if (key >= 0 && key < 255) m_keys[key] = true;
    if (m_focus_widget) m_focus_widget->key_down(key);
    return true;
}

bool WidgetManager::key_up(int key) {
    if (key >= 0 && key < 255) m_keys[key] = false;
    // Ctrl+Tab belongs to whoever switches between windows or pages; the
    // focused widget sees only its key-down.
    if (key == key_tab && m_keys[key_control]) return true;
    if (m_focus_widget) m_focus_widget->key_up(key);
    return true;
}

bool WidgetManager::key_char(wchar_t c) {
    // The tab character has the same value, 9, as the Tab key code.
    if (c == key_tab && m_keys[key_control]) return true;
    if (m_focus_widget) m_focus_widget->key_char(c);
    return true;
}

void WidgetManager::app_got_focus() {
    if (m_app_has_focus) return;
    m_app_has_focus = true;
    if (m_focus_widget) m_focus_widget->got_focus();
}

void WidgetManager::app_lost_focus() {
    if (!m_app_has_focus) return;
    // Held keys are released while the widget still has focus, so none seems stuck later. Tab (9)
    // comes before Control (17) in this order, so the Ctrl+Tab test still sees Control held, as
    // key_up does.
    for (int k = 0; k < 255; ++k) {
        if (!m_keys[k]) continue;
        m_keys[k] = false;
        if (k == key_tab && m_keys[key_control]) continue;
        if (m_focus_widget) m_focus_widget->key_up(k);
    }
    // m_focus_widget is kept, so app_got_focus can return the keyboard to the same widget.
    m_app_has_focus = false;
    if (m_focus_widget) m_focus_widget->lost_focus();
}

// Forgets held keys without sending any key_up, unlike app_lost_focus.
void WidgetManager::clear_keys() { std::fill(std::begin(m_keys), std::end(m_keys), false); }

// --- Modal layers ---

void WidgetManager::set_base_modal(Widget* w, const WidgetFlagChanges& changes) {
    m_base_modal_widget = w;
    m_below_modal_changes = changes;
    const bool mouse_removed = (changes.remove_flags & WIDGETFLAGS_ALLOW_MOUSE) != 0;
    const bool focus_removed = (changes.remove_flags & WIDGETFLAGS_ALLOW_FOCUS) != 0;
    // A role is taken away only when the changes remove its flag and its holder comes before the
    // modal widget in tree order.
    if (m_over_widget && mouse_removed && is_below(m_over_widget, w)) drop_over_widget();
    if (m_captured_widget && mouse_removed && is_below(m_captured_widget, w)) {
        Widget* old = m_captured_widget;
        const int bits = m_down_buttons;
        m_down_buttons = 0;
        m_captured_widget = nullptr;
        release_held_buttons(old, bits);
    }
    if (m_focus_widget && focus_removed && is_below(m_focus_widget, w)) {
        Widget* old = m_focus_widget;
        m_focus_widget = nullptr;
        old->lost_focus();
    }
}

void WidgetManager::add_base_modal(Widget* w, const WidgetFlagChanges& changes) {
    // Must be saved before set_base_modal, which overwrites the modal state and may clear the
    // focus recorded here.
    m_modal_stack.push_back(ModalRecord{w, m_base_modal_widget, m_focus_widget, m_below_modal_changes});
    set_base_modal(w, changes);
}

void WidgetManager::remove_base_modal(Widget* w) {
    // Only the top of the stack can be removed; a request for any other widget does nothing.
    if (m_modal_stack.empty() || m_modal_stack.back().widget != w) return;
    do {
        // A copy, because pop_back destroys the record that back refers to.
        const ModalRecord record = m_modal_stack.back();
        m_modal_stack.pop_back();
        set_base_modal(record.previous_base_modal, record.previous_changes);
        if (!m_focus_widget && record.previous_focus && record.previous_focus->manager() == this) {
            m_focus_widget = record.previous_focus;
            // As set_focus: the widget hears of its focus once the
            // application has the keyboard again.
            if (m_app_has_focus) m_focus_widget->got_focus();
        }
    } while (!m_base_modal_widget && !m_modal_stack.empty());
}

// --- Popup-command widget ---

void WidgetManager::set_popup_command_widget(Widget* w) {
    m_popup_command_widget = w;
    add_widget(w);
}

void WidgetManager::drop_popup_command_widget() {
    Widget* w = m_popup_command_widget;
    if (!w) return;
    // Cleared first, so a nested call during the removal finds nothing to drop.
    m_popup_command_widget = nullptr;
    remove_widget(w);
}

// --- Passes ---

void WidgetManager::init_modal_flags(ModalFlagState& state) const {
    // With no base-modal widget everything counts as above. Otherwise a pass starts below and
    // switches when its walk reaches that widget.
    state.above = m_base_modal_widget == nullptr;
    state.above_flags = m_default_flags;
    state.below_flags = m_below_modal_changes.apply(m_default_flags);
}

bool WidgetManager::update_frame() {
    ++m_update_count;
    m_last_update_frame = m_update_count;
    ModalFlagState state;
    init_modal_flags(state);
    WidgetContainer::update_all(state);
    return m_dirty;
}

// Leaves the frame counter alone; only update_frame advances it.
bool WidgetManager::update_frame_with_fraction(float fraction) {
    ModalFlagState state;
    init_modal_flags(state);
    update_with_fraction_all(state, fraction);
    return m_dirty;
}

bool WidgetManager::draw_screen() {
    ModalFlagState state;
    init_modal_flags(state);
    const auto dirty_count =
        std::count_if(m_children.begin(), m_children.end(), [](const Widget* w) { return w->m_dirty; });
    m_lowest_overlay_priority = INT_MAX;
    m_overlays.clear();
    Graphics g(m_screen_image);
    // Lets draw_overlays find the target during the pass. The destructor resets the pointer on
    // every way out, before g itself is gone.
    struct CurrentGraphics {
        WidgetManager* m;
        CurrentGraphics(WidgetManager* manager, Graphics* g) : m(manager) { m->m_current_graphics = g; }
        ~CurrentGraphics() { m->m_current_graphics = nullptr; }
    } current(this, &g);
    // A surface-backed screen stays locked for the whole pass, so its many
    // small draws do not lock and unlock it one by one.
    struct SurfaceLock {
        DDImage* image;
        bool locked;
        explicit SurfaceLock(Image* target)
            : image(dynamic_cast<DDImage*>(target)), locked(image && image->lock_surface()) {}
        ~SurfaceLock() {
            if (locked) image->unlock_surface();
        }
    } surface_lock(m_screen_image);
    bool drew = false;
    if (dirty_count > 0) {
        Graphics screen(g);
        screen.translate(-m_mouse_dest_rect.x, -m_mouse_dest_rect.y);
        const bool three_d = draws_3d();
        ChildCursor cursor(this);
        while (Widget* c = cursor.next()) {
            // Tested before the skips below, so a hidden or clean modal widget still switches the
            // state for the siblings after it.
            if (c == m_base_modal_widget) state.above = true;
            if (!c->m_visible) {
                // Its showing again must mark the siblings above it.
                c->m_dirty = false;
                continue;
            }
            if (!c->m_dirty) continue;
            // Each child draws through its own copy, so its translation does not carry over to the
            // next sibling.
            Graphics top(screen);
            top.set_nearest_stretch(!three_d);
            top.set_smooth_scaling(three_d);
            top.translate(c->x, c->y);
            c->draw_all(state, top);
            // If the cursor moved, the child was unlinked while drawing and may no longer exist,
            // so it is not touched.
            if (!cursor.moved) c->m_dirty = false;
            drew = true;
        }
    }
    draw_overlays(INT_MAX);
    return drew;
}

void WidgetManager::add_deferred_overlay(Widget* w, int priority) {
    if (!w) return;
    m_overlays.push_back(DeferredOverlay{w, priority});
    m_lowest_overlay_priority = std::min(m_lowest_overlay_priority, priority);
}

void WidgetManager::draw_overlays(int up_to) {
    const bool three_d = draws_3d();
    // Each round draws the entries at the lowest priority and finds the next one. Priorities 5, 2,
    // 5 draw the 2 first, then both 5s; INT_MAX then means nothing is left.
    for (;;) {
        int smallest = INT_MAX;
        // By index: drawing an overlay may queue another.
        for (std::size_t i = 0; i < m_overlays.size(); ++i) {
            Widget* w = m_overlays[i].widget;
            if (!w) continue;
            const int priority = m_overlays[i].priority;
            if (priority != m_lowest_overlay_priority) {
                smallest = std::min(smallest, priority);
                continue;
            }
            // Emptied before drawing so that it draws once. Widget and priority were copied out
            // above, since a newly queued overlay may reallocate the vector.
            m_overlays[i].widget = nullptr;
            if (!m_current_graphics) continue;
            Graphics g(*m_current_graphics);
            g.translate(-m_mouse_dest_rect.x, -m_mouse_dest_rect.y);
            // Where the widget is on screen: a nested widget's own position
            // is within its parent.
            const Point a = w->absolute_position();
            g.translate(a.x, a.y);
            g.set_nearest_stretch(!three_d);
            g.set_smooth_scaling(three_d);
            w->draw_overlay_at_priority(g, priority);
        }
        m_lowest_overlay_priority = smallest;
        if (smallest == INT_MAX) {
            m_overlays.clear();
            return;
        }
        if (smallest >= up_to) return;
    }
}

}  // namespace Kiln
