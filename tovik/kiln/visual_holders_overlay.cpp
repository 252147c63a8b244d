// The widget of the overlay of rectangle holders (KilnVisualHoldersManager).
#include <algorithm>
#include <limits>

#include "framework/app/app_base.h"
#include "framework/app/widget.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/graphics.h"
#include "tovik/kiln/property_kiln.h"

namespace tovik::kiln {

// Lets the mouse find, highlight and drag the manager's rectangle holders. Mouse events ask the
// manager which holder lies under the pointer and keep the answer in m_hovered or m_dragged, which
// draw then reads. Both are unowned pointers, so a holder must be removed from the manager before
// it is destroyed.
class KilnVisualHoldersManager::Impl : public Kiln::Widget {
public:
    // In front of every other widget, also of those added after it.
    explicit Impl(KilnVisualHoldersManager& owner) : m_owner(owner) { m_z_order = std::numeric_limits<int>::max(); }

    void mouse_move(int x, int y) override {
        RectanglePropertyHolderBase* hovered = m_owner.holder_at(x, y);
        // Repaints only when another holder, or none, comes under the pointer.
        if (hovered != m_hovered) mark_dirty();
        m_hovered = hovered;
    }

    void mouse_down(int x, int y, int button, int count) override {
        (void)count;
        if (button != 0) return;
        // Null over empty space, which makes the following drag events move nothing.
        m_dragged = m_owner.holder_at(x, y);
        m_last_mouse = {x, y};
        mark_dirty();
    }

    void mouse_drag(int x, int y) override {
        if (m_dragged) {
            const math::Point2<int> p = m_dragged->position();
            // Moves by the step since the last event: position 100,50 with the mouse going from
            // 10,10 to 15,8 gives 105,48. It uses position, not absolute_position, because
            // set_position takes the same coordinates.
            m_dragged->set_position({p.x + (x - m_last_mouse.x), p.y + (y - m_last_mouse.y)});
            mark_dirty();
        }
        // Updated on every event, so that each step is added once.
        m_last_mouse = {x, y};
    }

    void mouse_up(int x, int y, int button, int count) override {
        (void)x, (void)y, (void)count;
        if (button != 0) return;
        m_dragged = nullptr;
        mark_dirty();
    }

    void draw(Kiln::Graphics& g) override {
        // The dragged holder wins, as a fast pointer may leave its rectangle.
        RectanglePropertyHolderBase* holder = m_dragged ? m_dragged : m_hovered;
        if (!holder) return;
        const Kiln::Color saved = g.get_color();
        const math::Point2<int> at = holder->absolute_position();
        const math::Dimensions2<int> size = holder->dimensions();
        g.set_color(Kiln::Color(255, 255, 255, m_dragged ? 25 : 75));
        g.fill_rect(at.x, at.y, size.width - 1, size.height - 1);
        g.set_color(Kiln::Color(255, 0, 0));
        g.draw_rect(at.x, at.y, size.width - 1, size.height - 1);
        // Puts back the caller's colour, which the graphics object would otherwise keep as red.
        g.set_color(saved);
    }

    // Clears the pointers that draw and mouse_drag would otherwise follow into a removed holder.
    void forget(RectanglePropertyHolderBase* holder) {
        if (m_dragged == holder) m_dragged = nullptr;
        if (m_hovered == holder) m_hovered = nullptr;
    }

    KilnVisualHoldersManager& m_owner;
    bool m_shown = false;
    RectanglePropertyHolderBase* m_dragged = nullptr;
    RectanglePropertyHolderBase* m_hovered = nullptr;
    math::Point2<int> m_last_mouse{0, 0};
};

KilnVisualHoldersManager::KilnVisualHoldersManager() : m_impl(std::make_unique<Impl>(*this)) {}

KilnVisualHoldersManager::~KilnVisualHoldersManager() {
    // The tree holds a plain pointer to the widget, so it must let go before m_impl deletes it.
    // Without a parent there is nothing to undo.
    if (Kiln::WidgetContainer* tree = m_impl->parent()) tree->remove_widget(m_impl.get());
}

void KilnVisualHoldersManager::add_holder(RectanglePropertyHolderBase* holder) {
    // Prevents duplicates and moves a known holder to the end, where holder_at looks first. It
    // also ends a drag of that holder.
    remove_holder(holder);
    m_holders.push_back(holder);
}

void KilnVisualHoldersManager::remove_holder(RectanglePropertyHolderBase* holder) {
    // Compares pointers only, so an unknown holder is harmless.
    m_holders.erase(std::remove(m_holders.begin(), m_holders.end(), holder), m_holders.end());
    m_impl->forget(holder);
}

RectanglePropertyHolderBase* KilnVisualHoldersManager::holder_at(int x, int y) const {
    // Searches from the last added, so the newest of overlapping holders wins. Right and bottom
    // edges are outside: x 10 with width 5 covers 10 to 14. A hidden holder is passed over and
    // those below it are still tried.
    for (auto it = m_holders.rbegin(); it != m_holders.rend(); ++it) {
        RectanglePropertyHolderBase* holder = *it;
        const math::Point2<int> at = holder->absolute_position();
        const math::Dimensions2<int> size = holder->dimensions();
        if (x >= at.x && x < at.x + size.width && y >= at.y && y < at.y + size.height && holder->shown())
            return holder;
    }
    return nullptr;
}

void KilnVisualHoldersManager::show() {
    Kiln::AppBase* app = Kiln::gAppBase.load();
    if (!app || !app->widget_tree()) return;
    show(*app->widget_tree(), app->m_width, app->m_height);
}

void KilnVisualHoldersManager::show(Kiln::WidgetContainer& tree, int width, int height) {
    // A second call changes nothing, not even the size; hide first to show it with another one.
    if (m_impl->m_shown) return;
    m_impl->resize(0, 0, width, height);
    tree.add_widget(m_impl.get());
    m_impl->m_shown = true;
}

void KilnVisualHoldersManager::hide() {
    if (!m_impl->m_shown) return;
    if (Kiln::WidgetContainer* tree = m_impl->parent()) tree->remove_widget(m_impl.get());
    m_impl->m_shown = false;
    // Ends a drag that was under way, since its mouse_up may not arrive once the widget has left
    // the tree.
    m_impl->m_dragged = nullptr;
}

bool KilnVisualHoldersManager::shown() const { return m_impl->m_shown; }

Kiln::Widget& KilnVisualHoldersManager::widget() const { return *m_impl; }

}  // namespace tovik::kiln
