// The system screen saver, as the application's inactivity pause sees it:
// its timeout and whether it is enabled, and whether it runs now.
//
// The source follows the video driver in use: under X11 the X server's
// screen-saver settings (and, where the server has the screen-saver
// extension, whether the saver is on); on a driver without a screen saver
// (the headless one, Wayland) there is none, and the pause stays off, as on
// a machine whose screen saver is switched off. The time of the user's last
// input comes from the event pump (SdlEventTranslator::last_input_tick).
//
// Main thread only.
#pragma once

namespace platform {

class ScreenSaverSource {
public:
    virtual ~ScreenSaverSource() = default;
    // The timeout in seconds and whether the saver is enabled; false when
    // the system has no screen saver to ask.
    virtual bool settings(int& timeout_seconds, bool& active) = 0;
    // Whether the saver is running now.
    virtual bool running() = 0;
};

// The source in force: one set with set_screen_saver_source, else the
// video driver's (asked for it on every call, so a driver started later is
// seen).
ScreenSaverSource& screen_saver_source();
// Replaces the driver's source (null: back to the driver's); the caller
// keeps ownership.
void set_screen_saver_source(ScreenSaverSource* source);

// The same through the source in force.
bool screen_saver_settings(int& timeout_seconds, bool& active);
bool screen_saver_running();

}  // namespace platform
