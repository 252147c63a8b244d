// Two invisible controls of the game's screens:
//   InputControl               hands every key press and left- and
//                              right-button press and release that no other
//                              control consumed
//                              to its owner's handlers, wherever the cursor
//                              is, and never consumes anything itself;
//   DummyAnyKeyScreenControl   turns a left-button press or the space bar
//                              into one callback (a paused game resumes).
// And the cursor position of the application's screen system, for code that
// has no screen system at hand.
#pragma once

#include <cstdint>
#include <functional>

#include "tovik/geometry.h"
#include "tovik/kiln/gui/control.h"

namespace tovik::game::gui {

class InputControl : public kiln::Control {
public:
    InputControl();
    ~InputControl() override;

    void attach_to(kiln::Control& parent);
    void set_on_key_press(std::function<void(int)> handler);
    void set_on_select_press(std::function<void()> handler);
    void set_on_select_release(std::function<void()> handler);
    void set_on_context_press(std::function<void()> handler);
    void set_on_context_release(std::function<void()> handler);

    kiln::EventResult accepts(const kiln::events::Event& event) override;
    kiln::EventResult on_event(kiln::events::Event& event) override;

private:
    // Destroyed in reverse order: context release first, key press last.
    std::function<void(int)> m_on_key_press;
    std::function<void()> m_on_select_press;
    std::function<void()> m_on_select_release;
    std::function<void()> m_on_context_press;
    std::function<void()> m_on_context_release;
};

class DummyAnyKeyScreenControl : public kiln::Control {
public:
    explicit DummyAnyKeyScreenControl(kiln::Control& parent);

    void set_on_press(std::function<void()> callback) { m_callback = std::move(callback); }

    kiln::EventResult accepts(const kiln::events::Event& event) override;
    kiln::EventResult on_event(kiln::events::Event& event) override;

private:
    std::function<void()> m_callback;
};

// Mouse and keyboard events: position, the three buttons' presses and
// releases, the wheel, characters and key presses and releases.
bool is_input_event(const kiln::events::Event& event);

// The mouse position of the game application's screen system.
math::Point2<int> current_mouse_position();

}  // namespace tovik::game::gui
