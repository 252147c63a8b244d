// The retained widget tree: containers of child widgets, the widget with its
// input and drawing hooks, and the flag words the update and draw passes hand
// down the tree.
//
// Every widget is a container of children held by raw pointers: a container
// never deletes its children (except remove_all_widgets when asked), and a
// widget must be removed from its parent before it is destroyed. Everything
// here runs on the main thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"

namespace Kiln {

class Graphics;
class Image;
class Widget;
class WidgetManager;

// Bits of the flag word the passes and the hit test carry down the tree.
enum WidgetFlags : std::int32_t {
    WIDGETFLAGS_UPDATE = 1,      // the update pass calls update
    WIDGETFLAGS_MARK_DIRTY = 2,  // marked dirty at every update pass
    WIDGETFLAGS_DRAW = 4,        // the draw pass calls draw
    WIDGETFLAGS_CLIP = 8,        // drawing is clipped to the widget's rectangle
    WIDGETFLAGS_ALLOW_MOUSE = 16,
    WIDGETFLAGS_ALLOW_FOCUS = 32,
};

struct WidgetFlagChanges {
    std::int32_t add_flags = 0;
    std::int32_t remove_flags = 0;

    std::int32_t apply(std::int32_t flags) const { return (flags | add_flags) & ~remove_flags; }
};

// Handed down the update and draw passes: widgets before the base-modal
// widget in tree order get `below_flags`, the rest `above_flags`.
struct ModalFlagState {
    std::int32_t above_flags = 0;
    std::int32_t below_flags = 0;
    bool above = true;

    std::int32_t effective() const { return above ? above_flags : below_flags; }
};

class WidgetContainer {
public:
    using ChildList = std::list<Widget*>;

    WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;
    virtual ~WidgetContainer();

    virtual Rect rect() const { return Rect(x, y, width, height); }
    // Strict overlap: rectangles that only touch do not intersect.
    virtual bool intersects(const WidgetContainer* other) const;
    virtual void add_widget(Widget* w);
    virtual void remove_widget(Widget* w);
    virtual bool has_widget(const Widget* w) const;
    virtual void widget_removed(Widget* w) { (void)w; }
    virtual void remove_all_widgets(bool delete_widgets = false, bool recursive = false);
    virtual void set_focus(Widget* w) { (void)w; }
    // True when `a` comes before `b` in a depth-first walk of this subtree.
    virtual bool is_below(const Widget* a, const Widget* b) const;
    virtual void mark_all_dirty();
    virtual void bring_to_front(Widget* w);
    virtual void send_to_back(Widget* w);
    virtual void put_behind(Widget* w, Widget* ref);
    virtual void put_in_front(Widget* w, Widget* ref);
    virtual Point absolute_position() const;
    virtual void mark_child_dirty(Widget* w);
    virtual void mark_dirty();
    virtual void mark_child_dirty_full(Widget* w);
    virtual void mark_dirty_full();
    virtual void added_to_manager(WidgetManager* m);
    virtual void removed_from_manager(WidgetManager* m);
    virtual void update();
    virtual void update_all(ModalFlagState& state);
    virtual void update_with_fraction(float fraction) { (void)fraction; }
    virtual void update_with_fraction_all(ModalFlagState& state, float fraction);
    virtual void draw(Graphics& g) { (void)g; }
    virtual void draw_all(ModalFlagState& state, Graphics& g);
    virtual void system_colours_changed_all();
    virtual void system_colours_changed() {}

    const ChildList& children() const { return m_children; }
    WidgetManager* manager() const { return m_manager; }
    WidgetContainer* parent() const { return m_parent; }

    // Clears every reference the manager keeps to this widget and its
    // subtree; the widget stays in its parent's list.
    void detach_from_manager();

    std::int32_t m_last_update_frame = 0;
    // In the manager the frame counter; in a widget, how often update ran.
    std::int32_t m_update_count = 0;
    bool m_dirty = false;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // Marking this widget dirty repaints what lies below it as well.
    bool m_transparent = false;
    WidgetFlagChanges m_flag_changes;
    std::int32_t m_overlay_priority = 0;
    std::int32_t m_z_order = 0;

protected:
    friend class WidgetManager;

    // A pass walking the children. Unlinking the child a cursor stands on
    // moves the cursor to the next child and notes it, so that the pass
    // neither skips nor repeats a sibling; several passes (nested through
    // listeners) can walk one list at once.
    struct ChildCursor {
        WidgetContainer* owner;
        ChildList::iterator pos;
        bool moved = false;
        // Each pass stamps the children it has visited with its own number,
        // so that a child moved behind the cursor is not visited twice.
        std::uint64_t pass;
        explicit ChildCursor(WidgetContainer* c);
        ~ChildCursor();
        ChildCursor(const ChildCursor&) = delete;
        ChildCursor& operator=(const ChildCursor&) = delete;
        // The next child not yet visited by this pass, or null at the end.
        Widget* next();
    };

    void insert_by_z(ChildList::iterator hint, Widget* w);
    // Takes w out of the list, keeping running passes valid; returns the
    // position after it.
    ChildList::iterator unlink(ChildList::iterator it);
    ChildList::iterator find_child(const Widget* w);
    enum class Placement { front, back, behind, in_front };
    // Takes w out and inserts it again by its z-order key, starting from
    // the place asked (relative to `ref` for behind and in front).
    void reinsert(Widget* w, Placement placement, const Widget* ref);

    ChildList m_children;
    WidgetManager* m_manager = nullptr;
    WidgetContainer* m_parent = nullptr;
    std::vector<ChildCursor*> m_cursors;
    // The pass number a parent's cursor gave this widget when it visited it.
    std::uint64_t m_visit_stamp = 0;
};

class Widget : public WidgetContainer {
public:
    Widget();
    ~Widget() override;

    virtual void order_changed() {}
    virtual void set_visible(bool visible);
    // Rows of four ints (r, g, b, a) / three ints (r, g, b, opaque).
    virtual void set_colours_rgba(const int (*rows)[4], int count);
    virtual void set_colours_rgb(const int (*rows)[3], int count);
    virtual void set_colour(int index, const Color& colour);
    virtual Color colour(int index, const Color& default_colour = Color()) const;
    virtual const Color& colour_ref(int index) const;
    virtual void set_disabled(bool disabled);
    virtual void show_hand_cursor(bool on);
    virtual void resize_to_rect(const Rect& r) { resize(r.x, r.y, r.width, r.height); }
    virtual void resize(int x, int y, int w, int h);
    virtual void move(int x, int y) { resize(x, y, width, height); }
    virtual bool wants_focus() { return false; }
    virtual void draw_overlay_at_priority(Graphics& g, int priority) {
        (void)priority;
        draw_overlay(g);
    }
    virtual void draw_overlay(Graphics& g) { (void)g; }
    virtual void got_focus() { m_has_focus = true; }
    virtual void lost_focus() { m_has_focus = false; }
    virtual void key_char(wchar_t c) { (void)c; }
    virtual void key_down(int key) { (void)key; }
    virtual void key_up(int key) { (void)key; }
    virtual void mouse_enter() {}
    virtual void mouse_leave() {}
    virtual void mouse_move(int x, int y) { (void)x, (void)y; }
    // button: 0 left, 1 right, 2 middle.
    virtual void mouse_down(int x, int y, int button, int count) { (void)x, (void)y, (void)button, (void)count; }
    // clicks: 1 left, 2 left double, -1 right, -2 right double, 3 middle.
    virtual void mouse_down_with_clicks(int x, int y, int clicks);
    virtual void mouse_up(int x, int y, int button, int count) { (void)x, (void)y, (void)button, (void)count; }
    virtual void mouse_up_with_clicks(int x, int y, int clicks);
    virtual void mouse_up_at(int x, int y) { (void)x, (void)y; }
    virtual void mouse_drag(int x, int y) { (void)x, (void)y; }
    virtual void mouse_wheel(int steps) { (void)steps; }
    virtual bool accepts_point(int x, int y) {
        (void)x, (void)y;
        return true;
    }
    // Text through the Graphics' font (nothing without one). The returned
    // rectangle is what the text covers.
    virtual Rect write_centred_string_with_shadow(Graphics& g, int y, const std::wstring& text, const Color& colour,
                                                  const Color& shadow_colour, Point offset);
    virtual Rect write_centred_string(Graphics& g, int y, const std::wstring& text);
    // Colour escapes are on for the call.
    virtual int write_string(Graphics& g, const std::wstring& text, int x, int y, int width, int justification,
                             bool draw = true, int offset = 0, int length = -1);
    virtual int write_wrapped(Graphics& g, const Rect& r, const std::wstring& text, int line_spacing,
                              int justification);
    virtual int wrapped_height(Graphics& g, int width, const std::wstring& text, int line_spacing);
    virtual int digit_count(int n);
    // A number from a strip of ten digit cells, most significant first.
    virtual void draw_number(Graphics& g, int n, int x, int y, Image* digits, int spacing);
    // In parent coordinates.
    virtual bool contains(int px, int py) const;
    virtual Rect inset_rect() const;

    bool m_visible = true;
    bool m_mouse_visible = true;
    bool m_disabled = false;
    bool m_has_focus = false;
    bool m_is_down = false;
    bool m_is_over = false;
    bool m_translucent = false;
    std::vector<Color> m_colours;
    std::int32_t m_inset_left = 0, m_inset_top = 0, m_inset_right = 0, m_inset_bottom = 0;
    bool m_hand_cursor = false;
};

// Draws a string at (x, baseline y) with the Graphics' font and colour;
// nothing without a font.
void draw_text(Graphics& g, const std::wstring& text, int x, int y);

}  // namespace Kiln
