// The object drawer: the colour pass, the drawn pictures and their cache,
// the hit-shape answers and the shadow.
#include "gui/renderers/obj_drawer.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>

#include "framework/graphics/graphics.h"
#include "logic/contour.h"
#include "tests/gui/gui_test_support.h"

namespace {

using namespace gui_test;
using tovik::game::gui::FloatRect;
using tovik::game::gui::ImagePtr;
using tovik::game::gui::ObjDrawer;
using tovik::game::gui::ObjDrawerHost;
using tovik::game::gui::PointF;
using tovik::game::logic::ObjDrawingParams;
using tovik::game::logic::ObjsDataManager;
using tovik::game::logic::PresentationData;

// Checks the object drawer from single pixels up to whole draws. Pictures made in memory go into a
// fake host, the drawer fetches them by name, adjusts their colours, fits them to a quad and keeps
// the result, and the tests read back the cache entry or the canvas. The hit tests rest on the
// last draw, so a test draws before it asks. This helper writes one pixel and then reports the
// change to the image, which has to follow each direct write to the pixels.
void set(Kiln::MemoryImage& image, int x, int y, std::uint32_t argb) {
    image.pixels()[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] = argb;
    image.bits_changed();
}

// Stands in for the game around the drawer. Pictures and shadows come from maps that a test fills,
// an unknown name gives null as a failed load would, and the counters show whether the drawer
// asked again or used what it had kept.
class FakeHost : public ObjDrawerHost {
public:
    const ObjsDataManager* objs_data() const override { return &data; }
    ImagePtr presentation_image(const std::string& name) override {
        ++image_requests;
        const auto found = images.find(name);
        return found == images.end() ? nullptr : found->second;
    }
    ImagePtr shadow_image(const std::string& name) override {
        ++shadow_requests;
        const auto found = shadows.find(name);
        return found == shadows.end() ? nullptr : found->second;
    }
    bool draw_at_float() const override { return at_float; }

    // Registers the name twice, as object data and as a picture. The two can differ: a null image
    // makes a presentation that is known but has no picture. The returned pointer is the one the
    // data holds, so a test can mark a changed region on it later.
    boost::shared_ptr<PresentationData> add(const std::string& name, const ImagePtr& image, PointF junction) {
        auto presentation = boost::make_shared<PresentationData>();
        presentation->file_name = name;
        presentation->junction_point = {junction.x, junction.y};
        data.data().presentations[name] = presentation;
        images[name] = image;
        return presentation;
    }

    ObjsDataManager data;
    std::map<std::string, ImagePtr> images;
    std::map<std::string, ImagePtr> shadows;
    bool at_float = false;
    int image_requests = 0;
    int shadow_requests = 0;
};

// Parameters whose quad is the picture at its own size with the pivot at
// the junction point.
ObjDrawingParams fitted(float w, float h, PointF junction) {
    ObjDrawingParams params;
    // The pivot is given as a fraction of the size: a junction at (10, 15) in a 40 x 30 picture
    // becomes (0.25, 0.5).
    params.set_image({w, h}, {junction.x / w, junction.y / h});
    return params;
}

class ObjDrawerTest : public GuiFixture {
protected:
    // The skin file is written before the common skin is created from it. The visible alpha of 128
    // decides the hit tests and the contour values decide the outline. The threshold is reset here
    // and again in TearDown, so that a value from one test doesn't reach another.
    void SetUp() override {
        GuiFixture::SetUp();
        make_skins("");
        kiln_test::write_file(dir.file("common_skin.xml"),
                              skin_test::xml_file("<menu><game visible_pixel_alpha=\"128\"><ObjDrawer>"
                                                  "<contour_params color=\"255;196;80\" width=\"3\" alpha0=\"230\" "
                                                  "alpha1=\"0\"/></ObjDrawer></game></menu>"));
        tovik::kiln::create_common_skin(resources_loader());
        tovik::game::logic::reset_visible_pixel_threshold();
    }
    void TearDown() override {
        tovik::game::logic::reset_visible_pixel_threshold();
        GuiFixture::TearDown();
    }

    FakeHost host;
};

// --- The colour pass ---

std::uint32_t adjusted(std::uint32_t pixel, const ObjDrawingParams& params) {
    // A picture of one pixel is its own mean grey, so contrast has nothing to push away from. The
    // null region means the whole picture.
    auto source = picture(1, 1, pixel);
    auto target = picture(1, 1, 0);
    tovik::game::gui::adjust_colours(*source, *target, params, nullptr);
    return target->pixels()[0];
}

TEST(ObjDrawerColours, TheColourTable) {
    const auto with = [](auto change) {
        ObjDrawingParams p;
        change(p);
        return p;
    };
    // Brightness is added as a share of 255 and the sum is cut down: 0.5 is 127.5, so 50 becomes
    // 177 (0xB1) and 200 stops at 255, while -0.5 takes 200 to 72 (0x48). Alpha is multiplied by 1
    // plus its factor: 200 times 2 is clamped to 255, and 200 times 0.5 is 100 (0x64). With the
    // saturation gone, 10, 20 and 30 all become 20.
    const struct {
        const char* what;
        std::uint32_t in;
        ObjDrawingParams params;
        std::uint32_t out;
    } cases[] = {
        {"identity", 0x80102030u, ObjDrawingParams(), 0x80102030u},
        {"identity, odd channels", 0xFFC8A165u, ObjDrawingParams(), 0xFFC8A165u},
        {"hue 2/3: blue to red, red to green, green to blue", 0xFF0A141Eu,
         with([](ObjDrawingParams& p) { p.m_hue = 2.0f / 3.0f; }), 0xFF1E0A14u},
        {"hue -2 counts as 0", 0xFF0A141Eu, with([](ObjDrawingParams& p) { p.m_hue = -2; }), 0xFF0A141Eu},
        {"brightness adds and stops at 255", 0xFF32C800u, with([](ObjDrawingParams& p) { p.m_brightness = 0.5f; }),
         0xFFB1FF7Fu},
        {"a negative brightness stops at 0", 0xFF32C800u, with([](ObjDrawingParams& p) { p.m_brightness = -0.5f; }),
         0xFF004800u},
        {"colourise a dark grey: the tint scaled", 0xFF333333u, with([](ObjDrawingParams& p) {
             // The grey 51 is a fifth of 255. Twice that share, 0.4, scales the tint 200, 100, 0
             // to 80, 40, 0, which is 0x502800.
             p.m_colorize = true;
             p.m_tint = {200, 100, 0};
         }),
         0xFF502800u},
        {"colourise white: white", 0xFFFFFFFFu, with([](ObjDrawingParams& p) {
             // The same tint leaves no trace on white: at full lightness the result is white
             // whatever the tint.
             p.m_colorize = true;
             p.m_tint = {200, 100, 0};
         }),
         0xFFFFFFFFu},
        {"saturation -1: grey", 0xFF0A141Eu, with([](ObjDrawingParams& p) { p.m_saturation = -1; }), 0xFF141414u},
        {"alpha factor 1 doubles alpha, clamped", 0xC8102030u, with([](ObjDrawingParams& p) { p.m_alpha = 1; }),
         0xFF102030u},
        {"alpha factor -0.5 halves it", 0xC8102030u, with([](ObjDrawingParams& p) { p.m_alpha = -0.5f; }),
         0x64102030u},
        {"contrast about the picture's own grey leaves one pixel", 0xFF404040u,
         with([](ObjDrawingParams& p) { p.m_contrast = 1; }), 0xFF404040u},
    };
    for (const auto& c : cases) EXPECT_EQ(adjusted(c.in, c.params), c.out) << c.what;
}

TEST(ObjDrawerColours, MirrorsContrastAndARegionOutsideThePicture) {
    auto source = picture(2, 2, 0xFF000000u);
    set(*source, 0, 0, 0xFF646464u);  // grey 100 top left; mean grey 25
    auto target = picture(2, 2, 0);
    ObjDrawingParams params;
    // Mirrored both ways, the grey pixel at the top left lands at the bottom right, index 3, and
    // index 0 receives a black one.
    params.m_mirror_x = true;
    params.m_mirror_y = true;
    params.m_contrast = 1;
    // The region reaches far past the picture on all sides and has to be cut to it before pixels
    // are read or written.
    const PresentationData::Area everywhere{-50, -50, 500, 500};
    tovik::game::gui::adjust_colours(*source, *target, params, &everywhere);
    EXPECT_EQ(target->pixels()[3], 0xFFAFAFAFu);  // 100 + (100 - 25)
    EXPECT_EQ(target->pixels()[0], 0xFF000000u);  // 0 - 25, clamped
    // A region inside the picture touches only its pixels.
    auto partial = picture(2, 2, 0x11111111u);
    // The target starts with a value that the source doesn't contain, so a pixel that was left
    // alone can be told from one that was copied.
    const PresentationData::Area corner{1, 1, 2, 2};
    tovik::game::gui::adjust_colours(*source, *partial, ObjDrawingParams(), &corner);
    EXPECT_EQ(partial->pixels()[0], 0x11111111u);
    EXPECT_EQ(partial->pixels()[3], 0xFF000000u);
}

// --- Drawn pictures ---

TEST_F(ObjDrawerTest, APictureAtItsOwnSizeIsDrawnFromTheAdjustedSourceWithoutAMesh) {
    host.add("cup", picture(40, 30, 0xFF2060A0u), {10, 15});
    ObjDrawer drawer(host);
    const auto entry = drawer.update_cache("cup", fitted(40, 30, {10, 15}));
    ASSERT_TRUE(entry);
    // The quad has the size of the picture, so one cell is enough and no second picture is built:
    // both pointers name the same image.
    EXPECT_EQ(entry->m_drawn, entry->m_source);
    EXPECT_EQ(entry->m_anchor, (PointF{10, 15}));
    EXPECT_EQ(tovik::game::gui::obj_drawer_mesh(fitted(40, 30, {10, 15})).size(), 1u);

    auto canvas = gui_test::canvas(200, 200, 0xFF000000u);
    Kiln::Graphics g(canvas.get());
    drawer.draw(g, "cup", {100, 100}, fitted(40, 30, {10, 15}), false);
    // The junction point lands on (100, 100), which puts the corner at (90, 85). The right and
    // bottom bounds are exclusive: column 129 is the last one painted and 130 keeps the
    // background.
    EXPECT_EQ(drawer.position(), (PointF{90, 85}));
    EXPECT_EQ(pixel(*canvas, 90, 85), 0xFF2060A0u);
    EXPECT_EQ(pixel(*canvas, 129, 114), 0xFF2060A0u);
    EXPECT_EQ(pixel(*canvas, 89, 85), 0xFF000000u);
    EXPECT_EQ(pixel(*canvas, 130, 114), 0xFF000000u);
    EXPECT_EQ(drawer.bounds(), (FloatRect{90, 85, 130, 115}));
    // The quad is searched by halving: a close answer.
    EXPECT_NEAR(drawer.to_screen({10, 15}).x, 100, 0.1);
    EXPECT_NEAR(drawer.to_screen({10, 15}).y, 100, 0.1);
    EXPECT_TRUE(drawer.has_image());
}

// Through 3D a drawn picture on whole pixels (or within 1/256 of them)
// takes the plain blit, pixel for pixel; a true sub-pixel position, and any
// position in a scaled context, keeps the filtered draw.
TEST_F(ObjDrawerTest, FastPathAWholePixelFloatPositionMatchesThePlainBlit) {
    // The alpha runs from 0 at the top left to 11 * 21 + 8 * 3 = 255 at the bottom right, so the
    // comparison covers clear, translucent and opaque pixels and would show a difference in
    // blending.
    auto image = picture(12, 9, 0u);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) set(*image, x, y, std::uint32_t(x * 21 + y * 3) << 24 | (0x3080C0u + x * 7));
    host.add("cup", image, {0, 0});
    host.at_float = true;
    struct Case {
        PointF at;
        bool plain;
        float scale;
    };
    // 20.002 and 10.998 are 0.002 off, inside the 1/256 (about 0.0039), and have to be rounded:
    // cutting 10.998 would give row 10 instead of 11. At (-3, -4) the picture hangs over the
    // canvas edge, so clipping is compared too. The last case is on whole pixels but scaled, and
    // still takes the filtered draw.
    const Case cases[] = {{{20, 11}, true, 1.0f},       {{20.002f, 10.998f}, true, 1.0f},
                          {{-3, -4}, true, 1.0f},       {{20.25f, 11}, false, 1.0f},
                          {{20, 11.5f}, false, 1.0f},   {{20, 11}, false, 2.0f}};
    for (const Case& c : cases) {
        ObjDrawer drawer(host);
        auto drawn = gui_test::canvas(48, 40, 0xFF102030u);
        auto expected = gui_test::canvas(48, 40, 0xFF102030u);
        Kiln::Graphics g(drawn.get()), reference(expected.get());
        g.scale_x = reference.scale_x = c.scale;
        // This draw has to come before the reference is made, because the reference uses the
        // picture that the drawer has cached by then.
        drawer.draw(g, "cup", c.at, fitted(12, 9, {0, 0}), false);
        if (c.plain)
            reference.draw_image(drawer.cached_image().get(), int(std::round(c.at.x)), int(std::round(c.at.y)));
        else
            reference.draw_image_at_float(drawer.cached_image().get(), c.at.x, c.at.y);
        EXPECT_EQ(std::vector<std::uint32_t>(drawn->pixels(), drawn->pixels() + 48 * 40),
                  std::vector<std::uint32_t>(expected->pixels(), expected->pixels() + 48 * 40))
            << c.at.x << "," << c.at.y << " scale " << c.scale;
    }
}

// covers() answers whether the draw paints every pixel of an area
// opaquely: a picture without a clear or translucent pixel, drawn with the
// plain blit, reaching over the area.
TEST_F(ObjDrawerTest, CoversAnswersForAnOpaquePictureOnWholePixelsOverTheArea) {
    auto opaque = picture(40, 30, 0xFF2060A0u);
    auto holed = picture(40, 30, 0xFF2060A0u);
    set(*holed, 39, 29, 0x802060A0u);
    host.add("wall", opaque, {0, 0});
    host.add("holed", holed, {0, 0});
    struct Case {
        const char* name;
        PointF at;
        Kiln::Rect area;
        bool at_float;
        int tweak;  // 0 none, 1 scaled, 2 tinted, 3 additive, 4 moved by a fraction
        bool covers;
    };
    // The areas at x = 9 and with height 31 reach one pixel past the picture, enough for a no. The
    // translucent pixel of the holed picture lies outside the area asked about, and the answer is
    // still no: opacity is judged for the whole picture.
    const Case cases[] = {
        {"wall", {10, 20}, {10, 20, 40, 30}, false, 0, true},
        {"wall", {10, 20}, {12, 25, 5, 5}, true, 0, true},
        {"wall", {10, 20}, {9, 20, 40, 30}, false, 0, false},
        {"wall", {10, 20}, {10, 20, 40, 31}, false, 0, false},
        {"holed", {10, 20}, {12, 25, 5, 5}, false, 0, false},
        {"wall", {10.5f, 20}, {12, 25, 5, 5}, true, 0, false},
        {"wall", {10, 20}, {12, 25, 5, 5}, false, 1, false},
        {"wall", {10, 20}, {12, 25, 5, 5}, false, 2, false},
        {"wall", {10, 20}, {12, 25, 5, 5}, false, 3, false},
        {"wall", {10, 20}, {12, 25, 5, 5}, false, 4, false},
        {"nothing", {10, 20}, {12, 25, 5, 5}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.at.x) + " tweak " + std::to_string(c.tweak));
        host.at_float = c.at_float;
        // Each case has a new drawer, and covers is asked before any draw, so it has to fetch the
        // picture and prepare the entry itself.
        ObjDrawer drawer(host);
        auto canvas = gui_test::canvas(80, 60, 0xFF00FF00u);
        Kiln::Graphics g(canvas.get());
        if (c.tweak == 1) g.scale_x = 2.0f;
        if (c.tweak == 2) {
            g.tint_images = true;
            g.set_color(Kiln::Color(255, 255, 255, 128));
        }
        if (c.tweak == 3) g.set_draw_mode(Kiln::DRAW_MODE_ADDITIVE);
        if (c.tweak == 4) g.trans_x = 0.5f;
        EXPECT_EQ(drawer.covers(g, c.name, c.at, fitted(40, 30, {0, 0}), c.area), c.covers);
        // A no promises nothing about the pixels, so only a yes is checked by drawing on the green
        // canvas.
        if (!c.covers) continue;
        // What it answers for is what the draw does.
        drawer.draw(g, c.name, c.at, fitted(40, 30, {0, 0}), false);
        for (int y = c.area.y; y < c.area.y + c.area.height; ++y)
            for (int x = c.area.x; x < c.area.x + c.area.width; ++x) ASSERT_EQ(pixel(*canvas, x, y), 0xFF2060A0u);
    }
    // A translated context: the area is in target pixels.
    ObjDrawer drawer(host);
    auto canvas = gui_test::canvas(80, 60, 0xFF00FF00u);
    Kiln::Graphics g(canvas.get());
    g.translate(5, 3);
    // The shift by (5, 3) moves the picture from (10, 20) to (15, 23). The area at (10, 20) then
    // begins 5 pixels left of it and 3 above.
    EXPECT_TRUE(drawer.covers(g, "wall", {10, 20}, fitted(40, 30, {0, 0}), {15, 23, 40, 30}));
    EXPECT_FALSE(drawer.covers(g, "wall", {10, 20}, fitted(40, 30, {0, 0}), {10, 20, 40, 30}));
}

TEST_F(ObjDrawerTest, TheAnchorOfAScaledPictureIsTheOffsetTimesTheScale) {
    host.add("cup", picture(40, 30, 0xFF2060A0u), {10, 15});
    ObjDrawer drawer(host);
    ObjDrawingParams params = fitted(40, 30, {10, 15});
    ASSERT_TRUE(params.set_scale(0.5f));
    const auto entry = drawer.update_cache("cup", params);
    ASSERT_TRUE(entry && entry->m_drawn);
    // Scaled down first (to 20 x 15), which then fits the quad directly.
    EXPECT_EQ(entry->m_drawn->width, 20);
    EXPECT_EQ(entry->m_drawn->height, 15);
    EXPECT_EQ(entry->m_anchor, (PointF{5, 7.5f}));
}

TEST_F(ObjDrawerTest, ARotatedPictureFillsItsRotatedBoxAndLeavesTheCornersClear) {
    auto image = picture(40, 20, 0xFFFF0000u);
    // Two colours make the turn visible: a picture of one colour would look the same with its
    // halves in the wrong place.
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) set(*image, x, y, 0xFF0000FFu);  // right half blue
    host.add("plank", image, {20, 10});
    ObjDrawer drawer(host);

    ObjDrawingParams quarter = fitted(40, 20, {20, 10});
    ASSERT_TRUE(quarter.set_angle(float(std::numbers::pi / 2)));
    const auto turned = drawer.update_cache("plank", quarter);
    ASSERT_TRUE(turned && turned->m_drawn);
    Kiln::MemoryImage& t = *turned->m_drawn;
    // A quarter turn swaps 40 x 20 into 20 x 40. The tolerance of one pixel around 21 and 41
    // leaves room for a box rounded outwards.
    EXPECT_NEAR(t.width, 21, 1);
    EXPECT_NEAR(t.height, 41, 1);
    // The two halves now lie one above the other, each fully opaque.
    const std::uint32_t top = pixel(t, 10, 8), bottom = pixel(t, 10, 32);
    // Filtering may cost a little alpha, so 250 counts as opaque. Which colour ends up on top is
    // left open; the halves only have to be different and each keep its own colour.
    EXPECT_GE(top >> 24, 250u);
    EXPECT_GE(bottom >> 24, 250u);
    EXPECT_NE(top & 0xFFFFFF, bottom & 0xFFFFFF);
    EXPECT_TRUE(((top & 0xFF0000) && (bottom & 0xFF)) || ((top & 0xFF) && (bottom & 0xFF0000)));

    ObjDrawingParams eighth = fitted(40, 20, {20, 10});
    ASSERT_TRUE(eighth.set_angle(float(std::numbers::pi / 4)));
    const auto tilted = drawer.update_cache("plank", eighth);
    ASSERT_TRUE(tilted && tilted->m_drawn);
    Kiln::MemoryImage& d = *tilted->m_drawn;
    // At 45 degrees the box is about 42 pixels each way, (40 + 20) * 0.707, and the plank crosses
    // its middle without reaching the corners.
    EXPECT_EQ(pixel(d, 0, 0) >> 24, 0u);
    EXPECT_EQ(pixel(d, d.width - 1, d.height - 1) >> 24, 0u);
    EXPECT_GE(pixel(d, d.width / 2, d.height / 2) >> 24, 250u);
}

TEST_F(ObjDrawerTest, AFreeQuadIsCutIntoCellsOfAtMost20PixelsOr512Cells) {
    ObjDrawingParams trapezoid;
    trapezoid.corner(0) = {0, 0};
    trapezoid.corner(1) = {200, 0};
    trapezoid.corner(2) = {150, 100};
    trapezoid.corner(3) = {50, 100};
    const auto cells = tovik::game::gui::obj_drawer_mesh(trapezoid);
    ASSERT_GT(cells.size(), 1u);
    bool all_short = true;
    for (const auto& cell : cells)
        for (int i = 0; i < 4; ++i) {
            // The mask takes corner 3 back to corner 0, so that the closing side is measured too.
            const PointF d = cell[(i + 1) & 3] - cell[i];
            if (std::sqrt(d.x * d.x + d.y * d.y) > 20.0f) all_short = false;
        }
    EXPECT_TRUE(all_short || cells.size() >= 512u) << cells.size();
    EXPECT_LE(cells.size(), 513u);

    // The cells cover the quad: their areas sum to the trapezoid's.
    double area = 0;
    for (const auto& c : cells) {
        double a = 0;
        // Twice the area of a cell from the cross products of its sides. The absolute value below
        // makes the result independent of the direction in which the corners run.
        for (int i = 0; i < 4; ++i) a += double(c[i].x) * c[(i + 1) & 3].y - double(c[(i + 1) & 3].x) * c[i].y;
        area += std::fabs(a) / 2;
    }
    // The parallel sides are 200 and 100 and the height is 100, so the area is 150 * 100 = 15000.
    // Gaps or overlaps between cells would change the sum by more than the 0.1 percent allowed.
    EXPECT_NEAR(area, 15000.0, 15.0);

    // A huge quad stops at 512 cells.
    ObjDrawingParams huge = trapezoid;
    // Forty times larger, the trapezoid has an area of 24 million. Cells with sides of at most 20
    // cover no more than 400 each, so some 60000 would be needed, and the limit on the count has
    // to win.
    for (int i = 0; i < 4; ++i) huge.corner(i) = {huge.corner(i).x * 40, huge.corner(i).y * 40};
    EXPECT_LE(tovik::game::gui::obj_drawer_mesh(huge).size(), 513u);
}

TEST_F(ObjDrawerTest, ATrapezoidIsDrawnOpaqueInsideAndClearOutside) {
    host.add("sign", picture(100, 50, 0xFF80FF80u), {50, 25});
    ObjDrawer drawer(host);
    ObjDrawingParams params;
    params.corner(0) = {-50, -25};
    params.corner(1) = {50, -25};
    params.corner(2) = {30, 25};
    params.corner(3) = {-30, 25};
    const auto entry = drawer.update_cache("sign", params);
    ASSERT_TRUE(entry && entry->m_drawn);
    Kiln::MemoryImage& d = *entry->m_drawn;
    // The box spans 100 x 50 between the corners and the drawn picture has one pixel more each
    // way.
    EXPECT_EQ(d.width, 101);
    EXPECT_EQ(d.height, 51);
    EXPECT_GE(pixel(d, 50, 25) >> 24, 250u);
    // The alpha was checked above, so it is forced to full here and only the colour is compared.
    EXPECT_TRUE(near(pixel(d, 50, 25) | 0xFF000000u, 0xFF80FF80u));
    // Row 48 is near the short lower side, where the shape runs from about x = 19 to 81, so
    // columns 2 and 98 are outside it although they are inside the box.
    EXPECT_EQ(pixel(d, 2, 48) >> 24, 0u);
    EXPECT_EQ(pixel(d, 98, 48) >> 24, 0u);
}

TEST_F(ObjDrawerTest, EqualParametersReuseTheEntryAndAChangeRebuildsIt) {
    host.add("cup", picture(40, 30, 0xFF204060u), {20, 15});
    ObjDrawer drawer(host);
    ObjDrawingParams params = fitted(40, 30, {20, 15});
    const auto first = drawer.update_cache("cup", params);
    ASSERT_TRUE(first);
    // The picture and the generation are copied out now, because the entry is updated in place:
    // after the change, first and second are the same entry and first would show the new values.
    const ImagePtr drawn = first->m_drawn;
    const int generation = first->m_generation;
    EXPECT_EQ(drawer.update_cache("cup", params)->m_drawn, drawn);
    EXPECT_EQ(host.image_requests, 1);

    params.m_brightness = 0.25f;
    const auto second = drawer.update_cache("cup", params);
    EXPECT_EQ(second, first);
    EXPECT_NE(second->m_drawn, drawn);
    EXPECT_EQ(second->m_generation, generation + 1);
    // A brightness of 0.25 adds 63.75, and the sums are cut down: 32, 64 and 96 become 95, 127 and
    // 159.
    EXPECT_EQ(pixel(*second->m_drawn, 0, 0), 0xFF5F7F9Fu);
    EXPECT_EQ(drawer.cache_size(), 1u);
}

TEST_F(ObjDrawerTest, AChangedRegionIsAdjustedOnceThenCleared) {
    auto presentation = host.add("cup", picture(4, 4, 0xFF101010u), {2, 2});
    ObjDrawer drawer(host);
    const ObjDrawingParams params = fitted(4, 4, {2, 2});
    const auto entry = drawer.update_cache("cup", params);
    set(*host.images["cup"], 1, 1, 0xFF909090u);
    // The parameters stay equal, which alone would reuse the entry as it is. The marked region
    // makes the drawer fetch the picture again, and clearing it afterwards keeps the next call
    // from repeating the work.
    presentation->changed_area = {1, 1, 2, 2};
    EXPECT_EQ(drawer.update_cache("cup", params), entry);
    EXPECT_EQ(presentation->changed_area, PresentationData::Area());
    EXPECT_EQ(pixel(*entry->m_drawn, 1, 1), 0xFF909090u);
    EXPECT_EQ(host.image_requests, 2);
    drawer.update_cache("cup", params);
    EXPECT_EQ(host.image_requests, 2);
}

TEST_F(ObjDrawerTest, HitTestsAnswerByVisiblePixels) {
    auto image = picture(20, 20, 0x00000000u);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) set(*image, x, y, 0xFFFFFFFFu);
    set(*image, 7, 7, 0x40FFFFFFu);  // below the visible alpha
    host.add("ring", image, {0, 0});
    // The drawer is held by a shared pointer so that it can be dropped later while the shape is
    // still in use.
    auto drawer = std::make_shared<ObjDrawer>(host);
    const auto shape = drawer->make_shape();
    EXPECT_FALSE(shape->is_valid());
    EXPECT_FALSE(shape->contains({10, 10}));

    auto canvas = gui_test::canvas(100, 100);
    Kiln::Graphics g(canvas.get());
    drawer->draw(g, "ring", {50, 50}, fitted(20, 20, {0, 0}), false);
    EXPECT_TRUE(shape->is_valid());
    // With the picture at (50, 50), the point (60.5, 60.5) falls on picture pixel (10, 10), which
    // is opaque. (57.5, 57.5) falls on (7, 7), whose alpha 64 is below the 128 of the skin.
    EXPECT_TRUE(shape->contains({60.5f, 60.5f}));
    EXPECT_FALSE(shape->contains({52, 52}));  // transparent, inside the bounds
    EXPECT_FALSE(shape->contains({57.5f, 57.5f}));
    // A NaN compares false with every bound and 1e30 doesn't fit an int, so both have to be turned
    // away before they become a pixel index.
    EXPECT_FALSE(shape->contains({std::numeric_limits<float>::quiet_NaN(), 60}));
    EXPECT_FALSE(shape->contains({1e30f, 60}));
    EXPECT_EQ(shape->bounding_box(), (tovik::game::logic::Shape::Box{{50, 50}, {70, 70}}));
    // The visible box shrinks to the opaque pixels 5 to 14, with an exclusive far edge at 65. The
    // faint pixel inside doesn't change it.
    EXPECT_EQ(shape->visible_box(), (tovik::game::logic::Shape::Box{{55, 55}, {65, 65}}));

    // After a reset the shape has no answers until the next draw makes it valid again.
    shape->reset();
    EXPECT_FALSE(shape->is_valid());
    drawer->draw(g, "ring", {50, 50}, fitted(20, 20, {0, 0}), false);
    EXPECT_TRUE(shape->is_valid());

    // The drawer goes with its renderer: the shape answers nothing any more.
    drawer.reset();
    EXPECT_FALSE(shape->is_valid());
    EXPECT_FALSE(shape->contains({60.5f, 60.5f}));
    EXPECT_EQ(shape->bounding_box(), tovik::game::logic::Shape::Box());
    EXPECT_EQ(shape->visible_box(), tovik::game::logic::Shape::Box());
    EXPECT_EQ(shape->to_screen({1, 1}), (PointF{0, 0}));
    shape->reset();
}

TEST_F(ObjDrawerTest, AnUnknownPresentationDrawsNothingAndAnswersEmpty) {
    ObjDrawer drawer(host);
    auto canvas = gui_test::canvas(10, 10);
    Kiln::Graphics g(canvas.get());
    // An unknown name gives no entry at all, unlike the known one further down, which gets an
    // entry without pictures. Callers have to check for both.
    EXPECT_FALSE(drawer.update_cache("nothing", ObjDrawingParams()));
    drawer.draw(g, "nothing", {5, 5}, ObjDrawingParams(), true);
    EXPECT_FALSE(drawer.has_image());
    EXPECT_FALSE(drawer.cached_image());
    EXPECT_EQ(drawer.bounds(), FloatRect());
    EXPECT_EQ(drawer.visible_box(), FloatRect());
    EXPECT_FALSE(drawer.contains({5, 5}));
    EXPECT_EQ(pixel(*canvas, 5, 5), 0xFF000000u);

    // A presentation whose picture does not load: an entry without pictures.
    host.add("lost", nullptr, {0, 0});
    const auto entry = drawer.update_cache("lost", ObjDrawingParams());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->m_drawn);
    drawer.draw(g, "lost", {5, 5}, ObjDrawingParams(), false);
    EXPECT_FALSE(drawer.has_image());
}

TEST_F(ObjDrawerTest, HostileQuadsBuildNothingHuge) {
    host.add("cup", picture(8, 8, 0xFFFFFFFFu), {4, 4});
    ObjDrawer drawer(host);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto with_corners = [](PointF a, PointF b, PointF c, PointF d) {
        ObjDrawingParams p;
        p.corner(0) = a, p.corner(1) = b, p.corner(2) = c, p.corner(3) = d;
        return p;
    };
    // Each quad breaks something different: NaN and infinity spoil comparisons, the sizes of 1e7
    // and 5000 would ask for huge pictures, and the last three have no area or cross themselves,
    // so mapping a point back into them may have no single answer.
    const ObjDrawingParams cases[] = {
        with_corners({nan, 0}, {8, 0}, {8, 8}, {0, 8}),
        with_corners({0, 0}, {inf, 0}, {8, 8}, {0, 8}),
        with_corners({0, 0}, {1e7f, 0}, {1e7f, 1e7f}, {0, 1e7f}),
        with_corners({0, 0}, {5000, 0}, {5000, 10}, {0, 10}),
        with_corners({0, 0}, {0, 0}, {0, 0}, {0, 0}),  // scale 0
        with_corners({0, 0}, {8, 8}, {16, 16}, {24, 24}),  // on one line
        with_corners({0, 0}, {8, 0}, {0, 8}, {8, 8}),  // crossed
    };
    auto canvas = gui_test::canvas(16, 16);
    Kiln::Graphics g(canvas.get());
    for (const ObjDrawingParams& params : cases) {
        const auto entry = drawer.update_cache("cup", params);
        ASSERT_TRUE(entry);
        // Both outcomes are accepted: no picture, or one within the size limit.
        if (entry->m_drawn) {
            EXPECT_LE(entry->m_drawn->width, ObjDrawer::max_drawn_size);
            EXPECT_LE(entry->m_drawn->height, ObjDrawer::max_drawn_size);
        }
        drawer.draw(g, "cup", {nan, inf}, params, true);
        // The answers don't matter here. The calls only have to return for a broken quad and a
        // position that isn't finite.
        drawer.contains({4, 4});
        drawer.visible_box();
        drawer.to_screen({nan, 2});
    }
    ObjDrawingParams zero_scale = fitted(8, 8, {4, 4});
    // The scale is written straight into the field, past set_scale, so the drawer meets a zero
    // there while the corners still describe the full size.
    zero_scale.m_scale = 0;
    drawer.draw(g, "cup", {8, 8}, zero_scale, false);
}

TEST_F(ObjDrawerTest, TheOutlineIsDrawnAroundTheObjectInAdditiveMode) {
    auto image = picture(10, 10, 0);
    // The square is black, which adds nothing in additive mode and can't be mistaken for the
    // outline. Drawn at (10, 10) it covers pixels 13 to 16.
    for (int y = 3; y < 7; ++y)
        for (int x = 3; x < 7; ++x) set(*image, x, y, 0xFF000000u);
    host.add("box", image, {0, 0});
    ObjDrawer drawer(host);
    auto canvas = gui_test::canvas(40, 40);
    Kiln::Graphics g(canvas.get());
    drawer.draw(g, "box", {10, 10}, fitted(10, 10, {0, 0}), true);
    // The additive mode is used inside the draw only; if it stayed set, later draws on the same
    // context would come out too bright.
    EXPECT_EQ(g.get_draw_mode(), Kiln::DRAW_MODE_NORMAL);
    // Just left of the object's opaque square: the warm band.
    const std::uint32_t band = pixel(*canvas, 12, 15);
    // The contour colour 255;196;80 has more red than blue, which tells the band from a neutral
    // grey.
    EXPECT_GT((band >> 16) & 0xFF, (band & 0xFF));
    EXPECT_EQ(pixel(*canvas, 0, 0), 0xFF000000u);
    EXPECT_TRUE(drawer.current()->m_outline);
}

TEST_F(ObjDrawerTest, TheShadowIsAdjustedOnceAndDrawnAtItsPosition) {
    host.data.data().shadows["cup_sh"] = boost::make_shared<tovik::game::logic::ShadowData>();
    host.shadows["cup_sh"] = picture(6, 4, 0xFF404040u);
    ObjDrawer drawer(host);
    auto canvas = gui_test::canvas(30, 30, 0xFFFFFFFFu);
    Kiln::Graphics g(canvas.get());
    ObjDrawingParams params;
    params.m_brightness = 0.25f;
    drawer.draw_shadow(g, "cup_sh", {10, 12}, params);
    drawer.draw_shadow(g, "cup_sh", {10, 12}, params);
    // The second draw has the same name and parameters and uses the shadow kept from the first.
    // Its grey 64 plus 63.75 gives 127, or 0x7F.
    EXPECT_EQ(host.shadow_requests, 1);
    EXPECT_TRUE(near(pixel(*canvas, 12, 13), 0xFF7F7F7Fu)) << std::hex << pixel(*canvas, 12, 13);
    EXPECT_EQ(pixel(*canvas, 9, 12), 0xFFFFFFFFu);

    // An unknown shadow: nothing drawn, and asked again only when it changes.
    drawer.draw_shadow(g, "none", {0, 0}, params);
    drawer.draw_shadow(g, "none", {0, 0}, params);
    // The name isn't in the object data, so the host isn't even asked for a picture and the count
    // stays at 1.
    EXPECT_EQ(host.shadow_requests, 1);
    EXPECT_EQ(pixel(*canvas, 0, 0), 0xFFFFFFFFu);
}

}  // namespace
