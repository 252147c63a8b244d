/*
 * Keeps the stack of screens and applies the changes queued for it. The queue functions only
 * append to m_actions and notify the current top; calculate later moves the actions to m_applying,
 * carries them out and then runs the enabled screens. Screens and system point at each other, so
 * either may be destroyed first: a dying system clears the screens' pointers, and a dying screen
 * is removed or nulled wherever the system still names it.
 */
#include "tovik/kiln/gui/screens.h"

#include <algorithm>
#include <utility>

#include "tovik/exception.h"
#include "tovik/profiler.h"

namespace tovik::screens {

// --- Screen -------------------------------------------------------------------

Screen::Screen(ScreenSystem& system) : m_system(&system) { system.m_screens.push_back(this); }

Screen::~Screen() {
    if (m_system) m_system->screen_destroyed(this);
}

bool Screen::is_top() const { return m_system && m_system->top_screen() == this; }

void Screen::set_enabled(bool enabled) {
    if (enabled == m_enabled) return;
    // The flag changes before the callback, which therefore sees the new state, and a nested call
    // with the same value returns at once.
    m_enabled = enabled;
    if (enabled)
        on_enabled();
    else
        on_disabled();
}

void Screen::disable() {
    if (!m_enabled) return;
    m_enabled = false;
    on_disabled();
}

// --- ScreenSystem: queue and queries -------------------------------------------

ScreenSystem::~ScreenSystem() {
    for (Screen* screen : m_screens) screen->m_system = nullptr;
}

void ScreenSystem::queue_push_screen(Screen* screen) {
    // The hook runs before the action is in the queue, unlike the notice to the top screen, which
    // follows it.
    on_push_queued(screen);
    queue_action(ScreenActionKind::push_screen, screen);
}

void ScreenSystem::queue_push_modal_screen(Screen* screen) {
    on_push_modal_queued(screen);
    queue_action(ScreenActionKind::push_modal_screen, screen);
}

void ScreenSystem::queue_pop_screen() {
    on_pop_queued();
    queue_action(ScreenActionKind::pop_screen, nullptr);
}

void ScreenSystem::queue_action(ScreenActionKind kind, Screen* screen) {
    m_actions.push_back(ScreenAction{kind, screen});
    notify_top();
}

void ScreenSystem::notify_top() {
    Screen* top = top_screen();
    if (!top) return;
    if (!top->modal()) top->on_change_queued_nonmodal();
    top->on_change_queued();
}

// Looks at the waiting queue only, not at the batch being applied.
bool ScreenSystem::pop_queued() const {
    return std::any_of(m_actions.begin(), m_actions.end(), [](const ScreenAction& a) {
        return a.kind == ScreenActionKind::pop_screen || a.kind == ScreenActionKind::pop_screen_to ||
               a.kind == ScreenActionKind::pop_all_screens;
    });
}

bool ScreenSystem::contains(const Screen* screen) const {
    return std::find(m_stack.begin(), m_stack.end(), screen) != m_stack.end();
}

// --- Applying ------------------------------------------------------------------

void ScreenSystem::calculate() {
    ProfileScope scope("screens::ScreenSystem::calculate()");
    // Applied first, so a screen pushed since the last step already gets its on_calculate in this
    // one.
    apply_actions();
    on_calculating();
    // By index: a screen's step may queue actions but never changes the stack.
    for (std::size_t i = 0; i < m_stack.size(); ++i) {
        Screen* screen = m_stack[i];
        // Null entries belong to destroyed screens. A screen under a modal one stays enabled and
        // keeps running.
        if (screen && screen->enabled()) screen->on_calculate();
    }
}

void ScreenSystem::apply_actions() {
    ProfileScope scope("apply_actions");
    while (!m_actions.empty()) {
        // Taking the batch out leaves m_actions free for what the callbacks queue. If an
        // on_activated queues a pop, the outer loop applies it in a second round of the same step.
        m_applying = std::exchange(m_actions, {});
        for (std::size_t i = 0; i < m_applying.size(); ++i) {
            // Read only when its turn comes, so a screen destroyed by an earlier action shows up
            // here as null and its push is skipped.
            const ScreenAction action = m_applying[i];
            switch (action.kind) {
                case ScreenActionKind::push_screen:
                    if (action.screen) {
                        ProfileScope push("push_screen");
                        push_screen(action.screen);
                    }
                    break;
                case ScreenActionKind::push_modal_screen:
                    if (action.screen) {
                        ProfileScope push("push_modal_screen");
                        push_modal_screen(action.screen);
                    }
                    break;
                case ScreenActionKind::activate_screen: {
                    ProfileScope activate("activate_screen");
                    // The exception leaves the loop, so the batch is emptied first and no stale
                    // screen pointers remain in it.
                    m_applying.clear();
                    throw_exception("NOT IMPLEMENTED");
                }
                case ScreenActionKind::pop_screen: {
                    ProfileScope pop("pop_screen");
                    pop_screen();
                    break;
                }
                case ScreenActionKind::pop_screen_to:
                    // The target is null when that screen was destroyed in the meantime; nothing
                    // is popped then.
                    if (action.screen) pop_screen_to(action.screen);
                    break;
                // Goes through pop_screen so the hooks run for each entry; a screen uncovered on
                // the way is activated, then disabled and deactivated in its turn.
                case ScreenActionKind::pop_all_screens:
                    while (!m_stack.empty()) pop_screen();
                    break;
            }
        }
        m_applying.clear();
    }
}

void ScreenSystem::remove_entries(Screen* screen) {
    m_stack.erase(std::remove(m_stack.begin(), m_stack.end(), screen), m_stack.end());
}

void ScreenSystem::push_screen(Screen* screen) {
    if (Screen* top = top_screen()) {
        top->disable();
        top->on_deactivated();
    }
    // A screen is on the stack at most once: pushing A onto [A, B] gives [B, A].
    remove_entries(screen);
    m_stack.push_back(screen);
    on_screen_pushed(screen);
    screen->on_activated();
    screen->set_enabled(true);
}

void ScreenSystem::push_modal_screen(Screen* screen) {
    // Unlike push_screen, the old top is deactivated but not disabled.
    if (Screen* top = top_screen()) top->on_deactivated();
    remove_entries(screen);
    // Set before the hook and the callbacks, so they already see modal() as true.
    screen->m_modal = true;
    m_stack.push_back(screen);
    on_modal_screen_pushed(screen);
    screen->on_activated();
    screen->set_enabled(true);
}

void ScreenSystem::activate_new_top() {
    if (Screen* top = top_screen()) {
        top->on_activated();
        // After a modal pop the screen below is usually still enabled and gets on_activated alone;
        // after a plain push and pop it is enabled again too.
        if (!top->enabled()) top->set_enabled(true);
    }
}

// Removes the top and any null entries it uncovers. With [A, null, B], B goes first, the null
// entry follows in a second round, and A is then activated. The top is disabled and deactivated
// before on_screen_popped, which needs the entry still in place.
void ScreenSystem::pop_screen() {
    while (!m_stack.empty()) {
        if (Screen* top = top_screen()) {
            top->disable();
            top->on_deactivated();
        }
        on_screen_popped();
        // The hooks may not change the stack, but a destroyed screen may
        // have nulled its entry meanwhile: the top entry goes either way.
        if (!m_stack.empty()) m_stack.pop_back();
        activate_new_top();
        if (m_stack.empty() || m_stack.back() != nullptr) break;
    }
}

// The current top goes even if it is the target. From [A, B, C] to A, C and B are removed and A is
// activated; a target that is not on the stack empties it.
void ScreenSystem::pop_screen_to(Screen* screen) {
    if (m_stack.empty()) return;
    if (Screen* top = top_screen()) {
        top->disable();
        top->on_deactivated();
    }
    m_stack.pop_back();
    while (!m_stack.empty() && m_stack.back() != screen) {
        if (Screen* removed = m_stack.back()) removed->disable();
        m_stack.pop_back();
    }
    activate_new_top();
}

void ScreenSystem::screen_destroyed(Screen* screen) {
    m_screens.erase(std::remove(m_screens.begin(), m_screens.end(), screen), m_screens.end());
    // Its queued actions go with it: nothing may reach the screen later.
    m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(),
                                   [screen](const ScreenAction& a) { return a.screen == screen; }),
                    m_actions.end());
    // Nulled rather than erased, because apply_actions may be walking this list by index and would
    // skip an action if the rest moved up.
    for (ScreenAction& action : m_applying)
        if (action.screen == screen) action.screen = nullptr;
    auto entry = std::find(m_stack.begin(), m_stack.end(), screen);
    if (entry == m_stack.end()) return;
    // An enabled top screen needs a pop to clear its entry and wake the one below; a pop already
    // waiting will do that, and a second would remove one screen too many.
    if (top_screen() == screen && screen->enabled() && !pop_queued()) queue_pop_screen();
    // queue_pop_screen told the top screen, which is this one being
    // destroyed: only its base hooks ran. The entry stays until a pop.
    *std::find(m_stack.begin(), m_stack.end(), screen) = nullptr;
}

}  // namespace tovik::screens
