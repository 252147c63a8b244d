// The application's display: the DirectDraw display behind the DisplayPort
// the application object drives, in a window of its own. It draws through
// Direct3D when 3D is asked for, and runs the 3D capability test when the
// application wants it (the verdict is kept in the application's settings).
//
// Until the window layer brings the main window and its messages, the port
// makes the window the display is shown in; the window layer will hand its
// own main window in instead (set_window).
#pragma once

#include <memory>
#include <string>

#include "framework/app/app_ports.h"
#include "framework/display/dd_image.h"
#include "framework/display/dd_interface.h"
#include "platform/display_window.h"

namespace Kiln {

class AppBase;

class DDDisplayPort : public DisplayPort, public DisplayHost {
public:
    explicit DDDisplayPort(AppBase& app);
    ~DDDisplayPort() override;

    // --- DisplayPort ---
    // Saves every surface-backed image's picture, re-creates the display and
    // gives the images their surfaces back.
    int init(bool windowed, int width, int height, bool use_3d) override;
    std::string error_text() const override { return m_display.error_text; }
    bool present() override;
    int refresh_rate() const override { return int(m_display.refresh_rate); }
    int refresh_period_ms() const override { return int(m_display.frame_time); }
    bool is_3d() const override { return m_display.is_3d; }
    void restore_display_mode() override;
    void cursor_position(int& x, int& y) const override;
    void move_cursor(int x, int y) override { m_display.move_cursor(x, y); }
    void set_pending_cursor(int x, int y) override;
    bool set_cursor_image(MemoryImage* image) override { return m_display.set_cursor_image(image); }
    void forget_image_textures(MemoryImage* image) override { m_display.forget_image_textures(image); }
    CriticalSection* display_lock() override { return &m_display.lock; }
    void flip_to_gdi() override;
    bool test_3d_ran() const override { return m_test_3d_ran; }
    // The port's own window's vsync; a window given by the window layer is
    // taken to wait as asked.
    void set_wait_for_vertical_blank(bool on) override;
    bool present_waits() const override;
    bool test_3d_clean() const override;
    bool take_3d_frame_failed() override;
    void set_3d(bool use_3d) override { m_display.is_3d = use_3d; }

    // --- DisplayHost (what the display reads of the application) ---
    int draw_width() const override;
    int draw_height() const override;
    int color_depth() const override;
    bool not_tablet_pc() const override;
    void set_vsync_broken() override;
    bool wants_3d_test() const override;
    bool wants_auto_3d() const override;
    int min_video_memory_mb() const override;
    int recommended_video_memory_mb() const override;

    DDInterface& display() { return m_display; }
    // The frame the application draws into (replaced by every init).
    DDImage* screen_image() const override { return m_display.screen_image(); }
    // While 3D draws, the device's render target read back.
    bool read_frame(std::vector<std::uint32_t>& pixels, int& width, int& height) override;
    platform::PresentTarget* window() const { return m_target; }
    // The window made by the port, null when the window layer gave one.
    platform::DisplayWindow* own_window() const { return m_own_window.get(); }
    // Shows the display in the given window (not owned) from the next init.
    void set_window(platform::PresentTarget* window) { m_target = window; }

private:
    bool ensure_window(bool windowed, int width, int height);

    AppBase& m_app;
    // The window goes after the display, whose primary refers to it.
    std::unique_ptr<platform::DisplayWindow> m_own_window;
    platform::PresentTarget* m_target = nullptr;
    DDInterface m_display;
    bool m_test_3d_ran = false;
};

}  // namespace Kiln
