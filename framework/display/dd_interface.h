// The display: the one DirectDraw display object of the application. It owns
// the primary surface (in full screen the front of a flip chain whose back
// buffer it also holds), the off-screen draw surface each frame is drawn
// into and the clipper; it describes the display's pixel format for the
// surface-backed images, with per-channel conversion and saturation tables;
// it wraps the draw target in the screen image the widget tree draws into;
// it presents each finished frame (a blit to the window, a page flip or a
// blit in full screen) and draws the software cursor into what is
// presented.
//
// The display sits below the application: what it reads of the application
// goes through DisplayHost, and the Direct3D drawing and the 3D capability
// test, which come later, plug in through D3DDevicePort and D3DTesterPort.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/display/display_result.h"
#include "framework/foundation/critical_section.h"
#include "framework/foundation/matrix.h"
#include "framework/graphics/display_image.h"
#include "framework/graphics/pixel_format.h"
#include "framework/graphics/rect.h"
#include "platform/ddraw.h"

namespace Kiln {

class Color;
class DDImage;
class DDInterface;
class MemoryImage;
struct TriangleVertex;

// What the display reads of and tells the application.
class DisplayHost {
public:
    virtual ~DisplayHost() = default;
    // The size of the frame the application draws.
    virtual int draw_width() const = 0;
    virtual int draw_height() const = 0;
    // Colour depth of a full-screen display mode.
    virtual int color_depth() const { return 32; }
    // The reference aspect ratio the application was designed for.
    virtual Fraction reference_aspect() const { return Fraction(4, 3); }
    // On a tablet PC the display does not flip pages.
    virtual bool not_tablet_pc() const { return true; }
    // A message box has put the system's drawing surface in front.
    virtual bool gdi_mode() const { return false; }
    virtual bool wants_3d_test() const { return false; }
    virtual bool wants_auto_3d() const { return false; }
    virtual int min_video_memory_mb() const { return 6; }
    virtual int recommended_video_memory_mb() const { return 14; }
    // The part of the screen the application draws in.
    virtual void set_screen_rect(const Rect& rect) { (void)rect; }
    // The monitor's refresh rate was unknown or out of range.
    virtual void set_vsync_broken() {}
    virtual void on_new_3d_verdict() {}
};

// The Direct3D drawing, as the display drives it.
class D3DDevicePort {
public:
    virtual ~D3DDevicePort() = default;
    virtual bool init(DDInterface& display) = 0;
    virtual void release_all() = 0;
    virtual bool scene_begun() const = 0;
    virtual void end_scene() = 0;
    virtual void forget_image(MemoryImage* image) = 0;

    // What the surface images and the application call while 3D is on; the
    // bodies here draw nothing. Colours are packed 0xAARRGGBB on the way;
    // draw mode 0 normal, 1 additive, 2 multiply.
    // Rebuilds the image's 32-bit pixels (width x height words) from its
    // textures; false when it has none that are current.
    virtual bool read_back_image(MemoryImage* image, std::uint32_t* pixels) {
        (void)image, (void)pixels;
        return false;
    }
    // Makes or refreshes the image's textures; false when it has none.
    virtual bool prepare_textures(MemoryImage* image) {
        (void)image;
        return false;
    }
    virtual void draw_image(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                            int draw_mode, bool smooth) {
        (void)image, (void)x, (void)y, (void)source, (void)color, (void)draw_mode, (void)smooth;
    }
    virtual void draw_image_at_float(MemoryImage* image, float x, float y, const Rect& source, const Rect& clip,
                                     const Color& color, int draw_mode) {
        (void)image, (void)x, (void)y, (void)source, (void)clip, (void)color, (void)draw_mode;
    }
    virtual void draw_image_mirrored(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                                     int draw_mode, bool smooth) {
        (void)image, (void)x, (void)y, (void)source, (void)color, (void)draw_mode, (void)smooth;
    }
    virtual void draw_image_stretched(MemoryImage* image, const Rect& dest, const Rect& source, const Rect& clip,
                                      const Color& color, int draw_mode, bool nearest, bool mirror) {
        (void)image, (void)dest, (void)source, (void)clip, (void)color, (void)draw_mode, (void)nearest, (void)mirror;
    }
    // angle in radians.
    virtual void draw_image_rotated(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                                    int draw_mode, double angle, float center_x, float center_y, const Rect& clip) {
        (void)image, (void)x, (void)y, (void)source, (void)color, (void)draw_mode, (void)angle, (void)center_x,
            (void)center_y, (void)clip;
    }
    // clip may be null.
    virtual void draw_image_transformed(MemoryImage* image, const Rect* clip, const Color& color, int draw_mode,
                                        const Rect& source, const Matrix3x3& m, bool smooth, float x, float y,
                                        bool centred) {
        (void)image, (void)clip, (void)color, (void)draw_mode, (void)source, (void)m, (void)smooth, (void)x, (void)y,
            (void)centred;
    }
    // The pictures of a run of matrix draws, in order, each as
    // draw_image_transformed draws its memory image (a source that is no
    // memory image draws nothing); the memos are not used. Here: those
    // calls, one by one.
    virtual void draw_images_transformed(const MatrixDraw* draws, std::size_t count, const Rect* clip, bool smooth,
                                         float x, float y, bool centred) {
        for (std::size_t i = 0; i < count; ++i) {
            const MatrixDraw& d = draws[i];
            if (MemoryImage* image = d.source ? d.source->as_memory_image() : nullptr)
                draw_image_transformed(image, clip, d.color, d.draw_mode, d.source_rect, *d.matrix, smooth, x, y,
                                       centred);
        }
    }
    // Three vertices a triangle; image may be null.
    virtual void draw_triangles(const TriangleVertex* vertices, int triangle_count, const Color& color,
                                int draw_mode, MemoryImage* image, float x_offset, float y_offset, bool smooth) {
        (void)vertices, (void)triangle_count, (void)color, (void)draw_mode, (void)image, (void)x_offset,
            (void)y_offset, (void)smooth;
    }
    virtual void draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)color, (void)draw_mode;
    }
    virtual void fill_rect(const Rect& rect, const Color& color, int draw_mode) {
        (void)rect, (void)color, (void)draw_mode;
    }
    // points: count x, y pairs; clip may be null.
    virtual void fill_polygon(const int* points, int count, const Rect* clip, const Color& color, int draw_mode,
                              int x_offset, int y_offset) {
        (void)points, (void)count, (void)clip, (void)color, (void)draw_mode, (void)x_offset, (void)y_offset;
    }
};

// The 3D capability test, as the display runs it.
class D3DTesterPort {
public:
    virtual ~D3DTesterPort() = default;
    virtual void run_test(platform::HWND window, platform::DirectDraw* dd7, int min_video_mb, int recommended_mb) = 0;
    // The verdict was made now, not read from the cache.
    virtual bool verdict_fresh() const = 0;
    virtual std::string failure_reason() const = 0;
    virtual std::string warning() const = 0;
};

// The text of the last Direct3D failure, empty when there was none.
std::string& last_d3d_error_text();

// Whether the display's red mask lies above its green mask and its green mask
// above its blue mask; set by every DDInterface::create_surface.
extern std::atomic<bool> display_rgb_order;

// The description of the display's pixel format, all 0 until the first
// successful init.
class NativeDisplay {
public:
    virtual ~NativeDisplay() = default;

    std::int32_t bits_per_pixel = 0;
    std::int32_t red_mask = 0, green_mask = 0, blue_mask = 0;
    std::int32_t red_bits = 0, green_bits = 0, blue_bits = 0;
    std::int32_t red_shift = 0, green_shift = 0, blue_shift = 0;

    // The same description as the drawing code takes it.
    PixelFormat pixel_format() const;
};

class DDInterface : public NativeDisplay, public DisplayImageMaker {
public:
    // A null host reads as a 640 x 480 application with default settings.
    explicit DDInterface(DisplayHost* app);
    ~DDInterface() override;
    DDInterface(const DDInterface&) = delete;
    DDInterface& operator=(const DDInterface&) = delete;

    // (Re)creates the display in the window, windowed or full screen; one of
    // the display result codes (app_ports' DisplayResult).
    int init(platform::HWND window, bool windowed);
    // Presents the frame (the part r, null: all of it); true on success.
    bool redraw(const Rect* r);
    // The drawing target; replaced by every init and set_draw_target_video.
    DDImage* screen_image() const { return screen.get(); }
    // Chooses whether the frame is drawn into a video-memory surface, and
    // rebuilds the screen image.
    void set_draw_target_video(bool video);
    platform::HRESULT create_surface(platform::DDSURFACEDESC2* desc, platform::DirectDrawSurface** out);
    void clear_surface(platform::DirectDrawSurface* surface);
    void release_objects();

    // The software cursor (null: none); true when it changed.
    bool set_cursor_image(MemoryImage* image);
    // From the cursor thread.
    void move_cursor(int x, int y);
    void draw_cursor(platform::DirectDrawSurface* surface, bool screen_coordinates);
    void move_cursor_on_primary(platform::DirectDrawSurface* surface, bool screen_coordinates, int x, int y);
    void restore_cursor_area(platform::DirectDrawSurface* surface, bool screen_coordinates);

    void register_image(DDImage* image);
    void unregister_image(DDImage* image);
    void forget_image_textures(MemoryImage* image);
    // True when a test object was made and run now.
    bool run_3d_test(platform::HWND window);
    // True when hr is a failure; error_text then names the operation and it.
    bool check_result(platform::HRESULT hr, const char* operation);

    // A new surface-backed image of this display.
    std::unique_ptr<MemoryImage> make_display_image() override;

    // A snapshot of the live surface-backed images.
    std::vector<DDImage*> images_snapshot();

    // --- State (public: the surface images, the application's adapter and
    // the tests read it) ---
    DisplayHost* app = nullptr;
    std::unique_ptr<D3DDevicePort> d3d;
    std::unique_ptr<D3DTesterPort> tester;
    // Makes the 3D capability test; empty: there is none to run.
    std::function<std::unique_ptr<D3DTesterPort>()> make_tester;
    std::atomic<bool> is_3d{false};
    CriticalSection lock;
    std::atomic<bool> presenting{false};
    platform::DirectDraw* dd = nullptr;
    platform::DirectDraw* dd7 = nullptr;
    platform::DirectDrawSurface* primary = nullptr;
    platform::DirectDrawSurface* back_buffer = nullptr;
    platform::DirectDrawSurface* draw_surface = nullptr;
    int width = 0, height = 0;
    Fraction draw_aspect;
    int desktop_width = 0, desktop_height = 0;
    Fraction desktop_aspect;
    bool aspect_corrected = false;
    int display_width = 0, display_height = 0;
    Fraction display_aspect;
    Rect present_rect;
    int bit_depth = 0;
    std::uint32_t refresh_rate = 60;
    std::uint32_t frame_time = 16;
    std::vector<std::int32_t> red_saturation, green_saturation, blue_saturation;
    std::uint32_t red_table[256] = {}, green_table[256] = {}, blue_table[256] = {};
    bool initialised = false;
    platform::HWND hwnd = nullptr;
    bool windowed = true;
    std::set<DDImage*> images;
    bool draw_to_video = false;
    int cursor_area_width = 64, cursor_area_height = 64;
    std::atomic<int> cursor_x{0}, cursor_y{0};
    int drawn_x = 0, drawn_y = 0;
    MemoryImage* cursor_image = nullptr;
    bool cursor_saved = false;
    platform::DirectDrawSurface* old_cursor_area = nullptr;
    platform::DirectDrawSurface* new_cursor_area = nullptr;
    std::unique_ptr<DDImage> old_cursor_image, new_cursor_image;
    std::unique_ptr<DDImage> screen;
    std::string error_text;

private:
    int init_locked(platform::HWND window, bool windowed_mode);
    bool create_cursor_areas();
    bool read_pixel_format();
    // The 64 x 64 box centred on (x, y), cut to the part shown, with the
    // offset of that part inside the area.
    Rect visible_box(int x, int y, bool screen_coordinates, int& dx, int& dy) const;
    // Blits src_rect of src onto dest_rect of dest, retrying once cut to the
    // primary's size when the first attempt fails (the rectangles are then
    // the cut ones). `dest_is_area`: the destination is a cursor area and
    // the source the screen side, else the other way round.
    bool blit_clipped(platform::DirectDrawSurface* dest, Rect& dest_rect, platform::DirectDrawSurface* src,
                      Rect& src_rect, bool dest_is_area);
    // Draws the cursor image into a cursor-area image at (x, y).
    void draw_cursor_into(DDImage* area_image, int x, int y);
    platform::HRESULT blit(platform::DirectDrawSurface* dest, const Rect& dest_rect,
                           platform::DirectDrawSurface* src, const Rect& src_rect);
};

}  // namespace Kiln
