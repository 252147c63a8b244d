/*
 * Handles the lifetimes behind the screen flow. A push stores a shared reference before the stack
 * is handed a bare pointer, and calculate later drops the references of screens that report their
 * removal. The owned screens sit in two parallel arrays, which clear_slot empties together.
 */
#include "gui/screens/session_controller.h"

#include "gui/screens/kept_screen.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

// Declared for the controllers; nothing here writes to them yet.
LogChannel g_session_controller_channel("Quorl.SessionController", log_info);
LogChannel g_single_session_controller_channel("Quorl.SingleSessionController", log_info);

}  // namespace

// --- SessionControllerBase ------------------------------------------------------

SessionControllerBase::SessionControllerBase(ScreenSystem& system, kiln::ScreenSystem& stack,
                                             core::ProfileList& profiles)
    : m_screen_system(system), m_stack(stack), m_profiles(profiles) {}

SessionControllerBase::~SessionControllerBase() {
    m_kept_screens.clear();
    for (int slot = slot_count - 1; slot >= 0; --slot) clear_slot(static_cast<Slot>(slot));
}

void SessionControllerBase::clear_slot(Slot slot) {
    // The bare pointer goes first, so screen() already answers null for this slot while the old
    // screen's destructor runs.
    m_slot_screens[slot] = nullptr;
    m_screens[slot].reset();
}

void SessionControllerBase::push_screen(const std::shared_ptr<kiln::BasicScreen>& screen) {
    m_kept_screens.push_back(screen);
    m_stack.queue_push_screen(screen.get());
}

void SessionControllerBase::push_modal_screen(const std::shared_ptr<kiln::BasicScreen>& screen) {
    m_kept_screens.push_back(screen);
    m_stack.queue_push_modal_screen(screen.get());
}

void SessionControllerBase::calculate(std::uint64_t step_microseconds) {
    (void)step_microseconds;
    on_step();
    m_kept_screens.remove_if([](const std::shared_ptr<kiln::BasicScreen>& screen) {
        // A pushed screen that is not a KeptScreen gives null here and stays until release_screens
        // or the destructor.
        const auto* kept = dynamic_cast<const KeptScreen*>(screen.get());
        return kept && kept->removed();
    });
}

void SessionControllerBase::release_screens() { m_kept_screens.clear(); }

}  // namespace tovik::game::gui
