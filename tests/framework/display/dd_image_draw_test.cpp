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

namespace {

// Expected 8-bit channels per layout, in the order of `layouts`.
struct PixelCase {
    const char* name;
    std::uint32_t background;  // ARGB of the surface before the draw
    std::uint32_t source;      // the one source pixel drawn onto (1, 0)
    Color color;
    int mode;
    Rgb want[4];
};

constexpr Rgb same{-1, -1, -1};  // the background as the surface held it

}  // namespace

TEST_F(SurfaceDrawTest, CopiesWriteTheLayoutsValues) {
    const PixelCase cases[] = {
        {"opaque copy converts", 0xFF000000, 0xFF102030, white, 0, {{16, 32, 48}, {16, 32, 48}, {16, 32, 48}, {16, 32, 48}}},
        {"transparent pixel leaves the surface", 0xFF808080, 0x00FFFFFF, white, 0, {same, same, same, same}},
        {"half-transparent white over black", 0xFF000000, 0x80FFFFFF, white, 0,
         {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}},
        {"grey tint", 0xFF000000, 0xFFFFFFFF, Color(128, 128, 128, 255), 0,
         {{120, 124, 120}, {120, 120, 120}, {127, 127, 127}, {127, 127, 127}}},
        {"red tint", 0xFF000000, 0xFFFFFFFF, Color(255, 0, 0, 255), 0,
         {{240, 0, 0}, {240, 0, 0}, {254, 0, 0}, {254, 0, 0}}},
        {"additive white onto white saturates", 0xFFFFFFFF, 0xFFFFFFFF, white, 1, {same, same, same, same}},
        {"additive adds", 0xFF404040, 0xFF204080, white, 1,
         {{96, 128, 192}, {96, 128, 192}, {96, 128, 192}, {96, 128, 192}}},
        {"multiply", 0xFF808080, 0xFF808080, white, 2, {{64, 64, 64}, {64, 64, 64}, {64, 64, 64}, {64, 64, 64}}},
        {"multiply by black is skipped", 0xFF808080, 0xFF000000, white, 2, {same, same, same, same}},
    };
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(layouts[l].name);
        display_in(layouts[l].format);
        for (const PixelCase& c : cases) {
            SCOPED_TRACE(c.name);
            auto dest = surface_image(3, 1, c.background);
            const Rgb before = at(*dest, 1, 0);
            // The source has a second, opaque pixel so that translucent and
            // transparent pixels sit in runs of their own.
            auto source = memory_image(2, 1, {0xFF000000, c.source});
            dest->copy_area(&source, 0, 0, Rect(0, 0, 2, 1), c.color, c.mode);
            const Rgb want = c.want[l] == same ? before : c.want[l];
            EXPECT_EQ(at(*dest, 1, 0), want) << at(*dest, 1, 0).r << "," << at(*dest, 1, 0).g << ","
                                             << at(*dest, 1, 0).b;
            EXPECT_EQ(at(*dest, 2, 0), before);  // beyond the part nothing changes
        }
    }
}

TEST_F(SurfaceDrawTest, SixteenBitPackedFormsWeighAlphaInFiveBits) {
    display_in(platform::pixel_format_565);
    // White of alpha 128 over black: the premultiplied 128 packed.
    auto dest = surface_image(1, 1, 0xFF000000);
    auto half = memory_image(1, 1, {0x80FFFFFF});
    dest->copy_area(&half, 0, 0, Rect(0, 0, 1, 1), white, 0);
    EXPECT_EQ(dest->surface->pixel(0, 0), 0x8410u);

    // The uncached source blends its own pixels with 5-bit weights: an alpha
    // of 7 or less is nothing.
    for (const std::uint32_t alpha : {1u, 7u, 255u}) {
        SCOPED_TRACE(alpha);
        auto grey = surface_image(1, 1, 0xFF808080);
        const std::uint32_t before = grey->surface->pixel(0, 0);
        auto raw = memory_image(1, 1, {alpha << 24 | 0xFFFFFF});
        raw.set_draw_from_pixels(true);
        grey->copy_area(&raw, 0, 0, Rect(0, 0, 1, 1), white, 0);
        EXPECT_EQ(grey->surface->pixel(0, 0) == before, alpha <= 7);
    }
}

TEST_F(SurfaceDrawTest, MirroredCopyPutsTheFirstColumnAtTheRightEnd) {
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        display_in(layout.format);
        auto source = memory_image(3, 1, {0xFF100000, 0xFF002000, 0xFF000030});
        auto dest = surface_image(5, 1, 0xFF000000);
        dest->copy_area_mirrored(&source, 1, 0, Rect(0, 0, 3, 1), white, 0);
        EXPECT_EQ(at(*dest, 3, 0), (Rgb{16, 0, 0}));
        EXPECT_EQ(at(*dest, 2, 0), (Rgb{0, 32, 0}));
        EXPECT_EQ(at(*dest, 1, 0), (Rgb{0, 0, 48}));
        // Cut at the left edge of the image: what is cut away is the
        // source's right end.
        auto edge = surface_image(2, 1, 0xFF000000);
        edge->copy_area_mirrored(&source, -1, 0, Rect(0, 0, 3, 1), white, 0);
        EXPECT_EQ(at(*edge, 1, 0), (Rgb{16, 0, 0}));
        EXPECT_EQ(at(*edge, 0, 0), (Rgb{0, 32, 0}));
    }
}

TEST_F(SurfaceDrawTest, FillsLinesAndSpansWriteTheLayoutsValues) {
    struct Case {
        const char* name;
        std::uint32_t background;
        std::function<void(DDImage&)> draw;
        Rgb want[4];  // at (2, 2)
    };
    const Color black(0, 0, 0, 255);
    const std::uint8_t coverage[] = {0, 128, 255};
    const Case cases[] = {
        {"opaque white fill", 0xFF000000, [](DDImage& d) { d.fill_rect(Rect(1, 1, 3, 3), white, 0); },
         {{248, 252, 248}, {248, 248, 248}, {254, 254, 254}, {254, 254, 254}}},
        {"opaque white line", 0xFF000000, [](DDImage& d) { d.draw_line(0, 0, 4, 4, white, 0); },
         {{240, 248, 240}, {240, 240, 240}, {254, 254, 254}, {254, 254, 254}}},
        // Full weight is 255/256, on 16-bit surfaces 31/32.
        {"anti-aliased line through pixel corners", 0xFF000000, [](DDImage& d) { d.draw_line_aa(0, 0, 4, 4, white, 0); },
         {{232, 240, 232}, {232, 232, 232}, {253, 253, 253}, {253, 253, 253}}},
        {"additive white fill saturates", 0xFFFFFFFF, [](DDImage& d) { d.fill_rect(Rect(0, 0, 5, 5), white, 1); },
         {same, same, same, same}},
        {"additive line adds", 0xFF202020, [](DDImage& d) { d.draw_line(0, 0, 4, 4, Color(0x20, 0x40, 0x80, 255), 1); },
         {{64, 96, 160}, {64, 96, 160}, {64, 96, 160}, {64, 96, 160}}},
        {"draw mode 3 draws nothing", 0xFF808080, [](DDImage& d) { d.fill_rect(Rect(0, 0, 5, 5), white, 3); },
         {same, same, same, same}},
        {"half coverage of black", 0xFFFFFFFF,
         [&](DDImage& d) {
             const Kiln::Span span{2, 1, 3};
             d.fill_spans_with_coverage(&span, 1, black, 0, coverage, 1, 2, 3, 0);
         },
         {{120, 124, 120}, {120, 120, 120}, {127, 127, 127}, {127, 127, 127}}},
    };
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(layouts[l].name);
        display_in(layouts[l].format);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto dest = surface_image(5, 5, c.background);
            const Rgb before = at(*dest, 2, 2);
            c.draw(*dest);
            EXPECT_EQ(at(*dest, 2, 2), c.want[l] == same ? before : c.want[l]);
        }
    }
}

TEST_F(SurfaceDrawTest, CoverageEndsAndStraightLinesCoverTheirEnds) {
    display_in(platform::pixel_format_xrgb);
    // Coverage 0 leaves the pixel; 255 leaves 1/256 of it (nothing of 8 bits).
    auto dest = surface_image(3, 1, 0xFFFFFFFF);
    const std::uint8_t coverage[] = {0, 255, 0};
    const Kiln::Span span{0, 0, 3};
    dest->fill_spans_with_coverage(&span, 1, Color(0, 0, 0, 255), 0, coverage, 0, 0, 3, 0);
    EXPECT_EQ(dest->surface->pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(dest->surface->pixel(1, 0), 0x000000u);

    // A horizontal line is a one-pixel rectangle with both end pixels.
    auto row = surface_image(8, 2, 0xFF000000);
    row->draw_line(5, 1, 2, 1, white, 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row->surface->pixel(x, 1) != 0, x >= 2 && x <= 5) << x;
    auto column = surface_image(2, 8, 0xFF000000);
    column->draw_line(1, 6, 1, 3, white, 0);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(column->surface->pixel(1, y) != 0, y >= 3 && y <= 6) << y;
}
