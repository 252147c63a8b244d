// The window a display is shown in: an SDL window whose client area shows
// the pixels of a primary surface, scaled to fit with black bars when the
// window's shape differs (full screen over a desktop of another shape).
// Create, show and destroy it on the main thread; it runs on SDL's dummy
// video driver as on a real one.
#pragma once

#include <memory>
#include <string>

#include "platform/ddraw.h"

namespace platform {

class DisplayWindow : public PresentTarget {
public:
    // A window of that client size with a UTF-8 title; null when the video
    // system or the window cannot be made, and when there is no display (the
    // video drivers that show nothing serve only when SDL_VIDEODRIVER names
    // them).
    static std::unique_ptr<DisplayWindow> create(const std::string& title_utf8, int width, int height);
    // Why the last create failed, in the video system's words.
    static std::string last_error();
    ~DisplayWindow() override;

    void client_size(int& width, int& height) const override;
    void set_full_screen(bool on) override;
    void show(const std::uint8_t* pixels, int width, int height, int pitch, const DDPIXELFORMAT& format) override;

    // Gives the client area a new size (windowed).
    void set_client_size(int width, int height);
    void set_visible(bool visible);
    bool is_full_screen() const { return m_full_screen; }
    // The window system's id of the window (0: none), for the window layer
    // that places it and reads its events.
    std::uint32_t window_id() const;
    // Asks for presents that wait for the display's vertical blank (the
    // video system's vsync) or not.
    void set_vsync(bool on);
    // Whether presents wait for the vertical blank: false while vsync is off,
    // before the presents after turning it on were timed, and where they were
    // found to return at once (a virtual display, a driver without vsync).
    // A window on a video driver that shows nothing (dummy, off-screen) has
    // no refresh to keep to: vsync is never asked of it, and its presents
    // count as waiting so that nothing holds its pictures back.
    bool presents_wait() const { return m_presents_wait || m_shows_nothing; }
    // How many pictures reached the screen.
    int frames_shown() const { return m_frames; }

    // Takes the window's pending events; true once the user asked to close
    // it. (The window messages proper come with the window layer.)
    bool poll_close_requested();

private:
    DisplayWindow() = default;
    struct Sdl;
    std::unique_ptr<Sdl> m_sdl;
    int m_width = 0, m_height = 0;
    bool m_full_screen = false;
    bool m_close_requested = false;
    int m_frames = 0;
    bool m_vsync_asked = false, m_vsync = false, m_presents_wait = false, m_vsync_probe = false;
    bool m_shows_nothing = false;
};

}  // namespace platform
