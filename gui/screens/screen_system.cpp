/*
 * Ties the screens to a session controller and to the mouse cursor. Setting a controller only
 * marks a start as pending; on_calculating starts it at the next step, then runs it and updates
 * the custom and system cursors. The frame time and the test for the mouse being inside the window
 * come from the app services, which may be absent.
 */
#include "gui/screens/screen_system.h"

#include "gui/base/game_app_services.h"
#include "gui/screens/session_controller.h"
#include "platform/cursors.h"
#include "tovik/config_store.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

ScreenSystem::ScreenSystem(Kiln::WidgetManager* widget_manager, Kiln::ResourceLoader* resources,
                           core::ProfileList& profiles, GameAppServices* app)
    : kiln::ScreenSystem(widget_manager, resources), m_app(app), m_profiles(profiles) {
    set_session_controller(single_session_controller());
}

ScreenSystem::~ScreenSystem() {
    // Screens go first, while the controller and this system still exist. m_controllers shares
    // ownership, so the reset alone may not destroy the controller; clear drops the map's share.
    if (m_controller) m_controller->release_screens();
    m_controller.reset();
    m_controllers.clear();
}

std::shared_ptr<SingleSessionController> ScreenSystem::single_session_controller() {
    static const std::string name = "class tovik::game::gui::SingleSessionController";
    auto at = m_controllers.find(name);
    if (at == m_controllers.end())
        at = m_controllers.emplace(name, std::make_shared<SingleSessionController>(*this, m_profiles)).first;
    // The static cast holds because a SingleSessionController is what gets stored under this name.
    return std::static_pointer_cast<SingleSessionController>(at->second);
}

void ScreenSystem::set_session_controller(std::shared_ptr<SessionControllerBase> controller) {
    m_controller = std::move(controller);
    m_start_pending = true;
}

math::Point2<int> ScreenSystem::mouse_position() const { return input().position(); }

std::uint64_t ScreenSystem::frame_time() const { return m_app ? m_app->step_ms() : 0; }

void ScreenSystem::show_system_cursor() {
    if (m_system_cursor_shown) return;
    m_system_cursor_shown = true;
    platform::show_cursor(true);
}

void ScreenSystem::hide_system_cursor() {
    if (!m_system_cursor_shown) return;
    m_system_cursor_shown = false;
    platform::show_cursor(false);
}

void ScreenSystem::on_calculating() {
    ProfileScope scope("game::ScreenSystem::on_calculating()");
    if (m_start_pending) {
        // Cleared before start, so a controller set from within start gets its own start at the
        // next step.
        m_start_pending = false;
        m_started = true;
        if (m_controller) m_controller->start();
    }
    // Milliseconds become microseconds: a 16 ms frame is passed on as 16000.
    if (m_controller) m_controller->calculate(frame_time() * 1000);
    const math::Point2<int> mouse = mouse_position();
    m_cursor_manager.set_position(mouse.x, mouse.y);
    m_cursor_manager.set_enabled(kiln::user_config().get<bool>("screen/@custom_cursors", false));
    update_system_cursor();
}

void ScreenSystem::update_system_cursor() {
    if (!m_cursor_manager.is_enabled()) {
        show_system_cursor();
        return;
    }
    bool inside = false;
    // If the app cannot tell where the mouse is, the cursor stays as it was.
    if (!m_app || !m_app->mouse_inside_client_area(inside)) return;
    if (inside) hide_system_cursor();
    else show_system_cursor();
}

}  // namespace tovik::game::gui
