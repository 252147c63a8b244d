// The root of the widget tree. Its children are the top-level widgets. It
// routes the shell's already-translated mouse and key calls to widgets (hit
// test, the widget under the cursor, the widget holding the mouse, the focus
// widget, held keys), keeps the stack of modal layers, and runs the update
// pass and the draw pass that redraws the dirty top-level widgets into the
// screen image.
//
// The application owns one manager and reaches it through WidgetTreePort.
// Main thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "framework/app/app_ports.h"
#include "framework/app/widget.h"

namespace Kiln {

class AppBase;
class Graphics;
class Image;

struct ModalRecord {
    Widget* widget = nullptr;
    Widget* previous_base_modal = nullptr;
    Widget* previous_focus = nullptr;
    WidgetFlagChanges previous_changes;
};

class WidgetManager : public WidgetContainer, public WidgetTreePort {
public:
    explicit WidgetManager(AppBase* app);
    // Deletes no widget; widgets still in the tree are left detached, so
    // that removing or destroying them later does not reach a dead manager.
    ~WidgetManager() override;

    AppBase* app() const { return m_app; }

    // --- WidgetTreePort ---
    // The screen and the mouse area: both mapping rectangles.
    void set_areas(int x, int y, int width, int height) override;
    bool update_all() override { return update_frame(); }
    using WidgetContainer::update_all;
    void update_fraction(float fraction) override { update_frame_with_fraction(fraction); }
    bool draw_screen() override;
    void mark_all_dirty() override { WidgetContainer::mark_all_dirty(); }

    // --- Tree roles ---
    void widget_removed(Widget* w) override;
    void set_focus(Widget* w) override;

    // --- Input from the shell (coordinates already mapped) ---
    void set_mouse_mapping(const Rect& dest, const Rect& source);
    void map_mouse(int& x, int& y) const;
    bool mouse_move(int x, int y);
    // clicks: 1 left, 2 left double, -1 right, -2 right double, 3 middle.
    bool mouse_down(int x, int y, int clicks);
    bool mouse_up(int x, int y, int clicks);
    bool mouse_exit(int x, int y);
    void mouse_wheel(int steps);
    bool key_down(int key);
    bool key_up(int key);
    bool key_char(wchar_t c);
    void app_got_focus();
    void app_lost_focus();
    void release_mouse();

    // --- Frame operations ---
    bool update_frame();
    bool update_frame_with_fraction(float fraction);
    void init_modal_flags(ModalFlagState& state) const;
    void set_screen_image(Image* image) { m_screen_image = image; }
    Image* screen_image() const { return m_screen_image; }

    // --- Modal layers ---
    void add_base_modal(Widget* w, const WidgetFlagChanges& changes);
    void add_base_modal_default(Widget* w) { add_base_modal(w, m_default_below_modal_changes); }
    void remove_base_modal(Widget* w);

    // --- Popup-command widget ---
    void set_popup_command_widget(Widget* w);
    void drop_popup_command_widget();

    // --- Overlays: drawn after the widgets, lowest priority first; a
    // widget whose overlay priority is above a pending one draws those
    // first. Queued while the screen is drawn.
    void add_deferred_overlay(Widget* w, int priority);
    void draw_overlays(int up_to);

    // --- Hit test and cursor ---
    // The widget under (x, y) in manager coordinates and the point in its own
    // coordinates; a disabled widget there counts as none.
    Widget* widget_at(int x, int y, int* local_x = nullptr, int* local_y = nullptr);
    void mouse_position(int x, int y);
    void recheck_mouse();

    // --- Keys ---
    bool key_held(int key) const { return key >= 0 && key < 255 && m_keys[key]; }
    void clear_keys();

    // Fields the shell and the widgets read.
    AppBase* m_app = nullptr;
    Image* m_screen_image = nullptr;
    Graphics* m_current_graphics = nullptr;
    Widget* m_popup_command_widget = nullptr;
    struct DeferredOverlay {
        Widget* widget;
        int priority;
    };
    std::vector<DeferredOverlay> m_overlays;
    std::int32_t m_lowest_overlay_priority = INT_MAX;
    bool m_app_has_focus = true;
    Widget* m_focus_widget = nullptr;
    Widget* m_captured_widget = nullptr;
    Widget* m_over_widget = nullptr;
    Widget* m_base_modal_widget = nullptr;
    WidgetFlagChanges m_below_modal_changes;
    WidgetFlagChanges m_default_below_modal_changes{0, WIDGETFLAGS_ALLOW_MOUSE | WIDGETFLAGS_ALLOW_FOCUS};
    std::vector<ModalRecord> m_modal_stack;
    Rect m_mouse_dest_rect;
    Rect m_mouse_source_rect;
    bool m_mouse_in_window = false;
    std::int32_t m_last_x = 0, m_last_y = 0;
    // 1 left, 2 right, 4 middle: held on the captured widget.
    std::int32_t m_down_buttons = 0;
    bool m_keys[255] = {};
    std::int32_t m_default_flags = WIDGETFLAGS_UPDATE | WIDGETFLAGS_DRAW | WIDGETFLAGS_CLIP |
                                   WIDGETFLAGS_ALLOW_MOUSE | WIDGETFLAGS_ALLOW_FOCUS;

private:
    Widget* find_widget_at(WidgetContainer* c, int x, int y, std::int32_t flags, int& local_x, int& local_y);
    void set_base_modal(Widget* w, const WidgetFlagChanges& changes);
    void mouse_drag(int x, int y);
    // The cursor position of a press or release.
    void note_position(int x, int y);
    void enter_widget(Widget* w);
    void leave_widget(Widget* w);
    // Clears the over widget and lets the old one leave.
    void drop_over_widget();
    void release_held_buttons(Widget* w, int bits);
    bool draws_3d() const;
};

}  // namespace Kiln
