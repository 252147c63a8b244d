// The game's screen system: the skinned screen stack with the session
// controller, which it starts at the first fixed step and ticks at every
// step, the cursor manager, and the system mouse cursor kept hidden over the
// window while the custom cursors are on.
//
// The system cursor mirror: the screen system remembers what it last asked
// of the system cursor (shown at start) and calls the show count only on a
// change, once per change; everything that wants the system cursor shown
// goes through show_system_cursor so that the mirror stays true.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "gui/base/cursor_manager.h"
#include "tovik/kiln/gui/screen_system.h"

namespace Kiln {
class ResourceLoader;
class WidgetManager;
}  // namespace Kiln

namespace tovik::game::core {
class ProfileList;
}

namespace tovik::game::gui {

class GameAppServices;
class SessionControllerBase;
class SingleSessionController;

class ScreenSystem : public kiln::ScreenSystem {
public:
    ScreenSystem(Kiln::WidgetManager* widget_manager, Kiln::ResourceLoader* resources, core::ProfileList& profiles,
                 GameAppServices* app);
    // Releases the kept screens, then the controllers with the session and
    // the screens they own.
    ~ScreenSystem() override;

    // The one single-session controller (made at the first call).
    std::shared_ptr<SingleSessionController> single_session_controller();
    // The controller to start at the next step.
    void set_session_controller(std::shared_ptr<SessionControllerBase> controller);
    SessionControllerBase* session_controller() const { return m_controller.get(); }

    CursorManager& cursor_manager() { return m_cursor_manager; }
    GameAppServices* app() const { return m_app; }
    core::ProfileList& profiles() const { return m_profiles; }
    math::Point2<int> mouse_position() const;
    // The fixed step in milliseconds.
    std::uint64_t frame_time() const;

    bool started() const { return m_started; }
    bool is_app_active() const { return !m_app_inactive; }
    void set_app_active(bool active) { m_app_inactive = !active; }

    // The mirror of the system cursor.
    bool system_cursor_shown() const { return m_system_cursor_shown; }
    void show_system_cursor();
    void hide_system_cursor();

    // Starts the controller once, ticks it, then the cursors.
    void on_calculating() override;

private:
    void update_system_cursor();

    GameAppServices* m_app;
    core::ProfileList& m_profiles;
    std::map<std::string, std::shared_ptr<SessionControllerBase>> m_controllers;
    std::shared_ptr<SessionControllerBase> m_controller;
    bool m_start_pending = false;
    bool m_started = false;
    bool m_app_inactive = false;
    CursorManager m_cursor_manager;
    bool m_system_cursor_shown = true;
};

}  // namespace tovik::game::gui
