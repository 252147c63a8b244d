// The 3D device filling an 800 x 600 frame with one textured quad: opaque
// texels, translucent texels blended over the frame, and linear filtering
// (also by the per-pixel rule, the device's row kernel off, and a quarter
// pixel off the texel centres, where every pixel takes four weighted taps),
// and texels tinted by a translucent black vertex colour;
// untextured drawing as the display's fills, lights and effects make it;
// pictures at their own scale faded as the effects fade them (or held); and
// the effects' many small turned quads, one by one and (the moving stars)
// in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interleaved.h"
#include "platform/d3d_device.h"

namespace {

using namespace platform;

struct NoWindow : PresentTarget {
    void client_size(int& w, int& h) const override {
        w = 800;
        h = 600;
    }
    void show(const std::uint8_t*, int, int, int, const DDPIXELFORMAT&) override {}
};

// An 800 x 600 render target of the given format (null: the desktop's) and
// a device drawing into it, in a scene; the row kernels on or off.
struct Rig {
    Rig(const DDPIXELFORMAT* format, bool row_kernels) {
        d3d_environment().row_kernels = row_kernels;
        // KILN_BENCH_NO_AVX2=1 measures the row kernels' four-pixel forms.
        const char* no_avx2 = std::getenv("KILN_BENCH_NO_AVX2");
        d3d_environment().avx2_rows = !(no_avx2 && *no_avx2 && *no_avx2 != '0');
        void* object = nullptr;
        DirectDrawCreateEx(nullptr, &object, Iid::DirectDraw7, nullptr);
        dd = static_cast<DirectDraw*>(object);
        dd->SetCooperativeLevel(&window, DDSCL_NORMAL);
        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0u);
        desc.width = 800;
        desc.height = 600;
        desc.caps[0] = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        if (format) desc.pixel_format = *format;
        dd->CreateSurface(&desc, &target, nullptr);
        Direct3DCreate(dd, &d3d);
        d3d->CreateDevice(target, &device);
        device->BeginScene();
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    }
    ~Rig() {
        device->EndScene();
        device->Release();
        d3d->Release();
        target->Release();
        dd->Release();
        d3d_environment().row_kernels = true;
        d3d_environment().avx2_rows = true;
        d3d_environment().quad_memo = true;
    }

    NoWindow window;
    DirectDraw* dd = nullptr;
    DirectDrawSurface* target = nullptr;
    Direct3D* d3d = nullptr;
    Direct3DDevice* device = nullptr;
};

// A size x size A8R8G8B8 texture whose texel at (x, y) is texel(x, y).
template <class Texel>
Direct3DTexture* argb_texture(Direct3D* d3d, int size, Texel texel) {
    DDSURFACEDESC2 tex;
    tex.size = DDSURFACEDESC2_SIZE;
    tex.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    tex.width = tex.height = size;
    tex.caps[0] = DDSCAPS_TEXTURE;
    tex.pixel_format = pixel_format_a8r8g8b8;
    Direct3DTexture* texture = nullptr;
    d3d->CreateTexture(&tex, &texture);
    DDSURFACEDESC lock;
    lock.size = DDSURFACEDESC_SIZE;
    texture->Lock(nullptr, &lock, 0, nullptr);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint32_t value = texel(x, y);
            std::memcpy(static_cast<std::uint8_t*>(lock.surface) + std::size_t(y) * lock.pitch + std::size_t(x) * 4,
                        &value, 4);
        }
    texture->Unlock(nullptr);
    return texture;
}

// One textured quad over the whole 800 x 600 frame, drawn again and again.
// `colour` tints the texels (the alpha stage modulating where it is not
// white), on a target of `format` (null: the desktop's).
bench::Operation frame_quad(std::uint32_t texel, bool linear, bool row_kernels = true, float offset = 0,
                            std::uint32_t src_blend = D3DBLEND_SRCALPHA,
                            std::uint32_t dest_blend = D3DBLEND_INVSRCALPHA, std::uint32_t colour = 0xFFFFFFFF,
                            const DDPIXELFORMAT* format = nullptr) {
    struct Quad {
        Quad(const DDPIXELFORMAT* format, bool row_kernels) : rig(format, row_kernels) {}
        ~Quad() { texture->Release(); }
        Rig rig;
        Direct3DTexture* texture = nullptr;
        D3DTLVERTEX vertices[4];
    };
    auto q = std::make_shared<Quad>(format, row_kernels);
    Direct3DDevice* const device = q->rig.device;
    q->texture = argb_texture(q->rig.d3d, 1024, [&](int, int) { return texel; });

    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, src_blend);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest_blend);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, colour == 0xFFFFFFFF ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
    device->SetTexture(0, q->texture);
    const float u = 800.0f / 1024, v = 600.0f / 1024;
    const float o = offset;
    const D3DTLVERTEX quad[4] = {{o - 0.5f, o - 0.5f, 0, 1, colour, 0, 0, 0},
                                 {o - 0.5f, o + 599.5f, 0, 1, colour, 0, 0, v},
                                 {o + 799.5f, o - 0.5f, 0, 1, colour, 0, u, 0},
                                 {o + 799.5f, o + 599.5f, 0, 1, colour, 0, u, v}};
    std::copy(std::begin(quad), std::end(quad), q->vertices);
    return {[q] { q->rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q->vertices, 4, D3DDP_WAIT); },
            800 * 600};
}

template <class... Options>
void fill_frame(benchmark::State& state, Options... options) {
    bench::run_alone(state, frame_quad(options...));
}

// An 800 x 600 frame of untextured drawing, as the display draws fills,
// coloured quads, lights and effects: a translucent fill of the frame, a
// shaded quad over it added (source alpha, one), one multiplied (zero,
// source colour), and 400 small shaded triangles blended normally. range(0):
// the target, 0 XRGB, 1 R5G6B5; range(1): 1 the row kernels, 0 the per-pixel
// rule.
void BM_ColouredFrame(benchmark::State& state) {
    Rig rig(state.range(0) == 1 ? &pixel_format_565 : nullptr, state.range(1) != 0);
    Direct3DDevice* const device = rig.device;
    device->SetTexture(0, nullptr);
    const auto quad = [](std::uint32_t top, std::uint32_t bottom) {
        return std::array<D3DTLVERTEX, 4>{D3DTLVERTEX{-0.5f, -0.5f, 0, 1, top, 0, 0, 0},
                                          D3DTLVERTEX{-0.5f, 599.5f, 0, 1, bottom, 0, 0, 0},
                                          D3DTLVERTEX{799.5f, -0.5f, 0, 1, top, 0, 0, 0},
                                          D3DTLVERTEX{799.5f, 599.5f, 0, 1, bottom, 0, 0, 0}};
    };
    const auto fill = quad(0x80204060u, 0x80204060u), light = quad(0xC0FFE0A0u, 0x00FFE0A0u),
               shade = quad(0xFF808080u, 0xFFFFFFFFu);
    std::vector<D3DTLVERTEX> small;
    for (int i = 0; i < 400; ++i) {
        const float x = float(i % 40) * 20 + 0.3f, y = float(i / 40) * 60 + 0.7f;
        small.push_back({x, y, 0, 1, 0xFFFFFF00u, 0, 0, 0});
        small.push_back({x + 18, y + 4, 0, 1, 0x80FF0000u, 0, 0, 0});
        small.push_back({x + 6, y + 22, 0, 1, 0x400000FFu, 0, 0, 0});
    }
    const auto draw = [&](std::uint32_t src, std::uint32_t dest, D3DPRIMITIVETYPE type, const D3DTLVERTEX* v,
                          std::size_t n) {
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, src);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest);
        device->DrawPrimitive(type, D3DFVF_TLVERTEX, v, std::uint32_t(n), D3DDP_WAIT);
    };
    for (auto _ : state) {
        draw(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DPT_TRIANGLESTRIP, fill.data(), 4);
        draw(D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DPT_TRIANGLESTRIP, light.data(), 4);
        draw(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DPT_TRIANGLESTRIP, shade.data(), 4);
        draw(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DPT_TRIANGLELIST, small.data(), small.size());
    }
    // Three frames and the small triangles' pixels.
    state.SetItemsProcessed(state.iterations() * (3 * 800 * 600 + 400 * 186));
}

// A soft disc filling a clear square `size` texels a side: the stars' texture.
Direct3DTexture* soft_disc(Direct3D* d3d, int size = 10) {
    const float centre = float(size - 1) / 2, radius = float(size) / 2;
    return argb_texture(d3d, size, [=](int x, int y) {
        const float dx = float(x) - centre, dy = float(y) - centre, reach = (dx * dx + dy * dy) / (radius * radius);
        return reach >= 1 ? 0u : std::uint32_t((1 - reach) * 255) << 24 | 0xE0C0FFu;
    });
}

// The stars' states: the texture's alpha tinted by the vertices', added
// (source alpha, one), bilinear or point-filtered.
void set_added_stars(Direct3DDevice* device, bool linear) {
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
}

// `count` stars' quads, each turned at random, from `smallest` to smallest +
// spread pixels a side, centred at random in `box` (x, y, width, height), and
// tinted with an alpha of their own; the same for the same seed.
std::vector<std::array<D3DTLVERTEX, 4>> turned_stars(int count, std::uint32_t seed, float smallest, float spread,
                                                     const std::array<float, 4>& box) {
    std::vector<std::array<D3DTLVERTEX, 4>> stars;
    const auto fraction = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < count; ++i) {
        const float side = smallest + spread * fraction(), turn = 6.2832f * fraction();
        const float cx = box[0] + box[2] * fraction(), cy = box[1] + box[3] * fraction();
        const float c = std::cos(turn) * side / 2, sn = std::sin(turn) * side / 2;
        const std::uint32_t colour = std::uint32_t(64 + 191 * fraction()) << 24 | 0xFFE0A0u;
        stars.push_back({D3DTLVERTEX{cx - c + sn, cy - sn - c, 0, 1, colour, 0, 0, 0},
                         D3DTLVERTEX{cx + c + sn, cy + sn - c, 0, 1, colour, 0, 1, 0},
                         D3DTLVERTEX{cx - c - sn, cy - sn + c, 0, 1, colour, 0, 0, 1},
                         D3DTLVERTEX{cx + c - sn, cy + sn + c, 0, 1, colour, 0, 1, 1}});
    }
    return stars;
}

// The stars of the effects: 1000 small textures (10 x 10, a soft disc in a
// clear square, tinted) each drawn as its own quad of 5 to 9 pixels a side,
// turned and scaled, blended additively (source alpha, one), each with its
// own texture and state calls as the display's image drawing makes them.
// range(0): the target, 0 XRGB, 1 R5G6B5; range(1): 1 bilinear, 0 point.
// BM_LargeStars: the same with quads of 10 to 24 pixels a side, the sizes of
// the game's sparkles as they grow. Both draw every star through the
// kernels, as stars that move are drawn; BM_StarsInPlace draws the small
// ones as stars that stay put are, from the device's memo.
void stars(benchmark::State& state, float smallest, float spread, bool in_place = false) {
    Rig rig(state.range(0) == 1 ? &pixel_format_565 : nullptr, true);
    d3d_environment().quad_memo = in_place;
    Direct3D* const d3d = rig.d3d;
    Direct3DDevice* const device = rig.device;
    Direct3DTexture* texture = soft_disc(d3d);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, state.range(1) ? D3DTFG_LINEAR : D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    const auto stars = turned_stars(1000, 54, smallest, spread, {100, 100, 600, 400});
    for (auto _ : state)
        for (const auto& star : stars) {
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
            device->SetTexture(0, texture);
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, star.data(), 4, D3DDP_WAIT);
        }
    state.SetItemsProcessed(state.iterations() * 1000);
    texture->Release();
}
void BM_Stars(benchmark::State& state) { stars(state, 5, 4); }
void BM_LargeStars(benchmark::State& state) { stars(state, 10, 14); }
void BM_StarsInPlace(benchmark::State& state) { stars(state, 5, 4, true); }
// Pictures drawn at their own scale, tinted by a vertex colour whose alpha
// fades frame by frame (so the memo never holds them): the take effect's
// 200 x 200 silhouette (black) and the pop-up text's glyphs, eight of 13 to
// 23 pixels by 29 (a main layer coloured and a black shadow), from one soft
// disc's texels. range(0): the target, 0 XRGB, 1 R5G6B5; range(1): 0 the
// alpha fades, 1 it is held (the pictures that stay, the memo holding those
// small enough), 2 held with the memo off.
void BM_FadedPictures(benchmark::State& state) {
    Rig rig(state.range(0) == 1 ? &pixel_format_565 : nullptr, true);
    const bool held = state.range(1) != 0;
    d3d_environment().quad_memo = state.range(1) != 2;
    Direct3D* const d3d = rig.d3d;
    Direct3DDevice* const device = rig.device;
    constexpr int size = 256;
    Direct3DTexture* texture = argb_texture(d3d, size, [](int x, int y) {
        const float dx = float(x % 200) - 100, dy = float(y % 200) - 100, reach = (dx * dx + dy * dy) / 10000.0f;
        return reach >= 1 ? 0u : std::uint32_t(std::min(1.0f, 4 * (1 - reach)) * 255) << 24 | 0x4080C0u;
    });
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // The picture (x, y, w, h) of the texture from (sx, sy) at pixel (x, y).
    const auto draw = [&](int x, int y, int w, int h, int sx, int sy, std::uint32_t colour) {
        const float l = float(x) - 0.5f, t = float(y) - 0.5f, s = float(size);
        const float u0 = float(sx) / s, v0 = float(sy) / s, u1 = float(sx + w) / s, v1 = float(sy + h) / s;
        const D3DTLVERTEX quad[4] = {{l, t, 0, 1, colour, 0, u0, v0},
                                     {l, t + float(h), 0, 1, colour, 0, u0, v1},
                                     {l + float(w), t, 0, 1, colour, 0, u1, v0},
                                     {l + float(w), t + float(h), 0, 1, colour, 0, u1, v1}};
        device->SetTexture(0, texture);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, D3DDP_WAIT);
    };
    const int glyphs[] = {23, 19, 19, 13};
    std::uint32_t alpha = 0;
    for (auto _ : state) {
        alpha = held ? 0xC0 : (alpha + 1) & 0xFF;
        draw(100, 100, 200, 200, 0, 0, alpha << 24);
        for (const int layer : {1, 0}) {
            int x = 400 + layer;
            for (const int w : glyphs) {
                draw(x, 300 + 2 * layer, w, 29, 60 + w, 90, alpha << 24 | (layer ? 0u : 0xFFE678u));
                x += w - 2;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * (200 * 200 + 2 * 29 * (23 + 19 + 19 + 13)));
    texture->Release();
}
BENCHMARK(BM_FadedPictures)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The open effect's inner stars as the game's frame meets them: 900 stars of
// a 10 x 10 texture, turned, 10 to 14 pixels a side, added (source alpha,
// one) onto an R5G6B5 target, every one drawn from the device's memo; between
// two frames of stars a 1024 x 768 frame is copied, as the level's frame is
// drawn, so that the memo's lines and the target's rows come back from
// further out. Manual time: the stars alone. range(0): 1 bilinear, 0 point.
void BM_StarsInPlaceAfterFrame(benchmark::State& state) {
    Rig rig(&pixel_format_565, true);
    Direct3DDevice* const device = rig.device;
    Direct3DTexture* texture = soft_disc(rig.d3d);
    set_added_stars(device, state.range(0) == 1);
    const auto stars = turned_stars(900, 900, 10, 4, {250, 150, 300, 300});
    const bench::Operation frame = bench::frame_copy();
    const auto draw = [&] {
        device->SetTexture(0, texture);
        for (const auto& star : stars)
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, star.data(), 4, D3DDP_WAIT);
    };
    for (int i = 0; i < 3; ++i) draw();  // kept by the third frame
    for (auto _ : state) {
        frame.run();
        const auto start = std::chrono::steady_clock::now();
        draw();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * 900);
    texture->Release();
}
BENCHMARK(BM_StarsInPlaceAfterFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same stars handed over in one run, as the renderer walk hands the
// game's stars over (range(1) 0), or moved by a fraction of a pixel each
// iteration and drawn three times, so that the memo keeps each on its
// third draw (1): manual time, the frame of stars drawn from the memo, or
// the frame that keeps them. Each iteration is a scene of its own, as the
// game's frames are. range(0): 1 bilinear, 0 point.
void BM_StarRunsAfterFrame(benchmark::State& state) {
    Rig rig(&pixel_format_565, true);
    Direct3DDevice* const device = rig.device;
    Direct3DTexture* texture = soft_disc(rig.d3d);
    set_added_stars(device, state.range(0) == 1);
    const bool recorded = state.range(1) == 1;
    auto stars = turned_stars(900, 900, 10, 4, {250, 150, 300, 300});
    const bench::Operation frame = bench::frame_copy();
    const auto draw = [&] {
        device->SetTexture(0, texture);
        device->DrawQuads(stars.front().data(), std::uint32_t(stars.size()));
    };
    for (int i = 0; i < 3; ++i) draw();
    for (auto _ : state) {
        if (recorded) {
            for (auto& star : stars)
                for (D3DTLVERTEX& corner : star) corner.sx += 1.0f / 64, corner.sy += 1.0f / 128;
            draw();
            draw();
        }
        frame.run();
        const auto start = std::chrono::steady_clock::now();
        draw();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        device->EndScene();
        device->BeginScene();
    }
    state.SetItemsProcessed(state.iterations() * 900);
    texture->Release();
}
BENCHMARK(BM_StarRunsAfterFrame)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMicrosecond);

// The moving stars of the effects as the game's frame hands them over: 250
// stars of a 16 x 16 soft disc, 14 to 16 pixels a side, turned at random,
// added (source alpha, one), point-filtered, in one run of quads (one
// DrawQuads); the memo off, as stars that move every frame never come from
// it. range(0): the target, 0 XRGB, 1 R5G6B5.
void BM_MovingStarRun(benchmark::State& state) {
    Rig rig(state.range(0) == 1 ? &pixel_format_565 : nullptr, true);
    d3d_environment().quad_memo = false;
    Direct3DDevice* const device = rig.device;
    Direct3DTexture* texture = soft_disc(rig.d3d, 16);
    set_added_stars(device, false);
    device->SetTexture(0, texture);
    std::vector<D3DTLVERTEX> run;
    for (const auto& star : turned_stars(250, 250, 14, 2, {100, 100, 600, 400}))
        run.insert(run.end(), star.begin(), star.end());
    for (auto _ : state) device->DrawQuads(run.data(), 250);
    state.SetItemsProcessed(state.iterations() * 250);
    texture->Release();
}
BENCHMARK(BM_MovingStarRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Stars)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeStars)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StarsInPlace)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_FrameOpaque(benchmark::State& state) { fill_frame(state, 0xFF336699u, false); }
void BM_FrameTranslucent(benchmark::State& state) { fill_frame(state, 0x80336699u, false); }
void BM_FrameLinear(benchmark::State& state) { fill_frame(state, 0x80336699u, true); }
void BM_FrameLinearRule(benchmark::State& state) { fill_frame(state, 0x80336699u, true, false); }
void BM_FrameLinearOffset(benchmark::State& state) { fill_frame(state, 0x80336699u, true, true, 0.25f); }
// The frame's opaque texels drawn untinted onto an R5G6B5 target, blended
// normally, as a level's pictures meet a 16-bit screen: the rows the
// texture's 16-bit copy (Direct3DTexture::words16) serves.
void BM_FrameOpaqueOn565(benchmark::State& state) {
    fill_frame(state, 0xFF336699u, false, true, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFFFFFFFFu,
               &pixel_format_565);
}
// The frame's texels drawn as a faded black silhouette (a black vertex
// colour with alpha, the alpha stage modulating), as the take effect draws
// its picture; range(0): the target, 0 XRGB, 1 R5G6B5.
void BM_FrameTinted(benchmark::State& state) {
    fill_frame(state, 0xC0336699u, false, true, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80000000u,
               state.range(0) ? &pixel_format_565 : nullptr);
}
// A light map multiplied over the frame (zero, source colour), as the dark
// levels draw it; range(0): 1 the row kernel, 0 the per-pixel rule.
void BM_FrameMultiply(benchmark::State& state) {
    fill_frame(state, 0xFF806040u, false, state.range(0) != 0, 0, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
}

// The filtered full-screen quad timed against a memcpy of a 1024 x 768 frame
// in one benchmark (bench::interleaved): its memcpy-frames are 1 / x_memcpy.
void BM_pair_FrameLinear(benchmark::State& state) {
    const bench::Operation copy = bench::frame_copy(1024, 768);
    bench::interleaved(state, frame_quad(0x80336699u, true), nullptr, &copy);
}

BENCHMARK(BM_FrameOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOpaqueOn565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTranslucent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pair_FrameLinear)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLinearRule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLinearOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTinted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMultiply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColouredFrame)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);

}  // namespace
