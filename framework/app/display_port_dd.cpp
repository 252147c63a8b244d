/*
 * Connects the application to its DirectDraw display: it makes the window, starts the display
 * again on request, presents frames and answers the display's questions from the application's
 * fields. The constructor installs Direct3D and wraps the maker of the capability tester, so that
 * init can later get a tester tied to the demo functions. init must succeed before there is a
 * frame to show; around it the images first give up their surfaces and then get them back. Calls
 * that use the DirectDraw object directly hold the display's lock.
 */
#include "framework/app/display_port_dd.h"

#include "framework/app/app_base.h"
#include "framework/display/d3d_interface.h"
#include "framework/display/d3d_tester.h"
#include "platform/text.h"

namespace Kiln {

DDDisplayPort::DDDisplayPort(AppBase& app) : m_app(app), m_display(this) {
    install_direct3d(
        m_display, m_app.m_registry_key,
        [this](const std::string& name, const std::string& text) { m_app.registry_write_string(name, text); },
        [this]() { return m_app.m_minimized; });
    // The capability test is not run while a demo is played back: the demo
    // holds its verdict, handed over through the demo's data records.
    std::function<std::unique_ptr<D3DTesterPort>()> make = std::move(m_display.make_tester);
    m_display.make_tester = [this, make = std::move(make)]() -> std::unique_ptr<D3DTesterPort> {
        std::unique_ptr<D3DTesterPort> tester = make ? make() : nullptr;
        // Another kind of tester, or none, fails the cast and is passed on as it is.
        if (auto* real = dynamic_cast<D3DTester*>(tester.get()))
        {
            real->playing_back = [this]() { return m_app.demo_playing(); };
            real->sync_string = [this](std::string& text) { m_app.demo_sync_string(text); };
            real->sync_bool = [this](bool& flag) { m_app.demo_sync_bool(flag); };
        }
        return tester;
    };
}

// Runs before the members are destroyed, so the display lets go of its objects while its window
// still exists.
DDDisplayPort::~DDDisplayPort() { m_display.release_objects(); }

bool DDDisplayPort::test_3d_clean() const {
    const D3DTesterPort* tester = m_display.tester.get();
    // A warning alone is enough for false, and so is having no tester yet.
    return tester && tester->failure_reason().empty() && tester->warning().empty();
}

bool DDDisplayPort::take_3d_frame_failed() {
    TextureLimits& limits = texture_limits();
    const bool failed = limits.render_target_lost;
    // Reading clears the flag, so one loss is answered once. The limits are shared with the code
    // that sets it.
    limits.render_target_lost = false;
    return failed;
}

bool DDDisplayPort::ensure_window(bool windowed, int width, int height) {
    if (!m_target) {
        m_own_window = platform::DisplayWindow::create(platform::utf8_encode(m_app.m_title), width, height);
        m_target = m_own_window.get();
        // On failure the target stays null, so the next init tries to make the window again.
        if (!m_target) return false;
    }
    if (m_own_window) {
        if (windowed) {
            // Full screen is left before the client size is set, so that the size applies to the
            // windowed state.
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
    // Set before the display's init, which works by it.
    m_display.is_3d = use_3d;
    // The display makes its tester once, in the first init that wants one.
    const bool had_tester = m_display.tester != nullptr;
    const int result = m_display.init(m_target, windowed);
    // True only for the init in which the tester came into being; a later init that finds it there
    // reports false.
    m_test_3d_ran = !had_tester && m_display.tester != nullptr;
    // After a failure the pictures stay in memory and wait for an init that works.
    if (result == RESULT_OK) {
        for (DDImage* image : m_display.images_snapshot()) image->commit_pixels();
    }
    return result;
}

bool DDDisplayPort::present() {
    // The window's pending present runs whatever redraw answered; the result is redraw's alone.
    const bool shown = m_display.redraw(nullptr);
    if (m_target) m_target->present_pending();
    return shown;
}

bool DDDisplayPort::read_frame(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    {
        // The inner block releases the lock before the base class's read_frame is called. That one
        // serves when the screen image is not a 3D draw surface.
        CriticalSectionGuard guard(m_display.lock);
        DDImage* screen = m_display.screen_image();
        if (screen && screen->is_3d_draw_surface()) {
            // On a failed read, width and height keep the caller's values.
            if (!screen->read_surface(pixels)) return false;
            width = screen->width;
            height = screen->height;
            return true;
        }
    }
    return DisplayPort::read_frame(pixels, width, height);
}

void DDDisplayPort::restore_display_mode() {
    CriticalSectionGuard guard(m_display.lock);
    if (m_display.dd) m_display.dd->RestoreDisplayMode();
}

void DDDisplayPort::flip_to_gdi() {
    CriticalSectionGuard guard(m_display.lock);
    // Needed only in full screen; dd is null while the display has no DirectDraw object.
    if (m_display.dd && !m_display.windowed) m_display.dd->FlipToGDISurface();
}

void DDDisplayPort::cursor_position(int& x, int& y) const {
    x = m_display.cursor_x;
    y = m_display.cursor_y;
}

void DDDisplayPort::set_pending_cursor(int x, int y) {
    // Only notes the position, which cursor_position then answers; move_cursor goes through the
    // display instead.
    m_display.cursor_x = x;
    m_display.cursor_y = y;
}

// These answers are read from the application at each call, so a changed setting counts from the
// display's next question.
int DDDisplayPort::draw_width() const { return m_app.m_width; }
int DDDisplayPort::draw_height() const { return m_app.m_height; }
int DDDisplayPort::color_depth() const { return m_app.m_color_depth; }
bool DDDisplayPort::not_tablet_pc() const { return !m_app.m_tablet_pc; }
void DDDisplayPort::set_vsync_broken() { m_app.m_vsync_broken = true; }

void DDDisplayPort::set_wait_for_vertical_blank(bool on) {
    if (m_own_window) m_own_window->set_vsync(on);
}

bool DDDisplayPort::present_waits() const { return !m_own_window || m_own_window->presents_wait(); }
bool DDDisplayPort::wants_3d_test() const { return m_app.m_test_3d; }
bool DDDisplayPort::wants_auto_3d() const { return m_app.m_auto_3d; }
int DDDisplayPort::min_video_memory_mb() const { return m_app.m_min_video_memory; }
int DDDisplayPort::recommended_video_memory_mb() const { return m_app.m_recommended_video_memory; }

}  // namespace Kiln
