// The 3D device of the platform layer, shaped like the Direct3D 7 calls the
// display code makes: a Direct3D object made from a DirectDraw object, a
// device drawing into one of its surfaces (the render target), managed
// textures, render and texture-stage states, and pre-transformed, coloured,
// textured vertices drawn as triangle lists, strips, fans and line strips.
//
// The display's surfaces live in memory, so the device draws there itself:
// triangles are filled pixel by pixel with Direct3D's rules (pixel centres on
// whole coordinates, a centre on an edge shared by two triangles drawn once,
// texture coordinates and colours interpolated across the triangle, the
// nearest texel or a bilinear mix of four with clamped addressing, the
// texture modulated by the vertex colour) and mixed into the target with the
// source and destination blend factors the render states name. Drawing it
// here rather than through SDL's software geometry keeps texels exact: SDL
// picks texels by one rule for rectangles and another for other triangles,
// which shifts tile seams and mirrored images by a texel.
//
// Tests shape the device through d3d_environment() (texture limits, offered
// formats, the adapter's identity) and make any call fail through
// inject_d3d_fault.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddraw.h"

namespace platform {

namespace d3d_memo {
class QuadMemo;
}

// --- Vertices and primitives ---
struct D3DTLVERTEX {
    float sx = 0, sy = 0, sz = 0, rhw = 1;
    std::uint32_t color = 0;     // 0xAARRGGBB
    std::uint32_t specular = 0;
    float tu = 0, tv = 0;
};

enum D3DPRIMITIVETYPE : std::uint32_t {
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
constexpr std::uint32_t D3DFVF_TLVERTEX = 0x1C4;
constexpr std::uint32_t D3DDP_WAIT = 0x1;

// --- Render states and their values ---
enum D3DRENDERSTATETYPE : std::uint32_t {
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_LIGHTING = 137,
};
constexpr std::uint32_t D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
                        D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6;
constexpr std::uint32_t D3DCULL_NONE = 1;
constexpr std::uint32_t D3DZB_FALSE = 0;

enum D3DTEXTURESTAGESTATETYPE : std::uint32_t {
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
};
constexpr std::uint32_t D3DTOP_SELECTARG1 = 2, D3DTOP_MODULATE = 4;
constexpr std::uint32_t D3DTADDRESS_CLAMP = 3;
constexpr std::uint32_t D3DTFN_POINT = 1, D3DTFN_LINEAR = 2;
constexpr std::uint32_t D3DTFG_POINT = 1, D3DTFG_LINEAR = 2;
constexpr std::uint32_t D3DTFP_NONE = 1;

constexpr std::uint32_t D3DCLEAR_TARGET = 0x1;

constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr std::uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr std::uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;
constexpr std::uint32_t DDSCAPS2_D3DTEXTUREMANAGE = 0x20000;

constexpr std::uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x80;

// The texture formats a device may offer.
constexpr DDPIXELFORMAT pixel_format_a8r8g8b8{32, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                                              0xFF000000};
constexpr DDPIXELFORMAT pixel_format_a4r4g4b4{32, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr DDPIXELFORMAT pixel_format_r5g6b5{32, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0};

struct D3DVIEWPORT7 {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float min_z = 0, max_z = 1;
};

struct D3DDEVICEDESC7 {
    std::uint32_t triangle_texture_caps = 0;
    std::uint32_t min_texture_width = 0, min_texture_height = 0;
    std::uint32_t max_texture_width = 0, max_texture_height = 0;
    std::uint32_t max_texture_aspect_ratio = 0;
};

// The adapter's identity.
struct DDDEVICEIDENTIFIER2 {
    std::string driver;
    std::string description;
    std::uint8_t device_guid[16] = {};
};

class Direct3DDevice;

// A managed texture: texels in memory in its format, power-of-two or not.
class Direct3DTexture : public DDObject {
public:
    ~Direct3DTexture() override;
    // Locks the whole texture; `desc` must carry the 108-byte size. The
    // texels stay as written until the next lock.
    HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, std::uint32_t flags, void* event);
    HRESULT Unlock(void* rect);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const DDPIXELFORMAT& format() const { return m_format; }
    // The texel (x, y) as 0xAARRGGBB, the way the device samples it.
    std::uint32_t sample(int x, int y) const;
    const std::uint8_t* texels() const { return m_texels.data(); }
    int pitch() const { return m_pitch; }
    // Changes whenever the texels may (every lock and unlock), and differs
    // from every other texture's; the texels may change under one version
    // while locked.
    std::uint64_t version() const { return m_version; }
    bool locked() const { return m_locked; }

    // An A8R8G8B8 texture's colours as a 16-bit target stores them
    // (R5G6B5, or X1R5G5B5 with the top bit 0), a word a texel, width
    // words a row, and whether each row is wholly opaque. Made when asked
    // for a second time since the texels last changed (a texture written for
    // every draw is not copied), and kept until they may change (a lock);
    // null until then.
    struct Words16 {
        std::vector<std::uint16_t> words;
        std::vector<std::uint8_t> opaque_rows;
    };
    const Words16* words16(bool x1r5g5b5) const;

private:
    friend class Direct3D;
    friend class Direct3DDevice;
    Direct3DTexture() = default;

    int m_width = 0, m_height = 0, m_pitch = 0;
    DDPIXELFORMAT m_format;
    std::vector<std::uint8_t> m_texels;
    bool m_locked = false;
    std::uint64_t m_version = 0;
    // The copies for R5G6B5 and X1R5G5B5 targets, and whether each holds
    // the texels as they stand.
    // Kept for speed: without them BM_FrameOpaqueOn565 (bench/platform)
    // took 0.091 ms instead of 0.041.
    mutable Words16 m_words[2];
    mutable bool m_words_current[2] = {};
    mutable int m_asked_since_change = 0;
};

using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, void* context);
constexpr HRESULT D3DENUMRET_OK = 1;

class Direct3DDevice : public DDObject {
public:
    ~Direct3DDevice() override;

    HRESULT GetCaps(D3DDEVICEDESC7* desc);
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context);
    HRESULT SetRenderTarget(DirectDrawSurface* target, std::uint32_t flags);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(std::uint32_t count, const RECT* rects, std::uint32_t flags, std::uint32_t color, float z,
                  std::uint32_t stencil);
    HRESULT SetViewport(const D3DVIEWPORT7* viewport);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value);
    HRESULT SetTextureStageState(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type, std::uint32_t value);
    // Takes a reference to the texture (null: draw untextured).
    HRESULT SetTexture(std::uint32_t stage, Direct3DTexture* texture);
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t vertex_format, const D3DTLVERTEX* vertices,
                          std::uint32_t count, std::uint32_t flags);
    // `quads` quads of four D3DFVF_TLVERTEX vertices each, one after the
    // other: the same as a DrawPrimitive of a D3DPT_TRIANGLESTRIP for each
    // quad in turn, with the state and the target's lock taken once. The
    // result is the first failure of those calls, or DD_OK. `stays`, where
    // given, has a byte a quad: nonzero where the caller expects to draw the
    // quad again as it is, frame after frame (a sparkle that stays put),
    // which the device may then keep at its first draw (the pixels are the
    // same either way).
    HRESULT DrawQuads(const D3DTLVERTEX* vertices, std::uint32_t quads, const std::uint8_t* stays = nullptr);

    bool in_scene() const { return m_in_scene; }
    DirectDrawSurface* render_target() const { return m_target; }
    std::uint32_t render_state(D3DRENDERSTATETYPE state) const;
    std::uint32_t texture_stage_state(D3DTEXTURESTAGESTATETYPE type) const;

    // The pixel loop of one draw.
    struct Renderer;

private:
    friend class Direct3D;
    Direct3DDevice();
    // The renderer's share of the device's state for a primitive of `type`
    // on the target locked as `d`.
    void set_up_renderer(Renderer& r, D3DPRIMITIVETYPE type, const DDSURFACEDESC& d) const;

    DirectDrawSurface* m_target = nullptr;
    Direct3DTexture* m_texture = nullptr;
    D3DVIEWPORT7 m_viewport;
    bool m_in_scene = false;
    std::uint32_t m_render_states[160] = {};
    std::uint32_t m_stage_states[32] = {};
    // Quads drawn again exactly as before, drawn from their kept pixels
    // (d3d_quad_memo*.cpp).
    // Kept for speed: without it bench/platform ran BM_StarsInPlace 240 to
    // 480 % slower (1,000 small stars drawn again in place: 439 us instead
    // of 79), BM_StarRunsAfterFrame 477 to 1,012 % and BM_FadedPictures'
    // held pictures 8 % on XRGB, 3 % on 5-6-5; in bench/game the game
    // screen's BM_play_field_effects_frame 23 % and BM_pipes_frame,
    // BM_shifter_frame and BM_puzzle_frame 45 to 56 %.
    std::unique_ptr<d3d_memo::QuadMemo> m_quad_memo;
};

class Direct3D : public DDObject {
public:
    // A HAL device drawing into `target`, which must have been made with
    // DDSCAPS_3DDEVICE.
    HRESULT CreateDevice(DirectDrawSurface* target, Direct3DDevice** out);
    // A managed texture of one of the formats the device offers (the caps must
    // hold DDSCAPS_TEXTURE and the description its size and pixel format).
    HRESULT CreateTexture(const DDSURFACEDESC2* desc, Direct3DTexture** out);

private:
    friend HRESULT Direct3DCreate(DirectDraw* dd7, Direct3D** out);
    Direct3D() = default;
};

// The QueryInterface of a DirectDraw object for its Direct3D 7 interface.
HRESULT Direct3DCreate(DirectDraw* dd7, Direct3D** out);
// The adapter's identity and its video memory, as the DirectDraw object
// reports them.
HRESULT GetDeviceIdentifier(DirectDraw* dd7, DDDEVICEIDENTIFIER2* out, std::uint32_t flags);
// The year a driver file was last written: the renderer built into the
// program for a bare name, the file's own date for a path; 0 when the file
// cannot be read.
int driver_file_year(const std::string& driver);
HRESULT GetAvailableVidMem(DirectDraw* dd7, std::uint32_t caps, std::uint32_t* total, std::uint32_t* free_bytes);

// --- The 3D side of the machine ---
struct D3DEnvironment {
    // Whether the machine has a 3D device at all.
    bool has_device = true;
    std::uint32_t min_texture_width = 1, min_texture_height = 1;
    std::uint32_t max_texture_width = 2048, max_texture_height = 2048;
    std::uint32_t max_texture_aspect = 0;
    // The formats offered, in this order: A8R8G8B8, A4R4G4B4, R5G6B5.
    bool offers_a8r8g8b8 = true, offers_a4r4g4b4 = true, offers_r5g6b5 = true;
    // The year of the renderer built into the program, which has no driver
    // file of its own.
    int builtin_driver_year = 2024;
    // Whether rows of textured flat-coloured triangles and of untextured
    // ones on XRGB and 16-bit targets take the vector row kernels (the same
    // pixels as the per-pixel rule); tests turn them off to compare the two.
    bool row_kernels = true;
    // Whether those row kernels take their sixteen-pixel AVX2 forms where
    // the processor has it (the same pixels again).
    bool avx2_rows = true;
    // Whether a quad drawn as a strip of two triangles through the stepped
    // AVX2 kernel hands both triangles' rows to it together (the same
    // pixels again).
    bool quad_rows = true;
    // Whether those quads' small triangles find their rows' spans by testing
    // every pixel of their box at once (the same spans again).
    bool box_spans = true;
    // Whether a textured quad drawn as a strip, drawn a second time with the
    // same vertices, texels, states and clip, is kept and from then on mixed
    // into the target from what was kept (the same pixels again).
    bool quad_memo = true;
    DDDEVICEIDENTIFIER2 adapter{"kilnsdl.drv", "SDL software renderer",
                                {0x6B, 0x69, 0x6C, 0x6E, 0x2D, 0x73, 0x64, 0x6C, 0x2D, 0x72, 0x65, 0x6E, 0x64, 0x65, 0x72, 0x31}};
};
// Here in full: every draw reads it several times.
inline D3DEnvironment& d3d_environment() {
    static D3DEnvironment env;
    return env;
}
// Back to the defaults, faults cleared.
void reset_d3d_environment();

enum class D3DCall {
    Direct3DCreate,
    CreateDevice,
    CreateTexture,
    SetRenderTarget,
    DrawPrimitive,
    SetTexture,
    SetTextureStageState,
    LockTexture,
    GetDeviceIdentifier,
    GetAvailableVidMem,
    Count
};
// The call of that kind after `skip` successful ones fails once with `result`.
void inject_d3d_fault(D3DCall call, HRESULT result, int skip = 0);
void clear_d3d_faults();

}  // namespace platform
