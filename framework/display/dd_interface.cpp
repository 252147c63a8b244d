/*
 * Creates the DirectDraw objects for a window or a full screen, presents finished frames and draws
 * a software cursor over them. Initialisation releases the old objects, settles 3D and the
 * geometry, makes the surfaces, reads the pixel format and wraps the draw target in the screen
 * image. Each present flushes that image, adds the cursor and blits or flips. The cursor works
 * with two small areas, one keeping the pixels under it and one for composing, so it can move
 * between presents. One lock guards this state and is taken again by nested calls, so it must be
 * re-entrant.
 */
#include "framework/display/dd_interface.h"

#include <algorithm>

#include "framework/display/dd_image.h"
#include "framework/foundation/framework_utils.h"
#include "framework/foundation/string_utils.h"
#include "framework/graphics/graphics.h"

namespace Kiln {

using namespace platform;

// Refreshed by create_surface from the primary's masks whenever a surface is made while a primary
// exists.
std::atomic<bool> display_rgb_order{true};

// The text doubles as a failure flag: redraw turns 3D off when it finds it non-empty.
std::string& last_d3d_error_text() {
    static std::string text;
    return text;
}

namespace {

// The entry points of the display library; the one of the newer form is
// missing on a system that does not offer it.
using CreateFn = HRESULT (*)(void*, DirectDraw**, void*);
using CreateExFn = HRESULT (*)(void*, void**, Iid, void*);

// What the display reads when it was made without an application.
class DefaultHost : public DisplayHost {
public:
    int draw_width() const override { return 640; }
    int draw_height() const override { return 480; }
};
DefaultHost default_host;

// The mask must not be 0, or the loop would never end; read_pixel_format tests for that first.
// 0x07E0 gives 5.
int lowest_bit(std::uint32_t mask) {
    int i = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++i;
    }
    return i;
}

// Has the same non-zero precondition as lowest_bit. 0x07E0 gives 10, so the channel is 10 - 5 + 1
// = 6 bits wide.
int highest_bit(std::uint32_t mask) {
    int i = 31;
    while (!(mask & 0x80000000u)) {
        mask <<= 1;
        --i;
    }
    return i;
}

// Right and bottom are exclusive, as DirectDraw expects: x 10 with width 5 ends at 15.
RECT to_rect(const Rect& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

// Takes the pointer by reference and nulls it, so releasing the same member twice does no more
// than the first call.
template <typename T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Clears `presenting` when the present ends, however it ends.
struct PresentingMark {
    // Atomic because move_cursor reads it without holding the lock.
    std::atomic<bool>& flag;
    explicit PresentingMark(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~PresentingMark() { flag = false; }
};

}  // namespace

PixelFormat NativeDisplay::pixel_format() const {
    return PixelFormat{std::uint32_t(red_mask), std::uint32_t(green_mask), std::uint32_t(blue_mask),
                       red_bits,                green_bits,                blue_bits,
                       red_shift,               green_shift,               blue_shift};
}

// The fallback host keeps app from ever being null here, so later code calls it without a test.
// The host is not owned and has to outlive the display.
DDInterface::DDInterface(DisplayHost* host) : app(host ? host : &default_host) {
    // The Direct3D drawing plugs in here when it exists.
    set_display_image_maker(this);
}

// The Direct3D part is dropped only after release_objects, which still calls it to let go of its
// own resources.
DDInterface::~DDInterface() {
    release_objects();
    d3d.reset();
    tester.reset();
    // Images that outlive the display must not call into it any more.
    CriticalSectionGuard guard(lock);
    for (DDImage* image : images) image->dd_interface = nullptr;
    images.clear();
    clear_display_image_maker(this);
}

std::unique_ptr<MemoryImage> DDInterface::make_display_image() { return std::make_unique<DDImage>(this); }

// Hands out a copy so that the caller can walk the images without holding the lock. The pointers
// do not keep the images alive.
std::vector<DDImage*> DDInterface::images_snapshot() {
    CriticalSectionGuard guard(lock);
    return std::vector<DDImage*>(images.begin(), images.end());
}

// Returns true for a failure, the reverse of SUCCEEDED, so that callers can write "if
// (check_result(...)) return" and find the reason in error_text.
bool DDInterface::check_result(HRESULT hr, const char* operation) {
    if (SUCCEEDED(hr)) return false;
    error_text = format_string("%s: %s", operation, directx_error_name(hr).c_str());
    return true;
}

int DDInterface::init(HWND window, bool windowed_mode) {
    CriticalSectionGuard guard(lock);
    return init_locked(window, windowed_mode);
}

// Every early return leaves initialised false, which makes redraw and move_cursor do nothing.
// Objects made before the failure stay until the next init or the destructor releases them.
int DDInterface::init_locked(HWND window, bool windowed_mode) {
    initialised = false;
    release_objects();

    // DirectDraw, through the newer entry point when the library has it.
    const CreateFn create = &DirectDrawCreate;
    const CreateExFn create_ex = display_environment().has_create_ex ? &DirectDrawCreateEx : nullptr;
    HRESULT create_result = DD_OK;
    if (create_ex) {
        void* object = nullptr;
        if (check_result(create_ex(nullptr, &object, Iid::DirectDraw7, nullptr), "DirectDrawCreateEx"))
            return RESULT_DD_CREATE_FAIL;
        dd7 = static_cast<DirectDraw*>(object);
        void* first = nullptr;
        if (check_result(dd7->QueryInterface(Iid::DirectDraw, &first), "QueryrInterface IID_IDirectDraw"))
            return RESULT_DD_CREATE_FAIL;
        dd = static_cast<DirectDraw*>(first);
    } else {
        // The result is only stored here and tested after the geometry is set, so a failure on
        // this older path still leaves the sizes filled in. The newer path returns at once.
        create_result = create(nullptr, &dd, nullptr);
    }

    // Has to run before the surfaces are described, because the test may change is_3d and that
    // decides their capabilities.
    if (run_3d_test(window) && tester && tester->verdict_fresh()) app->on_new_3d_verdict();

    // Geometry.
    hwnd = window;
    width = app->draw_width();
    height = app->draw_height();
    // Besides refusing an unusable surface, this keeps the aspect calculation below from dividing
    // by a zero height.
    if (width <= 0 || height <= 0) {
        error_text = "Invalid draw size";
        return RESULT_SURFACE_FAIL;
    }
    draw_aspect.set(width, height);
    desktop_size(desktop_width, desktop_height);
    desktop_aspect.set(desktop_width, desktop_height);
    display_width = width;
    display_height = height;
    display_aspect = draw_aspect;
    aspect_corrected = false;
    // By default the frame fills the display one to one; only the full-screen aspect correction
    // below replaces this rectangle.
    present_rect = Rect(0, 0, width, height);
    app->set_screen_rect(Rect(0, 0, width, height));
    bit_depth = app->color_depth();
    windowed = windowed_mode;
    cursor_saved = false;

    debug_print(L"Application requests %4lu x %4lu [%2d:%2d]\n", (unsigned long)width, (unsigned long)height,
                draw_aspect.m_numerator, draw_aspect.m_denominator);

    if (!create_ex && check_result(create_result, "DirectDrawCreate")) return RESULT_DD_CREATE_FAIL;
    if (!dd) {
        error_text = "DirectDrawCreate: no object";
        return RESULT_DD_CREATE_FAIL;
    }

    DDSURFACEDESC2 desc;
    const std::uint32_t three_d_caps = is_3d ? DDSCAPS_3DDEVICE : 0;
    // Reads is_3d when called. The 3D device renders into video memory, while a software frame
    // lives in system memory, where blending can read pixels back cheaply.
    auto draw_surface_desc = [&] {
        DDSURFACEDESC2 d;
        d.size = DDSURFACEDESC2_SIZE;
        d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        d.width = std::uint32_t(width);
        d.height = std::uint32_t(height);
        d.caps[0] = is_3d ? (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY)
                          : (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        return d;
    };
    // Needs the primary to exist already. The surface takes its own reference to the clipper, so
    // the local one is released whether or not SetHWnd worked.
    auto make_clipper = [&](const char* operation) {
        DirectDrawClipper* clipper = nullptr;
        if (check_result(dd->CreateClipper(0, &clipper, nullptr), operation)) return false;
        if (SUCCEEDED(clipper->SetHWnd(0, window))) primary->SetClipper(clipper);
        clipper->Release();
        return true;
    };

    if (windowed) {
        const Fraction hack = app->reference_aspect();
        debug_print(L"Hack aspect is                   [%2d:%2d]\n", hack.m_numerator, hack.m_denominator);
        debug_print(L"Window is            %4lu x %4lu [%2d:%2d]\n", (unsigned long)display_width,
                    (unsigned long)display_height, display_aspect.m_numerator, display_aspect.m_denominator);
        dd->SetCooperativeLevel(window, DDSCL_NORMAL);

        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS;
        desc.caps[0] = DDSCAPS_PRIMARYSURFACE | three_d_caps;
        const HRESULT hr = create_surface(&desc, &primary);
        // A windowed primary has the desktop's format, which cannot be chosen here, so an
        // unsupported depth gets its own result instead of a general surface failure.
        if (hr == DDERR_INVALIDPIXELFORMAT) return RESULT_INVALID_COLORDEPTH;
        if (check_result(hr, "CreateSurface Windowed Primary")) return RESULT_SURFACE_FAIL;

        DDSURFACEDESC2 draw = draw_surface_desc();
        if (check_result(create_surface(&draw, &draw_surface), "CreateSurface Windowed DrawSurface"))
            return RESULT_SURFACE_FAIL;
        if (!make_clipper("CreateClipper Windowed")) return RESULT_FAIL;
    } else {
        debug_print(L"Desktop is           %4lu x %4lu [%2d:%2d]\n", (unsigned long)desktop_width,
                    (unsigned long)desktop_height, desktop_aspect.m_numerator, desktop_aspect.m_denominator);
        // Only full-screen 3D keeps the desktop mode and scales the frame; without 3D the display
        // is switched to the draw size.
        if (is_3d && draw_aspect.differs(desktop_aspect)) {
            aspect_corrected = true;
            display_width = desktop_width;
            display_height = desktop_height;
            display_aspect = desktop_aspect;
            // The frame takes the full desktop height and a proportional width: 800 x 600 on 1920
            // x 1080 gives 800 * 1080 / 600 = 1440, centred at (1920 - 1440) / 2 = 240. The
            // product is formed in 64 bits so that large sizes do not overflow.
            const int w = static_cast<int>(std::int64_t(width) * desktop_height / height);
            present_rect = Rect((desktop_width - w) / 2, 0, w, desktop_height);
        }
        debug_print(L"Display is           %4lu x %4lu [%2d:%2d]\n", (unsigned long)display_width,
                    (unsigned long)display_height, display_aspect.m_numerator, display_aspect.m_denominator);
        // Exclusive mode has to be in place before the display mode is changed and a flipping
        // primary is made.
        if (check_result(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
                         "SetCooperativeLevel FullScreen"))
            return RESULT_EXCLUSIVE_FAIL;
        if (check_result(dd->SetDisplayMode(std::uint32_t(display_width), std::uint32_t(display_height),
                                            std::uint32_t(bit_depth)),
                         "SetDisplayMode FullScreen"))
            return RESULT_DISPCHANGE_FAIL;

        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.back_buffer_count = 1;
        desc.caps[0] = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | three_d_caps;
        if (check_result(create_surface(&desc, &primary), "CreateSurface FullScreen Primary"))
            return RESULT_SURFACE_FAIL;
        // The back buffer comes with the flip chain rather than from a separate creation. This
        // call adds a reference, which release_objects gives back.
        if (check_result(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, &back_buffer), "GetAttachedSurface"))
            return RESULT_SURFACE_FAIL;
        // Presents write only inside present_rect, so the bars beside it are blanked once. Both
        // buffers need it, because flipping shows them in turn.
        if (aspect_corrected) {
            clear_surface(primary);
            clear_surface(back_buffer);
        }
        DDSURFACEDESC2 draw = draw_surface_desc();
        if (check_result(create_surface(&draw, &draw_surface), "CreateSurface FullScreen DrawSurface"))
            return RESULT_SURFACE_FAIL;
        if (!make_clipper("CreateClipper FullScreen")) return RESULT_FAIL;
        if (!app->not_tablet_pc()) dd->FlipToGDISurface();
    }

    debug_print(L"Draw buffer is       %4lu x %4lu [%2d:%2d]\n", (unsigned long)width, (unsigned long)height,
                draw_aspect.m_numerator, draw_aspect.m_denominator);

    // Refresh rate, kept within 60 to 100 Hz.
    std::uint32_t hz = 0;
    const HRESULT frequency = dd->GetMonitorFrequency(&hz);
    // A failed query or a rate below 60 becomes 60 and one above 100 becomes 100, both reported to
    // the application. The rate is therefore never 0 in the division below, and frame_time lies
    // between 10 and 16 milliseconds.
    if (FAILED(frequency) || hz < 60) {
        refresh_rate = 60;
        app->set_vsync_broken();
    } else if (hz > 100) {
        refresh_rate = 100;
        app->set_vsync_broken();
    } else {
        refresh_rate = hz;
    }
    frame_time = 1000u / refresh_rate;

    if (!create_cursor_areas()) return RESULT_SURFACE_FAIL;
    if (primary && !read_pixel_format()) return RESULT_INVALID_COLORDEPTH;

    // Passing the stored flag keeps the chosen target across a new init. The draw surface must
    // exist by now, since the screen image attaches to it.
    set_draw_target_video(draw_to_video);

    if (is_3d) {
        // The device comes last because it is handed a display whose surfaces and pixel format are
        // ready.
        if (!d3d || !d3d->init(*this)) {
            error_text = "3D init error: " + last_d3d_error_text();
            return RESULT_3D_DEVICE_FAIL;
        }
    }
    initialised = true;
    return RESULT_OK;
}

// Makes the area for the pixels under the cursor and the area for composing, each with an image
// attached so that Graphics can draw into it. If the second fails, the first stays until
// release_objects.
bool DDInterface::create_cursor_areas() {
    const struct {
        DirectDrawSurface** area;
        std::unique_ptr<DDImage>* image;
        const char* operation;
    } areas[] = {{&old_cursor_area, &old_cursor_image, "CreateSurface OldCursorArea"},
                 {&new_cursor_area, &new_cursor_image, "CreateSurface NewCursorArea"}};
    for (const auto& area : areas) {
        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.width = std::uint32_t(cursor_area_width);
        desc.height = std::uint32_t(cursor_area_height);
        desc.caps[0] = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        if (check_result(create_surface(&desc, area.area), area.operation)) return false;
        *area.image = std::make_unique<DDImage>(this);
        (*area.image)->attach_surface(*area.area);
        (*area.image)->force_alpha_flags(false, false);
    }
    return true;
}

// Derives shifts, widths and lookup tables from the primary's masks. Depths other than 16 and 32
// bits are refused before a member is changed.
bool DDInterface::read_pixel_format() {
    DDSURFACEDESC desc;
    desc.size = DDSURFACEDESC_SIZE;
    desc.flags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    primary->GetSurfaceDesc(&desc);
    const std::uint32_t bits = desc.pixel_format.bit_count;
    if (bits != 16 && bits != 32) return false;
    bits_per_pixel = std::int32_t(bits);
    red_mask = std::int32_t(desc.pixel_format.red_mask);
    green_mask = std::int32_t(desc.pixel_format.green_mask);
    blue_mask = std::int32_t(desc.pixel_format.blue_mask);
    auto describe = [](std::uint32_t mask, std::int32_t& shift, std::int32_t& count) {
        // Skipped because lowest_bit would not end on a zero mask; shift and count then keep their
        // previous values.
        if (mask == 0) return;
        shift = lowest_bit(mask);
        count = highest_bit(mask) - shift + 1;
    };
    describe(desc.pixel_format.red_mask, red_shift, red_bits);
    describe(desc.pixel_format.green_mask, green_shift, green_bits);
    describe(desc.pixel_format.blue_mask, blue_shift, blue_bits);
    auto saturation = [](std::vector<std::int32_t>& table, int bits_of_channel) {
        // The table is indexed by the sum of two channel values, so it needs 2 * top + 1 entries.
        // With 5 bits top is 31, there are 63 entries, and entry 40 holds 31.
        const std::int32_t top = (std::int32_t(1) << std::clamp(bits_of_channel, 0, 16)) - 1;
        table.assign(std::size_t(2 * top + 1), 0);
        for (std::int32_t i = 0; i <= 2 * top; ++i) table[std::size_t(i)] = std::min(i, top);
    };
    saturation(red_saturation, red_bits);
    saturation(green_saturation, green_bits);
    saturation(blue_saturation, blue_bits);
    // Scales an 8-bit value to the channel in place, and the mask removes the fraction that falls
    // below it. For green 0x07E0, k = 128 gives 128 * 2016 / 255 = 1011, masked to 992, which is
    // 31 in the 6-bit field.
    for (std::uint32_t k = 0; k < 256; ++k) {
        red_table[k] = (k * desc.pixel_format.red_mask / 255u) & desc.pixel_format.red_mask;
        green_table[k] = (k * desc.pixel_format.green_mask / 255u) & desc.pixel_format.green_mask;
        blue_table[k] = (k * desc.pixel_format.blue_mask / 255u) & desc.pixel_format.blue_mask;
    }
    return true;
}

// Returns the first-version surface interface on both paths, so the rest of the display need not
// know which entry point was used. On success the caller owns one reference.
HRESULT DDInterface::create_surface(DDSURFACEDESC2* desc, DirectDrawSurface** out) {
    CriticalSectionGuard guard(lock);
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Before the first init (and after a failed one) there is nothing to
    // make surfaces with.
    if (!dd) return DDERR_NOTINITIALIZED;
    HRESULT hr = DD_OK;
    if (dd7) {
        DirectDrawSurface* made = nullptr;
        hr = dd7->CreateSurface(desc, &made, nullptr);
        if (FAILED(hr)) return hr;
        void* first = nullptr;
        hr = made->QueryInterface(Iid::DirectDrawSurface, &first);
        // Released before the query's result is tested, so a failed query leaks nothing and a
        // successful one leaves only the reference held by first.
        made->Release();
        if (FAILED(hr)) return hr;
        *out = static_cast<DirectDrawSurface*>(first);
    } else {
        // The older interface takes the first-version description: the
        // same fields up to the pixel format, and the first caps word.
        DDSURFACEDESC first;
        static_cast<DDSurfaceFields&>(first) = *desc;
        first.size = DDSURFACEDESC_SIZE;
        first.caps = desc->caps[0];
        hr = dd->CreateSurface(&first, out, nullptr);
        if (FAILED(hr)) return hr;
    }
    // The display's format decides every surface: only 16 and 32 bits.
    if (primary) {
        // When init makes the primary, out points at that member, so primary already holds the new
        // surface and its own format is tested here. For other surfaces the display is asked anew
        // each time.
        DDSURFACEDESC format;
        format.size = DDSURFACEDESC_SIZE;
        format.flags = DDSD_PIXELFORMAT;
        primary->GetSurfaceDesc(&format);
        const DDPIXELFORMAT& pf = format.pixel_format;
        display_rgb_order = pf.red_mask > pf.green_mask && pf.green_mask > pf.blue_mask;
        if (pf.bit_count != 16 && pf.bit_count != 32) {
            // Compared before the release, because release clears *out and the two pointers could
            // no longer be matched.
            const bool was_primary = *out == primary;
            release(*out);
            if (was_primary) primary = nullptr;
            return DDERR_INVALIDPIXELFORMAT;
        }
    }
    return hr;
}

void DDInterface::clear_surface(DirectDrawSurface* surface) {
    if (!surface) return;
    DDSURFACEDESC desc;
    desc.size = DDSURFACEDESC_SIZE;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) return;
    auto* bytes = static_cast<std::uint8_t*>(desc.surface);
    // Only the visible bytes of a row are cleared: 800 pixels at 32 bits are 3200 bytes. Rows are
    // found through the pitch, which may be larger.
    const std::size_t row = std::size_t(desc.width) * (desc.pixel_format.bit_count / 8);
    for (std::uint32_t y = 0; y < desc.height; ++y) std::fill_n(bytes + std::ptrdiff_t(y) * desc.pitch, row, 0);
    surface->Unlock(nullptr);
}

// Replaces the screen image, so a pointer to the previous one is invalid after this call. If no
// video-memory buffer can be made, drawing falls back to the draw surface and draw_to_video reads
// false.
void DDInterface::set_draw_target_video(bool video) {
    CriticalSectionGuard guard(lock);
    draw_to_video = video;
    // A window has no back buffer; a video-memory frame gets one of its own.
    if (video && !back_buffer) {
        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.width = std::uint32_t(width);
        desc.height = std::uint32_t(height);
        desc.caps[0] = DDSCAPS_VIDEOMEMORY;
        if (FAILED(create_surface(&desc, &back_buffer))) draw_to_video = false;
    }
    screen.reset();
    screen = std::make_unique<DDImage>(this);
    screen->attach_surface(draw_to_video ? back_buffer : draw_surface);
    // A blit-only screen is refused by readable_source and by the nearest stretch loops, which
    // keeps them from reading video memory back.
    screen->blit_only = draw_to_video;
    screen->video_memory = draw_to_video;
    screen->force_alpha_flags(false, false);
}

// The order matters: the 3D part goes first, images go before the surfaces they are attached to,
// and the cooperative level is reset while dd still exists. Null members are passed over, so a
// partly finished init can be cleaned up too.
void DDInterface::release_objects() {
    CriticalSectionGuard guard(lock);
    initialised = false;
    if (d3d) d3d->release_all();
    old_cursor_image.reset();
    new_cursor_image.reset();
    release(old_cursor_area);
    release(new_cursor_area);
    screen.reset();
    release(draw_surface);
    release(back_buffer);
    release(primary);
    if (dd) dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL);
    release(dd);
    release(dd7);
    cursor_saved = false;
}

// Registration lets the destructor clear the image's link to the display, so an image has to
// unregister before it is destroyed.
void DDInterface::register_image(DDImage* image) {
    CriticalSectionGuard guard(lock);
    images.insert(image);
}

void DDInterface::unregister_image(DDImage* image) {
    CriticalSectionGuard guard(lock);
    images.erase(image);
}

void DDInterface::forget_image_textures(MemoryImage* image) {
    if (d3d) d3d->forget_image(image);
}

// Runs at most once per tester and returns true only in the call that ran it; later inits keep the
// is_3d found then.
bool DDInterface::run_3d_test(HWND window) {
    if (tester || !(app->wants_3d_test() || app->wants_auto_3d())) return false;
    if (!make_tester) return false;  // no test to run in this build
    tester = make_tester();
    if (!tester) return false;
    tester->run_test(window, dd7, app->min_video_memory_mb(), app->recommended_video_memory_mb());
    const bool failed = !tester->failure_reason().empty();
    const bool warned = !tester->warning().empty();
    // Automatic 3D turns on only with neither failure nor warning. A failure always turns it off,
    // a warning only when the verdict is fresh, so with an older warning is_3d stays as it was.
    if (app->wants_auto_3d() && !failed && !warned) is_3d = true;
    if (failed) is_3d = false;
    if (tester->verdict_fresh() && (failed || warned)) is_3d = false;
    return true;
}

// --- Presenting ---

HRESULT DDInterface::blit(DirectDrawSurface* dest, const Rect& dest_rect, DirectDrawSurface* src,
                          const Rect& src_rect) {
    if (!dest || !src) return DDERR_INVALIDPARAMS;
    const RECT d = to_rect(dest_rect), s = to_rect(src_rect);
    return dest->Blt(&d, src, &s, DDBLT_WAIT, nullptr);
}

bool DDInterface::redraw(const Rect* r) {
    CriticalSectionGuard guard(lock);
    if (!initialised) return false;
    DDBLTFX fx;
    fx.size = DDBLTFX_SIZE;
    // Declared after the guard, so it is destroyed first: presenting is already false when the
    // lock becomes free for a waiting thread.
    PresentingMark mark(presenting);

    if (is_3d) {
        // An error left by earlier 3D work switches 3D off and gives up this present.
        if (!last_d3d_error_text().empty()) {
            is_3d = false;
            return false;
        }
        if (d3d && d3d->scene_begun()) {
            d3d->end_scene();
            last_d3d_error_text().clear();
        }
    }

    Rect dest, source;
    // With aspect correction the source and destination have different scales, so a partial
    // rectangle cannot serve as both, and the whole frame is presented.
    if (!r || aspect_corrected) {
        dest = present_rect;
        source = Rect(0, 0, width, height);
    } else {
        dest = source = *r;
    }
    if (aspect_corrected) fx.fx = DDBLTFX_ARITHSTRETCHY;
    POINT origin;
    client_to_screen(hwnd, &origin);
    // Only the destination moves to screen coordinates; the source stays relative to the frame.
    dest.x += origin.x;
    dest.y += origin.y;
    const RECT d = to_rect(dest), s = to_rect(source);

    // Drawing still pending on the draw surface is finished here; the
    // screen image's newer pixels are written into it first.
    if (screen) screen->flush_to_surface();
    {
        DDSURFACEDESC desc;
        desc.size = DDSURFACEDESC_SIZE;
        if (SUCCEEDED(draw_surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
            draw_surface->Unlock(nullptr);
    }

    HRESULT hr = DD_OK;
    const char* operation = nullptr;
    if (windowed && draw_to_video) {
        // move_cursor may change cursor_x and cursor_y while this present runs. The copy fixes the
        // position for drawing, so that the restore puts the saved pixels back in the same place.
        drawn_x = cursor_x;
        drawn_y = cursor_y;
        draw_cursor(back_buffer, true);
        hr = primary->Blt(&d, back_buffer, &s, DDBLT_WAIT, &fx);
        if (cursor_saved) {
            // The frame in video memory is drawn into again only where it
            // changed: the cursor must not stay in it.
            restore_cursor_area(back_buffer, true);
            // The restore cleared the flag, but the primary still shows the cursor and the old
            // area still holds what lies under it. Setting it again lets move_cursor lift the
            // cursor from there.
            cursor_saved = true;
        }
        operation = "Redraw Windowed";
    } else if (windowed) {
        drawn_x = cursor_x;
        drawn_y = cursor_y;
        draw_cursor(draw_surface, false);
        // draw_cursor drew through the screen image here, so its pixels must reach the surface
        // before the blit reads it.
        if (screen) screen->flush_to_surface();
        hr = primary->Blt(&d, draw_surface, &s, DDBLT_WAIT, &fx);
        if (cursor_saved) {
            // The draw surface is clean for the next frame, while the primary
            // shows the cursor over the pixels kept in the old cursor area.
            restore_cursor_area(draw_surface, false);
            cursor_saved = true;
            // The restore changed the surface directly, and memory copies from before it would
            // still contain the cursor.
            if (screen) screen->drop_memory_copies();
        }
        operation = "Redraw Windowed";
    } else if (app->not_tablet_pc() && !app->gdi_mode()) {
        // A video-memory frame was drawn in the back buffer already; otherwise it is copied there
        // before the cursor goes on top and the buffers flip.
        if (!draw_to_video) back_buffer->Blt(&d, draw_surface, &s, DDBLT_WAIT, &fx);
        drawn_x = cursor_x;
        drawn_y = cursor_y;
        draw_cursor(back_buffer, true);
        hr = primary->Flip(nullptr, DDFLIP_WAIT);
        operation = "Redraw FullScreen Flip";
    } else {
        // No software cursor is drawn on this route, and the drawn position is left alone.
        hr = primary->Blt(&d, draw_surface, &s, DDBLT_WAIT, &fx);
        operation = "Redraw FullScreen Blt";
    }
    return !check_result(hr, operation);
}

// --- The software cursor ---

bool DDInterface::set_cursor_image(MemoryImage* image) {
    CriticalSectionGuard guard(lock);
    if (image == cursor_image) return false;
    cursor_image = image;
    return true;
}

// Centres the cursor box on the point and cuts it to the presented area. dx and dy tell how much
// was cut at the left and top, which is where the visible part starts inside a cursor area. With
// an area 64 wide, x = 10 puts the box at -22, so dx is 22 and 42 columns remain.
Rect DDInterface::visible_box(int x, int y, bool screen_coordinates, int& dx, int& dy) const {
    const Rect box(x - cursor_area_width / 2, y - cursor_area_height / 2, cursor_area_width, cursor_area_height);
    Rect v = box.intersect(present_rect);
    dx = v.x - box.x;
    dy = v.y - box.y;
    if (screen_coordinates) {
        POINT origin;
        client_to_screen(hwnd, &origin);
        v.x += origin.x;
        v.y += origin.y;
    }
    return v;
}

// Both rectangles are updated when the blit had to be cut, so the caller's later blits use the
// same smaller part. dest_is_area tells which of them is in cursor-area coordinates and which on
// the screen.
bool DDInterface::blit_clipped(DirectDrawSurface* dest, Rect& dest_rect, DirectDrawSurface* src, Rect& src_rect,
                               bool dest_is_area) {
    if (dest_rect.is_empty()) return false;
    if (SUCCEEDED(blit(dest, dest_rect, src, src_rect))) return true;
    // Once more, cut to the primary's size (the part outside it is not shown).
    DDSURFACEDESC desc;
    desc.size = DDSURFACEDESC_SIZE;
    if (FAILED(primary->GetSurfaceDesc(&desc))) return false;
    Rect& screen_part = dest_is_area ? src_rect : dest_rect;
    Rect& area_part = dest_is_area ? dest_rect : src_rect;
    const Rect cut = screen_part.intersect(Rect(0, 0, int(desc.width), int(desc.height)));
    if (cut.is_empty()) return false;
    // The area side moves by the amount cut from the screen side: a screen part starting at -5 is
    // cut to 0, and the area part starts 5 columns later.
    area_part = Rect(area_part.x + (cut.x - screen_part.x), area_part.y + (cut.y - screen_part.y), cut.width,
                     cut.height);
    screen_part = cut;
    return SUCCEEDED(blit(dest, dest_rect, src, src_rect));
}

void DDInterface::draw_cursor_into(DDImage* area_image, int x, int y) {
    if (!area_image || !cursor_image) return;
    Graphics g(area_image);
    g.draw_image(cursor_image, x, y);
    // The blits that follow read the surface directly, so the drawn cursor must not remain only in
    // the image's memory pixels.
    area_image->flush_to_surface();
}

// Saves the pixels under the cursor before drawing it. When that fails nothing is drawn, because
// the cursor could not be taken away again.
void DDInterface::draw_cursor(DirectDrawSurface* s, bool screen_coordinates) {
    if (!cursor_image || !primary || !s || !old_cursor_area || !new_cursor_area) {
        cursor_saved = false;
        return;
    }
    int dx = 0, dy = 0;
    Rect v = visible_box(drawn_x, drawn_y, screen_coordinates, dx, dy);
    Rect area_part(dx, dy, v.width, v.height);
    cursor_saved = blit_clipped(old_cursor_area, area_part, s, v, true);
    if (!cursor_saved) return;
    // The blit filled the surface behind the image's back, so its older memory copies no longer
    // match.
    old_cursor_image->drop_memory_copies();
    // Centres the cursor image in the area: a 32-pixel image in a 64-pixel area starts at 16.
    const int image_x = (cursor_area_width - cursor_image->width) / 2;
    const int image_y = (cursor_area_height - cursor_image->height) / 2;
    // For the primary, a back buffer or 3D, background and cursor are combined in the new area and
    // arrive in one blit. The software draw surface takes the cursor through the screen image
    // instead, with no intermediate step.
    if (s != draw_surface || is_3d) {
        blit(new_cursor_area, area_part, old_cursor_area, area_part);
        new_cursor_image->drop_memory_copies();
        draw_cursor_into(new_cursor_image.get(), image_x, image_y);
        blit(s, v, new_cursor_area, area_part);
    } else if (screen) {
        Graphics g(screen.get());
        g.draw_image(cursor_image, drawn_x - cursor_area_width / 2 + image_x,
                     drawn_y - cursor_area_height / 2 + image_y);
    }
}

// Moves a cursor that is already shown, using combined blits so that it does not vanish between
// its old and new place. Relies on the old area holding the clean pixels under the drawn position,
// and leaves it so for the next move.
void DDInterface::move_cursor_on_primary(DirectDrawSurface* s, bool screen_coordinates, int x, int y) {
    if (!cursor_image || !primary || !s || !old_cursor_area || !new_cursor_area) {
        cursor_saved = false;
        return;
    }
    int odx = 0, ody = 0, ndx = 0, ndy = 0;
    Rect old_visible = visible_box(drawn_x, drawn_y, screen_coordinates, odx, ody);
    Rect new_visible = visible_box(x, y, screen_coordinates, ndx, ndy);
    Rect new_part(ndx, ndy, new_visible.width, new_visible.height);
    // The pixels under the new box (where the two boxes overlap they show
    // the cursor; those come from the old area below).
    const bool saved = blit_clipped(new_cursor_area, new_part, s, new_visible, true);

    const int move_x = x - drawn_x, move_y = y - drawn_y;
    const int image_x = (cursor_area_width - cursor_image->width) / 2;
    const int image_y = (cursor_area_height - cursor_image->height) / 2;
    // The overlap is in old-area coordinates. With a move of 10 and an area 64 wide it covers
    // columns 10 to 63, which are columns 0 to 53 of the new box, hence the subtraction of move_x
    // below.
    const Rect overlap =
        Rect(move_x, move_y, cursor_area_width, cursor_area_height).intersect(Rect(0, 0, cursor_area_width, cursor_area_height));
    if (!overlap.is_empty()) {
        // Replaces the cursor pixels just read from the screen with the clean ones, so the new
        // area holds pure background. This has to happen before the cursor is drawn into the old
        // area.
        blit(new_cursor_area, Rect(overlap.x - move_x, overlap.y - move_y, overlap.width, overlap.height),
             old_cursor_area, overlap);
        new_cursor_image->drop_memory_copies();
        old_cursor_image->drop_memory_copies();
        draw_cursor_into(old_cursor_image.get(), image_x + move_x, image_y + move_y);
    }
    // The old place gets its pixels back, and the piece of the cursor at its
    // new place that falls inside the old box comes with the same blit.
    if (!old_visible.is_empty()) blit(s, old_visible, old_cursor_area, Rect(odx, ody, old_visible.width, old_visible.height));

    const Rect whole(0, 0, cursor_area_width, cursor_area_height);
    // The clean background of the new box becomes the saved one. It must wait until the old area
    // has been put on the screen, and come before the cursor is drawn into the new area.
    blit(old_cursor_area, whole, new_cursor_area, whole);
    old_cursor_image->drop_memory_copies();
    new_cursor_image->drop_memory_copies();
    draw_cursor_into(new_cursor_image.get(), image_x, image_y);
    // Without a saved background the cursor is not shown at the new place, and the flag below
    // makes the next move start afresh through draw_cursor.
    if (saved) blit(s, new_visible, new_cursor_area, new_part);
    cursor_saved = saved;
    drawn_x = x;
    drawn_y = y;
}

// Puts the saved pixels back at the last drawn position, not the latest requested one. The flag is
// cleared even when the visible box is empty, so a second call does nothing.
void DDInterface::restore_cursor_area(DirectDrawSurface* s, bool screen_coordinates) {
    if (!cursor_saved || !primary || !s || !old_cursor_area) return;
    const Rect box(drawn_x - cursor_area_width / 2, drawn_y - cursor_area_height / 2, cursor_area_width,
                   cursor_area_height);
    Rect r = box.intersect(Rect(0, 0, width, height));
    const Rect area_part(r.x - box.x, r.y - box.y, r.width, r.height);
    if (screen_coordinates) {
        POINT origin;
        client_to_screen(hwnd, &origin);
        r.x += origin.x;
        r.y += origin.y;
    }
    if (!r.is_empty()) blit(s, r, old_cursor_area, area_part);
    cursor_saved = false;
}

void DDInterface::move_cursor(int x, int y) {
    // Stored before the lock is tried, so a present in progress is not waited for and can still
    // pick up the new position.
    cursor_x = x;
    cursor_y = y;
    // A present running now draws the cursor at the new position.
    if (presenting) return;
    CriticalSectionGuard guard(lock);
    if (!initialised) return;
    // With saved pixels the shown cursor is lifted and moved; otherwise there is nothing to put
    // back, and it is drawn from scratch on the primary.
    if (cursor_saved) {
        move_cursor_on_primary(primary, true, x, y);
    } else {
        drawn_x = x;
        drawn_y = y;
        draw_cursor(primary, true);
    }
}

}  // namespace Kiln
