#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "platform/d3d_device.h"
#include "platform/d3d_quad_memo.h"
#include "platform/d3d_rows.h"

using namespace platform;

namespace {

struct NoWindow : PresentTarget {
    void client_size(int& w, int& h) const override {
        w = 16;
        h = 16;
    }
    void show(const std::uint8_t*, int, int, int, const DDPIXELFORMAT&) override {}
};

// A device drawing into a 16 x 16 XRGB surface.
class D3DDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_environment() = DisplayEnvironment{};
        clear_dd_faults();
        reset_d3d_environment();
        void* object = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, Iid::DirectDraw7, nullptr), DD_OK);
        dd = static_cast<DirectDraw*>(object);
        ASSERT_EQ(dd->SetCooperativeLevel(&window, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.width = desc.height = 16;
        desc.caps[0] = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        ASSERT_EQ(dd->CreateSurface(&desc, &target, nullptr), DD_OK);
        ASSERT_EQ(Direct3DCreate(dd, &d3d), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(target, &device), DD_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), DD_OK);
        ASSERT_EQ(device->BeginScene(), DD_OK);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (target) target->Release();
        dd->Release();
        reset_d3d_environment();
    }

    Direct3DTexture* texture(int w, int h, const DDPIXELFORMAT& format, const std::vector<std::uint32_t>& texels) {
        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.width = std::uint32_t(w);
        desc.height = std::uint32_t(h);
        desc.caps[0] = DDSCAPS_TEXTURE;
        desc.pixel_format = format;
        Direct3DTexture* t = nullptr;
        EXPECT_EQ(d3d->CreateTexture(&desc, &t), DD_OK);
        DDSURFACEDESC lock;
        lock.size = DDSURFACEDESC_SIZE;
        EXPECT_EQ(t->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        const int bytes = int(format.bit_count / 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = texels[std::size_t(y * w + x)];
                std::memcpy(static_cast<std::uint8_t*>(lock.surface) + y * lock.pitch + x * bytes, &v,
                            std::size_t(bytes));
            }
        t->Unlock(nullptr);
        return t;
    }

    // A width x height surface of the format (the display's XRGB where it is
    // not 16-bit), made the device's render target with a viewport over all of it.
    DirectDrawSurface* render_target(int width, int height, const DDPIXELFORMAT& format) {
        const bool narrow = format.bit_count == 16;
        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (narrow ? DDSD_PIXELFORMAT : 0u);
        desc.width = std::uint32_t(width);
        desc.height = std::uint32_t(height);
        desc.caps[0] = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        desc.pixel_format = format;
        DirectDrawSurface* surface = nullptr;
        if (dd->CreateSurface(&desc, &surface, nullptr) != DD_OK) return nullptr;
        D3DVIEWPORT7 viewport{0, 0, std::uint32_t(width), std::uint32_t(height), 0, 1};
        if (device->SetRenderTarget(surface, 0) != DD_OK || device->SetViewport(&viewport) != DD_OK) {
            surface->Release();
            return nullptr;
        }
        return surface;
    }

    // A quad covering the w x h pixels from (x, y), with the whole texture.
    HRESULT quad(float x, float y, float w, float h, std::uint32_t colour, float u = 1, float v = 1) {
        const D3DTLVERTEX q[4] = {{x - 0.5f, y - 0.5f, 0, 1, colour, 0, 0, 0},
                                  {x - 0.5f, y - 0.5f + h, 0, 1, colour, 0, 0, v},
                                  {x - 0.5f + w, y - 0.5f, 0, 1, colour, 0, u, 0},
                                  {x - 0.5f + w, y - 0.5f + h, 0, 1, colour, 0, u, v}};
        return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, D3DDP_WAIT);
    }
    std::uint32_t at(int x, int y) const { return target->pixel(x, y) & 0xFFFFFF; }

    NoWindow window;
    DirectDraw* dd = nullptr;
    DirectDrawSurface* target = nullptr;
    Direct3D* d3d = nullptr;
    Direct3DDevice* device = nullptr;
};

}  // namespace

// Texel centres land on pixel centres: a quad drawn at whole positions copies
// its texture texel for texel, and nothing around it changes.
TEST_F(D3DDeviceTest, QuadAtWholePositionsCopiesTexelsExactly) {
    std::vector<std::uint32_t> texels(16);
    for (int i = 0; i < 16; ++i) texels[std::size_t(i)] = 0xFF000000u | std::uint32_t(i * 0x0F0D0B + 0x10);
    Direct3DTexture* t = texture(4, 4, pixel_format_a8r8g8b8, texels);
    ASSERT_EQ(device->SetTexture(0, t), DD_OK);
    ASSERT_EQ(quad(3, 5, 4, 4, 0xFFFFFFFF), DD_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 5 && y < 9;
            const std::uint32_t want = inside ? texels[std::size_t((y - 5) * 4 + (x - 3))] & 0xFFFFFF : 0;
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
    t->Release();
}

// One pixel per blend state pair, over a mid-grey background.
TEST_F(D3DDeviceTest, BlendStatesMixAsDirect3DDoes) {
    struct Case {
        std::uint32_t src, dest, colour, want;
    };
    const Case cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FF0000, 0xBF3F3F},  // normal: half red over grey
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0x80404040, 0xA0A0A0},          // additive
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF808080, 0x404040},         // multiply
    };
    for (const Case& c : cases) {
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        device->SetTexture(0, nullptr);
        ASSERT_EQ(quad(0, 0, 16, 16, 0xFF808080), DD_OK);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dest);
        ASSERT_EQ(quad(2, 2, 4, 4, c.colour), DD_OK);
        const std::uint32_t got = at(3, 3);
        for (int shift : {0, 8, 16}) {
            const int g = int((got >> shift) & 0xFF), w = int((c.want >> shift) & 0xFF);
            EXPECT_NEAR(g, w, 2) << std::hex << got << " for src " << c.src << " dest " << c.dest;
        }
        EXPECT_EQ(at(8, 8), 0x808080u);
    }
}

// The 16-bit texture formats sample as Direct3D widens them.
TEST_F(D3DDeviceTest, SixteenBitTexturesSampleWidened) {
    Direct3DTexture* a4 = texture(1, 1, pixel_format_a4r4g4b4, {0x8F4A});
    EXPECT_EQ(a4->sample(0, 0), 0x88FF44AAu);
    Direct3DTexture* r5 = texture(1, 1, pixel_format_r5g6b5, {0xF81F});
    EXPECT_EQ(r5->sample(0, 0), 0xFFFF00FFu);
    a4->Release();
    r5->Release();
}

TEST_F(D3DDeviceTest, RefusesWhatTheMachineLacksAndReportsInjectedFaults) {
    d3d_environment().offers_a8r8g8b8 = false;
    DDSURFACEDESC2 desc;
    desc.size = DDSURFACEDESC2_SIZE;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = desc.height = 8;
    desc.caps[0] = DDSCAPS_TEXTURE;
    desc.pixel_format = pixel_format_a8r8g8b8;
    Direct3DTexture* t = nullptr;
    EXPECT_EQ(d3d->CreateTexture(&desc, &t), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(t, nullptr);

    inject_d3d_fault(D3DCall::DrawPrimitive, DDERR_SURFACELOST);
    EXPECT_EQ(quad(0, 0, 2, 2, 0xFFFFFFFF), DDERR_SURFACELOST);
    EXPECT_EQ(quad(0, 0, 2, 2, 0xFFFFFFFF), DD_OK);

    d3d_environment().has_device = false;
    Direct3D* none = nullptr;
    EXPECT_EQ(Direct3DCreate(dd, &none), DDERR_NO3D);
}

// Quads handed over together meet the faults their draws one by one would:
// the failing one is left out, the others are drawn, the failure is the
// result; outside a scene nothing is drawn.
TEST_F(D3DDeviceTest, QuadsTogetherFailLikeTheirDrawsOneByOne) {
    std::vector<D3DTLVERTEX> quads;
    const std::uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 3; ++i) {
        const float x = float(i * 4) - 0.5f, y = -0.5f;
        for (const auto& [cx, cy] : {std::pair{0, 0}, std::pair{0, 2}, std::pair{2, 0}, std::pair{2, 2}})
            quads.push_back({x + float(cx), y + float(cy), 0, 1, colours[i], 0, 0, 0});
    }
    inject_d3d_fault(D3DCall::DrawPrimitive, DDERR_SURFACELOST, 1);
    EXPECT_EQ(device->DrawQuads(quads.data(), 3), DDERR_SURFACELOST);
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(4, 0), 0u);
    EXPECT_EQ(at(8, 0), 0x0000FFu);
    EXPECT_EQ(device->DrawQuads(quads.data(), 3), DD_OK);
    EXPECT_EQ(at(4, 1), 0x00FF00u);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);
    EXPECT_EQ(device->DrawQuads(quads.data(), 3), D3DERR_NOTINBEGIN);
    EXPECT_EQ(at(0, 0), 0u);
}

// Vertices no surface can hold draw nothing and read nothing out of range.
TEST_F(D3DDeviceTest, WildVerticesAreCutOrSkipped) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float wild[][2] = {{nan, 0}, {inf, 0}, {-1e30f, 1e30f}, {1e9f, -1e9f}};
    for (const auto& w : wild) {
        const D3DTLVERTEX tri[3] = {{w[0], w[1], 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                    {8, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                    {0, 8, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3, 0), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, tri, 3, 0), DD_OK);
    }
    // A turned textured quad with a texture coordinate that is not finite at
    // a corner both its triangles share draws nothing.
    Direct3DTexture* t = texture(2, 2, pixel_format_a8r8g8b8, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    ASSERT_EQ(device->SetTexture(0, t), DD_OK);
    for (const float w : {nan, inf})
        for (const bool on_v : {false, true}) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) target->set_pixel(x, y, 0);
            const D3DTLVERTEX quad[4] = {{2.3f, 1.1f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                         {12.6f, 3.2f, 0, 1, 0xFFFFFFFF, 0, on_v ? 1 : w, on_v ? w : 0},
                                         {1.2f, 12.4f, 0, 1, 0xFFFFFFFF, 0, 0, 1},
                                         {13.1f, 13.7f, 0, 1, 0xFFFFFFFF, 0, 1, 1}};
            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0), DD_OK);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) ASSERT_EQ(at(x, y), 0u) << x << "," << y << (on_v ? " v" : " u");
        }
    ASSERT_EQ(device->SetTexture(0, nullptr), DD_OK);
    t->Release();
    // A huge triangle covering the target fills it exactly.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    const D3DTLVERTEX big[3] = {{-1e6f, -1e6f, 0, 1, 0xFF102030, 0, 0, 0},
                                {3e6f, -1e6f, 0, 1, 0xFF102030, 0, 0, 0},
                                {-1e6f, 3e6f, 0, 1, 0xFF102030, 0, 0, 0}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, big, 3, 0), DD_OK);
    EXPECT_EQ(at(0, 0), 0x102030u);
    EXPECT_EQ(at(15, 15), 0x102030u);
}

// Rows of flat-coloured textured triangles and of untextured ones, flat or
// shaded, on an XRGB, R5G6B5 or X1R5G5B5 target take vector kernels; they
// give the per-pixel rule's pixels exactly, alpha bytes included. Random
// textures in each format (32-bit with every alpha, and the 16-bit ones,
// widened as the rule widens them) or none, random target contents and
// random triangles (sub-pixel corners, rotated, texture coordinates beyond
// the edges) or texel-aligned quads for each filter, pair of blend factors
// and alpha stage, with colours that do and do not modulate, the same at
// every corner or not. Triangles in other states take the rule itself in
// both runs.
TEST_F(D3DDeviceTest, RowKernelGivesThePerPixelRulesPixels) {
    // Tall enough that a triangle of the whole quad has more rows of
    // sixteen pixels or more than the device hands the wide kernel at once.
    const int width = 45, height = 64;
    int cases = 0;
    const DDPIXELFORMAT targets[] = {pixel_format_xrgb, pixel_format_565, pixel_format_555};
    // Source and destination factors: the normal blend, the additive and
    // multiplying ones the display draws with, and others.
    const std::uint32_t factors[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},        {D3DBLEND_ONE, D3DBLEND_ONE},
                                        {D3DBLEND_INVSRCCOLOR, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO}};
    // No pixel format: untextured.
    const DDPIXELFORMAT untextured{};
    for (const DDPIXELFORMAT& target_format : targets) {
        const bool narrow = target_format.bit_count == 16;
        DirectDrawSurface* wide = render_target(int(width), int(height), target_format);
        ASSERT_TRUE(wide);

        std::mt19937 random(30);
        const auto any = [&](int n) { return int(random() % std::uint32_t(n)); };
        const auto coordinate = [&](float low, float high) {
            return low + (high - low) * float(random() % 10000) / 10000.0f;
        };
        // The last texture is larger than the target: drawn texel for texel
        // it is a quad over the whole target.
        const int sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {16, 16}, {32, 32}, {33, 9}, {64, 64}};
        std::vector<std::uint32_t> before(std::size_t(width * height)), by_rule(before.size());
        for (const DDPIXELFORMAT& format : {pixel_format_a8r8g8b8, pixel_format_r5g6b5, pixel_format_a4r4g4b4, untextured})
            for (const auto& size : sizes) {
                std::vector<std::uint32_t> texels(std::size_t(size[0] * size[1]));
                // Opaque and clear texels are the blend's own cases, one by
                // one and in runs (whole groups of a kernel alike).
                int run = 0, kind = 0;
                for (std::uint32_t& t : texels) {
                    if (run-- == 0) run = any(2) == 0 ? any(8) : 16 + any(32), kind = any(4);
                    t = random();
                    if (kind == 1 || any(3) == 0) t |= 0xFF000000u;
                    if (kind == 2 || (kind != 1 && any(4) == 0)) t &= 0x00FFFFFFu;
                }
                Direct3DTexture* t = format.bit_count ? texture(size[0], size[1], format, texels) : nullptr;
                ASSERT_EQ(device->SetTexture(0, t), DD_OK);
                // The second 48 rounds go through the same states again,
                // every one texel for texel.
                for (int round = 0; round < 96; ++round) {
                    const int state = round % 48;
                    const bool linear = state & 1, blend = state & 2, modulate = state & 4;
                    device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
                    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0);
                    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, factors[state / 8][0]);
                    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, factors[state / 8][1]);
                    device->SetTextureStageState(0, D3DTSS_ALPHAOP, modulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    // Opaque and clear colours are the blend's own cases too, and
                    // black and white with any alpha (a picture's faded
                    // silhouette, a picture faded).
                    const auto any_colour = [&] {
                        const std::uint32_t colours[] = {0xFFFFFFFFu,
                                                         std::uint32_t(random()),
                                                         0x80FF40C0u,
                                                         std::uint32_t(random()) | 0xFF000000u,
                                                         std::uint32_t(random()) & 0x00FFFFFFu,
                                                         std::uint32_t(random()) & 0xFF000000u,
                                                         std::uint32_t(random()) | 0x00FFFFFFu};
                        return colours[any(7)];
                    };
                    // Every third round of the first 48, and every one after, the
                    // texture drawn texel for texel at a whole position (each
                    // pixel on a texel centre), partly cut by the edges; half of
                    // those untinted, the texel rows' own kernels.
                    const bool aligned = round >= 48 || state % 3 == 0;
                    const std::uint32_t colour = aligned && any(2) == 0 ? 0xFFFFFFFFu : any_colour();
                    const bool shaded = any(2) == 0;
                    D3DTLVERTEX tri[4];
                    if (aligned) {
                        const bool whole = size[0] >= width && size[1] >= height;
                        // A third of those of the second half are off the pixel
                        // centres by eighths of a pixel: each pixel between texels.
                        const bool off = round >= 48 && any(3) == 0;
                        const float off_x = off ? float(any(8)) / 8 : 0, off_y = off ? float(any(8)) / 8 : 0;
                        const float x = float(whole ? -any(size[0] - width + 1) : any(width + 8) - 4) - 0.5f + off_x;
                        const float y = float(whole ? -any(size[1] - height + 1) : any(height + 8) - 4) - 0.5f + off_y;
                        // Half the others a part of the texture, as a glyph of
                        // a font's picture is drawn (rows of a few pixels).
                        int part[4] = {0, 0, size[0], size[1]};
                        if (!whole && any(2) == 0) {
                            part[2] = 1 + any(size[0]), part[3] = 1 + any(size[1]);
                            part[0] = any(size[0] - part[2] + 1), part[1] = any(size[1] - part[3] + 1);
                        }
                        const float w = float(part[2]), h = float(part[3]);
                        const float u0 = float(part[0]) / float(size[0]), v0 = float(part[1]) / float(size[1]);
                        const float u1 = float(part[0] + part[2]) / float(size[0]);
                        const float v1 = float(part[1] + part[3]) / float(size[1]);
                        tri[0] = {x, y, 0, 1, colour, 0, u0, v0};
                        tri[1] = {x, y + h, 0, 1, colour, 0, u0, v1};
                        tri[2] = {x + w, y, 0, 1, colour, 0, u1, v0};
                        tri[3] = {x + w, y + h, 0, 1, colour, 0, u1, v1};
                    } else {
                        for (D3DTLVERTEX& p : tri)
                            p = {coordinate(-10, width + 10), coordinate(-10, height + 10), 0, 1, colour, 0,
                                 coordinate(-0.5f, 1.5f), coordinate(-0.5f, 1.5f)};
                    }
                    if (shaded) {
                        for (D3DTLVERTEX& p : tri) p.color = any_colour();
                        // Half of them a quad shaded from top to bottom alone.
                        if (any(2) == 0) tri[2].color = tri[0].color, tri[3].color = tri[1].color;
                    }
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            before[std::size_t(y * width + x)] = std::uint32_t(random()) & (narrow ? 0xFFFFu : ~0u);
                    // The per-pixel rule first, then the row kernels in their
                    // four-pixel forms and (where the processor has AVX2)
                    // their sixteen-pixel forms.
                    for (const int kernels : {0, 1, 2}) {
                        d3d_environment().row_kernels = kernels > 0;
                        d3d_environment().quad_memo = false;  // the kernels themselves compared
                        d3d_environment().avx2_rows = kernels == 2;
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) wide->set_pixel(x, y, before[std::size_t(y * width + x)]);
                        ASSERT_EQ(device->DrawPrimitive(aligned ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST,
                                                        D3DFVF_TLVERTEX, tri, aligned ? 4 : 3, 0),
                                  DD_OK);
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) {
                                std::uint32_t& want = by_rule[std::size_t(y * width + x)];
                                if (kernels == 0)
                                    want = wide->pixel(x, y);
                                else
                                    ASSERT_EQ(want, wide->pixel(x, y))
                                        << "kernels " << kernels << ", " << target_format.green_mask
                                        << " target, texture " << format.bit_count << " bits, alpha "
                                        << format.alpha_mask << ", " << size[0] << "x" << size[1] << ", round "
                                        << round << ", pixel " << x << "," << y;
                            }
                    }
                    ++cases;
                }
                if (t) t->Release();
            }
        wide->Release();
    }
    EXPECT_EQ(cases, 3 * 4 * 7 * 96);
}

// The normal blend of texel rows onto XRGB, every alpha against every
// colour channel and extreme and random target channels: the kernels give
// the per-pixel rule's pixels, the target's alpha byte kept.
TEST_F(D3DDeviceTest, NormalBlendOfTexelRowsGivesTheRulesPixelsForEveryAlpha) {
    const int size = 256;
    DirectDrawSurface* wide = render_target(size, size, pixel_format_xrgb);
    ASSERT_TRUE(wide);
    std::mt19937 random(255);
    std::vector<std::uint32_t> texels(std::size_t(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            texels[std::size_t(y * size + x)] = std::uint32_t(x) << 24 | std::uint32_t(y) << 16 |
                                                std::uint32_t(255 - y) << 8 | (random() & 0xFF);
    Direct3DTexture* t = texture(size, size, pixel_format_a8r8g8b8, texels);
    ASSERT_EQ(device->SetTexture(0, t), DD_OK);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    std::vector<std::uint32_t> before(texels.size()), by_rule(texels.size());
    for (const std::uint32_t fixed : {0x00000000u, 0xFFFFFFFFu, 0x807F8001u, 0u}) {
        for (std::uint32_t& p : before) p = fixed ? fixed : std::uint32_t(random());
        for (const int kernels : {0, 1, 2}) {
            d3d_environment().row_kernels = kernels > 0;
            d3d_environment().quad_memo = false;  // the kernels themselves compared
            d3d_environment().avx2_rows = kernels == 2;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) wide->set_pixel(x, y, before[std::size_t(y * size + x)]);
            ASSERT_EQ(quad(0, 0, float(size), float(size), 0xFFFFFFFFu), DD_OK);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    std::uint32_t& want = by_rule[std::size_t(y * size + x)];
                    if (kernels == 0)
                        want = wide->pixel(x, y);
                    else
                        ASSERT_EQ(want, wide->pixel(x, y)) << "kernels " << kernels << ", pixel " << x << "," << y
                                                           << ", target " << before[std::size_t(y * size + x)];
                }
        }
    }
    t->Release();
    wide->Release();
}

// Small textures scaled and turned (the stars of the effects), blended by
// each kind of factor, point-filtered and bilinear: rows whose texture
// coordinates step, a few pixels long, anywhere on the target including its
// left and right ends and beyond, on
// targets of every format wide enough for the eight- and sixteen-pixel
// windows, one just wide enough for one of sixteen, one for one of eight
// only and one too narrow for them. The row kernels in both forms give the per-pixel
// rule's pixels exactly, whatever the vertex colour and alpha stage.
TEST_F(D3DDeviceTest, SteppedRowsOfTurnedTexturesGiveThePerPixelRulesPixels) {
    const DDPIXELFORMAT targets[] = {pixel_format_xrgb, pixel_format_565, pixel_format_555};
    int compared = 0;
    const int widths[] = {70, 37, 16, 8, 5};
    for (const int width : widths)
        for (const DDPIXELFORMAT& target_format : targets) {
            // The widest targets are tall enough for quads of more rows than
            // the device hands the stepped kernel at once (and the widest
            // for quads with rows longer than the kernel takes as one run).
            const int height = width >= 37 ? 60 : 23;
            const bool narrow = target_format.bit_count == 16;
            DirectDrawSurface* surface = render_target(width, height, target_format);
            ASSERT_TRUE(surface);
            std::mt19937 random(54);
            const auto any = [&](int n) { return int(random() % std::uint32_t(n)); };
            const auto fraction = [&] { return float(random() % 10000) / 10000.0f; };
            std::vector<std::uint32_t> before(std::size_t(width * height)), by_rule(before.size());
            for (const int size : {1, 3, 8, 16, 32}) {
                // A disc of soft alpha in a clear square, as the stars are,
                // with random colours.
                std::vector<std::uint32_t> texels(std::size_t(size * size));
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        const float dx = float(x) + 0.5f - float(size) / 2, dy = float(y) + 0.5f - float(size) / 2;
                        const float reach = std::sqrt(dx * dx + dy * dy) / (float(size) / 2);
                        const std::uint32_t alpha =
                            reach >= 1 ? 0 : any(4) == 0 ? 255 : std::uint32_t((1 - reach) * 255);
                        texels[std::size_t(y * size + x)] = alpha << 24 | (std::uint32_t(random()) & 0xFFFFFF);
                    }
                Direct3DTexture* t = texture(size, size, pixel_format_a8r8g8b8, texels);
                ASSERT_EQ(device->SetTexture(0, t), DD_OK);
                for (int round = 0; round < 60; ++round) {
                    device->SetTextureStageState(0, D3DTSS_ALPHAOP, round % 2 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    // Point-filtered and bilinear, by turns of eight rounds.
                    device->SetTextureStageState(0, D3DTSS_MAGFILTER, round / 8 % 2 ? D3DTFG_LINEAR : D3DTFG_POINT);
                    // The normal blend, the additive one of the stars, the
                    // multiplying one, and one of each kind of factor.
                    const std::uint32_t factors[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                        {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                                        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
                                                        {D3DBLEND_INVSRCCOLOR, D3DBLEND_INVSRCALPHA}};
                    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, factors[round / 2 % 4][0]);
                    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, factors[round / 2 % 4][1]);
                    const std::uint32_t colours[] = {0xFFFFFFFFu, std::uint32_t(random()),
                                                     std::uint32_t(random()) | 0xFF000000u, 0x80FFFFFFu};
                    const std::uint32_t colour = colours[any(4)];
                    // A quad of side 1 to 14 pixels (every fifth one on the
                    // tall target 20 to 50) turned about its centre, the
                    // centre anywhere from just off the left to just off the
                    // right of the target; now and then the texture
                    // coordinates run past its edges.
                    const float side = height > 23 && round % 5 == 0 ? 20 + 30 * fraction() : 1 + 13 * fraction();
                    const float turn = 6.2832f * fraction();
                    const float cx = -4 + (float(width) + 8) * fraction(), cy = -4 + (float(height) + 8) * fraction();
                    // Every seventh quad is upright (level and upright edges).
                    const bool upright = round % 7 == 3;
                    const float c = upright ? side / 2 : std::cos(turn) * side / 2,
                                sn = upright ? 0 : std::sin(turn) * side / 2;
                    const float t0 = any(5) == 0 ? -0.3f : 0, t1 = any(5) == 0 ? 1.4f : 1;
                    D3DTLVERTEX quad[4] = {{cx - c + sn, cy - sn - c, 0, 1, colour, 0, t0, t0},
                                           {cx + c + sn, cy + sn - c, 0, 1, colour, 0, t1, t0},
                                           {cx - c - sn, cy - sn + c, 0, 1, colour, 0, t0, t1},
                                           {cx + c - sn, cy + sn + c, 0, 1, colour, 0, t1, t1}};
                    // Every third quad is sheared and scaled unevenly (its
                    // corners moved apart, so its two triangles' coordinates
                    // step differently), a quarter of those folded over
                    // (the triangles then overlap in some rows).
                    if (round % 3 == 2) {
                        for (D3DTLVERTEX& corner : quad) {
                            corner.sx += 6 * fraction() - 3;
                            corner.sy += 6 * fraction() - 3;
                        }
                        if (any(4) == 0) std::swap(quad[2], quad[3]);
                    }
                    // Every eleventh has its corners on quarter pixels
                    // (pixel centres exactly on its edges).
                    if (round % 11 == 5)
                        for (D3DTLVERTEX& corner : quad) {
                            corner.sx = std::round(corner.sx * 4) / 4;
                            corner.sy = std::round(corner.sy * 4) / 4;
                        }
                    for (std::uint32_t& p : before) p = std::uint32_t(random()) & (narrow ? 0xFFFFu : ~0u);
                    // 0: the per-pixel rule; 1: the SSE2 row kernels; 2: the
                    // AVX2 kernels, a quad's two triangles' rows together,
                    // small triangles' spans found through their whole box;
                    // 3: the AVX2 kernels one triangle after the other; 4: as
                    // 2, every span found edge by edge.
                    for (const int kernels : {0, 1, 2, 3, 4}) {
                        d3d_environment().row_kernels = kernels > 0;
                        d3d_environment().quad_memo = false;  // the kernels themselves compared
                        d3d_environment().avx2_rows = kernels >= 2;
                        d3d_environment().quad_rows = kernels == 2 || kernels == 4;
                        d3d_environment().box_spans = kernels == 2;
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) surface->set_pixel(x, y, before[std::size_t(y * width + x)]);
                        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0), DD_OK);
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) {
                                std::uint32_t& want = by_rule[std::size_t(y * width + x)];
                                if (kernels == 0)
                                    want = surface->pixel(x, y);
                                else
                                    ASSERT_EQ(want, surface->pixel(x, y))
                                        << "kernels " << kernels << ", width " << width << ", target green "
                                        << target_format.green_mask << ", texture " << size << ", round " << round
                                        << ", pixel " << x << "," << y;
                            }
                    }
                    compared += before != by_rule;
                }
                t->Release();
            }
            surface->Release();
        }
    // Most quads change some pixel: the comparisons are of drawn rows.
    EXPECT_GT(compared, int(std::size(widths)) * 3 * 5 * 60 / 2);
}

// Frames of small textured quads (stars) turned and scaled, most drawn in
// place frame after frame, some moved, their colours changed, their texture
// relocked with a texel changed, the blend and the viewport changed, one
// folded over itself, one large, some off the target's edges, one drawn
// again with two other textures (three quads of the same corners), some
// frames drawn over the first pixels again: every frame's pixels with the
// quad memo are those without it, on every target format, for the normal,
// additive and unblended draws, point-filtered and bilinear.
TEST_F(D3DDeviceTest, QuadsDrawnAgainFromTheMemoGiveThePixelsDrawnWithoutIt) {
    const DDPIXELFORMAT targets[] = {pixel_format_xrgb, pixel_format_565, pixel_format_555};
    // Source and destination factors; 0 draws without blending.
    const std::uint32_t blends[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                       {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                       {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
                                       {0, 0}};
    const int width = 40, height = 30, frames = 12;
    for (const DDPIXELFORMAT& target_format : targets)
        for (const auto& blend : blends)
            for (const bool linear : {false, true}) {
                DirectDrawSurface* surface = render_target(width, height, target_format);
                ASSERT_TRUE(surface);
                const bool narrow = target_format.bit_count == 16;
                std::mt19937 random(77);
                const auto fraction = [&] { return float(random() % 10000) / 10000.0f; };
                std::vector<std::uint32_t> before(std::size_t(width * height));
                for (std::uint32_t& p : before) p = std::uint32_t(random()) & (narrow ? 0xFFFFu : ~0u);
                // A soft disc with random colours, as the stars are.
                const int size = 12;
                std::vector<std::uint32_t> texels(std::size_t(size * size));
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        const float dx = float(x) + 0.5f - size / 2.0f, dy = float(y) + 0.5f - size / 2.0f;
                        const float reach = std::sqrt(dx * dx + dy * dy) / (size / 2.0f);
                        texels[std::size_t(y * size + x)] =
                            std::uint32_t(reach >= 1 ? 0 : (1 - reach) * 255) << 24 | (std::uint32_t(random()) & 0xFFFFFF);
                    }
                Direct3DTexture* t = texture(size, size, pixel_format_a8r8g8b8, texels);
                // Two more textures the first star is drawn with again each
                // frame: three quads of the same corners, which the memo
                // looks for in the same place.
                Direct3DTexture* twins[2];
                for (int k = 0; k < 2; ++k) {
                    std::vector<std::uint32_t> other = texels;
                    for (std::uint32_t& texel : other) texel ^= 0x00405020u << k;
                    twins[k] = texture(size, size, pixel_format_a8r8g8b8, other);
                }
                // Eight quads: turned and scaled anywhere (the last two
                // across the right and bottom edges), the sixth folded over
                // (its triangles overlap), the seventh large.
                struct Star {
                    D3DTLVERTEX corners[4];
                };
                std::vector<Star> stars;
                const auto place = [&](int k) {
                    const float side = k == 6 ? 36 : 3 + 12 * fraction(), turn = 6.2832f * fraction();
                    const float cx = k == 7 ? float(width) - 2 : k == 5 ? 3 : 4 + (width - 8) * fraction();
                    const float cy = k == 7 ? float(height) - 3 : 4 + (height - 8) * fraction();
                    const float c = std::cos(turn) * side / 2, sn = std::sin(turn) * side / 2;
                    const std::uint32_t colour = (random() % 3 ? 0xFF000000u : std::uint32_t(random()) | 0x40000000u) |
                                                 (random() % 2 ? 0xFFFFFFu : std::uint32_t(random()) & 0xFFFFFF);
                    Star star{{{cx - c + sn, cy - sn - c, 0, 1, colour, 0, 0, 0},
                               {cx + c + sn, cy + sn - c, 0, 1, colour, 0, 1, 0},
                               {cx - c - sn, cy - sn + c, 0, 1, colour, 0, 0, 1},
                               {cx + c - sn, cy + sn + c, 0, 1, colour, 0, 1, 1}}};
                    if (k == 5) std::swap(star.corners[2], star.corners[3]);
                    return star;
                };
                for (int k = 0; k < 8; ++k) stars.push_back(place(k));
                // What changes before each frame, the same with the memo and
                // without: 0 nothing, 1 a star moves, 2 a star's colour, 3 a
                // texel (the texture relocked), 4 the viewport narrows or
                // widens, 5 the blend and back.
                std::vector<int> changes(frames);
                for (int& change : changes) change = random() % 2 ? 0 : 1 + int(random() % 5);
                std::vector<std::vector<std::uint32_t>> without(frames);
                // Without the memo, then with it in its plain form and in
                // its AVX2 form (where the processor has AVX2), the stars
                // drawn one by one, then handed over together, and together
                // with every other star said to stay (the moving ones too).
                for (const int run : {0, 1, 2, 3, 4}) {
                    const bool memo = run > 0;
                    d3d_environment().quad_memo = memo;
                    d3d_environment().avx2_rows = run != 1;
                    std::mt19937 events(5);
                    std::vector<Star> drawn = stars;
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) surface->set_pixel(x, y, before[std::size_t(y * width + x)]);
                    DDSURFACEDESC lock;
                    lock.size = DDSURFACEDESC_SIZE;
                    ASSERT_EQ(t->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
                    std::memcpy(lock.surface, texels.data(), texels.size() * 4);
                    ASSERT_EQ(t->Unlock(nullptr), DD_OK);
                    device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
                    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend[0] != 0);
                    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, blend[0]);
                    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, blend[1]);
                    bool narrowed = false;
                    for (int frame = 0; frame < frames; ++frame) {
                        // Every other frame starts from the first pixels
                        // again: the top bits of an X1R5G5B5 target, which
                        // every pixel drawn clears, are set again there.
                        if (frame % 2 == 1)
                            for (int y = 0; y < height; ++y)
                                for (int x = 0; x < width; ++x)
                                    surface->set_pixel(x, y, before[std::size_t(y * width + x)]);
                        Star& star = drawn[events() % drawn.size()];
                        switch (changes[std::size_t(frame)]) {
                            case 1:
                                for (D3DTLVERTEX& corner : star.corners) corner.sx += 0.25f, corner.sy -= 1;
                                break;
                            case 2:
                                for (D3DTLVERTEX& corner : star.corners) corner.color ^= 0x30105070u;
                                break;
                            case 3: {
                                DDSURFACEDESC lock;
                                lock.size = DDSURFACEDESC_SIZE;
                                ASSERT_EQ(t->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
                                auto* row = static_cast<std::uint32_t*>(lock.surface) + events() % (size * size);
                                *row ^= 0x00FFFFFFu;
                                ASSERT_EQ(t->Unlock(nullptr), DD_OK);
                                break;
                            }
                            case 4: {
                                narrowed = !narrowed;
                                D3DVIEWPORT7 viewport{narrowed ? 6u : 0u, narrowed ? 5u : 0u, narrowed ? 25u : width,
                                                      narrowed ? 18u : height, 0, 1};
                                ASSERT_EQ(device->SetViewport(&viewport), DD_OK);
                                break;
                            }
                            case 5: device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR); break;
                            default: break;
                        }
                        ASSERT_EQ(device->SetTexture(0, t), DD_OK);
                        if (run >= 3) {
                            std::vector<D3DTLVERTEX> together;
                            std::vector<std::uint8_t> stays;
                            for (const Star& s : drawn) {
                                together.insert(together.end(), s.corners, s.corners + 4);
                                stays.push_back(stays.size() % 2 == 0);
                            }
                            ASSERT_EQ(device->DrawQuads(together.data(), std::uint32_t(drawn.size()),
                                                        run == 4 ? stays.data() : nullptr),
                                      DD_OK);
                        } else {
                            for (const Star& s : drawn)
                                ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, s.corners, 4, 0),
                                          DD_OK);
                        }
                        for (Direct3DTexture* twin : twins) {
                            ASSERT_EQ(device->SetTexture(0, twin), DD_OK);
                            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, drawn[0].corners, 4, 0),
                                      DD_OK);
                        }
                        if (changes[std::size_t(frame)] == 5)
                            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, blend[1]);
                        ASSERT_EQ(device->EndScene(), DD_OK);
                        ASSERT_EQ(device->BeginScene(), DD_OK);
                        std::vector<std::uint32_t>& want = without[std::size_t(frame)];
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) {
                                const std::uint32_t pixel = surface->pixel(x, y);
                                if (!memo) {
                                    want.push_back(pixel);
                                    continue;
                                }
                                ASSERT_EQ(pixel, want[std::size_t(y * width + x)])
                                    << "run " << run << ", target green " << target_format.green_mask << ", blend "
                                    << blend[0] << "/" << blend[1] << ", linear " << linear << ", frame " << frame
                                    << ", pixel " << x << "," << y;
                            }
                    }
                    D3DVIEWPORT7 whole{0, 0, width, height, 0, 1};
                    ASSERT_EQ(device->SetViewport(&whole), DD_OK);
                }
                t->Release();
                for (Direct3DTexture* twin : twins) twin->Release();
                surface->Release();
            }
}

// In one long scene (no scene ends to drop unused quads by), a kept quad
// left undrawn while another is drawn over two rounds of the memo's sweep
// is dropped and kept again when it comes back: the pixels with the memo,
// plain and AVX2, are those without it after each part.
TEST_F(D3DDeviceTest, QuadsDroppedInALongSceneComeBackWithThePixelsDrawnWithoutIt) {
    const int width = 32, height = 16;
    DirectDrawSurface* surface = render_target(width, height, pixel_format_xrgb);
    ASSERT_TRUE(surface);
    std::vector<std::uint32_t> texels(64);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = std::uint32_t(0x40 + 3 * i) << 24 | 0x305070u * std::uint32_t(i + 1);
    Direct3DTexture* t = texture(8, 8, pixel_format_a8r8g8b8, texels);
    const auto quad = [](float x, std::uint32_t colour) {
        return std::vector<D3DTLVERTEX>{{x, 2.3f, 0, 1, colour, 0, 0, 0},
                                        {x + 9.4f, 1.6f, 0, 1, colour, 0, 1, 0},
                                        {x + 0.7f, 12.2f, 0, 1, colour, 0, 0, 1},
                                        {x + 10.1f, 11.5f, 0, 1, colour, 0, 1, 1}};
    };
    const auto a = quad(1.2f, 0xC0FFE0A0u), b = quad(18.6f, 0x80A0FFC0u);
    // The quad drawn in each part and the times it is drawn.
    const std::vector<std::pair<const std::vector<D3DTLVERTEX>*, std::uint64_t>> parts = {
        {&a, 3}, {&b, 2 * d3d_memo::QuadMemo::draws_kept + 16}, {&a, 4}, {&b, 1}};
    std::vector<std::vector<std::uint32_t>> without(parts.size());
    for (const int run : {0, 1, 2}) {
        d3d_environment().quad_memo = run > 0;
        d3d_environment().avx2_rows = run != 1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                surface->set_pixel(x, y, 0xFF000000u | std::uint32_t(x * 7919 + y * 104729));
        ASSERT_EQ(device->SetTexture(0, t), DD_OK);
        for (std::size_t part = 0; part < parts.size(); ++part) {
            for (std::uint64_t i = 0; i < parts[part].second; ++i)
                ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, parts[part].first->data(), 4, 0),
                          DD_OK);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    if (run == 0) {
                        without[part].push_back(surface->pixel(x, y));
                        continue;
                    }
                    ASSERT_EQ(surface->pixel(x, y), without[part][std::size_t(y * width + x)])
                        << "run " << run << ", part " << part << ", pixel " << x << "," << y;
                }
        }
    }
    t->Release();
    surface->Release();
}

// The runs a game frame hands the device, one table: stars (small turned
// quads added, point-filtered or bilinear), pictures at their own scale
// (on the pixel centres or between them, untinted or faded) and a light map
// stretched and multiplied over the target. Each run is drawn by the
// per-pixel rule and then by every fast path that may take it (the
// four-pixel rows, the AVX2 rows a triangle at a time, the quads' two
// triangles together with and without the box search, and the memo, which
// draws the run from what it kept by the third time): the pixels are the
// rule's every time, on every target format.
TEST_F(D3DDeviceTest, RunsOfStarsPicturesAndLightMapsGiveThePerPixelRulesPixels) {
    const int width = 64, height = 48;
    enum Kind { stars, picture, light_map };
    struct Run {
        const char* name;
        Kind kind;
        bool linear;
        std::uint32_t colour;  // the pictures' tint
        float offset;          // the pictures' distance from the pixel centres
    };
    const Run runs[] = {{"stars, point", stars, false, 0, 0},
                        {"stars, bilinear", stars, true, 0, 0},
                        {"pictures", picture, false, 0xFFFFFFFFu, 0},
                        {"faded pictures", picture, false, 0x80FFFFFFu, 0},
                        {"pictures off the centres", picture, true, 0xC0FFE0A0u, 0.375f},
                        {"light map", light_map, true, 0xFFFFFFFFu, 0}};
    struct Path {
        bool kernels, avx2, quad_rows, box_spans, memo;
    };
    const Path paths[] = {{false, false, false, false, false}, {true, false, false, false, false},
                          {true, true, false, false, false},   {true, true, true, false, false},
                          {true, true, true, true, false},     {true, true, true, true, true}};
    const DDPIXELFORMAT targets[] = {pixel_format_xrgb, pixel_format_565, pixel_format_555};
    int compared = 0;
    for (const DDPIXELFORMAT& target_format : targets)
        for (const Run& run : runs) {
            DirectDrawSurface* surface = render_target(width, height, target_format);
            ASSERT_TRUE(surface);
            const bool narrow = target_format.bit_count == 16;
            std::mt19937 random(91);
            const auto fraction = [&] { return float(random() % 10000) / 10000.0f; };
            std::vector<std::uint32_t> before(std::size_t(width * height));
            for (std::uint32_t& p : before) p = std::uint32_t(random()) & (narrow ? 0xFFFFu : ~0u);
            // The texture: a soft disc for the stars, a picture of every
            // alpha, or the light map's few texels.
            const int tw = run.kind == stars ? 12 : run.kind == picture ? 32 : 8, th = run.kind == picture ? 16 : tw;
            std::vector<std::uint32_t> texels(std::size_t(tw * th));
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    std::uint32_t alpha = std::uint32_t(random()) & 0xFF;
                    if (run.kind == stars) {
                        const float dx = float(x) + 0.5f - tw / 2.0f, dy = float(y) + 0.5f - th / 2.0f;
                        const float reach = std::sqrt(dx * dx + dy * dy) / (tw / 2.0f);
                        alpha = std::uint32_t(reach >= 1 ? 0 : (1 - reach) * 255);
                    } else if (run.kind == picture && x % 5 == 0) {
                        alpha = x % 10 == 0 ? 0 : 255;
                    }
                    texels[std::size_t(y * tw + x)] = alpha << 24 | (std::uint32_t(random()) & 0xFFFFFF);
                }
            Direct3DTexture* t = texture(tw, th, pixel_format_a8r8g8b8, texels);
            std::vector<D3DTLVERTEX> quads;
            const auto add = [&](float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                                 std::uint32_t colour) {
                quads.insert(quads.end(), {{x0, y0, 0, 1, colour, 0, 0, 0},
                                           {x1, y1, 0, 1, colour, 0, 1, 0},
                                           {x2, y2, 0, 1, colour, 0, 0, 1},
                                           {x3, y3, 0, 1, colour, 0, 1, 1}});
            };
            if (run.kind == stars) {
                // Turned and scaled, some across the edges.
                for (int k = 0; k < 40; ++k) {
                    const float side = 3 + 14 * fraction(), turn = 6.2832f * fraction();
                    const float cx = -4 + (width + 8) * fraction(), cy = -4 + (height + 8) * fraction();
                    const float c = std::cos(turn) * side / 2, s = std::sin(turn) * side / 2;
                    const std::uint32_t colour = std::uint32_t(64 + random() % 192) << 24 | 0xFFE0A0u;
                    add(cx - c + s, cy - s - c, cx + c + s, cy + s - c, cx - c - s, cy - s + c, cx + c - s,
                        cy + s + c, colour);
                }
            } else if (run.kind == picture) {
                // Three copies, the last across the right and bottom edges.
                const float at[][2] = {{3, 2}, {20, 19}, {45, 33}};
                for (const auto& p : at) {
                    const float x = p[0] - 0.5f + run.offset, y = p[1] - 0.5f + run.offset;
                    add(x, y, x + float(tw), y, x, y + float(th), x + float(tw), y + float(th), run.colour);
                }
            } else {
                add(-0.5f, -0.5f, width - 0.5f, -0.5f, -0.5f, height - 0.5f, width - 0.5f, height - 0.5f,
                    run.colour);
            }
            const std::uint32_t count = std::uint32_t(quads.size() / 4);
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, run.linear ? D3DTFG_LINEAR : D3DTFG_POINT);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND,
                                   run.kind == light_map ? D3DBLEND_ZERO : std::uint32_t(D3DBLEND_SRCALPHA));
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, run.kind == stars       ? D3DBLEND_ONE
                                                             : run.kind == light_map ? D3DBLEND_SRCCOLOR
                                                                                     : D3DBLEND_INVSRCALPHA);
            std::vector<std::uint32_t> by_rule(before.size());
            for (std::size_t p = 0; p < std::size(paths); ++p) {
                const Path& path = paths[p];
                d3d_environment().row_kernels = path.kernels;
                d3d_environment().avx2_rows = path.avx2;
                d3d_environment().quad_rows = path.quad_rows;
                d3d_environment().box_spans = path.box_spans;
                d3d_environment().quad_memo = path.memo;
                ASSERT_EQ(device->SetTexture(0, t), DD_OK);
                for (int time = 0; time < (path.memo ? 4 : 1); ++time) {
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) surface->set_pixel(x, y, before[std::size_t(y * width + x)]);
                    ASSERT_EQ(device->DrawQuads(quads.data(), count), DD_OK);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            std::uint32_t& want = by_rule[std::size_t(y * width + x)];
                            if (p == 0)
                                want = surface->pixel(x, y);
                            else
                                ASSERT_EQ(surface->pixel(x, y), want)
                                    << run.name << ", path " << p << ", time " << time << ", target "
                                    << target_format.green_mask << ", pixel " << x << "," << y;
                        }
                    compared += p > 0;
                }
                ASSERT_EQ(device->EndScene(), DD_OK);
                ASSERT_EQ(device->BeginScene(), DD_OK);
            }
            t->Release();
            surface->Release();
        }
    EXPECT_EQ(compared, 3 * 6 * (4 + 4));
}

// A quad is kept on its third sighting in a row (at its first where the
// caller says it stays): sightings spread over a longer time than a kept
// quad lasts undrawn (a pop-up text that fades the same way each time it
// shows) start the count again. That time is the draws of the last few
// scenes, or draws_kept draws where that is more (in one long scene).
TEST(D3DQuadMemo, QuadsAreKeptOnlyWhenTheyComeAgainSoon) {
    using d3d_memo::QuadMemo;
    const auto key = [](float x) {
        const D3DTLVERTEX corners[4] = {{x, 2.5f, 0, 1, 0xC0FFFFFFu, 0, 0, 0},
                                        {x + 9, 2.5f, 0, 1, 0xC0FFFFFFu, 0, 1, 0},
                                        {x, 11.5f, 0, 1, 0xC0FFFFFFu, 0, 0, 1},
                                        {x + 9, 11.5f, 0, 1, 0xC0FFFFFFu, 0, 1, 1}};
        d3d_memo::QuadKey k;
        k.set_vertices(corners);
        k.set_state({nullptr, 0, 0, 0, 64, 64, 64, 64, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 1,
                     d3d_rows::target_xrgb});
        return k;
    };
    const d3d_memo::QuadKey a = key(1.5f), b = key(30.5f);
    constexpr std::uint64_t kept = QuadMemo::draws_kept;
    struct Case {
        std::uint64_t per_scene;  // other quads' draws a scene; 0: one long scene
        std::uint64_t gap;        // other quads' draws between the sightings
        bool soon;
    };
    const Case cases[] = {{0, kept / 2, true},
                          {0, kept + 1024, false},
                          {3 * kept, 2 * kept, true},
                          {3 * kept, 3 * kept * (QuadMemo::scenes_kept + 1), false}};
    std::uint8_t bits[4] = {};
    for (const Case& c : cases) {
        QuadMemo memo;
        const auto others = [&](std::uint64_t n) {
            for (std::uint64_t i = 1; i <= n; ++i) {
                memo.draw(b, bits, 4);
                if (c.per_scene && i % c.per_scene == 0) memo.end_scene();
            }
        };
        // Scenes of their size first.
        others(c.per_scene * QuadMemo::scenes_kept);
        EXPECT_EQ(memo.draw(a, bits, 4), QuadMemo::Found::draw);
        EXPECT_EQ(memo.draw(a, bits, 4), QuadMemo::Found::draw);
        others(c.gap);
        const auto third = c.soon ? QuadMemo::Found::record : QuadMemo::Found::draw;
        EXPECT_EQ(memo.draw(a, bits, 4), third) << c.per_scene << " draws a scene, gap " << c.gap;
        if (c.soon) continue;
        EXPECT_EQ(memo.draw(a, bits, 4), QuadMemo::Found::draw);
        EXPECT_EQ(memo.draw(a, bits, 4), QuadMemo::Found::record);
    }
    // A quad said to stay is kept at its first sighting, another after it
    // as before.
    QuadMemo memo;
    EXPECT_EQ(memo.draw(a, bits, 4, true), QuadMemo::Found::record);
    EXPECT_EQ(memo.draw(b, bits, 4), QuadMemo::Found::draw);
}

// Which pixels a triangle covers: a pixel centre inside all three edge
// functions (a centre exactly on an edge counted by the tie rule), the same
// computation in double precision as the device's. Random triangles, many
// with upright and level edges (corners sharing a coordinate) and corners
// on pixel centres, flat-filled onto a cleared target, half of them inside
// a smaller viewport that cuts them; every pixel of the target is checked.
TEST_F(D3DDeviceTest, TrianglesCoverThePixelsTheirEdgeFunctionsHold) {
    const int width = 16, height = 16;
    std::mt19937 random(31);
    const auto any = [&](int n) { return int(random() % std::uint32_t(n)); };
    // Coordinates on a grid of quarter pixels, a little beyond the target.
    const auto coordinate = [&](int span) { return float(any(4 * (span + 8)) - 16) / 4; };
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    ASSERT_EQ(device->SetTexture(0, nullptr), DD_OK);
    for (int round = 0; round < 400; ++round) {
        D3DTLVERTEX v[3];
        for (D3DTLVERTEX& p : v) p = {coordinate(width), coordinate(height), 0, 1, 0xFFFFFFFFu, 0, 0, 0};
        // Upright and level edges.
        if (any(2) == 0) v[1].sx = v[0].sx;
        if (any(2) == 0) v[2].sy = v[any(2)].sy;
        const bool cut = any(2) == 0;
        const int left = cut ? any(8) : 0, top = cut ? any(8) : 0;
        const int right = cut ? left + 1 + any(width - left) : width, bottom = cut ? top + 1 + any(height - top) : height;
        D3DVIEWPORT7 whole{0, 0, width, height, 0, 1};
        ASSERT_EQ(device->SetViewport(&whole), DD_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), DD_OK);
        D3DVIEWPORT7 viewport{std::uint32_t(left), std::uint32_t(top), std::uint32_t(right - left),
                              std::uint32_t(bottom - top), 0, 1};
        ASSERT_EQ(device->SetViewport(&viewport), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), DD_OK);
        // The edge functions of the triangle turned counter-clockwise.
        const D3DTLVERTEX* p[3] = {&v[0], &v[1], &v[2]};
        const double area = double(v[1].sx - v[0].sx) * double(v[2].sy - v[0].sy) -
                            double(v[1].sy - v[0].sy) * double(v[2].sx - v[0].sx);
        if (area < 0) std::swap(p[1], p[2]);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool inside = area != 0 && x >= left && x < right && y >= top && y < bottom;
                for (int e = 0; e < 3 && inside; ++e) {
                    const D3DTLVERTEX& a = *p[(e + 1) % 3];
                    const D3DTLVERTEX& b = *p[(e + 2) % 3];
                    const double dx = double(b.sx) - a.sx, dy = double(b.sy) - a.sy;
                    const double f = -dy * x + (dx * y + (dy * a.sx - dx * a.sy));
                    inside = f > 0 || (f == 0 && (dy < 0 || (dy == 0 && dx > 0)));
                }
                ASSERT_EQ(at(x, y), inside ? 0xFFFFFFu : 0u)
                    << "round " << round << ", pixel " << x << "," << y << ": " << v[0].sx << "," << v[0].sy << " "
                    << v[1].sx << "," << v[1].sy << " " << v[2].sx << "," << v[2].sy;
            }
    }
}

// An A8R8G8B8 texture drawn texel for texel onto 16-bit targets keeps a copy
// of its colours in the target's format: after each change through a lock
// the kernels draw the new texels, as the per-pixel rule does. Rows wholly
// opaque, opaque and clear runs, and translucent texels; unblended and
// blended normally.
TEST_F(D3DDeviceTest, ChangedTexturesDrawTheirNewTexelsOnSixteenBitTargets) {
    const int width = 44, height = 8, size = 32;
    std::mt19937 random(3);
    for (const DDPIXELFORMAT& target_format : {pixel_format_565, pixel_format_555}) {
        DirectDrawSurface* surface = render_target(width, height, target_format);
        ASSERT_TRUE(surface);
        Direct3DTexture* t = texture(size, 4, pixel_format_a8r8g8b8, std::vector<std::uint32_t>(size * 4, 0xFF000000u));
        ASSERT_EQ(device->SetTexture(0, t), DD_OK);
        std::vector<std::uint32_t> before(std::size_t(width * height)), drawn[2];
        for (int change = 0; change < 6; ++change) {
            DDSURFACEDESC lock;
            lock.size = DDSURFACEDESC_SIZE;
            ASSERT_EQ(t->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < size; ++x) {
                    std::uint32_t texel = std::uint32_t(random());
                    // Row 0 opaque, row 1 opaque and clear runs, row 2 any alpha.
                    if (y == 0 || (y == 1 && x / 8 % 2 == 0)) texel |= 0xFF000000u;
                    if (y == 1 && x / 8 % 2 == 1) texel &= 0x00FFFFFFu;
                    if (y == 3) texel = x % 2 ? texel | 0xFF000000u : texel & 0x00FFFFFFu;
                    std::memcpy(static_cast<std::uint8_t*>(lock.surface) + y * lock.pitch + x * 4, &texel, 4);
                }
            ASSERT_EQ(t->Unlock(nullptr), DD_OK);
            const bool blend = change % 2;
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0);
            for (std::uint32_t& p : before) p = std::uint32_t(random()) & 0xFFFFu;
            std::vector<std::uint32_t> by_rule;
            for (const int kernels : {0, 1, 2}) {
                d3d_environment().row_kernels = kernels > 0;
                d3d_environment().quad_memo = false;  // the kernels themselves compared
                d3d_environment().avx2_rows = kernels == 2;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) surface->set_pixel(x, y, before[std::size_t(y * width + x)]);
                // Texel for texel from pixel (5, 2), and a second time over
                // the same texels from (9, 2): the second draw since the
                // change makes the copy (the first with the four-pixel
                // kernels), later ones read it.
                ASSERT_EQ(quad(5, 2, size, 4, 0xFFFFFFFFu), DD_OK);
                ASSERT_EQ(quad(9, 2, size, 4, 0xFFFFFFFFu), DD_OK);
                std::vector<std::uint32_t> pixels;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) pixels.push_back(surface->pixel(x, y));
                if (kernels == 0)
                    by_rule = pixels;
                else
                    ASSERT_EQ(pixels, by_rule) << "kernels " << kernels << ", change " << change << ", target green "
                                               << target_format.green_mask;
            }
            // The texels did change what is drawn.
            if (!drawn[blend].empty()) {
                EXPECT_NE(by_rule, drawn[blend]);
            }
            drawn[blend] = by_rule;
        }
        t->Release();
        surface->Release();
    }
}

namespace {

// The stepped kernel works a row's coordinates from k directly only where
// stepping is exact: wherever the test says so, every partial sum of the
// chain is x + k dx. Values with a few fraction bits (a texture drawn at a
// power-of-two scale) and arbitrary ones; the test must say yes to the
// first kind often enough to matter.
// The search of a small triangle's spans through its box: each row's span
// is the run of the box's pixels whose centres lie inside all three edges by
// the device's arithmetic (f = a x + (b y + c) in double precision, above 0,
// or 0 on a tied edge). Triangles with corners anywhere, on quarter pixels
// (centres exactly on edges, where a guess at an edge's crossing may be a
// pixel off), thin ones (edges crossing a row far apart) and ones with level
// and upright edges, in boxes of every width up to the widest.
TEST(D3DBoxSpans, EachRowsSpanIsItsRunOfPixelsInsideAllEdges) {
    if (!platform::d3d_rows::processor_has_avx2()) GTEST_SKIP() << "no AVX2";
    const platform::d3d_rows::BoxSpans spans = platform::d3d_rows::box_spans_avx2();
    std::mt19937 random(0xb0c5);
    std::uniform_real_distribution<float> any(0.0f, 40.0f), near(-1.5f, 1.5f);
    int rows = 0, filled = 0;
    for (int round = 0; round < 20000; ++round) {
        float x[3], y[3];
        for (int i = 0; i < 3; ++i) x[i] = any(random), y[i] = any(random);
        switch (round % 4) {
            case 1:
                for (int i = 0; i < 3; ++i) x[i] = std::round(x[i] * 4) / 4, y[i] = std::round(y[i] * 4) / 4;
                break;
            case 2:  // thin: the third corner near the first
                x[2] = x[0] + near(random), y[2] = y[0] + near(random);
                break;
            case 3:  // a level and an upright edge
                y[1] = y[0], x[2] = x[0];
                break;
            default: break;
        }
        // The frame as the device sets it up: corners going round one way,
        // edge e opposite corner e.
        double area = double(x[1] - x[0]) * double(y[2] - y[0]) - double(y[1] - y[0]) * double(x[2] - x[0]);
        if (area == 0) continue;
        if (area < 0) std::swap(x[1], x[2]), std::swap(y[1], y[2]);
        platform::d3d_rows::BoxEdges edges;
        for (int e = 0; e < 3; ++e) {
            const int p = (e + 1) % 3, q = (e + 2) % 3;
            const double dx = double(x[q]) - x[p], dy = double(y[q]) - y[p];
            edges.a[e] = -dy, edges.b[e] = dx, edges.c[e] = dy * x[p] - dx * y[p];
            edges.tie[e] = dy < 0 || (dy == 0 && dx > 0);
        }
        const int x0 = int(std::ceil(std::min({x[0], x[1], x[2]}))), x1 = int(std::floor(std::max({x[0], x[1], x[2]})));
        const int y0 = int(std::ceil(std::min({y[0], y[1], y[2]}))), y1 = int(std::floor(std::max({y[0], y[1], y[2]})));
        if (x0 > x1 || y0 > y1 || x1 - x0 + 1 > platform::d3d_rows::box_spans_max_width) continue;
        edges.x0 = x0, edges.width = x1 - x0 + 1;
        const int count = y1 - y0 + 1;
        std::vector<int> lo(std::size_t(count), -99), hi(std::size_t(count), -99);
        spans(edges, y0, count, lo.data(), hi.data());
        for (int row = 0; row < count; ++row) {
            int want_lo = x0, want_hi = x0 - 1;
            bool found = false;
            for (int px = x0; px <= x1; ++px) {
                bool inside = true;
                for (int e = 0; e < 3; ++e) {
                    const double f = edges.a[e] * px + (edges.b[e] * (y0 + row) + edges.c[e]);
                    inside = inside && (f > 0 || (f == 0 && edges.tie[e]));
                }
                if (!inside) continue;
                if (!found) want_lo = px;
                want_hi = px, found = true;
            }
            ASSERT_EQ(lo[std::size_t(row)], want_lo) << "round " << round << ", row " << y0 + row;
            ASSERT_EQ(hi[std::size_t(row)], want_hi) << "round " << round << ", row " << y0 + row;
            ++rows, filled += found;
        }
    }
    EXPECT_GT(filled, rows / 2);
    // One edge alone (the other two level, every pixel inside them),
    // crossing its middle row a hair either side of a pixel centre or on it,
    // tied or not, rising and falling: its run ends exactly where its f
    // says, whichever way the crossing's quotient rounds.
    std::uniform_real_distribution<double> slope(0.05, 3.0);
    const double hairs[] = {0, 1e-15, -1e-15, 3e-14, -3e-14, 1e-11, -1e-11};
    for (int round = 0; round < 20000; ++round) {
        platform::d3d_rows::BoxEdges edges;
        edges.x0 = int(random() % 8), edges.width = 1 + int(random() % 32);
        const int y0 = int(random() % 100), mid = y0 + 2;
        const double a = (round % 2 ? 1 : -1) * slope(random), b = slope(random) - 1.5;
        const double crossing = edges.x0 + int(random() % std::uint32_t(edges.width + 2)) - 1 + hairs[round % 7];
        edges.a[0] = a, edges.b[0] = b, edges.c[0] = -(a * crossing + b * mid), edges.tie[0] = round / 2 % 2 == 0;
        for (int e = 1; e < 3; ++e) edges.a[e] = 0, edges.b[e] = 0, edges.c[e] = 1, edges.tie[e] = false;
        int lo[5], hi[5];
        spans(edges, y0, 5, lo, hi);
        for (int row = 0; row < 5; ++row) {
            int want_lo = edges.x0, want_hi = edges.x0 - 1;
            bool found = false;
            for (int px = edges.x0; px < edges.x0 + edges.width; ++px) {
                const double f = a * px + (b * (y0 + row) + edges.c[0]);
                if (!(f > 0 || (f == 0 && edges.tie[0]))) continue;
                if (!found) want_lo = px;
                want_hi = px, found = true;
            }
            ASSERT_EQ(lo[row], want_lo) << "one edge, round " << round << ", row " << row;
            ASSERT_EQ(hi[row], want_hi) << "one edge, round " << round << ", row " << row;
        }
    }
}

// A quad's rows through the pairs kernel start each span's coordinates from
// its triangle's planes as (a x + b y) + c, the rule's order: planes whose
// terms cancel only in that order (a x + 2^53 y - 2^53 y) give the span
// other texels in any other. Each row's pixels are those the span kernel
// gives from coordinates worked that way, for runs of one window of eight
// and of windows of sixteen, from either triangle.
TEST(D3DSteppedCoordinates, QuadSpansStartFromThePlanesInTheRulesOrder) {
    using namespace platform::d3d_rows;
    if (!processor_has_avx2()) GTEST_SKIP() << "no AVX2";
    const std::uint32_t texels[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    const double big = std::ldexp(1.0, 53);
    // u = (x / 8 + 2^53 y) - 2^53 y, v = 1/2; stepped by 1/16 and 0.
    SteppedRows rows{32,
                     1.0 / 16,
                     0,
                     reinterpret_cast<const std::uint8_t*>(texels),
                     16,
                     4,
                     1,
                     {255, 255, 255, 255},
                     false,
                     platform::D3DBLEND_ONE,
                     platform::D3DBLEND_ZERO,
                     {{0.125, big, 0}, {0, 0, 0.5}}};
    struct Case {
        int y, lo, hi;
        bool second;
    };
    for (const Case& c : {Case{1, 3, 7, false}, Case{1, 5, 9, true}, Case{2, 1, 26, false}, Case{1, 7, 30, true}}) {
        SteppedRows first = rows, second = rows;
        (c.second ? second : first).planes[0][2] = -big * c.y;
        std::vector<std::uint32_t> by_pairs(32, 0x01020304u), by_span(32, 0x01020304u);
        SteppedPair pair{reinterpret_cast<std::uint8_t*>(by_pairs.data()), {0, 0}, {-1, -1}, c.y};
        pair.lo[c.second] = c.lo, pair.hi[c.second] = c.hi;
        stepped_pairs_avx2(target_xrgb, false)(first, second, &pair, 1);
        const SteppedRows& own = c.second ? second : first;
        const double u = own.planes[0][0] * c.lo + own.planes[0][1] * c.y + own.planes[0][2];
        const double v = own.planes[1][0] * c.lo + own.planes[1][1] * c.y + own.planes[1][2];
        const SteppedSpan span{reinterpret_cast<std::uint8_t*>(by_span.data()), c.lo, c.hi, u, v};
        stepped_rows_avx2(target_xrgb, false)(own, &span, 1);
        EXPECT_EQ(by_pairs, by_span) << "row " << c.y << ", pixels " << c.lo << ".." << c.hi;
    }
}

TEST(D3DSteppedCoordinates, ExactStepsAreTheChainOfSums) {
    std::mt19937 random(0x5eed);
    std::uniform_int_distribution<int> whole(-4096, 4096), bits(0, 12), length(1, 2048);
    std::uniform_real_distribution<double> any(-3.0, 3.0);
    int exact = 0, inexact = 0;
    for (int round = 0; round < 20000; ++round) {
        const auto value = [&](bool fraction_bits) {
            if (!fraction_bits) return any(random) * std::ldexp(1.0, bits(random) - 6);
            return std::ldexp(double(whole(random)), -bits(random));
        };
        const bool tidy = round % 2 == 0;
        const double x = value(tidy), dx = round % 7 == 0 ? value(!tidy) : value(tidy);
        const int steps = length(random);
        if (!platform::d3d_rows::steps_exactly(x, dx, steps)) {
            ++inexact;
            continue;
        }
        ++exact;
        double chain = x;
        for (int k = 1; k <= steps; ++k) {
            chain += dx;
            ASSERT_EQ(chain, x + double(k) * dx) << x << " + " << k << " * " << dx;
        }
    }
    EXPECT_GT(exact, 5000);
    EXPECT_GT(inexact, 5000);
    // Near the edge of a double's reach the sums are no longer exact.
    EXPECT_TRUE(platform::d3d_rows::steps_exactly(0.5, 0.25, 100));
    EXPECT_FALSE(platform::d3d_rows::steps_exactly(std::ldexp(1.0, 52), 0.5, 2));
    EXPECT_FALSE(platform::d3d_rows::steps_exactly(0.1, 0.25, 100));
    EXPECT_FALSE(platform::d3d_rows::steps_exactly(std::numeric_limits<double>::infinity(), 1.0, 4));
    EXPECT_TRUE(platform::d3d_rows::steps_exactly(0.1, 0.0, 100));
}

}  // namespace
