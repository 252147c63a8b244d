/*
 * Implements DirectDraw in software: a surface is a byte vector with a pitch and a pixel format,
 * and locks, blits and flips work on those bytes. A DirectDraw object creates the surfaces, and a
 * primary one is tied to a window's PresentTarget. When its pixels change, changed() shows them at
 * once on the thread that built the target, or leaves a flag for present_pending(). Surfaces share
 * a DDShared block with their creator, and a generation number lets lose_all_surfaces() mark the
 * existing ones lost. Many calls pass through injected(), where a chosen failure can be forced.
 */
#include "platform/ddraw.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/threads.h"

namespace platform {

// Held by shared pointer from the DirectDraw object and its surfaces, so it lasts until the last
// of them goes. A surface released after its creator can still read alive and hand back its bytes.
struct DDShared {
    std::atomic<bool> alive{true};
    std::atomic<std::uint64_t> video_used{0};
};

namespace {

std::mutex g_fault_mutex;
// A fault fires once: skip is the number of calls let through first, then result is returned and
// the slot is disarmed.
struct Fault {
    bool armed = false;
    HRESULT result = DD_OK;
    int skip = 0;
};
std::array<Fault, std::size_t(DDCall::Count)> g_faults;
// How many calls have a fault armed: while none has, a call is not held up
// by the lock (a surface is locked for every 3D draw, thousands a frame).
std::atomic<int> g_armed_faults{0};

// Answers the injected failure of this call, or DD_OK.
HRESULT injected(DDCall call) {
    if (g_armed_faults.load(std::memory_order_acquire) == 0) return DD_OK;
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    Fault& fault = g_faults[std::size_t(call)];
    if (!fault.armed) return DD_OK;
    // With skip at 2, two calls pass and bring it to 0, the third returns the failure and the
    // fourth passes again.
    if (fault.skip > 0) {
        --fault.skip;
        return DD_OK;
    }
    // The slot and the counter change under the same lock, so g_armed_faults stays equal to the
    // number of armed slots and the early exit above remains correct.
    fault.armed = false;
    g_armed_faults.fetch_sub(1, std::memory_order_release);
    return fault.result;
}

// Surfaces copy this number when created and count as lost once it has moved past their copy.
std::atomic<std::uint64_t> g_lost_generation{0};

// Rounds up to whole bytes: 15 and 16 bits give 2, 24 bits give 3, 32 bits give 4.
int bytes_per_pixel(const DDPIXELFORMAT& format) { return int(format.bit_count + 7) / 8; }

// Right and bottom are exclusive, so right may equal width, while an empty or reversed rectangle
// is refused.
bool valid_rect(const RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
           r.bottom <= height;
}

std::uint32_t read_word(const std::uint8_t* at, int bytes) {
    // Starting from zero clears the bytes that a pixel narrower than four bytes does not fill. The
    // copy needs no alignment, which matters for 3-byte pixels; bytes must not exceed 4.
    std::uint32_t value = 0;
    std::memcpy(&value, at, std::size_t(bytes));
    return value;
}

}  // namespace

// --- Environment and faults ---

DisplayEnvironment& display_environment() {
    static DisplayEnvironment environment;
    return environment;
}

void desktop_size(int& width, int& height) {
    const DisplayEnvironment& env = display_environment();
    // A size set in the environment wins if both sides are positive. Next comes SDL's desktop
    // mode, if video is initialised, and last a fixed size, so the result is always positive.
    if (env.desktop_width > 0 && env.desktop_height > 0) {
        width = env.desktop_width;
        height = env.desktop_height;
        return;
    }
    SDL_DisplayMode mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = mode.w;
        height = mode.h;
        return;
    }
    width = 1024;
    height = 768;
}

void inject_dd_fault(DDCall call, HRESULT result, int skip) {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    // Arming a slot that is already armed replaces its fault and must not be counted twice, since
    // firing subtracts just one.
    if (!g_faults[std::size_t(call)].armed) g_armed_faults.fetch_add(1, std::memory_order_release);
    g_faults[std::size_t(call)] = Fault{true, result, skip};
}

void clear_dd_faults() {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    g_faults.fill(Fault{});
    g_armed_faults.store(0, std::memory_order_release);
}

// Surfaces created before this call become lost, while those created after it copy the new number
// and are usable. With the counter going from 3 to 4, a surface holding 3 is lost and one holding
// 4 is not.
void lose_all_surfaces() { ++g_lost_generation; }

// --- Present targets ---

PresentTarget::PresentTarget() : m_thread(GetCurrentThreadId()) {}

// The primary may outlive its target, so its back pointer is cleared; later changes to that
// surface then stop in changed().
PresentTarget::~PresentTarget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_primary) m_primary->m_target = nullptr;
}

void PresentTarget::present_pending() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Exchange reads and clears the flag in one step, so several changes from other threads
    // collapse into one show. The mutex keeps the primary from being detached while its pixels are
    // being shown.
    if (m_pending.exchange(false) && m_primary) m_primary->show_now();
}

// --- Objects ---

std::uint32_t DDObject::Release() {
    const std::uint32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT DirectDrawClipper::SetHWnd(std::uint32_t, HWND window) {
    m_window = window;
    return DD_OK;
}

// --- Surfaces ---

DirectDrawSurface::~DirectDrawSurface() {
    // Detaching happens under the target's mutex, so present_pending() cannot pick up this surface
    // halfway through its destruction.
    if (m_target) {
        std::lock_guard<std::mutex> lock(m_target->m_mutex);
        if (m_target->m_primary == this) m_target->m_primary = nullptr;
    }
    if (m_back) {
        // The back buffer may live on through references taken with GetAttachedSurface, so it must
        // forget its front before the front's own reference is dropped.
        m_back->m_front = nullptr;
        m_back->Release();
    }
    if (m_clipper) m_clipper->Release();
    // For a flip chain this number covers both buffers and is held by the front alone, so the back
    // buffer subtracts nothing when it goes.
    if (m_shared && m_video_bytes) m_shared->video_used -= m_video_bytes;
}

bool DirectDrawSurface::is_lost() const {
    // A surface is lost if it has no shared block, if its DirectDraw object is gone, or if it is
    // older than the last loss. Nothing here restores one; a new surface has to be created.
    return !m_shared || !m_shared->alive || m_generation < g_lost_generation.load();
}

HRESULT DirectDrawSurface::QueryInterface(Iid iid, void** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (const HRESULT hr = injected(DDCall::QueryInterface); FAILED(hr)) return hr;
    if (iid != Iid::DirectDrawSurface && iid != Iid::DirectDrawSurface7) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return DD_OK;
}

std::uint32_t DirectDrawSurface::pixel(int x, int y) const {
    // Coordinates outside the surface read as 0, which a caller cannot tell from a real pixel of
    // value 0.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const int bytes = bytes_per_pixel(m_format);
    return read_word(row(y) + std::size_t(x) * std::size_t(bytes), bytes);
}

void DirectDrawSurface::set_pixel(int x, int y, std::uint32_t value) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    const int bytes = bytes_per_pixel(m_format);
    std::memcpy(row(y) + std::size_t(x) * std::size_t(bytes), &value, std::size_t(bytes));
}

HRESULT DirectDrawSurface::Lock(const RECT* rect, DDSURFACEDESC* desc, std::uint32_t, void*) {
    if (!desc || desc->size != DDSURFACEDESC_SIZE) return DDERR_INVALIDPARAMS;
    if (is_lost()) return DDERR_SURFACELOST;
    if (m_locked) return DDERR_SURFACEBUSY;
    RECT whole{0, 0, m_width, m_height};
    if (rect && !valid_rect(*rect, m_width, m_height)) return DDERR_INVALIDRECT;
    const RECT& r = rect ? *rect : whole;
    // Placed after the argument and state checks, so a refused call does not use up a fault's skip
    // count, and before any change, so a forced failure leaves the surface unlocked.
    if (const HRESULT hr = injected(DDCall::Lock); FAILED(hr)) return hr;
    ++m_lock_calls;
    m_locked = true;
    // m_locked has to be set first, because GetSurfaceDesc gives out a pixel pointer only for a
    // locked surface.
    GetSurfaceDesc(desc);
    // Replaces the pointer to the whole surface with one to the rectangle's top left pixel. The
    // pitch still describes full rows, so the caller steps by it from there.
    desc->surface = row(r.top) + std::size_t(r.left) * std::size_t(bytes_per_pixel(m_format));
    return DD_OK;
}

HRESULT DirectDrawSurface::Unlock(void*) {
    if (!m_locked) return DDERR_NOTLOCKED;
    m_locked = false;
    // Writes made through the locked pointer go unnoticed until here, so unlocking a primary is
    // what brings them to the window.
    changed();
    return DD_OK;
}

HRESULT DirectDrawSurface::GetSurfaceDesc(DDSURFACEDESC* desc) {
    if (!desc || desc->size != DDSURFACEDESC_SIZE) return DDERR_INVALIDPARAMS;
    desc->flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->width = std::uint32_t(m_width);
    desc->height = std::uint32_t(m_height);
    desc->pitch = m_pitch;
    desc->back_buffer_count = m_back ? 1 : 0;
    desc->surface = m_locked ? m_bits->data() : nullptr;
    desc->pixel_format = m_format;
    desc->caps = m_caps;
    if (m_has_key) {
        desc->flags |= DDSD_CKSRCBLT;
        desc->src_blt_key = m_key;
    }
    return DD_OK;
}

HRESULT DirectDrawSurface::GetAttachedSurface(std::uint32_t caps, DirectDrawSurface** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (const HRESULT hr = injected(DDCall::GetAttachedSurface); FAILED(hr)) return hr;
    // The caps must equal the back buffer flag exactly; the same flag combined with others finds
    // nothing.
    if (caps != DDSCAPS_BACKBUFFER || !m_back) return DDERR_NOTFOUND;
    // The caller gets a reference of its own and must release it, apart from the one the front
    // keeps.
    m_back->AddRef();
    *out = m_back;
    return DD_OK;
}

HRESULT DirectDrawSurface::SetColorKey(std::uint32_t flags, const DDCOLORKEY* key) {
    if (flags != DDCKEY_SRCBLT) return DDERR_INVALIDPARAMS;
    if (is_lost()) return DDERR_SURFACELOST;
    // A null key removes the colour key. The old value stays in m_key but is not used, because
    // keyed blits and GetColorKey test m_has_key first.
    m_has_key = key != nullptr;
    if (key) m_key = *key;
    return DD_OK;
}

HRESULT DirectDrawSurface::GetColorKey(std::uint32_t flags, DDCOLORKEY* key) {
    if (flags != DDCKEY_SRCBLT || !key) return DDERR_INVALIDPARAMS;
    if (!m_has_key) return DDERR_NOCOLORKEY;
    *key = m_key;
    return DD_OK;
}

HRESULT DirectDrawSurface::SetClipper(DirectDrawClipper* clipper) {
    // Taking the new reference before dropping the old keeps the clipper alive when the same one
    // is set again.
    if (clipper) clipper->AddRef();
    if (m_clipper) m_clipper->Release();
    m_clipper = clipper;
    return DD_OK;
}

HRESULT DirectDrawSurface::Blt(const RECT* dest_rect, DirectDrawSurface* source, const RECT* source_rect,
                               std::uint32_t flags, const DDBLTFX* fx) {
    if (!source) return DDERR_INVALIDPARAMS;
    if (fx && fx->size != DDBLTFX_SIZE) return DDERR_INVALIDPARAMS;
    if (is_lost() || source->is_lost()) return DDERR_SURFACELOST;
    if (m_locked || source->m_locked) return DDERR_SURFACEBUSY;
    // No conversion is done: pixels are copied as raw bytes, so both surfaces must have the same
    // format.
    if (!(m_format == source->m_format)) return DDERR_INVALIDPIXELFORMAT;
    if ((flags & DDBLT_KEYSRC) && !source->m_has_key) return DDERR_COLORKEYNOTSET;
    RECT src = source_rect ? *source_rect : RECT{0, 0, source->m_width, source->m_height};
    RECT dst = dest_rect ? *dest_rect : RECT{0, 0, m_width, m_height};
    if (!valid_rect(src, source->m_width, source->m_height)) return DDERR_INVALIDRECT;
    if (dst.left >= dst.right || dst.top >= dst.bottom) return DDERR_INVALIDRECT;
    if (const HRESULT hr = injected(DDCall::Blt); FAILED(hr)) return hr;

    // The source position of destination pixel d is s0 + (d - d0) * ss / ds,
    // on the destination rectangle as given; a clipper only narrows what is
    // written.
    const std::int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    // Multiplying before dividing keeps the fraction, and 64 bits keep the product from
    // overflowing. Stretching 2 source pixels over 4 destination pixels reads columns 0, 0, 1, 1.
    const std::int64_t sw = src.right - src.left, sh = src.bottom - src.top;
    // Clipping narrows out and leaves dst alone, since the scaling is measured from dst. For an
    // unscaled blit with dst.left at -2 and src.left at 0, writing starts at column 0 and reads
    // source column 2.
    RECT out = dst;
    if (m_clipper) {
        int cw = m_width, ch = m_height;
        if (m_clipper->window()) {
            int ww = 0, wh = 0;
            m_clipper->window()->client_size(ww, wh);
            cw = std::min(cw, ww);
            ch = std::min(ch, wh);
        }
        out.left = std::max(out.left, 0);
        out.top = std::max(out.top, 0);
        out.right = std::min(out.right, cw);
        out.bottom = std::min(out.bottom, ch);
        // A blit clipped away entirely succeeds without writing, so changed() is not called.
        // Without a clipper, a rectangle reaching outside the surface is an error instead.
        if (out.left >= out.right || out.top >= out.bottom) return DD_OK;
    } else if (!valid_rect(dst, m_width, m_height)) {
        return DDERR_INVALIDRECT;
    }

    const int bytes = bytes_per_pixel(m_format);
    // 32 bits are handled apart because shifting a 32-bit value by 32 is undefined. For 16 bits
    // the mask is 0xFFFF.
    const std::uint32_t value_mask = m_format.bit_count >= 32 ? 0xFFFFFFFFu : ((1u << m_format.bit_count) - 1u);
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    const std::uint32_t key_low = source->m_key.low & value_mask, key_high = source->m_key.high & value_mask;
    // A copy of the source rows when source and destination share pixels.
    std::vector<std::uint8_t> copy;
    const std::uint8_t* src_base = source->m_bits->data();
    // Compares the pixel storage, not the surface objects. Without the copy, an overlapping blit
    // would read rows it had already overwritten.
    if (source->m_bits == m_bits) {
        copy.assign(source->m_bits->begin(), source->m_bits->end());
        src_base = copy.data();
    }
    for (int y = out.top; y < out.bottom; ++y) {
        const std::int64_t sy = src.top + (std::int64_t(y - dst.top) * sh) / dh;
        const std::uint8_t* srow = src_base + std::size_t(sy) * std::size_t(source->m_pitch);
        std::uint8_t* drow = row(y);
        // With equal widths and no key, a row is one block copy. Heights may still differ, because
        // sy is scaled separately for each row.
        if (!keyed && sw == dw) {
            const std::int64_t sx = src.left + (out.left - dst.left);
            std::memcpy(drow + std::size_t(out.left) * bytes, srow + std::size_t(sx) * bytes,
                        std::size_t(out.right - out.left) * bytes);
            continue;
        }
        for (int x = out.left; x < out.right; ++x) {
            const std::int64_t sx = src.left + (std::int64_t(x - dst.left) * sw) / dw;
            const std::uint8_t* from = srow + std::size_t(sx) * bytes;
            if (keyed) {
                const std::uint32_t v = read_word(from, bytes) & value_mask;
                // Both ends of the key range are transparent, and the pixel is compared as one
                // whole number, not per colour channel. Skipped pixels keep what the destination
                // held.
                if (v >= key_low && v <= key_high) continue;
            }
            std::memcpy(drow + std::size_t(x) * bytes, from, std::size_t(bytes));
        }
    }
    changed();
    return DD_OK;
}

HRESULT DirectDrawSurface::Flip(DirectDrawSurface*, std::uint32_t) {
    if (!m_back) return DDERR_NOTFLIPPABLE;
    if (is_lost()) return DDERR_SURFACELOST;
    if (m_locked || m_back->m_locked) return DDERR_SURFACEBUSY;
    if (const HRESULT hr = injected(DDCall::Flip); FAILED(hr)) return hr;
    // The buffers trade places while the surface objects keep their roles, so callers' pointers
    // stay valid. Both were created with the same size, pitch and format, and the back buffer now
    // holds the previous front picture.
    std::swap(m_bits, m_back->m_bits);
    changed();
    return DD_OK;
}

void DirectDrawSurface::changed() {
    if (!is_primary_front() || !m_target) return;
    // Showing is kept to the thread that built the target. Other threads set the flag, and the
    // picture appears when present_pending() runs.
    if (GetCurrentThreadId() == m_target->m_thread) {
        std::lock_guard<std::mutex> lock(m_target->m_mutex);
        show_now();
    } else {
        m_target->m_pending = true;
    }
}

// Callers hold the target's mutex, so show() runs with it locked and must not take it again.
void DirectDrawSurface::show_now() {
    if (m_target) m_target->show(m_bits->data(), m_width, m_height, m_pitch, m_format);
}

// --- The DirectDraw object ---

DirectDraw::DirectDraw() : m_shared(std::make_shared<DDShared>()) {}

// The window leaves full screen first; then surfaces still held by callers report themselves lost,
// though their memory stays until they are released.
DirectDraw::~DirectDraw() {
    RestoreDisplayMode();
    m_shared->alive = false;
}

HRESULT DirectDraw::QueryInterface(Iid iid, void** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (const HRESULT hr = injected(DDCall::QueryInterface); FAILED(hr)) return hr;
    if (iid != Iid::DirectDraw && iid != Iid::DirectDraw7) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, std::uint32_t flags) {
    if ((flags & DDSCL_EXCLUSIVE) && !(flags & DDSCL_FULLSCREEN)) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(DDCall::SetCooperativeLevel); FAILED(hr)) return hr;
    // Runs before m_window is replaced, so that the window which was put in full screen is the one
    // taken out of it.
    if (!(flags & DDSCL_EXCLUSIVE)) RestoreDisplayMode();
    m_window = window;
    m_exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
    if (!m_exclusive) return DDERR_NOEXCLUSIVEMODE;
    int desktop_w = 0, desktop_h = 0;
    desktop_size(desktop_w, desktop_h);
    if ((bits != 16 && bits != 32) || width == 0 || height == 0 || int(width) > desktop_w ||
        int(height) > desktop_h)
        return DDERR_INVALIDMODE;
    if (const HRESULT hr = injected(DDCall::SetDisplayMode); FAILED(hr)) return hr;
    // The mode is just recorded and the window made full screen. Later primaries take their size
    // and format from it, while existing surfaces keep theirs.
    m_mode_set = true;
    m_mode_width = int(width);
    m_mode_height = int(height);
    m_mode_bits = int(bits);
    if (m_window) m_window->set_full_screen(true);
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
    // Makes repeated calls harmless, which the destructor relies on when no mode was set or it was
    // already restored.
    if (!m_mode_set) return DD_OK;
    m_mode_set = false;
    if (m_window) m_window->set_full_screen(false);
    return DD_OK;
}

DDPIXELFORMAT DirectDraw::current_format() const {
    // A 16-bit mode takes its channel layout from the environment, and a 32-bit mode uses the
    // fixed XRGB one. With no mode set, the desktop's format applies.
    if (m_mode_set) return m_mode_bits == 16 ? display_environment().sixteen_bit_format : pixel_format_xrgb;
    return display_environment().desktop_format;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC* desc, DirectDrawSurface** out, void* outer) {
    if (!desc || desc->size != DDSURFACEDESC_SIZE) return DDERR_INVALIDPARAMS;
    // The older description is widened to the newer one so that both share one path. The size must
    // be the newer structure's, or the call below would refuse it.
    DDSURFACEDESC2 full;
    static_cast<DDSurfaceFields&>(full) = *desc;
    full.size = DDSURFACEDESC2_SIZE;
    full.caps[0] = desc->caps;
    return CreateSurface(&full, out, outer);
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, DirectDrawSurface** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!desc || desc->size != DDSURFACEDESC2_SIZE || !(desc->flags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    const std::uint32_t caps = desc->caps[0];
    const bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    const bool chain = primary && (caps & DDSCAPS_FLIP);
    // A flip chain needs the complex flag, a stated count of exactly one back buffer, and
    // exclusive mode.
    if (chain && (!(caps & DDSCAPS_COMPLEX) || !(desc->flags & DDSD_BACKBUFFERCOUNT) ||
                  desc->back_buffer_count != 1 || !m_exclusive))
        return DDERR_INVALIDPARAMS;
    int width = 0, height = 0;
    DDPIXELFORMAT format = current_format();
    if (primary) {
        // A primary ignores any width, height or format in the description: the display mode
        // decides, then the window's client area, then the desktop.
        if (m_mode_set) {
            width = m_mode_width;
            height = m_mode_height;
        } else if (m_window) {
            m_window->client_size(width, height);
        } else {
            desktop_size(width, height);
        }
    } else {
        if (!(desc->flags & DDSD_WIDTH) || !(desc->flags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        width = int(desc->width);
        height = int(desc->height);
        if (desc->flags & DDSD_PIXELFORMAT) format = desc->pixel_format;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return DDERR_INVALIDPARAMS;
    if (format.bit_count == 0 || format.bit_count > 32) return DDERR_INVALIDPIXELFORMAT;
    if (const HRESULT hr = injected(DDCall::CreateSurface); FAILED(hr)) return hr;

    const bool video = (caps & DDSCAPS_VIDEOMEMORY) != 0;
    // Rows are padded beyond their pixels, so that code reading rows by the
    // width instead of the pitch shows at once.
    const int pitch = ((width * bytes_per_pixel(format) + 15) & ~15) + 16;
    const std::uint64_t bytes = std::uint64_t(pitch) * std::uint64_t(height);
    // System memory surfaces count as 0 and so skip the limit; a chain counts twice for its two
    // buffers.
    const std::uint64_t video_bytes = video ? bytes * (chain ? 2 : 1) : 0;
    if (video_bytes && m_shared->video_used + video_bytes > display_environment().video_memory_bytes)
        return DDERR_OUTOFVIDEOMEMORY;

    // Gives a surface zeroed pixels and the current loss generation. Both buffers of a chain come
    // from here, which is why Flip can swap their storage.
    auto make = [&](std::uint32_t surface_caps) {
        auto* surface = new DirectDrawSurface();
        surface->m_shared = m_shared;
        surface->m_generation = g_lost_generation.load();
        surface->m_bits = std::make_shared<std::vector<std::uint8_t>>(std::size_t(bytes), std::uint8_t(0));
        surface->m_width = width;
        surface->m_height = height;
        surface->m_pitch = pitch;
        surface->m_format = format;
        surface->m_caps = surface_caps;
        return surface;
    };
    const std::uint32_t memory_caps = video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    // The caller's memory flags are replaced by the one in effect, so a surface requested without
    // either flag reports system memory.
    DirectDrawSurface* surface = make((caps & ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)) | memory_caps |
                                      (chain ? DDSCAPS_FRONTBUFFER : 0));
    surface->m_video_bytes = video_bytes;
    m_shared->video_used += video_bytes;
    if (chain) {
        surface->m_back = make((caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)) |
                               DDSCAPS_BACKBUFFER | memory_caps);
        surface->m_back->m_front = surface;
    }
    if (primary && m_window) {
        std::lock_guard<std::mutex> lock(m_window->m_mutex);
        // A target shows one primary at a time. The earlier one stays usable but loses its target,
        // so its changes no longer reach the window.
        if (m_window->m_primary) m_window->m_primary->m_target = nullptr;
        m_window->m_primary = surface;
        surface->m_target = m_window;
    }
    *out = surface;
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(std::uint32_t, DirectDrawClipper** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (const HRESULT hr = injected(DDCall::CreateClipper); FAILED(hr)) return hr;
    *out = new DirectDrawClipper();
    return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(std::uint32_t* hz) {
    if (!hz) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(DDCall::GetMonitorFrequency); FAILED(hr)) return hr;
    *hz = display_environment().monitor_hz;
    return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

// Counts live surfaces of this object, including those that are lost but not yet released.
std::uint64_t DirectDraw::video_memory_used() const { return m_shared->video_used; }

HRESULT DirectDrawCreate(void*, DirectDraw** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (const HRESULT hr = injected(DDCall::DirectDrawCreate); FAILED(hr)) return hr;
    *out = new DirectDraw();
    return DD_OK;
}

HRESULT DirectDrawCreateEx(void*, void** out, Iid iid, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Checked before the fault, so a call with another interface id fails without using up an
    // armed failure.
    if (iid != Iid::DirectDraw7) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(DDCall::DirectDrawCreateEx); FAILED(hr)) return hr;
    *out = new DirectDraw();
    return DD_OK;
}

}  // namespace platform
