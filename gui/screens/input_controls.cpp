/*
 * Turns input events into calls of plain handlers through two child controls. InputControl accepts
 * every input kind listed in is_input_event, forwards some of them and returns an empty result,
 * whereas DummyAnyKeyScreenControl returns true for the presses it acts on.
 */
#include "gui/screens/input_controls.h"

#include "gui/screens/accessors.h"
#include "gui/screens/screen_system.h"
#include "tovik/kiln/gui/events.h"

namespace tovik::game::gui {

namespace {

// The fold stops at the first type that matches. A dynamic_cast also matches derived classes, so
// naming KeyEvent covers the key events derived from it.
template <class... T>
bool is_one_of(const kiln::events::Event& event) {
    return (... || (dynamic_cast<const T*>(&event) != nullptr));
}

// An event that already has a consumer is not reported again, and an unset handler is passed over.
void call_when_free(const kiln::events::Event& event, const std::function<void()>& handler) {
    if (!event.consumer() && handler) handler();
}

constexpr std::uint32_t space_key = 32;

}  // namespace

InputControl::InputControl() = default;
InputControl::~InputControl() = default;

void InputControl::attach_to(kiln::Control& parent) { parent.add_child(*this); }
void InputControl::set_on_key_press(std::function<void(int)> handler) { m_on_key_press = std::move(handler); }
void InputControl::set_on_select_press(std::function<void()> handler) { m_on_select_press = std::move(handler); }
void InputControl::set_on_select_release(std::function<void()> handler) { m_on_select_release = std::move(handler); }
void InputControl::set_on_context_press(std::function<void()> handler) { m_on_context_press = std::move(handler); }
void InputControl::set_on_context_release(std::function<void()> handler) {
    m_on_context_release = std::move(handler);
}

bool is_input_event(const kiln::events::Event& event) {
    using namespace kiln;
    return is_one_of<PositionEvent, SelectPressEvent, SelectReleaseEvent, ContextPressEvent, ContextReleaseEvent,
                     WheelEvent, MiddlePressEvent, MiddleReleaseEvent, CharEvent, KeyPressEvent, KeyReleaseEvent>(event);
}

// Wider than what on_event forwards: moves, wheel, middle button, characters and key releases are
// accepted but call no handler.
kiln::EventResult InputControl::accepts(const kiln::events::Event& event) { return {is_input_event(event)}; }

kiln::EventResult InputControl::on_event(kiln::events::Event& event) {
    if (auto* key = dynamic_cast<kiln::KeyPressEvent*>(&event)) {
        // Checked here and not through call_when_free, because this handler takes the key code.
        if (!event.consumer() && m_on_key_press) m_on_key_press(static_cast<int>(key->key()));
    } else if (dynamic_cast<kiln::SelectPressEvent*>(&event)) {
        call_when_free(event, m_on_select_press);
    } else if (dynamic_cast<kiln::SelectReleaseEvent*>(&event)) {
        call_when_free(event, m_on_select_release);
    } else if (dynamic_cast<kiln::ContextPressEvent*>(&event)) {
        call_when_free(event, m_on_context_press);
    } else if (dynamic_cast<kiln::ContextReleaseEvent*>(&event)) {
        call_when_free(event, m_on_context_release);
    }
    return {};
}

DummyAnyKeyScreenControl::DummyAnyKeyScreenControl(kiln::Control& parent) { parent.add_child(*this); }

// Accepts every key event, though on_event acts only on a press of space.
kiln::EventResult DummyAnyKeyScreenControl::accepts(const kiln::events::Event& event) {
    return {is_one_of<kiln::SelectPressEvent, kiln::KeyEvent>(event)};
}

kiln::EventResult DummyAnyKeyScreenControl::on_event(kiln::events::Event& event) {
    const auto* key = dynamic_cast<const kiln::KeyPressEvent*>(&event);
    // For a select press key is null, so the key test must check the pointer before reading the
    // code.
    if (!dynamic_cast<const kiln::SelectPressEvent*>(&event) && !(key && key->key() == space_key)) return {};
    if (m_callback) m_callback();
    // Returned even when no callback is set.
    return {true};
}

math::Point2<int> current_mouse_position() {
    ScreenSystem* system = screen_system();
    // Without a screen system the result is the origin, which looks the same as a mouse in the
    // corner.
    return system ? system->mouse_position() : math::Point2<int>{0, 0};
}

}  // namespace tovik::game::gui
