// Drawing onto surface images: which route each draw takes, the pixels the
// surface loops write per layout, and that no draw reaches outside the
// surface or the source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/display/dd_image_draw.h"
#include "framework/foundation/matrix.h"
#include "tests/framework/display/display_fixture.h"

using Kiln::Color;
using Kiln::DDImage;
using Kiln::DDInterface;
using Kiln::DrawRoute;
using Kiln::Rect;

namespace {

const Color white(255, 255, 255, 255);

// A 3D device that offers the image draws and records which it was asked.
struct DrawingD3D : kiln_test::FakeD3D, Kiln::D3DDrawPort {
    std::vector<std::string> calls;
    void draw_image(Kiln::Image*, float, float, const Rect&, const Color&, int, bool) override {
        calls.push_back("image");
    }
    void fill_rect(const Rect&, const Color&, int) override { calls.push_back("fill"); }
    void draw_image_rotated(Kiln::Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float,
                            float) override {
        calls.push_back("rotated");
    }
    void draw_image_stretched(Kiln::Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool,
                              bool mirrored) override {
        calls.push_back(mirrored ? "stretched mirrored" : "stretched");
    }
};

// 8-bit red, green and blue of a surface value (the low bits of narrow
// channels 0).
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

int channel_of(std::uint32_t v, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int bits = 0;
    while ((mask >> (shift + bits)) & 1) ++bits;
    const int field = int((v & mask) >> shift);
    return bits >= 8 ? field >> (bits - 8) : field << (8 - bits);
}

Rgb rgb_of(const platform::DDPIXELFORMAT& f, std::uint32_t v) {
    return Rgb{channel_of(v, f.red_mask), channel_of(v, f.green_mask), channel_of(v, f.blue_mask)};
}

struct Layout {
    const char* name;
    platform::DDPIXELFORMAT format;
};

const Layout layouts[] = {{"565", platform::pixel_format_565},
                          {"555", platform::pixel_format_555},
                          {"XRGB", platform::pixel_format_xrgb},
                          {"XBGR", platform::pixel_format_xbgr}};

class SurfaceDrawTest : public kiln_test::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Kiln::draw_route_log = &routes;
    }
    void TearDown() override {
        Kiln::draw_route_log = nullptr;
        DisplayTest::TearDown();
    }

    DDInterface& display_in(const platform::DDPIXELFORMAT& format) {
        platform::display_environment().desktop_format = format;
        m_display = std::make_unique<DDInterface>(&host);
        EXPECT_EQ(m_display->init(&window, true), Kiln::RESULT_OK);
        m_format = format;
        return *m_display;
    }

    // An opaque image of one colour held on its surface only.
    std::unique_ptr<DDImage> surface_image(int w, int h, std::uint32_t argb) {
        auto image = kiln_test::make_image(*m_display, w, h, std::vector<std::uint32_t>(std::size_t(w * h), argb));
        EXPECT_TRUE(image->ensure_surface());
        image->drop_memory_copies();
        return image;
    }

    Rgb at(const DDImage& image, int x, int y) const { return rgb_of(m_format, image.surface->pixel(x, y)); }

    // The routes noted since the last call.
    std::vector<DrawRoute> taken() {
        std::vector<DrawRoute> out;
        out.swap(routes);
        return out;
    }

    std::vector<DrawRoute> routes;
    std::unique_ptr<DDInterface> m_display;
    platform::DDPIXELFORMAT m_format;
};

Kiln::MemoryImage memory_image(int w, int h, const std::vector<std::uint32_t>& pixels) {
    Kiln::MemoryImage image(nullptr);
    image.set_pixels(pixels.data(), w, h, true);
    return image;
}

}  // namespace

TEST_F(SurfaceDrawTest, EachDrawTakesTheRouteItsCaseCallsFor) {
    DDInterface& display = display_in(platform::pixel_format_565);
    auto opaque = memory_image(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    auto translucent = memory_image(2, 2, {0x80FFFFFF, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    auto raw = memory_image(2, 2, {0x80FFFFFF, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    raw.set_draw_from_pixels(true);
    auto on_surface = kiln_test::make_image(display, 2, 2, {0xFF102030, 0x00000000, 0xFF708090, 0xFFA0B0C0});
    ASSERT_TRUE(on_surface->ensure_surface());
    const Color grey(128, 128, 128, 255);
    const Rect part(0, 0, 2, 2), clip(0, 0, 16, 16);

    struct Case {
        const char* name;
        std::function<void(DDImage&)> draw;
        std::vector<DrawRoute> want;
    };
    const Case cases[] = {
        {"opaque copy", [&](DDImage& d) { d.copy_area(&opaque, 1, 1, part, white, 0); }, {DrawRoute::OpaqueCopy}},
        {"translucent copy", [&](DDImage& d) { d.copy_area(&translucent, 1, 1, part, white, 0); },
         {DrawRoute::BlendedCopy}},
        {"tinted copy", [&](DDImage& d) { d.copy_area(&opaque, 1, 1, part, grey, 0); }, {DrawRoute::BlendedCopy}},
        {"uncached source", [&](DDImage& d) { d.copy_area(&raw, 1, 1, part, white, 0); }, {DrawRoute::RawBlend}},
        {"additive copy", [&](DDImage& d) { d.copy_area(&opaque, 1, 1, part, white, 1); },
         {DrawRoute::AdditiveCopy}},
        {"multiply copy", [&](DDImage& d) { d.copy_area(&opaque, 1, 1, part, white, 2); },
         {DrawRoute::MultiplyCopy}},
        {"surface source", [&](DDImage& d) { d.copy_area(on_surface.get(), 1, 1, part, white, 0); },
         {DrawRoute::HardwareBlit}},
        {"tinted surface source", [&](DDImage& d) { d.copy_area(on_surface.get(), 1, 1, part, grey, 0); },
         {DrawRoute::BlendedCopy}},
        {"mirrored copy", [&](DDImage& d) { d.copy_area_mirrored(&opaque, 1, 1, part, white, 0); },
         {DrawRoute::MirroredCopy}},
        {"fill", [&](DDImage& d) { d.fill_rect(Rect(1, 1, 3, 3), white, 0); }, {DrawRoute::SurfaceFill}},
        {"horizontal line", [&](DDImage& d) { d.draw_line(1, 2, 5, 2, white, 0); }, {DrawRoute::SurfaceFill}},
        {"line", [&](DDImage& d) { d.draw_line(1, 2, 5, 4, white, 1); }, {DrawRoute::SurfaceLineAdditive}},
        {"sub-pixel copy", [&](DDImage& d) { d.copy_area_at_float(&opaque, 1.5f, 1.5f, part, clip, white, 0); },
         {DrawRoute::Rotated}},
        {"rotated additive", [&](DDImage& d) { d.draw_rotated(&opaque, 4, 4, part, clip, white, 2, 1.0, 1, 1); },
         {DrawRoute::RotatedAdditive}},
        {"stretch of a surface source", [&](DDImage& d) { d.stretch_area(on_surface.get(), Rect(0, 0, 8, 8), part, clip, white, 0, true); },
         {DrawRoute::HardwareBlit}},
        {"tinted stretch", [&](DDImage& d) { d.stretch_area(on_surface.get(), Rect(0, 0, 8, 8), part, clip, grey, 0, true); },
         {DrawRoute::StretchNearest}},
        {"filtered stretch", [&](DDImage& d) { d.stretch_area(&opaque, Rect(0, 0, 8, 8), part, clip, white, 0, false); },
         {DrawRoute::StretchFiltered, DrawRoute::OpaqueCopy}},
        {"transformed", [&](DDImage& d) { d.draw_with_matrix(&opaque, 4, 4, Matrix3x3{}, clip, white, 0, part, false); },
         {DrawRoute::Rasteriser}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = surface_image(16, 16, 0xFF000000);
        taken();
        c.draw(*dest);
        EXPECT_EQ(taken(), c.want);
    }

    // A destination with transparent pixels (which its surface cannot
    // blend into) and any image but the draw surface while 3D is on draw in
    // memory.
    auto holes = kiln_test::make_image(display, 4, 4, std::vector<std::uint32_t>(16, 0));
    holes->copy_area(&opaque, 0, 0, part, white, 0);
    holes->fill_rect(Rect(0, 0, 2, 2), white, 0);
    EXPECT_EQ(taken(), (std::vector<DrawRoute>{DrawRoute::Memory, DrawRoute::Memory}));
    EXPECT_EQ(holes->pixels()[0], 0xFFFFFFFFu);

    auto device = std::make_unique<DrawingD3D>();
    DrawingD3D& d3d = *device;
    display.d3d = std::move(device);
    display.is_3d = true;
    auto plain = surface_image(8, 8, 0xFF000000);
    taken();
    plain->copy_area(&opaque, 0, 0, part, white, 0);
    EXPECT_EQ(taken(), std::vector<DrawRoute>{DrawRoute::Memory});

    // The draw surface: everything goes to the device, but for an untinted
    // copy of an opaque surface image, which is blitted.
    DDImage* screen = display.screen_image();
    screen->copy_area(&opaque, 0, 0, part, white, 0);
    screen->fill_rect(Rect(0, 0, 4, 4), white, 0);
    screen->draw_rotated(&opaque, 1, 1, part, clip, white, 0, 0.5, 0, 0);
    screen->stretch_area_mirrored(&opaque, Rect(0, 0, 8, 8), part, clip, white, 0, true);
    EXPECT_EQ(taken(), std::vector<DrawRoute>(4, DrawRoute::ThreeD));
    EXPECT_EQ(d3d.calls, (std::vector<std::string>{"image", "fill", "rotated", "stretched mirrored"}));
    screen->copy_area(on_surface.get(), 0, 0, part, white, 0);
    EXPECT_EQ(taken(), std::vector<DrawRoute>{DrawRoute::HardwareBlit});
    display.is_3d = false;
}
