// The application object's view of the parts it drives but does not own the
// code of: the display and the widget tree.
//
// Each is a small interface holding exactly the calls the application makes.
// The real display and widget manager
// implement them (or are wrapped by an adapter); until they exist, the
// application runs without them, and tests install fakes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/display/display_result.h"

class CriticalSection;

namespace Kiln {

class Image;
class MemoryImage;

// The symbolic name of a display result code ("RESULT_UNKNOWN" for 7 and
// every code not listed).
const char* display_result_text(int code);

class DisplayPort {
public:
    virtual ~DisplayPort() = default;
    // (Re)creates the display for the mode asked; one of DisplayResult.
    virtual int init(bool windowed, int width, int height, bool use_3d) = 0;
    // The display's last error text, shown after a failed init.
    virtual std::string error_text() const { return {}; }
    // Presents the screen image; false when the display was lost.
    virtual bool present() = 0;
    virtual int refresh_rate() const { return 60; }
    // Milliseconds of one refresh period.
    virtual int refresh_period_ms() const { return 1000 / (refresh_rate() > 0 ? refresh_rate() : 60); }
    virtual bool is_3d() const { return false; }
    // Gives back the desktop's display mode after full screen.
    virtual void restore_display_mode() {}

    // The software cursor; the cursor thread calls these, so an
    // implementation takes its own lock.
    virtual void cursor_position(int& x, int& y) const {
        x = 0;
        y = 0;
    }
    virtual void move_cursor(int x, int y) {
        (void)x;
        (void)y;
    }
    // Where the next present puts the cursor.
    virtual void set_pending_cursor(int x, int y) {
        (void)x;
        (void)y;
    }

    // What the window layer and the application's image set use.
    // The frame the widget tree draws into (null: none).
    virtual Image* screen_image() const { return nullptr; }
    // The frame last presented as 0xAARRGGBB pixels, read from where the
    // display keeps it (the 3D device's render target included); false when
    // it cannot be read. Here: the screen image's memory pixels.
    virtual bool read_frame(std::vector<std::uint32_t>& pixels, int& width, int& height);
    // The display's image cursor (null: none); true when it changed.
    virtual bool set_cursor_image(MemoryImage* image) {
        (void)image;
        return false;
    }
    // Lets the 3D drawing drop an image's textures.
    virtual void forget_image_textures(MemoryImage* image) { (void)image; }
    // The lock that guards the display and the application's image sets
    // (null: the application uses its own).
    virtual ::CriticalSection* display_lock() { return nullptr; }
    // Puts the system's drawing surface in front, so that a message box is
    // seen in full screen.
    virtual void flip_to_gdi() {}
    // Whether the 3D capability test ran during the last init.
    virtual bool test_3d_ran() const { return false; }
    // Asks for presents that wait for the display's vertical blank (on) or
    // that return at once (off); the loop says so before every frame.
    virtual void set_wait_for_vertical_blank(bool on) { (void)on; }
    // Whether the presents wait for the vertical blank: false where the
    // driver gives none (a virtual display, vsync off in the driver), and
    // the loop then paces its presents itself.
    virtual bool present_waits() const { return true; }
    // Whether a capability test ran and reported neither a failure reason
    // nor a warning.
    virtual bool test_3d_clean() const { return false; }
    // Whether the last 3D frame failed (read once: the mark is cleared).
    virtual bool take_3d_frame_failed() { return false; }
    // Sets whether the display draws with 3D from its next init on.
    virtual void set_3d(bool) {}
};

class WidgetTreePort {
public:
    virtual ~WidgetTreePort() = default;
    // The screen and the mouse area, in game pixels.
    virtual void set_areas(int x, int y, int width, int height) = 0;
    // One update pass over the tree; true when any widget changed.
    virtual bool update_all() = 0;
    virtual void update_fraction(float fraction) = 0;
    // Draws the dirty widgets into the screen image; true when anything was drawn.
    virtual bool draw_screen() = 0;
    virtual void mark_all_dirty() = 0;
};

}  // namespace Kiln
