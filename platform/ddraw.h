// The display surfaces of the platform layer, shaped like the DirectDraw
// calls the display code makes: a DirectDraw object that makes surfaces and
// clippers and sets the cooperative level and the display mode; surfaces that
// live in memory in the display's pixel format (16-bit 5-6-5 or 5-5-5, 32-bit
// XRGB or XBGR), with a pitch, channel masks, a lock, a source colour key,
// blits (stretched and keyed), page flips and a clipper; and a primary
// surface whose pixels are shown in a window (a PresentTarget).
//
// Objects are reference counted: AddRef and Release as usual, the last
// Release deletes. Releasing the DirectDraw object loses every surface it
// made: their calls then answer DDERR_SURFACELOST, as a lost display does.
//
// A window's primary surface is its client area, so the client origin of a
// window is (0, 0) in primary coordinates and client_to_screen moves nothing.
//
// Tests shape the machine through display_environment() (desktop size and
// format, refresh rate, video memory) and make any call fail through
// inject_dd_fault.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/directx_results.h"

namespace platform {

// --- Flags ---
// Which fields of a surface description are valid.
constexpr std::uint32_t DDSD_CAPS = 0x1;
constexpr std::uint32_t DDSD_HEIGHT = 0x2;
constexpr std::uint32_t DDSD_WIDTH = 0x4;
constexpr std::uint32_t DDSD_PITCH = 0x8;
constexpr std::uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr std::uint32_t DDSD_LPSURFACE = 0x800;
constexpr std::uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr std::uint32_t DDSD_CKSRCBLT = 0x10000;

// Surface capabilities.
constexpr std::uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr std::uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr std::uint32_t DDSCAPS_FLIP = 0x10;
constexpr std::uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr std::uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr std::uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr std::uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr std::uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr std::uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;

constexpr std::uint32_t DDLOCK_WAIT = 0x1;
constexpr std::uint32_t DDLOCK_READONLY = 0x10;
constexpr std::uint32_t DDLOCK_WRITEONLY = 0x20;

constexpr std::uint32_t DDBLT_KEYSRC = 0x8000;
constexpr std::uint32_t DDBLT_WAIT = 0x1000000;
constexpr std::uint32_t DDBLTFX_ARITHSTRETCHY = 0x1;

constexpr std::uint32_t DDFLIP_WAIT = 0x1;

constexpr std::uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr std::uint32_t DDSCL_NORMAL = 0x8;
constexpr std::uint32_t DDSCL_EXCLUSIVE = 0x10;

constexpr std::uint32_t DDCKEY_SRCBLT = 0x8;

constexpr std::uint32_t DDPF_RGB = 0x40;

// The size fields the two description forms must carry.
constexpr std::uint32_t DDSURFACEDESC_SIZE = 108;
constexpr std::uint32_t DDSURFACEDESC2_SIZE = 124;
constexpr std::uint32_t DDBLTFX_SIZE = 100;

// Interface ids for QueryInterface.
enum class Iid { DirectDraw, DirectDraw7, DirectDrawSurface, DirectDrawSurface7 };

// --- Records ---
struct RECT {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    std::int32_t x = 0, y = 0;
};

struct DDPIXELFORMAT {
    std::uint32_t size = 32;
    std::uint32_t flags = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    std::uint32_t alpha_mask = 0;

    bool operator==(const DDPIXELFORMAT& other) const {
        return bit_count == other.bit_count && red_mask == other.red_mask && green_mask == other.green_mask &&
               blue_mask == other.blue_mask;
    }
};

struct DDCOLORKEY {
    std::uint32_t low = 0, high = 0;
};

// What both surface descriptions hold before their capabilities.
struct DDSurfaceFields {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::int32_t pitch = 0;
    std::uint32_t back_buffer_count = 0;
    void* surface = nullptr;
    DDCOLORKEY src_blt_key;
    DDPIXELFORMAT pixel_format;
};

// The first-version description (108 bytes in its original form).
struct DDSURFACEDESC : DDSurfaceFields {
    std::uint32_t caps = 0;
};

// The version-7 description (124 bytes in its original form): four caps words.
struct DDSURFACEDESC2 : DDSurfaceFields {
    std::uint32_t caps[4] = {0, 0, 0, 0};
};

struct DDBLTFX {
    std::uint32_t size = 0;
    std::uint32_t fx = 0;
};

// The formats the display offers.
constexpr DDPIXELFORMAT pixel_format_565{32, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0};
constexpr DDPIXELFORMAT pixel_format_555{32, DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr DDPIXELFORMAT pixel_format_xrgb{32, DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr DDPIXELFORMAT pixel_format_xbgr{32, DDPF_RGB, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0};

// --- Where a primary surface is shown ---
// A window (or a test's stand-in for one). Everything but present_pending
// may be called from any thread; the pixels are handed over on the thread
// that made the target, since only that thread may talk to the video system.
class PresentTarget {
public:
    PresentTarget();
    virtual ~PresentTarget();
    PresentTarget(const PresentTarget&) = delete;
    PresentTarget& operator=(const PresentTarget&) = delete;

    // The client area's size in pixels.
    virtual void client_size(int& width, int& height) const = 0;
    // Full screen over the whole desktop (on) or back to the window (off).
    virtual void set_full_screen(bool on) { (void)on; }
    // Shows the pixels: width x height in `format`, rows `pitch` bytes apart.
    virtual void show(const std::uint8_t* pixels, int width, int height, int pitch, const DDPIXELFORMAT& format) = 0;

    // Shows the primary's picture when it changed on another thread since it
    // was last shown. Call on the thread that made the target.
    void present_pending();

private:
    friend class DirectDrawSurface;
    friend class DirectDraw;
    std::mutex m_mutex;
    class DirectDrawSurface* m_primary = nullptr;
    std::atomic<bool> m_pending{false};
    std::uint32_t m_thread;
};
using HWND = PresentTarget*;

// Moves a point from a window's client coordinates to the coordinates of its
// primary surface: the same point (see above).
inline bool client_to_screen(HWND, POINT*) { return true; }

class DirectDraw;
class DirectDrawClipper;

// --- Reference counting ---
class DDObject {
public:
    virtual ~DDObject() = default;
    std::uint32_t AddRef() { return ++m_refs; }
    std::uint32_t Release();

protected:
    std::atomic<std::uint32_t> m_refs{1};
};

class DirectDrawClipper : public DDObject {
public:
    HRESULT SetHWnd(std::uint32_t flags, HWND window);
    HWND window() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// A state shared by a DirectDraw object and its surfaces, so that surfaces
// learn when their DirectDraw object went.
struct DDShared;

class DirectDrawSurface : public DDObject {
public:
    ~DirectDrawSurface() override;

    HRESULT QueryInterface(Iid iid, void** out);
    // Locks the whole surface (a null rectangle) or a part; `desc` must carry
    // the 108-byte size. A surface is locked once at a time.
    HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, std::uint32_t flags, void* event);
    HRESULT Unlock(void* rect);
    // Copies the source part (null: the whole source) onto the destination
    // part (null: the whole surface), stretching with the nearest source
    // pixel when the sizes differ, skipping source pixels of the source's
    // colour key with DDBLT_KEYSRC. The rectangles must lie inside their
    // surfaces, unless the destination has a clipper, which cuts it to the
    // window. A null source is no copy and fails.
    HRESULT Blt(const RECT* dest_rect, DirectDrawSurface* source, const RECT* source_rect, std::uint32_t flags,
                const DDBLTFX* fx);
    // Swaps the front and the back buffer of a flip chain and shows the new
    // front.
    HRESULT Flip(DirectDrawSurface* target_override, std::uint32_t flags);
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc);
    HRESULT GetAttachedSurface(std::uint32_t caps, DirectDrawSurface** out);
    HRESULT SetColorKey(std::uint32_t flags, const DDCOLORKEY* key);
    HRESULT GetColorKey(std::uint32_t flags, DDCOLORKEY* key);
    HRESULT SetClipper(DirectDrawClipper* clipper);

    // For tests and the display's own checks.
    int width() const { return m_width; }
    int height() const { return m_height; }
    int pitch() const { return m_pitch; }
    const DDPIXELFORMAT& format() const { return m_format; }
    std::uint32_t caps() const { return m_caps; }
    bool is_locked() const { return m_locked; }
    bool is_lost() const;
    // How often the platform lock was taken.
    int lock_calls() const { return m_lock_calls; }
    // The raw value of pixel (x, y).
    std::uint32_t pixel(int x, int y) const;
    void set_pixel(int x, int y, std::uint32_t value);

private:
    friend class DirectDraw;
    friend class PresentTarget;
    DirectDrawSurface() = default;
    std::uint8_t* row(int y) { return m_bits->data() + std::size_t(y) * std::size_t(m_pitch); }
    const std::uint8_t* row(int y) const { return m_bits->data() + std::size_t(y) * std::size_t(m_pitch); }
    bool is_primary_front() const { return (m_caps & DDSCAPS_PRIMARYSURFACE) != 0; }
    // Shows the primary's picture now when on the target's thread, else
    // leaves that to the target's next present_pending.
    void changed();
    void show_now();

    std::shared_ptr<DDShared> m_shared;
    std::shared_ptr<std::vector<std::uint8_t>> m_bits;
    int m_width = 0, m_height = 0, m_pitch = 0;
    DDPIXELFORMAT m_format;
    std::uint32_t m_caps = 0;
    std::uint64_t m_video_bytes = 0;
    std::uint64_t m_generation = 0;
    bool m_locked = false;
    int m_lock_calls = 0;
    bool m_has_key = false;
    DDCOLORKEY m_key;
    DirectDrawClipper* m_clipper = nullptr;
    // Flip chain: the front holds a reference to its back buffer.
    DirectDrawSurface* m_back = nullptr;
    DirectDrawSurface* m_front = nullptr;
    HWND m_target = nullptr;
};

class DirectDraw : public DDObject {
public:
    ~DirectDraw() override;

    HRESULT QueryInterface(Iid iid, void** out);
    HRESULT SetCooperativeLevel(HWND window, std::uint32_t flags);
    // Full-screen modes of 16 or 32 bits per pixel, at most the desktop's size.
    HRESULT SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits);
    HRESULT RestoreDisplayMode();
    // The version-7 form and the first-version form of surface creation.
    HRESULT CreateSurface(DDSURFACEDESC2* desc, DirectDrawSurface** out, void* outer);
    HRESULT CreateSurface(DDSURFACEDESC* desc, DirectDrawSurface** out, void* outer);
    HRESULT CreateClipper(std::uint32_t flags, DirectDrawClipper** out, void* outer);
    HRESULT GetMonitorFrequency(std::uint32_t* hz);
    HRESULT FlipToGDISurface();

    // The video memory surfaces hold now, in bytes.
    std::uint64_t video_memory_used() const;

private:
    friend HRESULT DirectDrawCreate(void* guid, DirectDraw** out, void* outer);
    friend HRESULT DirectDrawCreateEx(void* guid, void** out, Iid iid, void* outer);
    DirectDraw();
    DDPIXELFORMAT current_format() const;

    std::shared_ptr<DDShared> m_shared;
    HWND m_window = nullptr;
    bool m_exclusive = false;
    bool m_mode_set = false;
    int m_mode_width = 0, m_mode_height = 0, m_mode_bits = 0;
};

// The two entry points of the display library.
HRESULT DirectDrawCreate(void* guid, DirectDraw** out, void* outer);
HRESULT DirectDrawCreateEx(void* guid, void** out, Iid iid, void* outer);

// --- The machine as the display layer sees it ---
struct DisplayEnvironment {
    // The desktop's size; 0 asks the video system (1024 x 768 without one).
    int desktop_width = 0, desktop_height = 0;
    // The desktop's format, which windowed primaries take.
    DDPIXELFORMAT desktop_format = pixel_format_xrgb;
    // The layout of 16-bit full-screen modes.
    DDPIXELFORMAT sixteen_bit_format = pixel_format_565;
    std::uint32_t monitor_hz = 60;
    std::uint64_t video_memory_bytes = std::uint64_t(256) << 20;
    // Whether the library offers DirectDrawCreateEx.
    bool has_create_ex = true;
};
DisplayEnvironment& display_environment();
// The desktop's size as GetSystemMetrics gives it.
void desktop_size(int& width, int& height);

// --- Failure injection ---
enum class DDCall {
    DirectDrawCreate,
    DirectDrawCreateEx,
    QueryInterface,
    SetCooperativeLevel,
    SetDisplayMode,
    CreateSurface,
    GetAttachedSurface,
    CreateClipper,
    Lock,
    Blt,
    Flip,
    GetMonitorFrequency,
    Count
};
// The call of that kind after `skip` successful ones fails once with `result`.
void inject_dd_fault(DDCall call, HRESULT result, int skip = 0);
void clear_dd_faults();
// Loses every surface made so far (as a mode change by another program does).
void lose_all_surfaces();

}  // namespace platform
