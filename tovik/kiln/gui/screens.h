// The stack of screens. Screens never change the stack themselves: a push or
// a pop is queued and applied at the start of the next fixed step
// (ScreenSystem::calculate). Applying a change tells the screens involved,
// in a fixed order, that they are enabled, disabled, activated or
// deactivated, and calls hooks through which the skinned layer adds and
// removes the screens' controls. This layer knows nothing of drawing,
// controls or input.
//
// The screen system does not own the screens; their owners keep them alive
// while they are on the stack. A screen destroyed while on the stack leaves a
// null entry (removed by the pop that uncovers it) and takes its queued
// actions with it. Main thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace tovik::screens {

class ScreenSystem;

enum class ScreenActionKind : int {
    push_screen = 0,
    push_modal_screen = 1,
    activate_screen = 2,
    pop_screen = 3,
    pop_screen_to = 4,
    pop_all_screens = 5,
};

struct ScreenAction {
    ScreenActionKind kind;
    class Screen* screen;  // null for the pops without a target
};

class Screen {
public:
    explicit Screen(ScreenSystem& system);
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    virtual void on_enabled() {}
    virtual void on_disabled() {}
    // A change was queued while this screen is on top and not modal.
    virtual void on_change_queued_nonmodal() {}
    virtual void on_activated() {}
    virtual void on_deactivated() {}
    // A change was queued while this screen is on top.
    virtual void on_change_queued() {}
    // The screen's work in one fixed step.
    virtual void on_calculate() {}
    virtual void on_reserved() {}

    // Null once the screen system is gone.
    ScreenSystem* system() const { return m_system; }
    bool enabled() const { return m_enabled; }
    bool modal() const { return m_modal; }
    bool is_top() const;

    // Stores the flag and calls on_enabled / on_disabled when it changed.
    void set_enabled(bool enabled);
    // on_disabled when the screen was enabled.
    void disable();

private:
    friend class ScreenSystem;
    ScreenSystem* m_system;
    bool m_enabled = false;
    bool m_modal = false;
};

class ScreenSystem {
public:
    ScreenSystem() = default;
    // The screens that still name this system forget it.
    virtual ~ScreenSystem();
    ScreenSystem(const ScreenSystem&) = delete;
    ScreenSystem& operator=(const ScreenSystem&) = delete;

    // --- Queue (at any time, also from inside screen callbacks) ---
    void queue_push_screen(Screen* screen);
    void queue_push_modal_screen(Screen* screen);
    void queue_pop_screen();

    // --- Queries ---
    bool actions_empty() const { return m_actions.empty(); }
    bool stack_empty() const { return m_stack.empty(); }
    Screen* top_screen() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    // A pop of any kind is queued.
    bool pop_queued() const;
    bool contains(const Screen* screen) const;
    // Bottom first; an entry may be null (a destroyed screen).
    const std::vector<Screen*>& stack() const { return m_stack; }
    const std::vector<ScreenAction>& actions() const { return m_actions; }

    // One fixed step: the queued actions (and those they queue), then
    // on_calculating, then on_calculate of every enabled screen from the
    // bottom up.
    void calculate();

    // --- Hooks ---
    virtual void on_push_queued(Screen* screen) { (void)screen; }
    virtual void on_push_modal_queued(Screen* screen) { (void)screen; }
    virtual void on_pop_queued() {}
    virtual void on_screen_pushed(Screen* screen) { (void)screen; }
    virtual void on_modal_screen_pushed(Screen* screen) { (void)screen; }
    // The popped entry is still the top (it may be null).
    virtual void on_screen_popped() {}
    virtual void on_calculating() {}
    virtual void on_reserved() {}

protected:
    // The appliers. Only push, push-modal and pop can be queued from outside;
    // the others are here for derived systems.
    void queue_action(ScreenActionKind kind, Screen* screen);
    void apply_actions();
    void push_screen(Screen* screen);
    void push_modal_screen(Screen* screen);
    void pop_screen();
    void pop_screen_to(Screen* screen);

private:
    friend class Screen;
    void notify_top();
    void remove_entries(Screen* screen);
    void screen_destroyed(Screen* screen);
    void activate_new_top();

    std::vector<Screen*> m_stack;
    std::vector<ScreenAction> m_actions;
    // The actions being applied now (a destroyed screen's are cleared).
    std::vector<ScreenAction> m_applying;
    // Every live screen made for this system.
    std::vector<Screen*> m_screens;
};

}  // namespace tovik::screens
