// The 3D device filling an 800 x 600 frame with one textured quad: opaque
// texels, translucent texels blended over the frame, and linear filtering
// (also by the per-pixel rule, the device's row kernel off, and a quarter
// pixel off the texel centres, where every pixel takes four weighted taps).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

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

void fill_frame(benchmark::State& state, std::uint32_t texel, bool linear, bool row_kernels = true,
                float offset = 0) {
    d3d_environment().row_kernels = row_kernels;
    NoWindow window;
    void* object = nullptr;
    DirectDrawCreateEx(nullptr, &object, Iid::DirectDraw7, nullptr);
    auto* dd = static_cast<DirectDraw*>(object);
    dd->SetCooperativeLevel(&window, DDSCL_NORMAL);
    DDSURFACEDESC2 desc;
    desc.size = DDSURFACEDESC2_SIZE;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = 800;
    desc.height = 600;
    desc.caps[0] = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    DirectDrawSurface* target = nullptr;
    dd->CreateSurface(&desc, &target, nullptr);
    Direct3D* d3d = nullptr;
    Direct3DCreate(dd, &d3d);
    Direct3DDevice* device = nullptr;
    d3d->CreateDevice(target, &device);

    DDSURFACEDESC2 tex;
    tex.size = DDSURFACEDESC2_SIZE;
    tex.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    tex.width = tex.height = 1024;
    tex.caps[0] = DDSCAPS_TEXTURE;
    tex.pixel_format = pixel_format_a8r8g8b8;
    Direct3DTexture* texture = nullptr;
    d3d->CreateTexture(&tex, &texture);
    DDSURFACEDESC lock;
    lock.size = DDSURFACEDESC_SIZE;
    texture->Lock(nullptr, &lock, 0, nullptr);
    for (int i = 0; i < 1024 * 1024; ++i) std::memcpy(static_cast<std::uint8_t*>(lock.surface) + i * 4, &texel, 4);
    texture->Unlock(nullptr);

    device->BeginScene();
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
    device->SetTexture(0, texture);
    const float u = 800.0f / 1024, v = 600.0f / 1024;
    const float o = offset;
    const D3DTLVERTEX quad[4] = {{o - 0.5f, o - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                 {o - 0.5f, o + 599.5f, 0, 1, 0xFFFFFFFF, 0, 0, v},
                                 {o + 799.5f, o - 0.5f, 0, 1, 0xFFFFFFFF, 0, u, 0},
                                 {o + 799.5f, o + 599.5f, 0, 1, 0xFFFFFFFF, 0, u, v}};
    for (auto _ : state) device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, D3DDP_WAIT);
    state.SetItemsProcessed(state.iterations() * 800 * 600);
    device->EndScene();
    texture->Release();
    device->Release();
    d3d->Release();
    target->Release();
    dd->Release();
    d3d_environment().row_kernels = true;
}

void BM_FrameOpaque(benchmark::State& state) { fill_frame(state, 0xFF336699u, false); }
void BM_FrameTranslucent(benchmark::State& state) { fill_frame(state, 0x80336699u, false); }
void BM_FrameLinear(benchmark::State& state) { fill_frame(state, 0x80336699u, true); }
void BM_FrameLinearRule(benchmark::State& state) { fill_frame(state, 0x80336699u, true, false); }
void BM_FrameLinearOffset(benchmark::State& state) { fill_frame(state, 0x80336699u, true, true, 0.25f); }

BENCHMARK(BM_FrameOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTranslucent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLinearRule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLinearOffset)->Unit(benchmark::kMillisecond);

}  // namespace
