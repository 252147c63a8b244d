/*
 * Turns window messages into control events, shows tooltips and puts skinned screens on the widget
 * tree. dispatch_input builds an event from each input message, and dispatch_event first collects
 * the controls that accept it, then delivers it to them. Collection and delivery share m_takers
 * and m_current_event, so a handler must not dispatch another event. The push and pop hooks are
 * called by the base class while it applies queued changes, and they keep the modal count in step
 * with the stack.
 */
#include "tovik/kiln/gui/screen_system.h"

#include <algorithm>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "platform/window_messages.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/tooltip.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

using namespace platform;

namespace {

// A mouse move over the window's frame.
constexpr std::uint32_t WM_NCMOUSEMOVE = 0x00A0;

// The top-level widgets, topmost first.
std::vector<Kiln::Widget*> top_level_widgets(Kiln::WidgetManager* manager) {
    // Children are stored bottom first, so the reversed copy starts with the topmost.
    if (!manager) return {};
    const auto& children = manager->children();
    return std::vector<Kiln::Widget*>(children.rbegin(), children.rend());
}

// Searches depth first, so the innermost control's tooltip wins and a child without one falls back
// to its parent's. A control that is hidden, disabled or not under the point rules out its whole
// subtree.
std::shared_ptr<Tooltip> find_tooltip_in(Control& control, const math::Point2<int>& point) {
    if (!control.visible() || !control.enabled() || !control.hit(point)) return {};
    const auto& children = control.widget()->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Control* child = Control::of_widget(*it))
            if (std::shared_ptr<Tooltip> found = find_tooltip_in(*child, point)) return found;
    }
    return control.tooltip();
}

}  // namespace

ScreenSystem::ScreenSystem(Kiln::WidgetManager* widget_manager, Kiln::ResourceLoader* resources)
    : m_widget_manager(widget_manager), m_resources(resources) {}

ScreenSystem::~ScreenSystem() {
    // Without a tooltip of its own the system leaves the manager's popup alone.
    if (m_tooltip) drop_tooltip();
}

math::Point2<int> ScreenSystem::logical_point(std::uint32_t lparam) const {
    // The words are signed because a point can lie left of or above the window: a high word of
    // 0xFFF6 is y -10, not 65526.
    int x = signed_low_word(lparam), y = signed_high_word(lparam);
    if (m_widget_manager) m_widget_manager->map_mouse(x, y);
    return {x, y};
}

int ScreenSystem::application_width() const {
    if (m_widget_manager && m_widget_manager->app()) return m_widget_manager->app()->m_width;
    return screen_size().width;
}

void ScreenSystem::on_window_message(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    dispatch_input(message, wparam, lparam);
}

void ScreenSystem::dispatch_input(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    // Dropped before anything is recorded, so neither the key state nor the pointer position
    // changes either.
    if (!actions_empty()) return;
    // Bit 30 of a key message tells whether the key was already down: 0x40000001 gives 1, a first
    // press with 0x00000001 gives 0.
    const std::uint32_t repeat = (lparam >> 30) & 1u;
    switch (message) {
        case WM_NCMOUSEMOVE: hide_tooltip_if_left(logical_point(lparam)); break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            KeyPressEvent event(m_input, wparam, repeat);
            dispatch_event(event);
            // Recorded after delivery, so during the handlers m_input still holds the state from
            // before this press.
            m_input.set_key(wparam, true);
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            KeyReleaseEvent event(m_input, wparam);
            dispatch_event(event);
            m_input.set_key(wparam, false);
            break;
        }
        case WM_CHAR:
        case WM_SYSCHAR: {
            CharEvent event(m_input, static_cast<char>(wparam & 0xFFu), static_cast<std::uint8_t>(repeat));
            dispatch_event(event);
            break;
        }
        case WM_MOUSEMOVE: {
            const math::Point2<int> point = logical_point(lparam);
            hide_tooltip_if_left(point);
            // The old position must be read before it is overwritten, since the event carries the
            // difference: from (100, 50) to (104, 47) is (4, -3). Handlers already find the new
            // position in m_input.
            const math::Point2<int> previous = m_input.position();
            m_input.set_position(point);
            PositionEvent event(m_input, {point.x - previous.x, point.y - previous.y});
            dispatch_event(event);
            break;
        }
        case WM_LBUTTONDOWN: {
            SelectPressEvent event(m_input);
            dispatch_event(event);
            break;
        }
        case WM_LBUTTONUP: {
            SelectReleaseEvent event(m_input);
            dispatch_event(event);
            break;
        }
        case WM_LBUTTONDBLCLK: {
            // Windows sends the double click in place of the second button-down, so the press is
            // made up here before the open event. If a press handler queues a screen change,
            // dispatch_event drops the open event.
            SelectPressEvent press(m_input);
            dispatch_event(press);
            OpenEvent_ open(m_input);
            dispatch_event(open);
            break;
        }
        case WM_RBUTTONDOWN: {
            ContextPressEvent event(m_input);
            dispatch_event(event);
            break;
        }
        case WM_RBUTTONUP: {
            ContextReleaseEvent event(m_input);
            dispatch_event(event);
            break;
        }
        case WM_RBUTTONDBLCLK: {
            ContextPressEvent press(m_input);
            dispatch_event(press);
            ContextOpenEvent open(m_input);
            dispatch_event(open);
            break;
        }
        case WM_MBUTTONDOWN: {
            MiddlePressEvent event(m_input);
            dispatch_event(event);
            break;
        }
        case WM_MBUTTONUP: {
            MiddleReleaseEvent event(m_input);
            dispatch_event(event);
            break;
        }
        case WM_MOUSEWHEEL: {
            // The wheel turn is the signed high word of wparam: 0xFF880000 gives -120.
            WheelEvent event(m_input, signed_high_word(wparam));
            dispatch_event(event);
            break;
        }
        case WM_MOUSEHOVER: hover(logical_point(lparam)); break;
        default: break;
    }
}

void ScreenSystem::dispatch_event(events::Event& event) {
    if (!actions_empty()) return;
    // The event lives on the caller's stack, so this pointer is valid only until the call ends and
    // is cleared below.
    m_current_event = &event;
    event.set_consumer(nullptr);
    m_takers.clear();
    for (Kiln::Widget* w : top_level_widgets(m_widget_manager))
        if (Control* control = Control::of_widget(w)) collect_takers(*control);
    // Delivery starts only once the list is complete, so handlers that add or remove widgets
    // cannot disturb the walk over the tree.
    deliver_event();
    m_takers.clear();
    m_current_event = nullptr;
}

// Children are listed before their parent, which lets a screen's root see whether a child consumed
// the event. A hidden or disabled control keeps its whole subtree out. The entries are weak
// references because a handler may destroy a control that is still waiting for its turn.
void ScreenSystem::collect_takers(Control& control) {
    if (!control.visible() || !control.enabled()) return;
    const auto& children = control.widget()->children();
    std::vector<Control*> child_controls;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Control* child = Control::of_widget(*it)) child_controls.push_back(child);
    for (Control* child : child_controls) collect_takers(*child);
    if (control.accepts(*m_current_event).taken) m_takers.push_back(ControlWeakRef::make(&control));
}

void ScreenSystem::deliver_event() {
    // By index: handlers never add takers, but the list is read afresh.
    for (std::size_t i = 0; i < m_takers.size(); ++i) {
        Control* control = m_takers[i].get();
        if (!control) continue;  // destroyed by an earlier handler
        const EventResult result = control->on_event(*m_current_event);
        // Only the first taker becomes the consumer. Later ones still get the event and can check
        // consumer(): after a button took a click, the screen's root finds it set and does not
        // call on_select.
        if (result.taken && !m_current_event->consumer()) m_current_event->set_consumer(control);
    }
}

// --- Tooltips -------------------------------------------------------------------

void ScreenSystem::drop_tooltip() {
    m_tooltip.reset();
    if (m_widget_manager) m_widget_manager->drop_popup_command_widget();
}

void ScreenSystem::hover(const math::Point2<int>& point) {
    // The manager may have lost its popup in the meantime; the held tooltip is then stale and must
    // not stop a new one from showing.
    if (m_tooltip && (!m_widget_manager || !m_widget_manager->m_popup_command_widget)) m_tooltip.reset();
    // Still over the shown tooltip, so it stays where it is.
    if (m_tooltip && m_tooltip->hit(point)) return;
    std::shared_ptr<Tooltip> found = find_tooltip_control(point);
    if (!found) {
        drop_tooltip();
        return;
    }
    m_tooltip = found;
    if (m_widget_manager) {
        m_widget_manager->drop_popup_command_widget();
        m_widget_manager->set_popup_command_widget(found->widget());
    }
    place_tooltip(*found, point.x, point.y);
}

// The search ends at the first screen root even when it yields nothing. Control widgets above that
// root are searched before it, and widgets that are not controls are passed over.
std::shared_ptr<Tooltip> ScreenSystem::find_tooltip_control(const math::Point2<int>& point) {
    for (Kiln::Widget* w : top_level_widgets(m_widget_manager)) {
        Control* control = Control::of_widget(w);
        if (!control) continue;
        if (std::shared_ptr<Tooltip> found = find_tooltip_in(*control, point)) return found;
        // Tooltips of covered screens never show.
        if (dynamic_cast<ScreenControl*>(control)) break;
    }
    return {};
}

// A 100 by 20 tooltip for point (790, 50) in a width of 800 starts at x 740, is moved left to 700,
// and gets y 32. Its bottom edge at 52 lies just below the point, so the tooltip covers the cursor
// and hide_tooltip_if_left does not drop it at once.
void ScreenSystem::place_tooltip(Tooltip& tooltip, int px, int py) {
    const math::Dimensions2<int> size = tooltip.dimensions();
    int x = std::max(px - size.width / 2, 0);
    const int width = application_width();
    if (x + size.width > width) x = width - size.width;
    const int y = std::max(py - size.height + 2, 0);
    tooltip.set_position({x, y});
}

void ScreenSystem::hide_tooltip_if_left(const math::Point2<int>& point) {
    if (m_tooltip && !m_tooltip->hit(point)) drop_tooltip();
}

// --- Skinned screens -------------------------------------------------------------

void ScreenSystem::on_screen_pushed(screens::Screen* screen) {
    auto* basic = dynamic_cast<BasicScreen*>(screen);
    if (!basic) return;
    // The shade goes in before the root control so that it lies beneath it.
    basic->show_shade();
    if (m_widget_manager) m_widget_manager->add_widget(basic->control().widget());
    basic->start_push_effect();
}

void ScreenSystem::on_modal_screen_pushed(screens::Screen* screen) {
    auto* basic = dynamic_cast<BasicScreen*>(screen);
    if (!basic) return;
    basic->show_shade();
    if (m_widget_manager) m_widget_manager->add_widget(basic->control().widget());
    ++m_modal_count;
    basic->start_push_effect();
}

void ScreenSystem::on_screen_popped() {
    // The base calls this before it removes the entry, so the top is still the screen being
    // popped. A destroyed screen left null there, the cast fails and nothing is counted;
    // modal_screen_destroyed covers that case.
    auto* basic = dynamic_cast<BasicScreen*>(top_screen());
    if (!basic) return;
    if (m_widget_manager) m_widget_manager->remove_widget(basic->control().widget());
    basic->hide_shade();
    if (basic->modal()) --m_modal_count;
    basic->on_removed();
}

// --- Cursor ---------------------------------------------------------------------

namespace {
Kiln::AppBase* application(Kiln::WidgetManager* manager) {
    // The manager's own application comes first; the global one serves when there is no manager or
    // it has none.
    if (manager && manager->app()) return manager->app();
    return Kiln::gAppBase.load();
}
}  // namespace

int ScreenSystem::cursor() const {
    if (Kiln::AppBase* app = application(m_widget_manager)) return app->cursor_kind();
    return m_own_cursor;
}

void ScreenSystem::set_cursor(int kind) {
    if (kind == cursor()) return;
    if (Kiln::AppBase* app = application(m_widget_manager)) app->set_cursor_kind(kind);
    else m_own_cursor = kind;
}

void ScreenSystem::set_busy_cursor(bool flag) {
    if (!flag) {
        // Must be saved before the change, or kind 11 itself would be restored later.
        m_saved_cursor = cursor();
        set_cursor(11);
    } else {
        set_cursor(m_saved_cursor);
    }
}

void change_display_mode(bool windowed, bool use_3d) {
    if (Kiln::AppBase* app = Kiln::gAppBase.load()) app->switch_screen_mode(windowed, use_3d, false);
}

void set_custom_cursors(bool enabled) {
    if (Kiln::AppBase* app = Kiln::gAppBase.load()) app->set_custom_cursors_enabled(enabled);
}

bool is_3d_test_passed() {
    Kiln::AppBase* app = Kiln::gAppBase.load();
    // False also when no application is running.
    return app && app->is_3d_test_passed();
}

}  // namespace tovik::kiln
