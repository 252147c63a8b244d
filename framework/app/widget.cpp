/*
 * Keeps the widget tree and runs the passes that update, draw and recolour it. A container holds
 * its children in one list sorted by z order, from back to front; add_widget and remove_widget
 * also tie them to the manager. The passes walk that list with a ChildCursor, which unlink keeps
 * valid when a child is removed or reordered on the way. Dirty marks climb from a widget to the
 * top-level container, where overlapping siblings are marked as well, and drawing clears them. The
 * rest serves single widgets: visibility, colours, size, and helpers for text and numbers.
 */
#include "framework/app/widget.h"

#include <algorithm>
#include <cstdlib>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"

namespace Kiln {

namespace {

// Applies a container's flag changes to both words of the pass state and
// gives the words back when the container is done, also when an exception
// passes through.
class FlagScope {
public:
    // The old words are saved by the initialisers before the body changes them. The state's above
    // mark is not saved, so it stays set for the rest of the pass once a container has set it.
    FlagScope(ModalFlagState& state, const WidgetFlagChanges& changes)
        : m_state(state), m_above(state.above_flags), m_below(state.below_flags) {
        state.above_flags = changes.apply(state.above_flags);
        state.below_flags = changes.apply(state.below_flags);
    }
    ~FlagScope() {
        m_state.above_flags = m_above;
        m_state.below_flags = m_below;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    ModalFlagState& m_state;
    std::int32_t m_above, m_below;
};

// Gives each cursor its own number, counting from 1, so that a child's stamp tells whether this
// very pass has visited it.
std::uint64_t next_pass_number() {
    static std::uint64_t counter = 0;
    return ++counter;
}

}  // namespace

// --- Child cursors ---

WidgetContainer::ChildCursor::ChildCursor(WidgetContainer* c)
    : owner(c), pos(c->m_children.begin()), pass(next_pass_number()) {
    // Registered with the owner so that unlink can find the cursors standing on a child. The
    // container must outlive the cursor, whose destructor goes back to this list.
    owner->m_cursors.push_back(this);
}

WidgetContainer::ChildCursor::~ChildCursor() {
    auto& list = owner->m_cursors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Returns the children from back to front and null at the end. The stamp keeps a child from being
// visited twice: if B in A, B, C is brought to the front during its visit, the cursor moves to C,
// the list becomes A, C, B, and B is then skipped.
Widget* WidgetContainer::ChildCursor::next() {
    // The cursor stays on the child being visited until the next call, so
    // that unlinking that child moves the cursor on instead of leaving it
    // on a dead position.
    if (!moved && pos != owner->m_children.end() && (*pos)->m_visit_stamp == pass) ++pos;
    moved = false;
    while (pos != owner->m_children.end() && (*pos)->m_visit_stamp == pass) ++pos;
    if (pos == owner->m_children.end()) return nullptr;
    (*pos)->m_visit_stamp = pass;
    return *pos;
}

// --- Container ---

WidgetContainer::~WidgetContainer() {
    // The children live on; they must not keep pointing at this container.
    for (Widget* w : m_children) {
        if (w->m_parent == this) w->m_parent = nullptr;
    }
}

bool WidgetContainer::intersects(const WidgetContainer* o) const {
    // Strict comparisons make edges that merely touch no overlap: a widget at 0 with width 10 does
    // not meet one at 10.
    return x < o->x + o->width && y < o->y + o->height && o->x < x + width && o->y < y + height;
}

WidgetContainer::ChildList::iterator WidgetContainer::find_child(const Widget* w) {
    return std::find(m_children.begin(), m_children.end(), w);
}

bool WidgetContainer::has_widget(const Widget* w) const {
    return std::find(m_children.begin(), m_children.end(), w) != m_children.end();
}

// Keeps the list sorted by z order; the hint only chooses the place among children with the same
// key. With keys 0, 0, 5 and a new 0, a hint at the end gives the place just before the 5, and a
// hint at the beginning gives the very first place.
void WidgetContainer::insert_by_z(ChildList::iterator hint, Widget* w) {
    const auto begin = m_children.begin();
    const auto end = m_children.end();
    auto it = hint;
    while (it != end && (*it)->m_z_order < w->m_z_order) ++it;
    if (it != end && (it == begin || (*it)->m_z_order == w->m_z_order)) {
        m_children.insert(it, w);
        return;
    }
    // Walk back from the first larger key (or the end) to the last child
    // whose key is not larger.
    while (it != begin) {
        auto previous = std::prev(it);
        if ((*previous)->m_z_order <= w->m_z_order) {
            m_children.insert(it, w);
            return;
        }
        it = previous;
    }
    // Reached when the list is empty or when the children passed on the way back all have larger
    // keys.
    m_children.push_front(w);
}

// Cursors on the child are moved to its successor before the erase. The moved mark tells next()
// that the successor has not been visited yet, and tells draw_all that the child it was drawing
// has left its place.
WidgetContainer::ChildList::iterator WidgetContainer::unlink(ChildList::iterator it) {
    auto after = std::next(it);
    for (ChildCursor* c : m_cursors) {
        if (c->pos == it) {
            c->pos = after;
            c->moved = true;
        }
    }
    return m_children.erase(it);
}

void WidgetContainer::add_widget(Widget* w) {
    if (!w || has_widget(w)) return;
    // A widget lives in one list at a time: taking it from its old parent
    // keeps that parent from holding a pointer it no longer owns the role of.
    if (w->m_parent) w->m_parent->remove_widget(w);
    // With the hint at the end, w lands in front of the children that share its z order.
    insert_by_z(m_children.end(), w);
    w->m_manager = m_manager;
    w->m_parent = this;
    if (m_manager) {
        w->added_to_manager(m_manager);
        w->mark_dirty_full();
        // The new widget may lie under a resting cursor, so the manager looks again without
        // waiting for a mouse movement.
        m_manager->recheck_mouse();
    }
    mark_dirty();
}

void WidgetContainer::remove_widget(Widget* w) {
    if (!w || !has_widget(w)) return;
    // Detaching comes while w still has its parent and its place in the list: it marks the area w
    // covered as dirty, and the search for what lies beneath starts from that place. The caller
    // keeps the widget; nothing is deleted here.
    w->detach_from_manager();
    w->m_parent = nullptr;
    // Detaching runs the widget's leave, release and focus hooks, which may
    // already have taken it out.
    auto it = find_child(w);
    if (it != m_children.end()) unlink(it);
}

void WidgetContainer::remove_all_widgets(bool delete_widgets, bool recursive) {
    // Takes the front child anew each time, as the hooks run by remove_widget may change the list
    // and would upset an iterator. With recursive set, the child's own subtree is emptied before
    // the child is deleted.
    while (!m_children.empty()) {
        Widget* w = m_children.front();
        remove_widget(w);
        if (recursive) w->remove_all_widgets(delete_widgets, recursive);
        if (delete_widgets) delete w;
    }
}

// Searches depth first from back to front, a parent before its children, which is the order of
// drawing. The first of the two to be met counts as below, so the answer is also true when a is
// found and b is not in the tree.
bool WidgetContainer::is_below(const Widget* a, const Widget* b) const {
    // 1: a met first, 2: b met first, 0: neither yet.
    struct Walk {
        static int run(const WidgetContainer* c, const Widget* a, const Widget* b) {
            for (const Widget* w : c->m_children) {
                if (w == a) return 1;
                if (w == b) return 2;
                if (int r = run(w, a, b)) return r;
            }
            return 0;
        }
    };
    return Walk::run(this, a, b) == 1;
}

void WidgetContainer::mark_all_dirty() {
    mark_dirty();
    for (Widget* w : m_children) {
        // Set directly, so that the mark_dirty() inside the child's own call finds it already
        // marked and does not climb the tree again.
        w->m_dirty = true;
        w->mark_all_dirty();
    }
}

// Moves w among its equals; the z order still rules, so a child with key 0 brought to the front
// stays behind one with key 5.
void WidgetContainer::reinsert(Widget* w, Placement placement, const Widget* ref) {
    auto it = find_child(w);
    if (it == m_children.end()) return;
    unlink(it);
    auto hint = m_children.end();
    if (placement == Placement::back) {
        hint = m_children.begin();
    } else if (placement == Placement::behind || placement == Placement::in_front) {
        // A reference that is not a child sends w to the front.
        hint = find_child(ref);
        // insert_by_z puts w before the hint, so the hint is the child after ref. To put C in
        // front of A in A, B, C, the hint is B and the result is A, C, B.
        if (placement == Placement::in_front && hint != m_children.end()) ++hint;
    }
    insert_by_z(hint, w);
    w->order_changed();
}

void WidgetContainer::bring_to_front(Widget* w) { reinsert(w, Placement::front, nullptr); }

void WidgetContainer::send_to_back(Widget* w) { reinsert(w, Placement::back, nullptr); }

void WidgetContainer::put_behind(Widget* w, Widget* ref) { reinsert(w, Placement::behind, ref); }

void WidgetContainer::put_in_front(Widget* w, Widget* ref) { reinsert(w, Placement::in_front, ref); }

// Adds up the offsets to the top; the position of the topmost container counts too.
Point WidgetContainer::absolute_position() const {
    if (!m_parent) return Point{x, y};
    const Point p = m_parent->absolute_position();
    return Point{p.x + x, p.y + y};
}

void WidgetContainer::mark_dirty() {
    // The cast holds because add_widget, which sets m_parent, takes nothing but widgets.
    if (m_parent) m_parent->mark_child_dirty(static_cast<Widget*>(this));
    else m_dirty = true;
}

void WidgetContainer::mark_dirty_full() {
    if (m_parent) m_parent->mark_child_dirty_full(static_cast<Widget*>(this));
    else m_dirty = true;
}

void WidgetContainer::mark_child_dirty(Widget* w) {
    // Ends the recursion between overlapping siblings, and spares the climb when the mark is
    // already there.
    if (w->m_dirty) return;
    mark_dirty();
    w->m_dirty = true;
    // Overlaps are worked out only in the top-level container. A nested one has already passed the
    // mark up through mark_dirty(), so its own place among its siblings is examined further up.
    if (m_parent) return;
    if (w->m_transparent) {
        mark_child_dirty_full(w);
        return;
    }
    auto it = find_child(w);
    if (it == m_children.end()) return;
    // What lies above and overlaps is drawn over w, so it is drawn again.
    for (++it; it != m_children.end(); ++it) {
        if ((*it)->m_visible && (*it)->intersects(w)) mark_child_dirty(*it);
    }
}

// For a widget whose surroundings must be repainted as well, because it moves, hides or lets them
// show through. There is no early return for a dirty w: its own mark says nothing about what lies
// beneath.
void WidgetContainer::mark_child_dirty_full(Widget* w) {
    mark_dirty_full();
    w->m_dirty = true;
    if (m_parent) return;
    auto it = find_child(w);
    if (it == m_children.end()) return;
    // Cut to the container, so that an opaque sibling has to cover just the part that can be seen.
    const Rect area = w->rect().intersect(Rect(0, 0, width, height));
    // Down: repaint what shows through w, until an opaque sibling covers
    // the whole area.
    for (auto down = it; down != m_children.begin();) {
        --down;
        Widget* c = *down;
        if (!c->m_visible) continue;
        // contains() excludes the right and bottom edges, hence the -1: an area at 10 with width
        // 20 has its last column at 29. Both corners inside one rectangle mean that the whole area
        // is inside.
        if (!c->m_translucent && !c->m_transparent && c->contains(area.x, area.y) &&
            c->contains(area.x + area.width - 1, area.y + area.height - 1)) {
            c->mark_dirty();
            break;
        }
        if (c->intersects(w)) mark_child_dirty(c);
    }
    // Starts at w itself, which is already marked and so returns at once.
    for (auto up = it; up != m_children.end(); ++up) {
        if ((*up)->m_visible && (*up)->intersects(w)) mark_child_dirty(*up);
    }
}

void WidgetContainer::added_to_manager(WidgetManager* m) {
    for (Widget* w : m_children) {
        // Set before the hook runs, so that the child can use its manager there; the call then
        // carries the manager down the subtree.
        w->m_manager = m;
        w->added_to_manager(m);
        mark_dirty();
    }
}

void WidgetContainer::removed_from_manager(WidgetManager* m) {
    for (Widget* w : m_children) {
        m->widget_removed(w);
        w->removed_from_manager(m);
        // Cleared after the hooks, which may still need the manager.
        w->m_manager = nullptr;
    }
    if (m->m_popup_command_widget == this) m->m_popup_command_widget = nullptr;
}

void WidgetContainer::detach_from_manager() {
    if (!m_manager) return;
    for (Widget* w : m_children) w->detach_from_manager();
    // Kept in a local, as the steps below go on using the manager whatever happens to the member.
    WidgetManager* m = m_manager;
    Widget* self = static_cast<Widget*>(this);
    m->widget_removed(self);
    // These records name widgets to return to when a modal widget ends. Entries for this widget
    // are cleared so that they cannot point to it after it is gone.
    for (auto& record : m->m_modal_stack) {
        if (record.previous_base_modal == self) record.previous_base_modal = nullptr;
        if (record.previous_focus == self) record.previous_focus = nullptr;
    }
    removed_from_manager(m);
    if (m_parent) m_parent->mark_child_dirty_full(self);
    m_manager = nullptr;
}

void WidgetContainer::update() { ++m_update_count; }

void WidgetContainer::update_all(ModalFlagState& state) {
    FlagScope scope(state, m_flag_changes);
    const std::int32_t f = state.effective();
    if (f & WIDGETFLAGS_MARK_DIRTY) mark_dirty();
    if (!m_manager) return;
    // The stamp limits update() to one call per manager count, even if the widget is reached a
    // second time, for example after moving to another container during the pass.
    if ((f & WIDGETFLAGS_UPDATE) && m_last_update_frame != m_manager->m_update_count) {
        m_last_update_frame = m_manager->m_update_count;
        update();
    }
    ChildCursor cursor(this);
    while (Widget* w = cursor.next()) {
        // The manager is tested again for each child, as an earlier child's update may have taken
        // this container out. Children met from the base modal widget on are handled with the
        // above mark set.
        if (m_manager && w == m_manager->m_base_modal_widget) state.above = true;
        w->update_all(state);
    }
}

// Goes through the tree like update_all, but without the limit of one call per count, so
// update_with_fraction() runs on each pass whose flags allow it.
void WidgetContainer::update_with_fraction_all(ModalFlagState& state, float fraction) {
    FlagScope scope(state, m_flag_changes);
    if (state.effective() & WIDGETFLAGS_UPDATE) update_with_fraction(fraction);
    ChildCursor cursor(this);
    while (Widget* w = cursor.next()) {
        if (m_manager && w == m_manager->m_base_modal_widget) state.above = true;
        w->update_with_fraction_all(state, fraction);
    }
}

void WidgetContainer::draw_all(ModalFlagState& state, Graphics& g) {
    // Overlays waiting at a lower priority are drawn first, so that this container comes out on
    // top of them.
    if (m_manager && m_overlay_priority > m_manager->m_lowest_overlay_priority)
        m_manager->draw_overlays(m_overlay_priority);
    FlagScope scope(state, m_flag_changes);
    const std::int32_t f = state.effective();
    if (f & WIDGETFLAGS_CLIP) g.clip_rect(0, 0, width, height);
    if (m_children.empty()) {
        if (f & WIDGETFLAGS_DRAW) draw(g);
        return;
    }
    if (f & WIDGETFLAGS_DRAW) {
        // The children's contexts are made from g, so whatever draw() changes in it must be undone
        // first. Without children nothing is derived from g here, and the branch above skips the
        // saving.
        g.save_state();
        draw(g);
        g.restore_state();
    }
    ChildCursor cursor(this);
    while (Widget* w = cursor.next()) {
        if (!w->m_visible) {
            // Nothing of it is on screen, so nothing is owed: a mark left
            // standing would stop the marking of its showing again from
            // reaching the top level.
            w->m_dirty = false;
            continue;
        }
        if (m_manager && w == m_manager->m_base_modal_widget) state.above = true;
        // A context of its own for each child keeps the translation and clipping of one from
        // reaching the next.
        Graphics child_graphics(g);
        child_graphics.translate(w->x, w->y);
        w->draw_all(state, child_graphics);
        // A widget removed while it drew may be gone already.
        if (!cursor.moved) w->m_dirty = false;
    }
}

void WidgetContainer::system_colours_changed_all() {
    system_colours_changed();
    ChildCursor cursor(this);
    while (Widget* w = cursor.next()) w->system_colours_changed_all();
}

// --- Widget ---

Widget::Widget() = default;

Widget::~Widget() = default;

void Widget::set_visible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    // Showing paints the widget itself, with whatever lies over it; hiding uncovers what lies
    // beneath, which takes the full mark.
    if (visible) mark_dirty();
    else mark_dirty_full();
    if (m_manager) m_manager->recheck_mouse();
}

void Widget::set_colours_rgba(const int (*rows)[4], int count) {
    m_colours.clear();
    for (int i = 0; i < count; ++i) set_colour(i, Color(rows[i][0], rows[i][1], rows[i][2], rows[i][3]));
    mark_dirty();
}

void Widget::set_colours_rgb(const int (*rows)[3], int count) {
    m_colours.clear();
    for (int i = 0; i < count; ++i) set_colour(i, Color(rows[i][0], rows[i][1], rows[i][2], 255));
    mark_dirty();
}

void Widget::set_colour(int index, const Color& colour) {
    if (index < 0) return;
    // Grows the table up to the index: setting index 5 in an empty table makes six entries, the
    // first five default colours.
    if (std::size_t(index) >= m_colours.size()) m_colours.resize(std::size_t(index) + 1);
    m_colours[std::size_t(index)] = colour;
    mark_dirty();
}

Color Widget::colour(int index, const Color& default_colour) const {
    if (index < 0 || std::size_t(index) >= m_colours.size()) return default_colour;
    return m_colours[std::size_t(index)];
}

// Unlike colour(), this hands out a reference into the table, which holds until the table is
// refilled or grows. An index outside it gives the shared black.
const Color& Widget::colour_ref(int index) const {
    if (index < 0 || std::size_t(index) >= m_colours.size()) return black_color;
    return m_colours[std::size_t(index)];
}

void Widget::set_disabled(bool disabled) {
    if (disabled == m_disabled) return;
    m_disabled = disabled;
    // The widget stays in the tree, but the manager is told to treat it as removed, so that it
    // does not go on dealing with a disabled widget.
    if (disabled && m_manager) m_manager->widget_removed(this);
    mark_dirty();
    if (!disabled && m_manager) {
        // The cursor position is in manager coordinates, so the test uses
        // where the widget is on screen, not within its parent.
        const Point a = absolute_position();
        // Replays the last known cursor position, so that a widget enabled under a resting cursor
        // is noticed at once.
        const int cx = m_manager->m_last_x, cy = m_manager->m_last_y;
        if (cx >= a.x && cx < a.x + width && cy >= a.y && cy < a.y + height) m_manager->mouse_position(cx, cy);
    }
}

void Widget::show_hand_cursor(bool on) {
    if (m_manager && m_manager->app()) m_manager->app()->set_cursor_kind(on ? 1 : 0);
}

void Widget::resize(int nx, int ny, int w, int h) {
    if (nx == x && ny == y && w == width && h == height) return;
    // Marked while the fields still hold the old rectangle, as what lay beneath the old place has
    // to be repainted.
    mark_dirty_full();
    x = nx;
    y = ny;
    width = w;
    height = h;
    mark_dirty();
    if (m_manager) m_manager->recheck_mouse();
}

// The clicks value also carries the button: 3 means button 2 with one click, other values from 0
// up mean button 0 with that count, and negative ones mean button 1, so -2 is two clicks of button
// 1.
void Widget::mouse_down_with_clicks(int mx, int my, int clicks) {
    if (clicks == 3) mouse_down(mx, my, 2, 1);
    else if (clicks >= 0) mouse_down(mx, my, 0, clicks);
    else mouse_down(mx, my, 1, -clicks);
}

void Widget::mouse_up_with_clicks(int mx, int my, int clicks) {
    mouse_up_at(mx, my);
    if (clicks == 3) mouse_up(mx, my, 2, 1);
    else if (clicks >= 0) mouse_up(mx, my, 0, clicks);
    else mouse_up(mx, my, 1, -clicks);
}

void draw_text(Graphics& g, const std::wstring& text, int tx, int ty) {
    if (g.font) g.font->draw_string(g, tx, ty, text, g.color, g.clip);
}

Rect Widget::write_centred_string(Graphics& g, int ty, const std::wstring& text) {
    Font* font = g.font;
    if (!font) return Rect();
    const int w = font->string_width(text);
    // A width of 200 and a text of 60 give 70; a text wider than the widget starts left of it, at
    // a negative position. ty is the baseline, so the returned rectangle begins one ascent higher.
    const int tx = (width - w) / 2;
    draw_text(g, text, tx, ty);
    return Rect(tx, ty - font->ascent(), w, font->height());
}

Rect Widget::write_centred_string_with_shadow(Graphics& g, int ty, const std::wstring& text, const Color& colour,
                                              const Color& shadow_colour, Point offset) {
    Font* font = g.font;
    if (!font) return Rect();
    const int w = font->string_width(text);
    const int tx = (width - w) / 2;
    // The shadow is drawn first so that the text covers it. The context is left with the text
    // colour.
    g.set_color(shadow_colour);
    draw_text(g, text, tx + offset.x, ty + offset.y);
    g.set_color(colour);
    draw_text(g, text, tx, ty);
    // Covers text and shadow together: an offset of (2, -3) keeps the left edge, raises the top by
    // 3, and adds 2 to the width and 3 to the height.
    return Rect(tx + std::min(offset.x, 0), ty + std::min(offset.y, 0) - font->ascent(), w + std::abs(offset.x),
                font->height() + std::abs(offset.y));
}

int Widget::write_string(Graphics& g, const std::wstring& text, int tx, int ty, int w, int justification, bool draw,
                         int offset, int length) {
    // Colour escapes are on for this call whatever the caller had set, and the caller's setting is
    // put back afterwards.
    const bool escapes = g.color_escapes;
    g.color_escapes = true;
    const int result = g.write_string(text, tx, ty, w, justification, draw, offset, length);
    g.color_escapes = escapes;
    return result;
}

int Widget::write_wrapped(Graphics& g, const Rect& r, const std::wstring& text, int line_spacing, int justification) {
    const bool escapes = g.color_escapes;
    g.color_escapes = true;
    const int result = g.write_word_wrapped(r, text, line_spacing, justification);
    g.color_escapes = escapes;
    return result;
}

int Widget::wrapped_height(Graphics& g, int w, const std::wstring& text, int line_spacing) {
    // Measured on a context that draws nowhere.
    Graphics measure(nullptr);
    measure.font = g.font;
    measure.color_escapes = g.color_escapes;
    return measure.write_word_wrapped(Rect(0, 0, w, 0), text, line_spacing, -1);
}

int Widget::digit_count(int n) {
    int count = 1;
    // The power is a long long because it must exceed n to end the loop: for 2147483647 it reaches
    // 10000000000, and the count is 10. Zero and negative numbers give 1.
    for (long long power = 10; power <= n; power *= 10) ++count;
    return count;
}

// The image holds the ten digits side by side in equal cells. A digit is picked by shifting the
// image left and clipping to one cell: for 305 with cells of 12 and a spacing of 1, the digits
// stand at offsets 0, 13 and 26, and the 3 is drawn with the image shifted by 36.
void Widget::draw_number(Graphics& g, int n, int nx, int ny, Image* digits, int spacing) {
    if (!digits) return;
    const int cell = digits->get_width() / 10;
    const int count = digit_count(n);
    long long divisor = 1;
    for (int i = 1; i < count; ++i) divisor *= 10;
    int offset = 0;
    for (int i = 0; i < count; ++i, divisor /= 10) {
        const int digit = int((n / divisor) % 10);
        // A fresh context for each digit, so that its clip does not cut into the next one.
        auto clipped = g.allocate();
        clipped->clip_rect(nx + offset, ny, cell, digits->get_height());
        clipped->draw_image(digits, nx + offset - cell * digit, ny);
        offset += cell + spacing;
    }
}

// In the parent's coordinates, with the right and bottom edges outside: x 10 and width 5 take in
// 10 to 14.
bool Widget::contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }

Rect Widget::inset_rect() const {
    return Rect(x + m_inset_left, y + m_inset_top, width - m_inset_left - m_inset_right,
                height - m_inset_top - m_inset_bottom);
}

}  // namespace Kiln
