#include "platform/d3d_device.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

#include <ctime>

#include "platform/paths.h"

namespace platform {

namespace {

struct Faults {
    std::mutex mutex;
    struct Fault {
        bool armed = false;
        int skip = 0;
        HRESULT result = DD_OK;
    };
    std::array<Fault, std::size_t(D3DCall::Count)> calls;
};

Faults& faults() {
    static Faults f;
    return f;
}

HRESULT injected(D3DCall call) {
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.mutex);
    Faults::Fault& fault = f.calls[std::size_t(call)];
    if (!fault.armed) return DD_OK;
    if (fault.skip > 0) {
        --fault.skip;
        return DD_OK;
    }
    fault.armed = false;
    return fault.result;
}

int format_bytes(const DDPIXELFORMAT& format) { return int(format.bit_count + 7) / 8; }

bool offered(const DDPIXELFORMAT& format) {
    const D3DEnvironment& env = d3d_environment();
    const auto same = [&](const DDPIXELFORMAT& f) { return format == f && format.alpha_mask == f.alpha_mask; };
    return (env.offers_a8r8g8b8 && same(pixel_format_a8r8g8b8)) ||
           (env.offers_a4r4g4b4 && same(pixel_format_a4r4g4b4)) || (env.offers_r5g6b5 && same(pixel_format_r5g6b5));
}

std::uint32_t read_word(const std::uint8_t* p, int bytes) {
    std::uint32_t w = 0;
    std::memcpy(&w, p, std::size_t(bytes));
    return w;
}

}  // namespace

D3DEnvironment& d3d_environment() {
    static D3DEnvironment env;
    return env;
}

void reset_d3d_environment() {
    d3d_environment() = D3DEnvironment{};
    clear_d3d_faults();
}

void inject_d3d_fault(D3DCall call, HRESULT result, int skip) {
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.mutex);
    f.calls[std::size_t(call)] = {true, skip, result};
}

void clear_d3d_faults() {
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.mutex);
    for (auto& fault : f.calls) fault = {};
}

// --- The renderer over a render target's memory ---

struct Direct3DDevice::Renderer {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    void* memory = nullptr;
    int width = 0, height = 0, pitch = 0;
    DDPIXELFORMAT format;

    ~Renderer() {
        if (renderer) SDL_DestroyRenderer(renderer);  // its textures go with it
        if (surface) SDL_FreeSurface(surface);
    }
};

struct Direct3DTexture::Uploaded {
    std::weak_ptr<Direct3DDevice::Renderer> owner;
    SDL_Texture* texture = nullptr;
    std::uint64_t version = 0;

    ~Uploaded() {
        if (texture && owner.lock()) SDL_DestroyTexture(texture);
    }
};

// --- Textures ---

Direct3DTexture::~Direct3DTexture() = default;

HRESULT Direct3DTexture::Lock(const RECT* rect, DDSURFACEDESC* desc, std::uint32_t, void*) {
    if (!desc || desc->size != DDSURFACEDESC_SIZE || rect) return DDERR_INVALIDPARAMS;
    if (m_locked) return DDERR_SURFACEBUSY;
    if (const HRESULT hr = injected(D3DCall::LockTexture); FAILED(hr)) return hr;
    m_locked = true;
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
    ++m_version;
    return DD_OK;
}

std::uint32_t Direct3DTexture::sample(int x, int y) const {
    const int bytes = format_bytes(m_format);
    const std::uint32_t w =
        read_word(m_texels.data() + std::size_t(y) * std::size_t(m_pitch) + std::size_t(x) * std::size_t(bytes), bytes);
    if (m_format.bit_count == 32) return w;
    if (m_format.alpha_mask == 0xF000) {
        // Each nibble widened by repeating it, so 0xF becomes 0xFF.
        const std::uint32_t a = (w >> 12) & 0xF, r = (w >> 8) & 0xF, g = (w >> 4) & 0xF, b = w & 0xF;
        return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    }
    const std::uint32_t r = (w >> 11) & 0x1F, g = (w >> 5) & 0x3F, b = w & 0x1F;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// --- Direct3D ---

HRESULT Direct3DCreate(DirectDraw* dd7, Direct3D** out) {
    if (!dd7 || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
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

int driver_file_year(const std::string& driver) {
    if (driver.find_first_of("/\\") == std::string::npos) return d3d_environment().builtin_driver_year;
    struct stat info {};
    if (::stat(resolve_path(driver).c_str(), &info) != 0) return 0;
    std::tm when{};
    const std::time_t seconds = info.st_mtime;
    if (!gmtime_r(&seconds, &when)) return 0;
    return when.tm_year + 1900;
}

HRESULT GetAvailableVidMem(DirectDraw* dd7, std::uint32_t, std::uint32_t* total, std::uint32_t* free_bytes) {
    if (!dd7) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::GetAvailableVidMem); FAILED(hr)) return hr;
    // The desktop's own surface is not available to the program.
    int w = 0, h = 0;
    desktop_size(w, h);
    const std::uint64_t desktop = std::uint64_t(w) * std::uint64_t(h) * 4;
    const std::uint64_t all = display_environment().video_memory_bytes;
    const std::uint64_t avail = all > desktop ? all - desktop : 0;
    const std::uint64_t used = dd7->video_memory_used();
    if (total) *total = std::uint32_t(std::min<std::uint64_t>(avail, 0xFFFFFFFFu));
    if (free_bytes) *free_bytes = std::uint32_t(std::min<std::uint64_t>(avail > used ? avail - used : 0, 0xFFFFFFFFu));
    return DD_OK;
}

HRESULT Direct3D::CreateDevice(DirectDrawSurface* target, Direct3DDevice** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!target || !(target->caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (const HRESULT hr = injected(D3DCall::CreateDevice); FAILED(hr)) return hr;
    if (target->is_lost()) return DDERR_SURFACELOST;
    auto* device = new Direct3DDevice();
    target->AddRef();
    device->m_target = target;
    device->m_viewport = {0, 0, std::uint32_t(target->width()), std::uint32_t(target->height()), 0, 1};
    *out = device;
    return DD_OK;
}

HRESULT Direct3D::CreateTexture(const DDSURFACEDESC2* desc, Direct3DTexture** out) {
    if (!out || !desc) return DDERR_INVALIDPARAMS;
    *out = nullptr;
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
    texture->m_pitch = texture->m_width * format_bytes(desc->pixel_format);
    texture->m_texels.assign(std::size_t(texture->m_pitch) * desc->height, 0);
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
    m_renderer.reset();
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
    if (target != m_target) {
        target->AddRef();
        m_renderer.reset();
        if (m_target) m_target->Release();
        m_target = target;
    }
    return DD_OK;
}

HRESULT Direct3DDevice::BeginScene() {
    if (m_in_scene) return D3DERR_SCENE_IN_SCENE;
    m_in_scene = true;
    return DD_OK;
}

HRESULT Direct3DDevice::EndScene() {
    if (!m_in_scene) return D3DERR_SCENE_NOT_IN_SCENE;
    m_in_scene = false;
    return DD_OK;
}

HRESULT Direct3DDevice::SetViewport(const D3DVIEWPORT7* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    m_viewport = *viewport;
    return DD_OK;
}

HRESULT Direct3DDevice::SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) {
    if (std::uint32_t(state) >= std::size(m_render_states)) return DDERR_INVALIDPARAMS;
    m_render_states[state] = value;
    return DD_OK;
}

std::uint32_t Direct3DDevice::render_state(D3DRENDERSTATETYPE state) const {
    return std::uint32_t(state) < std::size(m_render_states) ? m_render_states[state] : 0;
}

HRESULT Direct3DDevice::SetTextureStageState(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type, std::uint32_t value) {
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
    if (texture) texture->AddRef();
    if (m_texture) m_texture->Release();
    m_texture = texture;
    return DD_OK;
}

namespace {

// Locks the render target for the length of one operation.
class TargetLock {
public:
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

SDL_BlendMode blend_mode_for(bool enabled, std::uint32_t src, std::uint32_t dest) {
    if (!enabled) return SDL_BLENDMODE_NONE;
    if (src == D3DBLEND_ZERO && dest == D3DBLEND_SRCCOLOR) return SDL_BLENDMODE_MOD;
    if (dest == D3DBLEND_ONE) return SDL_BLENDMODE_ADD;  // SRCALPHA,ONE; and ONE,ONE for opaque sources
    if (src == D3DBLEND_ONE && dest == D3DBLEND_ZERO) return SDL_BLENDMODE_NONE;
    return SDL_BLENDMODE_BLEND;
}

SDL_Color color_of(std::uint32_t c, bool keep_alpha) {
    return SDL_Color{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c),
                     keep_alpha ? std::uint8_t(c >> 24) : std::uint8_t(255)};
}

}  // namespace

HRESULT Direct3DDevice::Clear(std::uint32_t count, const RECT* rects, std::uint32_t flags, std::uint32_t color, float,
                              std::uint32_t) {
    if (!(flags & D3DCLEAR_TARGET)) return DD_OK;
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(d.surface, int(d.width), int(d.height), int(d.pixel_format.bit_count),
                                              d.pitch, d.pixel_format.red_mask, d.pixel_format.green_mask,
                                              d.pixel_format.blue_mask, alpha_mask_of(d.pixel_format));
    if (!s) return DDERR_GENERIC;
    const std::uint32_t value = SDL_MapRGBA(s->format, std::uint8_t(color >> 16), std::uint8_t(color >> 8),
                                            std::uint8_t(color), std::uint8_t(color >> 24));
    SDL_Rect viewport{int(m_viewport.x), int(m_viewport.y), int(m_viewport.width), int(m_viewport.height)};
    if (count == 0 || !rects) {
        SDL_FillRect(s, &viewport, value);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            SDL_Rect r{rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top};
            SDL_Rect cut;
            if (SDL_IntersectRect(&r, &viewport, &cut)) SDL_FillRect(s, &cut, value);
        }
    }
    SDL_FreeSurface(s);
    return DD_OK;
}

HRESULT Direct3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t vertex_format,
                                      const D3DTLVERTEX* vertices, std::uint32_t count, std::uint32_t) {
    if (vertex_format != D3DFVF_TLVERTEX || (!vertices && count)) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::DrawPrimitive); FAILED(hr)) return hr;
    if (!m_in_scene) return D3DERR_NOTINBEGIN;
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();

    // The renderer is remade whenever the target's memory moved.
    if (!m_renderer || m_renderer->memory != d.surface || m_renderer->width != int(d.width) ||
        m_renderer->height != int(d.height) || m_renderer->pitch != d.pitch ||
        !(m_renderer->format == d.pixel_format)) {
        m_renderer.reset();
        auto r = std::make_shared<Renderer>();
        r->memory = d.surface;
        r->width = int(d.width);
        r->height = int(d.height);
        r->pitch = d.pitch;
        r->format = d.pixel_format;
        r->surface = SDL_CreateRGBSurfaceFrom(d.surface, r->width, r->height, int(d.pixel_format.bit_count), d.pitch,
                                              d.pixel_format.red_mask, d.pixel_format.green_mask,
                                              d.pixel_format.blue_mask, alpha_mask_of(d.pixel_format));
        if (!r->surface) return DDERR_GENERIC;
        r->renderer = SDL_CreateSoftwareRenderer(r->surface);
        if (!r->renderer) return DDERR_GENERIC;
        m_renderer = std::move(r);
    }
    SDL_Renderer* renderer = m_renderer->renderer;
    SDL_Rect clip{int(m_viewport.x), int(m_viewport.y), int(m_viewport.width), int(m_viewport.height)};
    SDL_RenderSetClipRect(renderer, &clip);

    const SDL_BlendMode blend =
        blend_mode_for(m_render_states[D3DRENDERSTATE_ALPHABLENDENABLE] != 0, m_render_states[D3DRENDERSTATE_SRCBLEND],
                       m_render_states[D3DRENDERSTATE_DESTBLEND]);

    // Without a modulating alpha stage a texture's alpha stands alone.
    const bool vertex_alpha = !m_texture || m_stage_states[D3DTSS_ALPHAOP] == D3DTOP_MODULATE;

    if (type == D3DPT_LINESTRIP) {
        SDL_SetRenderDrawBlendMode(renderer, blend);
        for (std::uint32_t i = 0; i + 1 < count; ++i) {
            const SDL_Color c = color_of(vertices[i].color, true);
            SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
            SDL_RenderDrawLineF(renderer, vertices[i].sx, vertices[i].sy, vertices[i + 1].sx, vertices[i + 1].sy);
        }
        SDL_RenderFlush(renderer);
        return DD_OK;
    }

    SDL_Texture* texture = nullptr;
    if (m_texture) {
        auto& up = m_texture->m_uploaded;
        if (!up || up->owner.lock() != m_renderer || up->version != m_texture->m_version) {
            if (!up || up->owner.lock() != m_renderer) {
                up = std::make_unique<Direct3DTexture::Uploaded>();
                up->owner = m_renderer;
                up->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                m_texture->m_width + 2, m_texture->m_height + 2);
                if (!up->texture) return DDERR_OUTOFVIDEOMEMORY;
            }
            // SDL's software triangles sample texel floor(u x (size - 1)) where
            // Direct3D samples floor(u x size): SDL gets one more column and
            // row, copies of the last (the clamped addressing), so that the
            // same coordinates pick the same texels.
            const int w = m_texture->m_width, h = m_texture->m_height;
            std::vector<std::uint32_t> texels(std::size_t(w + 2) * std::size_t(h + 2));
            for (int y = 0; y <= h + 1; ++y)
                for (int x = 0; x <= w + 1; ++x)
                    texels[std::size_t(y) * std::size_t(w + 2) + std::size_t(x)] =
                        m_texture->sample(std::min(x, w - 1), std::min(y, h - 1));
            SDL_UpdateTexture(up->texture, nullptr, texels.data(), (w + 2) * 4);
            up->version = m_texture->m_version;
        }
        texture = up->texture;
        SDL_SetTextureBlendMode(texture, blend);
        const bool linear = m_stage_states[D3DTSS_MAGFILTER] == D3DTFG_LINEAR;
        SDL_SetTextureScaleMode(texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    } else {
        SDL_SetRenderDrawBlendMode(renderer, blend);
    }

    const float tw = m_texture ? float(m_texture->m_width) : 1.0f, th = m_texture ? float(m_texture->m_height) : 1.0f;
    std::vector<SDL_Vertex> sdl(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const D3DTLVERTEX& v = vertices[i];
        sdl[i].position = SDL_FPoint{v.sx + 0.5f, v.sy + 0.5f};
        sdl[i].color = color_of(v.color, vertex_alpha);
        sdl[i].tex_coord = SDL_FPoint{(v.tu * tw + 0.5f) / (tw + 1), (v.tv * th + 0.5f) / (th + 1)};
    }
    std::vector<int> indices;
    if (type == D3DPT_TRIANGLELIST) {
        for (std::uint32_t i = 0; i + 3 <= count; i += 3)
            indices.insert(indices.end(), {int(i), int(i + 1), int(i + 2)});
    } else if (type == D3DPT_TRIANGLESTRIP) {
        for (std::uint32_t i = 0; i + 2 < count; ++i) indices.insert(indices.end(), {int(i), int(i + 1), int(i + 2)});
    } else if (type == D3DPT_TRIANGLEFAN) {
        for (std::uint32_t i = 1; i + 1 < count; ++i) indices.insert(indices.end(), {0, int(i), int(i + 1)});
    } else {
        return D3DERR_INVALIDPRIMITIVETYPE;
    }
    if (!indices.empty() &&
        SDL_RenderGeometry(renderer, texture, sdl.data(), int(sdl.size()), indices.data(), int(indices.size())) != 0) {
        return DDERR_GENERIC;
    }
    SDL_RenderFlush(renderer);
    return DD_OK;
}

}  // namespace platform
