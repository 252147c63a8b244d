// The 3D device's state and set-up: faults, textures, the Direct3D object,
// the device's render states, and the draw calls, which lock the target, set
// up a Renderer and hand it the primitives (the memo first, for quads). How
// the pixels are drawn is in d3d_renderer.h and the files it names.
#include "platform/d3d_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <sys/stat.h>

#include <ctime>

#include "platform/d3d_quad_memo.h"
#include "platform/d3d_renderer.h"
#include "platform/d3d_rows.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Failures to be returned by chosen calls, one slot a D3DCall. The slots are read and written
// under the mutex; `armed` counts the armed slots and is changed under it too, but may be read
// without it.
struct Faults {
    std::mutex mutex;
    // How many calls have a fault armed: while none has, a call is not
    // held up by the lock (the draw calls come thousands of times a frame).
    std::atomic<int> armed{0};
    struct Fault {
        bool armed = false;
        // Calls still let through before the fault strikes.
        int skip = 0;
        HRESULT result = DD_OK;
    };
    std::array<Fault, std::size_t(D3DCall::Count)> calls;
};

Faults& faults() {
    static Faults f;
    return f;
}

// Answers the fault armed for this call, or DD_OK. A fault strikes once: with skip 2 the first two
// calls pass, the third gets the result, and the slot is disarmed, so the fourth passes again.
// Each query counts as a call, so a method must ask exactly once for each operation.
HRESULT injected(D3DCall call) {
    Faults& f = faults();
    if (f.armed.load(std::memory_order_acquire) == 0) return DD_OK;
    std::lock_guard<std::mutex> guard(f.mutex);
    Faults::Fault& fault = f.calls[std::size_t(call)];
    if (!fault.armed) return DD_OK;
    if (fault.skip > 0) {
        --fault.skip;
        return DD_OK;
    }
    fault.armed = false;
    f.armed.fetch_sub(1, std::memory_order_release);
    return fault.result;
}

// A format counts only if the environment offers it and its alpha mask agrees as well as
// operator==.
bool offered(const DDPIXELFORMAT& format) {
    const D3DEnvironment& env = d3d_environment();
    const auto same = [&](const DDPIXELFORMAT& f) { return format == f && format.alpha_mask == f.alpha_mask; };
    return (env.offers_a8r8g8b8 && same(pixel_format_a8r8g8b8)) ||
           (env.offers_a4r4g4b4 && same(pixel_format_a4r4g4b4)) || (env.offers_r5g6b5 && same(pixel_format_r5g6b5));
}

}  // namespace

void reset_d3d_environment() {
    d3d_environment() = D3DEnvironment{};
    clear_d3d_faults();
}

void inject_d3d_fault(D3DCall call, HRESULT result, int skip) {
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.mutex);
    // Arming a slot that is already armed replaces its fault without counting it twice; otherwise
    // the count would never fall back to 0 and the quick way out in injected() would be lost.
    if (!f.calls[std::size_t(call)].armed) f.armed.fetch_add(1, std::memory_order_release);
    f.calls[std::size_t(call)] = {true, skip, result};
}

void clear_d3d_faults() {
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.mutex);
    for (auto& fault : f.calls) fault = {};
    // Stored while the mutex is still held, so no fault can be armed between emptying the slots
    // and zeroing the count.
    f.armed.store(0, std::memory_order_release);
}

// --- Textures ---

namespace {

// Texture versions, unique across textures.
std::uint64_t next_texture_version() {
    // Counts up before answering, so the first version is 1; the atomic keeps textures made or
    // locked on different threads from sharing one.
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

}  // namespace

Direct3DTexture::~Direct3DTexture() = default;

// Hands out the whole texture only: a rectangle is refused, and the caller must have filled in the
// description's size. The injected fault is asked for before anything changes, so a failed Lock
// leaves the texture unlocked and its version as it was.
HRESULT Direct3DTexture::Lock(const RECT* rect, DDSURFACEDESC* desc, std::uint32_t, void*) {
    if (!desc || desc->size != DDSURFACEDESC_SIZE || rect) return DDERR_INVALIDPARAMS;
    if (m_locked) return DDERR_SURFACEBUSY;
    if (const HRESULT hr = injected(D3DCall::LockTexture); FAILED(hr)) return hr;
    m_locked = true;
    // Lock and Unlock both take a new version, so one noted before or during the writing no longer
    // matches once the writing is over.
    m_version = next_texture_version();
    // The texels may be written from here on.
    m_words_current[0] = m_words_current[1] = false;
    m_asked_since_change = 0;
    desc->flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->width = std::uint32_t(m_width);
    desc->height = std::uint32_t(m_height);
    desc->pitch = m_pitch;
    desc->surface = m_texels.data();
    desc->pixel_format = m_format;
    desc->caps = DDSCAPS_TEXTURE;
    return DD_OK;
}

HRESULT Direct3DTexture::Unlock(void*) {
    if (!m_locked) return DDERR_NOTLOCKED;
    m_locked = false;
    m_version = next_texture_version();
    m_words_current[0] = m_words_current[1] = false;
    m_asked_since_change = 0;
    return DD_OK;
}

// Gives a 16-bit copy of the texels for a target of the same depth, or null when the caller has to
// use the 32-bit ones. The copy is made at the second request after a change: the first answers
// null, the second converts, later ones reuse it. A texture rewritten before each single use thus
// never pays for the conversion. The request count is shared by both layouts, while each layout
// has its own copy and its own current flag.
const Direct3DTexture::Words16* Direct3DTexture::words16(bool x1r5g5b5) const {
    // Only A8R8G8B8 textures, and only while nobody may be writing them.
    if (m_format.bit_count != 32 || m_locked) return nullptr;
    Words16& copy = m_words[x1r5g5b5];
    if (m_words_current[x1r5g5b5]) return &copy;
    if (m_asked_since_change++ == 0) return nullptr;
    copy.words.resize(std::size_t(m_width) * std::size_t(m_height));
    copy.opaque_rows.assign(std::size_t(m_height), 1);
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* const row = m_texels.data() + std::size_t(y) * std::size_t(m_pitch);
        std::uint16_t* const out = copy.words.data() + std::size_t(y) * std::size_t(m_width);
        bool opaque = true;
        for (int x = 0; x < m_width; ++x) {
            std::uint32_t t;
            std::memcpy(&t, row + std::size_t(x) * 4, 4);
            // One texel with alpha below 0xFF clears the flag for its whole row. The 16-bit words
            // carry no alpha, so this flag is the only trace of it in the copy.
            opaque = opaque && t >> 24 == 0xFF;
            const std::uint32_t r = (t >> 16) & 0xFF, g = (t >> 8) & 0xFF, b = t & 0xFF;
            // Low bits are dropped, not rounded. Texel 0xFFFF8040 has r 255, g 128, b 64: as
            // R5G6B5 it gives 31, 32, 8, packed as 0xFC08; as X1R5G5B5 it gives 31, 16, 8, packed
            // as 0x7E08.
            out[x] = std::uint16_t(x1r5g5b5 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
                                            : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        }
        copy.opaque_rows[std::size_t(y)] = opaque;
    }
    m_words_current[x1r5g5b5] = true;
    return &copy;
}

// Reads one texel as a 32-bit colour whatever the format. x and y are used as they come, with no
// clamping or wrapping, so the caller has to bring them inside the texture first.
std::uint32_t Direct3DTexture::sample(int x, int y) const {
    const int bytes = format_bytes(m_format);
    const std::uint32_t w =
        read_word(m_texels.data() + std::size_t(y) * std::size_t(m_pitch) + std::size_t(x) * std::size_t(bytes), bytes);
    if (m_format.bit_count == 32) return w;
    // CreateTexture() lets in only three formats, so a texture that is not 32-bit and lacks this
    // alpha mask is R5G6B5.
    if (m_format.alpha_mask == 0xF000) return widen_a4r4g4b4(w);
    return widen_r5g6b5(w);
}

// --- Direct3D ---

HRESULT Direct3DCreate(DirectDraw* dd7, Direct3D** out) {
    if (!dd7 || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The fault comes before the device check, so an armed one is used up and reported even where
    // the environment has no device.
    if (const HRESULT hr = injected(D3DCall::Direct3DCreate); FAILED(hr)) return hr;
    if (!d3d_environment().has_device) return DDERR_NO3D;
    *out = new Direct3D();
    return DD_OK;
}

HRESULT GetDeviceIdentifier(DirectDraw* dd7, DDDEVICEIDENTIFIER2* out, std::uint32_t) {
    if (!dd7 || !out) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::GetDeviceIdentifier); FAILED(hr)) return hr;
    *out = d3d_environment().adapter;
    return DD_OK;
}

// A bare driver name gets the environment's built-in year. A name with a slash or backslash is
// taken as a path, and the year, in UTC, is that of the file's last modification; 0 means the file
// or its time could not be read.
int driver_file_year(const std::string& driver) {
    if (driver.find_first_of("/\\") == std::string::npos) return d3d_environment().builtin_driver_year;
    struct stat info {};
    if (::stat(resolve_path(driver).c_str(), &info) != 0) return 0;
    std::tm when{};
    const std::time_t seconds = info.st_mtime;
    if (!gmtime_r(&seconds, &when)) return 0;
    return when.tm_year + 1900;
}

// Works out the memory left after the desktop at four bytes a pixel. With 64 MiB and a 1024 x 768
// desktop, 3 MiB go to the desktop and the total is 61 MiB; with 10 MiB in use, 51 MiB are free.
// Either output pointer may be null.
HRESULT GetAvailableVidMem(DirectDraw* dd7, std::uint32_t, std::uint32_t* total, std::uint32_t* free_bytes) {
    if (!dd7) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::GetAvailableVidMem); FAILED(hr)) return hr;
    // The desktop's own surface is not available to the program.
    int w = 0, h = 0;
    desktop_size(w, h);
    const std::uint64_t desktop = std::uint64_t(w) * std::uint64_t(h) * 4;
    const std::uint64_t all = display_environment().video_memory_bytes;
    // The subtraction is unsigned, so a desktop larger than the memory must give 0 here rather
    // than wrap to a huge amount.
    const std::uint64_t avail = all > desktop ? all - desktop : 0;
    const std::uint64_t used = dd7->video_memory_used();
    // Capped before narrowing: a plain cast would turn exactly 4 GiB into 0.
    if (total) *total = std::uint32_t(std::min<std::uint64_t>(avail, 0xFFFFFFFFu));
    if (free_bytes) *free_bytes = std::uint32_t(std::min<std::uint64_t>(avail > used ? avail - used : 0, 0xFFFFFFFFu));
    return DD_OK;
}

HRESULT Direct3D::CreateDevice(DirectDrawSurface* target, Direct3DDevice** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The output is already null at this point, so the failures from here on leave the caller no
    // stale pointer.
    if (!target || !(target->caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (const HRESULT hr = injected(D3DCall::CreateDevice); FAILED(hr)) return hr;
    if (target->is_lost()) return DDERR_SURFACELOST;
    auto* device = new Direct3DDevice();
    // The device holds its own reference to the target, given back in the destructor or when
    // SetRenderTarget() replaces it.
    target->AddRef();
    device->m_target = target;
    // The viewport starts as the whole target, with depth 0 to 1. It does not follow later target
    // changes; the caller sets it again if the new target has another size.
    device->m_viewport = {0, 0, std::uint32_t(target->width()), std::uint32_t(target->height()), 0, 1};
    *out = device;
    return DD_OK;
}

HRESULT Direct3D::CreateTexture(const DDSURFACEDESC2* desc, Direct3DTexture** out) {
    if (!out || !desc) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The caller must mark these four fields as filled in, since the code below reads them.
    const std::uint32_t need = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    if ((desc->flags & need) != need || !(desc->caps[0] & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
    if (!offered(desc->pixel_format)) return DDERR_INVALIDPIXELFORMAT;
    const D3DEnvironment& env = d3d_environment();
    // A device that reports no limits takes any size.
    if (desc->width == 0 || desc->height == 0 || (env.max_texture_width && desc->width > env.max_texture_width) ||
        (env.max_texture_height && desc->height > env.max_texture_height))
        return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::CreateTexture); FAILED(hr)) return hr;
    auto* texture = new Direct3DTexture();
    texture->m_width = int(desc->width);
    texture->m_height = int(desc->height);
    texture->m_format = desc->pixel_format;
    // Rows are packed without padding: a 64-texel row takes 128 bytes in a 16-bit format and 256
    // in a 32-bit one. The row addresses in words16() and sample() are built on this pitch.
    texture->m_pitch = texture->m_width * format_bytes(desc->pixel_format);
    // The texels start at zero. The size is multiplied as size_t so that large textures do not
    // overflow an int.
    texture->m_texels.assign(std::size_t(texture->m_pitch) * desc->height, 0);
    texture->m_version = next_texture_version();
    *out = texture;
    return DD_OK;
}

// --- The device ---

Direct3DDevice::Direct3DDevice() {
    // The states a new device starts with.
    m_render_states[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    m_render_states[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    m_render_states[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
    m_stage_states[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    m_stage_states[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    m_stage_states[D3DTSS_MINFILTER] = D3DTFN_POINT;
}

Direct3DDevice::~Direct3DDevice() {
    if (m_texture) m_texture->Release();
    if (m_target) m_target->Release();
}

HRESULT Direct3DDevice::GetCaps(D3DDEVICEDESC7* desc) {
    if (!desc) return DDERR_INVALIDPARAMS;
    const D3DEnvironment& env = d3d_environment();
    *desc = {};
    desc->min_texture_width = env.min_texture_width;
    desc->min_texture_height = env.min_texture_height;
    desc->max_texture_width = env.max_texture_width;
    desc->max_texture_height = env.max_texture_height;
    desc->max_texture_aspect_ratio = env.max_texture_aspect;
    return DD_OK;
}

// Offers the environment's formats in a fixed order, from A8R8G8B8 to R5G6B5, until the callback
// answers something other than D3DENUMRET_OK; stopping early is still a success. The formats live
// in a local array, so a callback that wants to keep one must copy it.
HRESULT Direct3DDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const D3DEnvironment& env = d3d_environment();
    DDPIXELFORMAT formats[3];
    int n = 0;
    if (env.offers_a8r8g8b8) formats[n++] = pixel_format_a8r8g8b8;
    if (env.offers_a4r4g4b4) formats[n++] = pixel_format_a4r4g4b4;
    if (env.offers_r5g6b5) formats[n++] = pixel_format_r5g6b5;
    for (int i = 0; i < n; ++i)
        if (callback(&formats[i], context) != D3DENUMRET_OK) break;
    return DD_OK;
}

HRESULT Direct3DDevice::SetRenderTarget(DirectDrawSurface* target, std::uint32_t) {
    if (!target || !(target->caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (const HRESULT hr = injected(D3DCall::SetRenderTarget); FAILED(hr)) return hr;
    if (target->is_lost()) return DDERR_SURFACELOST;
    // Setting the current target again changes no reference counts, so the device holds one
    // reference however often it is set. Every failure above leaves the old target in place.
    if (target != m_target) {
        target->AddRef();
        if (m_target) m_target->Release();
        m_target = target;
    }
    return DD_OK;
}

// Scenes do not nest: a second BeginScene() fails and leaves the open one open. The draw calls
// need an open scene; Clear() does not.
HRESULT Direct3DDevice::BeginScene() {
    if (m_in_scene) return D3DERR_SCENE_IN_SCENE;
    m_in_scene = true;
    return DD_OK;
}

HRESULT Direct3DDevice::EndScene() {
    if (!m_in_scene) return D3DERR_SCENE_NOT_IN_SCENE;
    m_in_scene = false;
    // The memo is told of each scene's end; there is none until a draw has first had a quad fit
    // for it.
    if (m_quad_memo) m_quad_memo->end_scene();
    return DD_OK;
}

HRESULT Direct3DDevice::SetViewport(const D3DVIEWPORT7* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    m_viewport = *viewport;
    return DD_OK;
}

HRESULT Direct3DDevice::SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) {
    // Compared as unsigned, so a negative value cast to the enum is refused along with those past
    // the end of the array.
    if (std::uint32_t(state) >= std::size(m_render_states)) return DDERR_INVALIDPARAMS;
    m_render_states[state] = value;
    return DD_OK;
}

std::uint32_t Direct3DDevice::render_state(D3DRENDERSTATETYPE state) const {
    return std::uint32_t(state) < std::size(m_render_states) ? m_render_states[state] : 0;
}

HRESULT Direct3DDevice::SetTextureStageState(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type, std::uint32_t value) {
    // There is only one texture stage; a bad stage or type is refused before the fault is asked
    // for and so does not use it up.
    if (stage != 0 || std::uint32_t(type) >= std::size(m_stage_states)) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::SetTextureStageState); FAILED(hr)) return hr;
    m_stage_states[type] = value;
    return DD_OK;
}

std::uint32_t Direct3DDevice::texture_stage_state(D3DTEXTURESTAGESTATETYPE type) const {
    return std::uint32_t(type) < std::size(m_stage_states) ? m_stage_states[type] : 0;
}

HRESULT Direct3DDevice::SetTexture(std::uint32_t stage, Direct3DTexture* texture) {
    if (stage != 0) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::SetTexture); FAILED(hr)) return hr;
    // The texture already set keeps its one reference.
    if (texture == m_texture) return DD_OK;
    // The new texture is referenced before the old one is let go. A null texture is allowed and
    // simply unsets the current one.
    if (texture) texture->AddRef();
    if (m_texture) m_texture->Release();
    m_texture = texture;
    return DD_OK;
}

namespace {

// Locks the render target for the length of one operation.
class TargetLock {
public:
    // Locks in the constructor and keeps the result, which the caller must check before using
    // desc(). The destructor undoes only a lock that succeeded, so the draw calls may return from
    // anywhere. A null target counts as a failed lock and is never touched.
    explicit TargetLock(DirectDrawSurface* target) : m_target(target) {
        m_desc.size = DDSURFACEDESC_SIZE;
        m_result = target ? target->Lock(nullptr, &m_desc, DDLOCK_WAIT, nullptr) : DDERR_INVALIDOBJECT;
    }
    ~TargetLock() {
        if (SUCCEEDED(m_result)) m_target->Unlock(nullptr);
    }
    HRESULT result() const { return m_result; }
    const DDSURFACEDESC& desc() const { return m_desc; }

private:
    DirectDrawSurface* m_target;
    DDSURFACEDESC m_desc;
    HRESULT m_result;
};

std::uint32_t alpha_mask_of(const DDPIXELFORMAT& f) { return f.alpha_mask; }

}  // namespace

// Fills the target's colour inside the viewport. Without D3DCLEAR_TARGET there is nothing to do,
// and the call succeeds without locking. With no rectangles the whole viewport is filled.
HRESULT Direct3DDevice::Clear(std::uint32_t count, const RECT* rects, std::uint32_t flags, std::uint32_t color, float,
                              std::uint32_t) {
    if (!(flags & D3DCLEAR_TARGET)) return DD_OK;
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();
    // Wraps the locked pixels without copying them, so the fills write straight into the target.
    // The wrapper is therefore used and freed while the lock is held.
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(d.surface, int(d.width), int(d.height), int(d.pixel_format.bit_count),
                                              d.pitch, d.pixel_format.red_mask, d.pixel_format.green_mask,
                                              d.pixel_format.blue_mask, alpha_mask_of(d.pixel_format));
    if (!s) return DDERR_GENERIC;
    // The colour arrives as ARGB, alpha in the top byte, and is repacked once for the target's own
    // masks.
    const std::uint32_t value = SDL_MapRGBA(s->format, std::uint8_t(color >> 16), std::uint8_t(color >> 8),
                                            std::uint8_t(color), std::uint8_t(color >> 24));
    SDL_Rect viewport{int(m_viewport.x), int(m_viewport.y), int(m_viewport.width), int(m_viewport.height)};
    if (count == 0 || !rects) {
        SDL_FillRect(s, &viewport, value);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            SDL_Rect r{rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top};
            SDL_Rect cut;
            // Each rectangle is cut to the viewport: one from 0 to 200 across, in a viewport
            // starting at 100, fills only 100 to 200. One that misses the viewport is skipped.
            if (SDL_IntersectRect(&r, &viewport, &cut)) SDL_FillRect(s, &cut, value);
        }
    }
    SDL_FreeSurface(s);
    return DD_OK;
}

// Fills in what depends on the device's states and the locked target. Row kernels and the target's
// channels are left to choose_row_kernels(), so that a quad drawn from the memo does not pay for
// them.
void Direct3DDevice::set_up_renderer(Renderer& r, D3DPRIMITIVETYPE type, const DDSURFACEDESC& d) const {
    const DDPIXELFORMAT& target_format = m_target->format();
    r.bits = static_cast<std::uint8_t*>(d.surface);
    r.width = int(d.width);
    r.height = int(d.height);
    r.pitch = d.pitch;
    // The clip is the part of the viewport that lies on the target, right and bottom exclusive. On
    // a 640-pixel-wide target a viewport at x 100 with width 800 gives 100 to 640.
    r.clip_left = std::max(0, int(m_viewport.x));
    r.clip_top = std::max(0, int(m_viewport.y));
    r.clip_right = std::min(r.width, int(m_viewport.x + m_viewport.width));
    r.clip_bottom = std::min(r.height, int(m_viewport.y + m_viewport.height));
    r.blend = m_render_states[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    r.src_factor = m_render_states[D3DRENDERSTATE_SRCBLEND];
    r.dest_factor = m_render_states[D3DRENDERSTATE_DESTBLEND];
    // Line strips are drawn untextured even while a texture is set.
    r.texture = type == D3DPT_LINESTRIP ? nullptr : m_texture;
    r.linear = m_stage_states[D3DTSS_MAGFILTER] == D3DTFG_LINEAR;
    // Without a modulating alpha stage a texture's alpha stands alone.
    r.modulate_alpha = m_stage_states[D3DTSS_ALPHAOP] == D3DTOP_MODULATE;
    r.xrgb = target_format.bit_count == 32 && target_format.red_mask == 0xFF0000 &&
             target_format.green_mask == 0xFF00 && target_format.blue_mask == 0xFF;
    // The common case of source alpha over its inverse gets a flag of its own, because it has its
    // own row kernel.
    r.normal_blend = r.src_factor == D3DBLEND_SRCALPHA && r.dest_factor == D3DBLEND_INVSRCALPHA;
    r.texture32 = r.texture && r.texture->format().bit_count == 32;
}

// The target's channels and the row kernels for the target's format, the
// blend, the texture's format and the filter, chosen once a draw: the
// four-pixel SSE2 kernels and the sixteen-pixel AVX2 ones of d3d_rows.h.
void choose_row_kernels(Direct3DDevice::Renderer& r, const DDPIXELFORMAT& target_format) {
    using namespace d3d_rows;
    // Done first because the set-up below returns early in several places; a kernel it does not
    // reach must not linger from before.
    r.clear_kernels();
    r.format = platform::TargetFormat(target_format);
    if (r.texture) {
        r.texels = r.texture->texels();
        r.texture_pitch = r.texture->pitch();
        r.texture_width = r.texture->width();
        r.texture_height = r.texture->height();
    }
#if defined(__SSE2__)
    r.row_blend = !r.blend ? blend_replace : r.normal_blend ? blend_normal : blend_factors;
    const auto sixteen = [&](const DDPIXELFORMAT& f) {
        return target_format.bit_count == 16 && target_format.red_mask == f.red_mask &&
               target_format.green_mask == f.green_mask && target_format.blue_mask == f.blue_mask;
    };
    const bool r5g6b5 = sixteen(pixel_format_565), x1r5g5b5 = sixteen(pixel_format_555);
    // The row kernels know three target layouts. Any other target, or an environment with the
    // kernels switched off, leaves here with none chosen.
    if (!(r.xrgb || r5g6b5 || x1r5g5b5) || !d3d_environment().row_kernels) return;
    const d3d_rows::TargetFormat target = r.xrgb ? target_xrgb : r5g6b5 ? target_r5g6b5 : target_x1r5g5b5;
    if (!r.texture) {
        r.flat_row_kernel = coloured_row_sse2(r.row_blend, false, target);
        r.shaded_row_kernel = coloured_row_sse2(r.row_blend, true, target);
        return;
    }
    const DDPIXELFORMAT& tf = r.texture->format();
    if (tf.bit_count != 32 && tf.bit_count != 16) return;
    const TexelFormat texels = tf.bit_count == 32         ? texels_a8r8g8b8
                               : tf.alpha_mask == 0xF000 ? texels_a4r4g4b4
                                                         : texels_r5g6b5;
    r.textured_row_kernel = textured_row_sse2(r.linear, texels, target);
    // The 16-bit copy fits only an A8R8G8B8 texture on a 16-bit target. words16() counts requests,
    // and this is made once a set-up, so a whole DrawQuads() batch counts as one.
    if (texels == texels_a8r8g8b8 && (r5g6b5 || x1r5g5b5)) {
        if (const Direct3DTexture::Words16* words = r.texture->words16(x1r5g5b5)) {
            r.words16 = words->words.data();
            r.opaque_rows = words->opaque_rows.data();
        }
    }
    // The AVX2 kernels come on top of the SSE2 one, never alone, and only where both the
    // environment and the processor allow them.
    if (!r.textured_row_kernel || !d3d_environment().avx2_rows || !processor_has_avx2()) return;
    r.wide_texel_row = texel_row_avx2(r.row_blend, texels, target);
    r.tinted_texel_row = tinted_texel_row_avx2(r.row_blend, texels, target);
    if (r.xrgb) r.wide_texel_rows = texel_rows_avx2(r.row_blend, texels, target_xrgb);
    // The texel addresses in 32-bit offsets, and windows of eight pixels
    // inside a row.
    if (texels == texels_a8r8g8b8 && r.width >= stepped_row_min_width &&
        std::int64_t(r.texture->pitch()) * r.texture->height() < (std::int64_t(1) << 31)) {
        // Each step builds on the one before: pairs of rows are considered only where single
        // stepped rows are, and box spans only where pairs are. The size limit keeps a byte offset
        // within a signed 32-bit number; a 2048 x 2048 texture takes 16 MiB, far below the 2 GiB
        // bound.
        r.stepped_rows = stepped_rows_avx2(target, r.linear);
        if (d3d_environment().quad_rows) {
            r.stepped_pairs = stepped_pairs_avx2(target, r.linear);
            if (d3d_environment().box_spans) r.box_spans = box_spans_avx2();
        }
    }
#endif
}

namespace {

// The quad of a triangle strip's four vertices drawn by the rule.
void draw_strip_quad(Direct3DDevice::Renderer& r, const D3DTLVERTEX* q) {
    // The whole quad is tried first. If that declines, the strip is drawn as its two triangles,
    // vertices 0, 1, 2 and then 1, 2, 3.
    if (r.stepped_quad(q)) return;
    for (int i = 0; i < 2; ++i) r.triangle(q[i], q[i + 1], q[i + 2]);
}

}  // namespace

HRESULT Direct3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t vertex_format,
                                      const D3DTLVERTEX* vertices, std::uint32_t count, std::uint32_t) {
    // A null vertex pointer is accepted with a count of 0, which draws nothing.
    if (vertex_format != D3DFVF_TLVERTEX || (!vertices && count)) return DDERR_INVALIDPARAMS;
    if (type < D3DPT_LINESTRIP || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    // Asked before the scene check, so a call outside a scene still uses up an armed fault or one
    // of its skips.
    if (const HRESULT hr = injected(D3DCall::DrawPrimitive); FAILED(hr)) return hr;
    if (!m_in_scene) return D3DERR_NOTINBEGIN;
    // A quad the memo may hold: its line of the memo is on its way while the
    // draw is set up.
    d3d_memo::QuadKey memo_key;
    // Only a strip of exactly four vertices is a quad to the memo.
    const bool memo = type == D3DPT_TRIANGLESTRIP && count == 4 && d3d_environment().quad_memo;
    if (memo) {
        // The vertices alone are enough to fetch by; the state is added to the key after the
        // target is locked, and must be there before the memo is asked to draw.
        memo_key.set_vertices(vertices);
        if (m_quad_memo) m_quad_memo->fetch(memo_key);
    }
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();

    // The target format's channels are worked out only for a quad the memo
    // does not draw (below).
    Renderer r;
    set_up_renderer(r, type, d);
    // A textured quad drawn again exactly as before comes from the memo;
    // one drawn a few times is kept there (see d3d_memo::QuadMemo).
    bool record = false;
    d3d_memo::QuadKey::State state;
    // A texture that is locked may be changing under the draw, so its quads are neither taken from
    // the memo nor recorded.
    if (memo && r.texture && !r.texture->locked() && quad_memo_state(r, d.pixel_format, state)) {
        memo_key.set_state(state);
        if (!m_quad_memo) m_quad_memo = std::make_unique<d3d_memo::QuadMemo>();
        const auto found = m_quad_memo->draw(memo_key, r.bits, r.pitch);
        // The pixels are already in the target; the lock is released on return, and no kernels
        // were chosen for nothing.
        if (found == d3d_memo::QuadMemo::Found::drawn) return DD_OK;
        record = found == d3d_memo::QuadMemo::Found::record;
    }
    // The target's format as the surface holds it (the lock's copy of it was
    // only just written, piece by piece).
    choose_row_kernels(r, m_target->format());
    if (record) {
        // Recording draws the quad as well. If it declines, the quad goes on to the ordinary
        // drawing below.
        if (r.memo_quad(vertices, memo_key, *m_quad_memo)) return DD_OK;
    }

    switch (type) {
        case D3DPT_LINESTRIP:
            // Written as i + 1 < count because count - 1 would wrap for an empty strip; with 0 or
            // 1 vertices no line is drawn.
            for (std::uint32_t i = 0; i + 1 < count; ++i) r.line(vertices[i], vertices[i + 1]);
            break;
        case D3DPT_TRIANGLELIST:
            // Vertices left over after the last full triangle are ignored: 7 vertices give two
            // triangles.
            for (std::uint32_t i = 0; i + 3 <= count; i += 3) r.triangle(vertices[i], vertices[i + 1], vertices[i + 2]);
            break;
        case D3DPT_TRIANGLESTRIP:
            if (count == 4) {
                draw_strip_quad(r, vertices);
                break;
            }
            for (std::uint32_t i = 0; i + 2 < count; ++i) r.triangle(vertices[i], vertices[i + 1], vertices[i + 2]);
            break;
        case D3DPT_TRIANGLEFAN:
            // Each triangle shares vertex 0, so 5 vertices give the three triangles 0-1-2, 0-2-3
            // and 0-3-4.
            for (std::uint32_t i = 1; i + 1 < count; ++i) r.triangle(vertices[0], vertices[i], vertices[i + 1]);
            break;
    }
    return DD_OK;
}

// Draws many separate quads, four vertices each, under one lock and one set-up. The states,
// texture and target are therefore the same for the whole batch. `stays` may be null; otherwise it
// needs one entry a quad.
HRESULT Direct3DDevice::DrawQuads(const D3DTLVERTEX* vertices, std::uint32_t quads, const std::uint8_t* stays) {
    if (!vertices && quads) return DDERR_INVALIDPARAMS;
    if (quads == 0) {
        return m_in_scene ? DD_OK : D3DERR_NOTINBEGIN;
    }
    // Each quad meets the faults DrawPrimitive would; the first failure is
    // the result, and the quads after it are still drawn, as the separate
    // calls would draw them.
    HRESULT result = DD_OK;
    std::uint32_t first = 0;
    // Finds the first quad no fault stops, before the target is locked; if every quad is stopped,
    // the target is never touched. The fault query for quad `first` has been made here and must
    // not be repeated in the main loop.
    for (; first < quads; ++first) {
        const HRESULT hr = injected(D3DCall::DrawPrimitive);
        if (SUCCEEDED(hr)) break;
        if (SUCCEEDED(result)) result = hr;
    }
    if (first == quads) return result;
    if (!m_in_scene) return D3DERR_NOTINBEGIN;
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();

    // The whole set-up once, for every quad the memo does not draw: what
    // drawing a quad sets in it (the attributes' steps) is set before it is
    // read, so that each quad meets the set-up as its own DrawPrimitive
    // would, without a copy of it a quad.
    Renderer set_up;
    set_up_renderer(set_up, D3DPT_TRIANGLESTRIP, d);
    // The keys of this quad and the next ones, whose lines of the memo are
    // fetched `fetch_ahead` quads ahead.
    constexpr std::uint32_t fetch_ahead = 2, ring = 4;
    // At most three keys are live at once, those of quads i to i + 2, so four slots never collide.
    // While quad 3 is drawn, the key of quad 5 goes into slot 5 % 4 = 1, and it is found there two
    // rounds later.
    d3d_memo::QuadKey keys[ring];
    // Zeroed because the state words are built from it below even when the memo is not used and
    // nothing has filled it in.
    d3d_memo::QuadKey::State state{};
    const bool memo = d3d_environment().quad_memo && set_up.texture && !set_up.texture->locked() &&
                      quad_memo_state(set_up, d.pixel_format, state);
    if (memo && !m_quad_memo) m_quad_memo = std::make_unique<d3d_memo::QuadMemo>();
    // The state's part of the keys, made once.
    const d3d_memo::QuadKey::StateWords state_words(state);
    choose_row_kernels(set_up, m_target->format());

    // The lines of the memo of the quads a few on are fetched while this
    // one is drawn.
    if (memo)
        for (std::uint32_t i = first; i < std::min(quads, first + fetch_ahead); ++i) {
            // Fills the slots of the first two quads, which the look-ahead in the loop never
            // reaches; it starts at first + 2. A batch with fewer quads left stops at its end.
            keys[i % ring].set_vertices(vertices + 4 * std::size_t(i));
            m_quad_memo->fetch(keys[i % ring]);
        }
    for (std::uint32_t i = first; i < quads; ++i) {
        const D3DTLVERTEX* q = vertices + 4 * std::size_t(i);
        d3d_memo::QuadKey& key = keys[i % ring];
        // This comes before the fault check on purpose: a stopped quad skips the rest of the
        // round, and the quad two further on would then find an old key in its slot.
        if (memo && i + fetch_ahead < quads) {
            d3d_memo::QuadKey& ahead = keys[(i + fetch_ahead) % ring];
            ahead.set_vertices(q + 4 * fetch_ahead);
            m_quad_memo->fetch(ahead);
        }
        // Quad `first` has had its query in the search above; asking again would count it twice
        // and shift later faults by one.
        if (i > first) {
            if (const HRESULT hr = injected(D3DCall::DrawPrimitive); FAILED(hr)) {
                if (SUCCEEDED(result)) result = hr;
                continue;
            }
        }
        bool record = false;
        if (memo) {
            // The slot so far holds only the vertices; with the shared state words added, the key
            // is complete for the lookup and for recording.
            key.set_state(state_words);
            const auto found = m_quad_memo->draw(key, set_up.bits, set_up.pitch, stays && stays[i]);
            if (found == d3d_memo::QuadMemo::Found::drawn) continue;
            record = found == d3d_memo::QuadMemo::Found::record;
        }
        // A quad to be recorded that memo_quad() declines is still drawn the ordinary way, so
        // every quad that gets this far is drawn.
        if (record && set_up.memo_quad(q, key, *m_quad_memo)) continue;
        draw_strip_quad(set_up, q);
    }
    return result;
}

}  // namespace platform
