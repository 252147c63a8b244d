#include "framework/app/display_port_dd.h"

#include "framework/app/app_base.h"
#include "platform/text.h"

namespace Kiln {

DDDisplayPort::DDDisplayPort(AppBase& app) : m_app(app), m_display(this) {}

DDDisplayPort::~DDDisplayPort() { m_display.release_objects(); }

bool DDDisplayPort::ensure_window(bool windowed, int width, int height) {
    if (!m_target) {
        m_own_window = platform::DisplayWindow::create(platform::utf8_encode(m_app.m_title), width, height);
        m_target = m_own_window.get();
        if (!m_target) return false;
    }
    if (m_own_window) {
        if (windowed) {
            m_own_window->set_full_screen(false);
            m_own_window->set_client_size(width, height);
        }
        m_own_window->set_visible(true);
    }
    return true;
}

int DDDisplayPort::init(bool windowed, int width, int height, bool use_3d) {
    (void)width;
    (void)height;  // the display reads the draw size from the application
    if (!ensure_window(windowed, m_app.m_width, m_app.m_height)) {
        m_display.error_text = "The display window could not be made: " + platform::DisplayWindow::last_error();
        return RESULT_DD_CREATE_FAIL;
    }
    // Every image gives up its surface with its picture kept in memory,
    // since the surfaces of the old display go with it; after a successful
    // init, each makes what it still wants again.
    for (DDImage* image : m_display.images_snapshot()) image->drop_native_pixels();
    m_display.is_3d = use_3d;
    const int result = m_display.init(m_target, windowed);
    if (result == RESULT_OK) {
        for (DDImage* image : m_display.images_snapshot()) image->commit_pixels();
    }
    return result;
}

bool DDDisplayPort::present() {
    const bool shown = m_display.redraw(nullptr);
    if (m_target) m_target->present_pending();
    return shown;
}

void DDDisplayPort::restore_display_mode() {
    CriticalSectionGuard guard(m_display.lock);
    if (m_display.dd) m_display.dd->RestoreDisplayMode();
}

void DDDisplayPort::flip_to_gdi() {
    CriticalSectionGuard guard(m_display.lock);
    if (m_display.dd && !m_display.windowed) m_display.dd->FlipToGDISurface();
}

void DDDisplayPort::cursor_position(int& x, int& y) const {
    x = m_display.cursor_x;
    y = m_display.cursor_y;
}

void DDDisplayPort::set_pending_cursor(int x, int y) {
    m_display.cursor_x = x;
    m_display.cursor_y = y;
}

int DDDisplayPort::draw_width() const { return m_app.m_width; }
int DDDisplayPort::draw_height() const { return m_app.m_height; }
int DDDisplayPort::color_depth() const { return m_app.m_color_depth; }
bool DDDisplayPort::not_tablet_pc() const { return !m_app.m_tablet_pc; }
void DDDisplayPort::set_vsync_broken() { m_app.m_vsync_broken = true; }

}  // namespace Kiln
