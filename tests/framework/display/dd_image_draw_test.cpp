// Drawing onto surface images: which route each draw takes, the pixels the
// surface loops write per layout, and that no draw reaches outside the
// surface or the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/display/dd_image_draw.h"
#include "framework/foundation/matrix.h"
#include "framework/graphics/blit_rows.h"
#include "framework/rasteriser/polygon_clip.h"
#include "tests/framework/display/display_fixture.h"

using Kiln::Color;
using Kiln::DDImage;
using Kiln::DDInterface;
using Kiln::DrawRoute;
using Kiln::Rect;

namespace {

const Color white(255, 255, 255, 255);

// A 3D device that records which draws it was asked, with the arguments
// that tell the surface images' forms from its own.
struct DrawingD3D : kiln_test::FakeD3D {
    std::vector<std::string> calls;
    std::vector<std::string> details;
    void note(const std::string& call, const std::string& detail) {
        calls.push_back(call);
        details.push_back(call + " " + detail);
    }
    static std::string rect(const Rect& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
               std::to_string(r.height);
    }
    static std::string num(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    void draw_image(Kiln::MemoryImage* image, float x, float y, const Rect& source, const Color&, int,
                    bool smooth) override {
        note("image", std::string(image ? "texture" : "none") + " at " + num(x) + "," + num(y) + " part " +
                          rect(source) + (smooth ? " smooth" : " point"));
    }
    void draw_image_at_float(Kiln::MemoryImage*, float x, float y, const Rect& source, const Rect& clip,
                             const Color&, int) override {
        note("at float", num(x) + "," + num(y) + " part " + rect(source) + " clip " + rect(clip));
    }
    void draw_image_mirrored(Kiln::MemoryImage*, float x, float y, const Rect& source, const Color&, int,
                             bool smooth) override {
        note("mirrored", num(x) + "," + num(y) + " part " + rect(source) + (smooth ? " smooth" : " point"));
    }
    void fill_rect(const Rect& r, const Color&, int mode) override { note("fill", rect(r) + " mode " + num(mode)); }
    void draw_line(double x1, double y1, double x2, double y2, const Color&, int) override {
        note("line", num(x1) + "," + num(y1) + " to " + num(x2) + "," + num(y2));
    }
    void draw_image_rotated(Kiln::MemoryImage*, float x, float y, const Rect& source, const Color&, int,
                            double angle, float center_x, float center_y, const Rect& clip) override {
        note("rotated", num(x) + "," + num(y) + " part " + rect(source) + " angle " + num(angle) + " centre " +
                            num(center_x) + "," + num(center_y) + " clip " + rect(clip));
    }
    void draw_image_stretched(Kiln::MemoryImage*, const Rect& dest, const Rect& source, const Rect& clip,
                              const Color&, int, bool nearest, bool mirror) override {
        note(mirror ? "stretched mirrored" : "stretched", rect(dest) + " part " + rect(source) + " clip " +
                                                              rect(clip) + (nearest ? " nearest" : " filtered"));
    }
    void draw_image_transformed(Kiln::MemoryImage*, const Rect* clip, const Color&, int, const Rect& source,
                                const Matrix3x3& m, bool smooth, float x, float y, bool centred) override {
        note("transformed", num(x) + "," + num(y) + " part " + rect(source) + " clip " +
                                (clip ? rect(*clip) : std::string("none")) + " m02 " + num(m.m[0][2]) +
                                (smooth ? " smooth" : " point") + (centred ? " centred" : " corner"));
    }
    void draw_triangles(const Kiln::TriangleVertex*, int count, const Color&, int, Kiln::MemoryImage* image,
                        float x_offset, float y_offset, bool smooth) override {
        note("triangles", num(count) + (image ? " texture" : " none") + " offset " + num(x_offset) + "," +
                              num(y_offset) + (smooth ? " smooth" : " point"));
    }
    void fill_polygon(const int* points, int count, const Rect* clip, const Color&, int, int x_offset,
                      int y_offset) override {
        std::string corners;
        for (int i = 0; i < count; ++i) corners += " " + num(points[2 * i]) + "," + num(points[2 * i + 1]);
        note("polygon", num(count) + corners + " clip " + (clip ? rect(*clip) : std::string("none")) + " offset " +
                            num(x_offset) + "," + num(y_offset));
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

Kiln::MemoryImage image_of_pixels(int w, int h, const std::vector<std::uint32_t>& pixels) {
    Kiln::MemoryImage image(nullptr);
    image.set_pixels(pixels.data(), w, h, true);
    return image;
}

}  // namespace

TEST_F(SurfaceDrawTest, EachDrawTakesTheRouteItsCaseCallsFor) {
    DDInterface& display = display_in(platform::pixel_format_565);
    auto opaque = image_of_pixels(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    auto translucent = image_of_pixels(2, 2, {0x80FFFFFF, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    auto raw = image_of_pixels(2, 2, {0x80FFFFFF, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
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
    // Coverage spans reach the device as one image of their bounding box;
    // polygons are filled there only.
    const Kiln::Span spans[] = {{5, 3, 4}, {6, 2, 2}};
    const std::uint8_t coverage[64] = {};
    screen->fill_spans_with_coverage(spans, 2, white, 0, coverage, 0, 0, 8, 0);
    EXPECT_EQ(d3d.calls.back(), "image");
    const Kiln::Point triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    EXPECT_TRUE(screen->fill_polygon_3d(triangle, 3, clip, white, 0, 0, 0));
    EXPECT_FALSE(plain->fill_polygon_3d(triangle, 3, clip, white, 0, 0, 0));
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

// On the 3D draw surface each draw reaches the device's matching draw with
// its arguments in the device's forms: the sub-pixel copy filtered, the
// rotation's clip last, the matrix with its clip and position, the
// polygon's corners as pairs, the stretch's nearest and mirror flags.
TEST_F(SurfaceDrawTest, DrawsOnThe3DDrawSurfaceReachTheDeviceInItsForms) {
    DDInterface& display = display_in(platform::pixel_format_565);
    auto device = std::make_unique<DrawingD3D>();
    DrawingD3D& d3d = *device;
    display.d3d = std::move(device);
    display.is_3d = true;
    DDImage& screen = *display.screen_image();
    auto opaque = image_of_pixels(4, 4, std::vector<std::uint32_t>(16, 0xFF102030));
    const Rect part(0, 0, 4, 4), clip(0, 0, 8, 8);
    Matrix3x3 shift;
    shift.m[0][2] = 5;
    Kiln::TriangleVertex triangle[3];
    triangle[1].x = 4;
    triangle[2].y = 4;
    const Kiln::Point corners[] = {{0, 0}, {4, 0}, {0, 4}};

    struct Case {
        const char* name;
        std::function<void()> draw;
        std::string want;
    };
    const Case cases[] = {
        {"copy", [&] { screen.copy_area(&opaque, 3, 4, Rect(1, 1, 2, 2), white, 0); },
         "image texture at 3,4 part 1,1,2,2 point"},
        {"sub-pixel copy inside the clip", [&] { screen.copy_area_at_float(&opaque, 1.5f, 2.5f, part, clip, white, 0); },
         "image texture at 1.5,2.5 part 0,0,4,4 smooth"},
        {"sub-pixel copy across the clip",
         [&] { screen.copy_area_at_float(&opaque, 6.5f, 2.5f, part, clip, white, 0); },
         "at float 6.5,2.5 part 0,0,4,4 clip 0,0,8,8"},
        {"mirrored copy", [&] { screen.copy_area_mirrored(&opaque, 2, 3, part, white, 0); },
         "mirrored 2,3 part 0,0,4,4 point"},
        {"rotated", [&] { screen.draw_rotated(&opaque, 1, 1, part, clip, white, 0, 0.5, 2, 3); },
         "rotated 1,1 part 0,0,4,4 angle 0.5 centre 2,3 clip 0,0,8,8"},
        {"stretched", [&] { screen.stretch_area(&opaque, Rect(0, 0, 8, 6), part, clip, white, 0, true); },
         "stretched 0,0,8,6 part 0,0,4,4 clip 0,0,8,8 nearest"},
        {"stretched mirrored",
         [&] { screen.stretch_area_mirrored(&opaque, Rect(0, 0, 8, 6), part, clip, white, 0, false); },
         "stretched mirrored 0,0,8,6 part 0,0,4,4 clip 0,0,8,8 filtered"},
        {"transformed", [&] { screen.draw_with_matrix(&opaque, 2, 3, shift, clip, white, 0, part, true); },
         "transformed 2,3 part 0,0,4,4 clip 0,0,8,8 m02 5 smooth centred"},
        {"triangles", [&] { screen.draw_triangles(&opaque, triangle, 1, clip, white, 0, 1.5f, 2.5f, false); },
         "triangles 1 texture offset 1.5,2.5 point"},
        {"polygon", [&] { screen.fill_polygon_3d(corners, 3, clip, white, 0, 1, 2); },
         "polygon 3 0,0 4,0 0,4 clip 0,0,8,8 offset 1,2"},
        {"fill", [&] { screen.fill_rect(Rect(1, 2, 3, 4), white, 1); }, "fill 1,2,3,4 mode 1"},
        {"line", [&] { screen.draw_line(1, 2, 5, 6, white, 0); }, "line 1,2 to 5,6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d.details.clear();
        c.draw();
        EXPECT_EQ(d3d.details, std::vector<std::string>{c.want});
    }
    display.is_3d = false;
}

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
            auto source = image_of_pixels(2, 1, {0xFF000000, c.source});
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
    auto half = image_of_pixels(1, 1, {0x80FFFFFF});
    dest->copy_area(&half, 0, 0, Rect(0, 0, 1, 1), white, 0);
    EXPECT_EQ(dest->surface->pixel(0, 0), 0x8410u);

    // The uncached source blends its own pixels with 5-bit weights: an alpha
    // of 7 or less is nothing.
    for (const std::uint32_t alpha : {1u, 7u, 255u}) {
        SCOPED_TRACE(alpha);
        auto grey = surface_image(1, 1, 0xFF808080);
        const std::uint32_t before = grey->surface->pixel(0, 0);
        auto raw = image_of_pixels(1, 1, {alpha << 24 | 0xFFFFFF});
        raw.set_draw_from_pixels(true);
        grey->copy_area(&raw, 0, 0, Rect(0, 0, 1, 1), white, 0);
        EXPECT_EQ(grey->surface->pixel(0, 0) == before, alpha <= 7);
    }
}

TEST_F(SurfaceDrawTest, MirroredCopyPutsTheFirstColumnAtTheRightEnd) {
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        display_in(layout.format);
        auto source = image_of_pixels(3, 1, {0xFF100000, 0xFF002000, 0xFF000030});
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

// On 32-bit surfaces of byte channels the fills go by rows: every channel
// value of the surface under every fill alpha, in rectangles that start and
// end anywhere within a group of pixels, with the row kernels' AVX2 forms
// off and on, gives the rule written out plainly: an opaque colour each
// channel c as 255 * c / 256; any other alpha A the colour weighed by A,
// w_c = (A * c + 127) / 256, rounded down to 255 * (w_c + 1) / 256, plus the
// surface's channel times (256 - A) / 256; only the colour bits written.
TEST_F(SurfaceDrawTest, ThirtyTwoBitFillsMatchTheRuleInEveryRow) {
    const Color colour_at[] = {Color(40, 80, 120), Color(255, 0, 9), Color(3, 250, 77)};
    for (const Layout& layout : {layouts[2], layouts[3]}) {
        SCOPED_TRACE(layout.name);
        display_in(layout.format);
        const int w = 256 + 19, h = 4;
        auto dest = surface_image(w, h, 0xFF000000);
        std::vector<std::uint32_t> before(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = std::uint32_t(x % 256);
                before[std::size_t(y) * w + x] = std::uint32_t(y * 85) << 24 | v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF);
            }
        for (const bool avx2 : {false, true}) {
            Kiln::blit_rows::allow_avx2(avx2);
            for (const int alpha : {255, 0, 1, 64, 128, 200, 254})
                for (const Color& base : colour_at)
                    for (const Rect& rect : {Rect(0, 0, w, h), Rect(3, 1, 250, 2), Rect(5, 0, 3, h)}) {
                        const Color colour(base.red, base.green, base.blue, alpha);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) dest->surface->set_pixel(x, y, before[std::size_t(y) * w + x]);
                        dest->fill_rect(rect, colour, 0);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                const std::uint32_t d = before[std::size_t(y) * w + x];
                                std::uint32_t want = d;
                                if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height) {
                                    want = 0;
                                    for (const int shift : {0, 8, 16}) {
                                        // The channel of the colour stored at this shift.
                                        const bool red_low = layout.format == platform::pixel_format_xbgr;
                                        const int c = shift == 8 ? colour.green
                                                      : (shift == 16) != red_low ? colour.red
                                                                                 : colour.blue;
                                        const std::uint32_t dc = (d >> shift) & 0xFF;
                                        std::uint32_t out;
                                        if (alpha == 255) {
                                            out = std::uint32_t(255 * c) >> 8;
                                        } else {
                                            const std::uint32_t weighed = std::uint32_t(alpha * c + 127) >> 8;
                                            out = ((255 * (weighed + 1)) >> 8) + ((dc * std::uint32_t(256 - alpha)) >> 8);
                                        }
                                        want |= out << shift;
                                    }
                                }
                                ASSERT_EQ(dest->surface->pixel(x, y), want)
                                    << "pixel " << x << "," << y << ", alpha " << alpha << ", colour " << base.red
                                    << "," << base.green << "," << base.blue << (avx2 ? " (AVX2 allowed)" : "");
                            }
                    }
        }
        Kiln::blit_rows::allow_avx2(true);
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

namespace {

// Random pixels: a third transparent, a third opaque, a third translucent.
std::vector<std::uint32_t> random_pixels(std::mt19937& rng, std::size_t count, bool opaque_only) {
    std::vector<std::uint32_t> out(count);
    for (std::uint32_t& p : out) {
        const std::uint32_t rgb = rng() & 0xFFFFFF;
        const int kind = opaque_only ? 1 : int(rng() % 3);
        p = (kind == 0 ? 0u : kind == 1 ? 0xFF000000u : std::uint32_t(1 + rng() % 254) << 24) | rgb;
    }
    return out;
}

// The largest channel difference between what a surface holds and what the
// memory image holds, both seen through the surface's layout.
int worst_difference(const platform::DDPIXELFORMAT& f, const DDImage& surface_image, const Kiln::MemoryImage& memory) {
    int worst = 0;
    for (int y = 0; y < memory.height; ++y)
        for (int x = 0; x < memory.width; ++x) {
            const std::uint32_t m = memory.argb_pixels[std::size_t(y * memory.width + x)];
            const Rgb want{int((m >> 16) & 0xFF), int((m >> 8) & 0xFF), int(m & 0xFF)};
            const Rgb got = rgb_of(f, surface_image.surface->pixel(x, y));
            worst = std::max({worst, std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
        }
    return worst;
}

}  // namespace

TEST_F(SurfaceDrawTest, SurfaceRoutesAgreeWithTheMemoryRoute) {
    struct Route {
        const char* name;
        bool opaque_source;
        std::function<void(Kiln::Image&, Kiln::Image*)> draw;
    };
    const Rect part(1, 1, 5, 4), clip(0, 0, 12, 10);
    const Route routes_to_compare[] = {
        {"opaque copy", true, [&](Kiln::Image& d, Kiln::Image* s) { d.copy_area(s, 3, 2, part, white, 0); }},
        {"blended copy", false, [&](Kiln::Image& d, Kiln::Image* s) { d.copy_area(s, 3, 2, part, white, 0); }},
        {"tinted copy", false,
         [&](Kiln::Image& d, Kiln::Image* s) { d.copy_area(s, 3, 2, part, Color(200, 120, 60, 180), 0); }},
        {"nearest stretch", false,
         [&](Kiln::Image& d, Kiln::Image* s) { d.stretch_area(s, Rect(1, 1, 10, 7), part, clip, white, 0, true); }},
        {"rotated", false,
         [&](Kiln::Image& d, Kiln::Image* s) { d.draw_rotated(s, 4.25f, 2.5f, part, clip, white, 0, 0.7, 2.0f, 1.5f); }},
        {"tinted rotated", false,
         [&](Kiln::Image& d, Kiln::Image* s) {
             d.draw_rotated(s, 3.0f, 1.0f, part, clip, Color(90, 200, 255, 200), 0, -0.4, 0.0f, 0.0f);
         }},
    };
    // 5-bit channels lose 3 bits to the layout and the packed blends weigh
    // alpha in 32 steps; 8-bit ones differ by the loops' rounding only.
    const int tolerance[4] = {20, 20, 4, 4};
    std::mt19937 rng(11);
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(layouts[l].name);
        DDInterface& display = display_in(layouts[l].format);
        for (const Route& route : routes_to_compare) {
            SCOPED_TRACE(route.name);
            for (int round = 0; round < 4; ++round) {
                // The background as the surface holds it, so that both start
                // equal.
                std::vector<std::uint32_t> background = random_pixels(rng, 12 * 10, true);
                const Kiln::PixelFormat f = display.pixel_format();
                for (std::uint32_t& p : background) p = Kiln::from_native(Kiln::to_native(p, f), f) | 0xFF000000;
                auto dest = kiln_test::make_image(display, 12, 10, background);
                ASSERT_TRUE(dest->ensure_surface());
                Kiln::MemoryImage reference = image_of_pixels(12, 10, background);
                Kiln::MemoryImage source = image_of_pixels(7, 6, random_pixels(rng, 7 * 6, route.opaque_source));
                if (round % 2 == 1) {
                    ASSERT_TRUE(source.palettise());  // texels from the palette
                }
                route.draw(*dest, &source);
                route.draw(reference, &source);
                EXPECT_LE(worst_difference(layouts[l].format, *dest, reference), tolerance[l]);
            }
        }
    }
}

// Random angles, positions, sizes, parts and clips: nothing is written
// outside the clip (and, under the address sanitizer, nothing is read
// outside the source or written outside the surface).
TEST_F(SurfaceDrawTest, TransformedDrawsStayInsideTheirClipAndSource) {
    std::mt19937 rng(2026);
    auto between = [&](int lo, int hi) { return lo + int(rng() % std::uint32_t(hi - lo + 1)); };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        display_in(layout.format);
        for (int round = 0; round < 240; ++round) {
            const int sw = between(1, 9), sh = between(1, 9);
            Kiln::MemoryImage source = image_of_pixels(sw, sh, random_pixels(rng, std::size_t(sw * sh), round % 2 == 0));
            if (round % 3 == 0) source.palettise();
            auto dest = surface_image(20, 16, 0xFF204060);
            std::vector<std::uint32_t> before;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 20; ++x) before.push_back(dest->surface->pixel(x, y));
            // Parts may reach beyond the source; clips lie inside the image.
            const Rect part(between(-3, sw), between(-3, sh), between(0, sw + 4), between(0, sh + 4));
            const int cx = between(0, 19), cy = between(0, 15);
            const Rect clip(cx, cy, between(0, 20 - cx), between(0, 16 - cy));
            const Color color = round % 4 == 0 ? white : Color(between(0, 255), between(0, 255), between(0, 255), between(0, 255));
            const int mode = between(0, 2);
            const float x = float(between(-300, 2300)) / 100.0f, y = float(between(-300, 1900)) / 100.0f;
            switch (round % 6) {
                case 4:
                    dest->copy_area_mirrored(&source, between(-10, 25), between(-10, 20), part, color, mode % 2);
                    dest->draw_line_aa(x * 2 - 20, y * 2 - 16, y * 3, x - 9, color, 0);
                    break;
                case 5:
                    dest->copy_area(&source, between(-10, 25), between(-10, 20), part, color, mode);
                    dest->draw_line(x * 2 - 20, y * 2 - 16, y * 3, x - 9, color, mode % 2);
                    break;
                case 0:
                    dest->draw_rotated(&source, x, y, part, clip, color, mode, double(between(-700, 700)) / 100.0,
                                       float(between(-5, 10)), float(between(-5, 10)));
                    break;
                case 1:
                    dest->stretch_area(&source, Rect(between(-10, 25), between(-10, 20), between(-2, 30), between(-2, 30)),
                                       part, clip, color, mode, true);
                    break;
                case 2:
                    dest->stretch_area_mirrored(&source,
                                                Rect(between(-10, 25), between(-10, 20), between(-2, 30), between(-2, 30)),
                                                part, clip, color, mode, true);
                    break;
                default:
                    dest->copy_area_at_float(&source, x, y, part, clip, color, mode);
                    break;
            }
            for (int py = 0; py < 16; ++py)
                for (int px = 0; px < 20; ++px) {
                    const bool in_clip = px >= clip.x && px < clip.x + clip.width && py >= clip.y &&
                                         py < clip.y + clip.height;
                    // (Copies and lines have the whole image as their clip.)
                    if (!in_clip && round % 6 < 4) {
                        ASSERT_EQ(dest->surface->pixel(px, py), before[std::size_t(py * 20 + px)]) << round;
                    }
                }
        }
    }
}

TEST_F(SurfaceDrawTest, CopiesAndLinesBeyondTheImageOnlyDrawTheInside) {
    display_in(platform::pixel_format_565);
    auto source = image_of_pixels(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFF));
    auto dest = surface_image(6, 6, 0xFF000000);
    // The part reaches beyond the source and the destination beyond the image.
    dest->copy_area(&source, 4, -2, Rect(-1, 0, 8, 8), white, 0);
    dest->copy_area(&source, -3, 3, Rect(0, 0, 4, 4), white, 1);
    dest->copy_area_mirrored(&source, -5, 4, Rect(0, 0, 9, 2), white, 0);  // columns 0-3 land at 3-0
    // Lines far beyond the image, also with huge coordinates.
    dest->draw_line(-1e9, -5e8, 1e9, 3e8, white, 0);
    dest->draw_line_aa(-40.5, 2.25, 60.75, 3.5, white, 0);
    dest->draw_line(-3, 9, 9, -3, white, 1);
    // The inside got drawn; the image's picture is intact around it.
    EXPECT_NE(dest->surface->pixel(5, 0), 0u);
    EXPECT_NE(dest->surface->pixel(0, 5), 0u);
    EXPECT_NE(dest->surface->pixel(3, 5), 0u);
    EXPECT_EQ(dest->surface->pixel(4, 5), 0u);
    EXPECT_EQ(dest->surface->pixel(2, 0), 0u);
}

TEST_F(SurfaceDrawTest, StretchEdgeCases) {
    display_in(platform::pixel_format_xrgb);
    auto source = image_of_pixels(4, 1, {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000});
    const Rect clip(0, 0, 8, 2);

    // A zero-wide or zero-high destination draws nothing; nor does one
    // outside the clip, which also keeps the memory copies.
    for (const Rect empty : {Rect(0, 0, 0, 2), Rect(0, 0, 8, 0), Rect(9, 0, 4, 2)}) {
        auto dest = kiln_test::make_image(*m_display, 8, 2, std::vector<std::uint32_t>(16, 0xFF000000));
        ASSERT_TRUE(dest->ensure_surface());
        taken();
        dest->stretch_area(&source, empty, Rect(0, 0, 4, 1), clip, white, 0, true);
        dest->stretch_area_mirrored(&source, empty, Rect(0, 0, 4, 1), clip, white, 0, true);
        EXPECT_TRUE(taken().empty());
        EXPECT_NE(dest->argb_pixels, nullptr);
    }

    // A mirrored stretch with its left half clipped away shows the source's
    // left half, its first column at the right end.
    auto dest = surface_image(8, 1, 0xFF000000);
    dest->stretch_area_mirrored(&source, Rect(0, 0, 8, 1), Rect(0, 0, 4, 1), Rect(4, 0, 4, 1), white, 0, true);
    EXPECT_EQ(dest->surface->pixel(7, 0), 0x100000u);
    EXPECT_EQ(dest->surface->pixel(4, 0), 0x200000u);
    EXPECT_EQ(dest->surface->pixel(3, 0), 0u);

    // Any non-zero mode adds; a texel of alpha 0 leaves the pixel.
    auto grey = surface_image(2, 1, 0xFF101010);
    auto pair = image_of_pixels(2, 1, {0xFF102030, 0x00FFFFFF});
    grey->stretch_area(&pair, Rect(0, 0, 2, 1), Rect(0, 0, 2, 1), Rect(0, 0, 2, 1), white, 2, true);
    EXPECT_EQ(grey->surface->pixel(0, 0), 0x203040u);
    EXPECT_EQ(grey->surface->pixel(1, 0), 0x101010u);
}

TEST_F(SurfaceDrawTest, RotatedEdgeCases) {
    display_in(platform::pixel_format_xrgb);
    auto white_block = image_of_pixels(3, 3, std::vector<std::uint32_t>(9, 0xFFFFFFFF));
    const Rect clip(0, 0, 6, 6);
    // At angle 0 on whole pixels the weight is 254/256: white over black
    // gives 253. The span starts one pixel in, where the position is above
    // one pixel less the step.
    auto dest = surface_image(6, 6, 0xFF000000);
    dest->draw_rotated(&white_block, 1, 1, Rect(0, 0, 3, 3), clip, white, 0, 0.0, 0, 0);
    EXPECT_EQ(dest->surface->pixel(2, 1), 0xFDFDFDu);
    EXPECT_EQ(dest->surface->pixel(0, 0), 0u);
    // A part one pixel wide has no 2 x 2 block to sample: nothing is drawn.
    auto thin = surface_image(6, 6, 0xFF000000);
    thin->draw_rotated(&white_block, 1, 1, Rect(0, 0, 1, 3), clip, white, 0, 0.0, 0, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(thin->surface->pixel(x, y), 0u);
    // Colour alpha 0 keeps the destination; additive white stays at the top.
    auto keep = surface_image(6, 6, 0xFF406080);
    keep->draw_rotated(&white_block, 1, 1, Rect(0, 0, 3, 3), clip, Color(255, 0, 0, 0), 0, 0.3, 1, 1);
    EXPECT_EQ(keep->surface->pixel(2, 2), 0x406080u);
    auto top = surface_image(6, 6, 0xFFFFFFFF);
    top->draw_rotated(&white_block, 1, 1, Rect(0, 0, 3, 3), clip, white, 1, 0.3, 1, 1);
    EXPECT_EQ(top->surface->pixel(2, 2), 0xFFFFFFu);
    // A blit-only destination draws nothing at all.
    auto blit_only = surface_image(6, 6, 0xFF000000);
    blit_only->blit_only = true;
    blit_only->draw_rotated(&white_block, 1, 1, Rect(0, 0, 3, 3), clip, white, 0, 0.0, 0, 0);
    EXPECT_EQ(blit_only->surface->pixel(1, 1), 0u);
}

TEST_F(SurfaceDrawTest, SourcesWithoutReadablePixelsDrawNothing) {
    DDInterface& display = display_in(platform::pixel_format_565);
    display.d3d = std::make_unique<DrawingD3D>();
    // A blit-only surface image cannot be read back, nor can the screen
    // image while it is the 3D draw surface; the draws that would read
    // their pixels draw nothing.
    auto blit_only = surface_image(4, 4, 0xFFFFFFFF);
    blit_only->blit_only = true;
    const Rect part(0, 0, 4, 4), clip(0, 0, 8, 8);
    for (const bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D draw surface" : "blit-only");
        Kiln::Image* source = three_d ? static_cast<Kiln::Image*>(display.screen_image()) : blit_only.get();
        auto dest = surface_image(8, 8, 0xFF000000);
        display.is_3d = three_d;
        const Color tint(10, 20, 30, 128);
        dest->copy_area(source, 0, 0, part, tint, 0);
        dest->copy_area(source, 0, 0, part, white, 1);
        dest->copy_area(source, 0, 0, part, white, 2);
        dest->copy_area_mirrored(source, 0, 0, part, white, 0);
        dest->draw_rotated(source, 0.5f, 0.5f, part, clip, white, 0, 0.3, 0, 0);
        dest->stretch_area(source, Rect(0, 0, 8, 8), part, clip, tint, 0, true);
        dest->stretch_area(source, Rect(0, 0, 8, 8), part, clip, white, 0, false);
        dest->draw_with_matrix(source, 4, 4, Matrix3x3{}, clip, white, 0, part, false);
        Kiln::TriangleVertex tri[3] = {{0, 0, 0, 0, 0}, {8, 0, 1, 0, 0}, {0, 8, 0, 1, 0}};
        dest->draw_triangles(source, tri, 1, clip, white, 0, 0, 0, false);
        display.is_3d = false;
        const std::uint32_t* pixels = dest->pixels();
        ASSERT_NE(pixels, nullptr);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(pixels[i] & 0xFFFFFF, 0u) << i;
    }
    // An untinted copy blits the blit-only image, which needs no pixels.
    auto dest = surface_image(8, 8, 0xFF000000);
    dest->copy_area(blit_only.get(), 2, 2, part, white, 0);
    EXPECT_EQ(dest->surface->pixel(3, 3), 0xFFFFu);
}

TEST_F(SurfaceDrawTest, MemoryCopiesGoOnlyWhenTheSurfaceWasWritten) {
    display_in(platform::pixel_format_xrgb);
    auto source = image_of_pixels(2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFF));
    auto dest = kiln_test::make_image(*m_display, 4, 4, std::vector<std::uint32_t>(16, 0xFF000000));
    ASSERT_TRUE(dest->ensure_surface());
    // Unknown draw modes draw nothing: the memory copies stay.
    dest->copy_area(&source, 0, 0, Rect(0, 0, 2, 2), white, 7);
    dest->fill_rect(Rect(0, 0, 2, 2), white, 5);
    EXPECT_NE(dest->argb_pixels, nullptr);
    // A failed lock draws nothing and keeps them too.
    platform::inject_dd_fault(platform::DDCall::Lock, platform::DDERR_SURFACEBUSY);
    dest->fill_rect(Rect(0, 0, 2, 2), white, 0);
    platform::clear_dd_faults();
    EXPECT_NE(dest->argb_pixels, nullptr);
    EXPECT_EQ(dest->surface->pixel(0, 0), 0u);
    // A real draw leaves the surface as the only copy.
    dest->fill_rect(Rect(0, 0, 2, 2), white, 0);
    EXPECT_EQ(dest->argb_pixels, nullptr);
    EXPECT_EQ(dest->pixels()[0], 0xFFFEFEFEu);
}

TEST_F(SurfaceDrawTest, ImagesOfNoDisplayDrawInMemory) {
    // Such an image never gets a surface: every draw lands in its pixels.
    DDImage image(nullptr);
    const std::vector<std::uint32_t> black(64, 0xFF000000);
    image.set_pixels(black.data(), 8, 8, true);
    auto source = image_of_pixels(2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFF));
    const Rect clip(0, 0, 8, 8);
    image.copy_area(&source, 0, 0, Rect(0, 0, 2, 2), white, 0);
    image.fill_rect(Rect(3, 0, 1, 1), white, 0);
    image.draw_line(0, 7, 7, 5, white, 0);
    image.draw_rotated(&source, 4, 3, Rect(0, 0, 2, 2), clip, white, 0, 0.0, 0, 0);
    image.stretch_area(&source, Rect(0, 4, 2, 2), Rect(0, 0, 2, 2), clip, white, 0, true);
    EXPECT_EQ(taken(), std::vector<DrawRoute>(5, DrawRoute::Memory));
    EXPECT_EQ(image.surface, nullptr);
    const std::uint32_t* p = image.pixels();
    EXPECT_EQ(p[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(p[3] & 0xFFFFFF, 0u);
    EXPECT_NE(p[7 * 8] & 0xFFFFFF, 0u);
    EXPECT_NE(p[4 * 8] & 0xFFFFFF, 0u);
}

// The blended (untinted and tinted) and untinted additive copies onto 32-bit
// surfaces work whole rows with the row kernels: on random sources (alphas
// bunched at 0 and 255), random surface words, random tints and random
// places, every word equals the per-pixel rule on the source's native values
// (blended: transparent left, opaque copied, the rest the source plus the
// destination weighed by 256 - alpha; tinted: each channel the tinted
// source plus the destination weighed by 256 - tinted alpha, a grey tint
// in the rule's packed words; additive: no colour left, the rest each
// channel's sum held to its maximum; on 16-bit surfaces the untinted
// blend's packed words, a grey tint's packed words and the additive sums),
// with the kernels' AVX2 forms on and off.
TEST_F(SurfaceDrawTest, CopyRowsOnSurfacesMatchThePerPixelRule) {
    std::mt19937 engine(1214);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); };
    for (const Layout& layout : {layouts[0], layouts[1], layouts[2], layouts[3]}) {
        SCOPED_TRACE(layout.name);
        display_in(layout.format);
        const bool sixteen = layout.format.bit_count == 16;
        const std::uint32_t colour_bits = layout.format.red_mask | layout.format.green_mask | layout.format.blue_mask;
        const std::uint32_t masks[3] = {layout.format.red_mask, layout.format.green_mask, layout.format.blue_mask};
        // mode 2: the normal copy with a tint.
        for (const int mode : {0, 1, 2})
        for (const bool avx2 : {false, true}) {
            SCOPED_TRACE(mode);
            Kiln::blit_rows::allow_avx2(avx2);
            int blended = 0;
            for (int trial = 0; trial < 40; ++trial) {
                const int sw = range(1, 37), sh = range(1, 9), dw = range(1, 41), dh = range(1, 11);
                std::vector<std::uint32_t> src(std::size_t(sw * sh));
                for (auto& p : src) {
                    const int pick = range(0, 9);
                    const std::uint32_t a = pick < 3 ? 0 : pick < 6 ? 255 : std::uint32_t(range(1, 254));
                    p = a << 24 | std::uint32_t(range(0, 0xFFFFFF));
                }
                // Never only opaque and clear pixels: the blended route.
                src[0] = (src[0] & 0x00FFFFFFu) | 0x7F000000u;
                auto dest = surface_image(dw, dh, 0xFF000000);
                std::vector<std::uint32_t> before(std::size_t(dw * dh));
                for (int y = 0; y < dh; ++y)
                    for (int x = 0; x < dw; ++x) {
                        const auto v = std::uint32_t(range(0, 0x7FFFFFFF)) * 2 + std::uint32_t(range(0, 1));
                        dest->surface->set_pixel(x, y, v);
                        before[std::size_t(y * dw + x)] = dest->surface->pixel(x, y);
                    }
                auto source = image_of_pixels(sw, sh, src);
                const Rect part(range(0, sw - 1), range(0, sh - 1), range(1, sw), range(1, sh));
                const int px = range(-4, dw - 1), py = range(-3, dh - 1);
                // Tints: grey (with or without alpha), coloured, and the
                // channels' extremes.
                const int tint_pick = range(0, 3), grey = range(0, 255);
                const Color tint = tint_pick == 0   ? Color(grey, grey, grey, range(0, 1) ? 255 : range(0, 255))
                                   : tint_pick == 1 ? Color(range(0, 255), range(0, 255), range(0, 255))
                                   : tint_pick == 2 ? Color(range(0, 255), range(0, 255), range(0, 255), range(0, 255))
                                                    : Color(255 * range(0, 1), 255 * range(0, 1), 0, 255);
                const std::uint32_t ta_factor = std::uint32_t(tint.alpha);
                const std::uint32_t factor[3] = {std::uint32_t(tint.red) * ta_factor / 255,
                                                 std::uint32_t(tint.green) * ta_factor / 255,
                                                 std::uint32_t(tint.blue) * ta_factor / 255};
                const bool tint_grey = factor[0] == factor[1] && factor[1] == factor[2];
                // The tinted rule of a visible source value v over d.
                auto tinted = [&](std::uint64_t d, std::uint64_t v) {
                    const std::uint64_t a = v >> 24, ta = a * ta_factor / 255;
                    const std::uint64_t w = a == 255 && ta_factor == 255 ? 0 : 256 - ta;
                    std::uint64_t out = 0;
                    if (tint_grey && sixteen) {
                        // The packed form: green in the upper half, five bits
                        // of weight.
                        const bool p565 = layout.format.green_mask == 0x07E0;
                        const std::uint64_t spread_mask = p565 ? 0x07E0F81Fu : 0x03E07C1Fu;
                        const std::uint64_t k = factor[0] >> 3;
                        const std::uint64_t sv = ((v << 16) | (v & (p565 ? 0xF81Fu : 0x7C1Fu))) & spread_mask;
                        const std::uint64_t sd = (d * 0x10001u) & spread_mask;
                        const std::uint64_t x = ((sv * k + (w ? sd * ((256 - ta) >> 3) : 0)) >> 5) & spread_mask;
                        out = (x | (x >> 16)) & 0xFFFFu;
                    } else if (tint_grey) {
                        const std::uint64_t k = factor[0];
                        out = ((((d & 0xFF00u) * w + (v & 0xFF00u) * k) >> 8) & 0xFF00u) |
                              ((((d & 0xFF00FFu) * w + (v & 0xFF00FFu) * k) >> 8) & 0xFF00FFu);
                    } else {
                        for (int c = 0; c < 3; ++c)
                            out |= (((d & masks[c]) * w + (v & masks[c]) * factor[c]) >> 8) & masks[c];
                    }
                    return std::uint32_t(out) & colour_bits;
                };
                taken();
                dest->copy_area(&source, px, py, part, mode == 2 ? tint : white, mode == 1 ? 1 : 0);
                const std::vector<DrawRoute> route = taken();
                if (route.empty()) continue;  // clipped away
                ASSERT_EQ(route, std::vector<DrawRoute>{mode == 1 ? DrawRoute::AdditiveCopy : DrawRoute::BlendedCopy});
                ++blended;
                ASSERT_TRUE(source.native_data);
                const std::uint32_t* native = source.native_data.get();
                for (int y = 0; y < dh; ++y)
                    for (int x = 0; x < dw; ++x) {
                        std::uint32_t want = before[std::size_t(y * dw + x)];
                        const int sx = part.x + x - px, sy = part.y + y - py;
                        if (sx >= part.x && sy >= part.y && sx < std::min(sw, part.x + part.width) &&
                            sy < std::min(sh, part.y + part.height)) {
                            const std::uint32_t v = native[std::size_t(sy * sw + sx)], a = v >> 24, d = want;
                            if (mode == 2) {
                                if (a != 0) want = tinted(d, v);
                            } else if (mode == 1) {
                                if ((v & 0xFFFFFFu) != 0) {
                                    want = 0;
                                    for (const std::uint32_t m : masks) want |= std::min((d & m) + (v & m), m);
                                }
                            } else if (a == 255) {
                                want = v & colour_bits;
                            } else if (a != 0 && sixteen) {
                                // The packed form: green in the upper half.
                                const std::uint32_t spread_mask =
                                    layout.format.green_mask == 0x07E0 ? 0x07E0F81Fu : 0x03E07C1Fu;
                                const std::uint32_t spread = (d * 0x10001u) & spread_mask;
                                const std::uint32_t x = ((((256 - a) >> 3) * spread) >> 5) & spread_mask;
                                want = (((x | (x >> 16)) & 0xFFFFu) + v) & 0xFFFFu & colour_bits;
                            } else if (a != 0) {
                                want = (v + ((((d & 0xFF00FFu) * (256 - a)) >> 8) & 0xFF00FFu) +
                                        ((((d & 0xFF00u) * (256 - a)) >> 8) & 0xFF00u)) &
                                       colour_bits;
                            }
                        }
                        ASSERT_EQ(dest->surface->pixel(x, y), want)
                            << "trial " << trial << " at " << x << "," << y << (avx2 ? " (AVX2 allowed)" : "");
                    }
            }
            EXPECT_GT(blended, 15);
        }
        Kiln::blit_rows::allow_avx2(true);
    }
}
