/*
 * Draws through the 3D driver on the platform's device and compares the frame pixel by pixel with
 * the source pixels or with another drawing route. The first tests need no display: they set
 * texture limits or image flags and check the tile layout and the texture format that follow. The
 * fixture's tests call start, which prepares the device's limits and initialises a display, then
 * draw and read the draw surface back. The texture limits and the platform's environment are
 * shared by the whole program, so they have to be set before the code that reads them runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "display_fixture.h"
#include "framework/display/d3d_interface.h"
#include "framework/graphics/matrix_draw_memo.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/polygon_clip.h"
#include "platform/d3d_device.h"

using namespace Kiln;
using kiln_test::DisplayTest;

namespace {

// Replaces the program-wide texture limits for one scope. saved is initialised before the
// constructor's body runs, so it holds the old values; nested scopes restore in reverse order. It
// must be a named variable, since a temporary would put the limits back at once.
struct LimitsScope {
    TextureLimits saved = texture_limits();
    LimitsScope(int max, int min, int aspect) {
        texture_limits().max_width = texture_limits().max_height = max;
        texture_limits().min_width = texture_limits().min_height = min;
        texture_limits().max_aspect = aspect;
    }
    ~LimitsScope() { texture_limits() = saved; }
};

// Makes neighbouring pixels differ, so a picture shifted by one texel or a wrong tile shows up.
// Red is x * 7, green y * 13 and blue x + y, each modulo 256: pixel (10, 3) is 70, 39, 13, or
// 0x46270D under the alpha. alpha is combined by OR and must have its low 24 bits clear.
std::vector<std::uint32_t> pattern_pixels(int w, int h, std::uint32_t alpha = 0xFF000000u) {
    std::vector<std::uint32_t> p(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[std::size_t(y * w + x)] = alpha | std::uint32_t((x * 7) & 0xFF) << 16 |
                                        std::uint32_t((y * 13) & 0xFF) << 8 | std::uint32_t((x + y) & 0xFF);
    return p;
}

// The image gets no application, so it cannot announce its end to a display; one that has textures
// must outlive the display or be forgotten first.
std::unique_ptr<MemoryImage> memory_image(int w, int h, const std::vector<std::uint32_t>& pixels) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

// A windowed 3D display on the platform's device, 320 x 240.
class D3DDisplayTest : public DisplayTest {
protected:
    // The environment may still carry another test's settings, so it is reset before this test
    // changes it. The 320 x 240 size has to be in host and window before start runs init.
    void SetUp() override {
        DisplayTest::SetUp();
        platform::reset_d3d_environment();
        host.width = window.width = 320;
        host.height = window.height = 240;
    }
    // The second reset keeps settings such as a missing device from reaching the next test; it
    // waits until the display is gone.
    void TearDown() override {
        display.reset();  // drops the images' textures before the images go
        images.clear();
        platform::reset_d3d_environment();
        DisplayTest::TearDown();
    }
    // Builds a display with a 3D driver and initialises it. The device's limits must be set first,
    // because init derives the texture limits from them, and is_3d must be true for init to take
    // the 3D path. The returned reference belongs to the display and dies when display is reset or
    // replaced. A max_texture of 0 stands for a device that reports no limit.
    D3DInterface& start(int max_texture = 256) {
        platform::d3d_environment().max_texture_width = platform::d3d_environment().max_texture_height =
            std::uint32_t(max_texture);
        display = std::make_unique<DDInterface>(&host);
        auto d3d = std::make_unique<D3DInterface>();
        // Registry writes land in the fixture's map, so tests can check them and the real registry
        // is left alone. The callback holds this, so the driver must not outlive the fixture.
        d3d->write_registry_string = [this](const std::string& name, const std::string& text) {
            registry[name] = text;
        };
        // Taken before the move: the pointer changes owner, but the driver stays at its address.
        D3DInterface& driver = *d3d;
        display->d3d = std::move(d3d);
        display->is_3d = true;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(display->init(&window, true), RESULT_OK) << display->error_text;
        return driver;
    }
    // Drops the top byte, so comparisons cover colour only.
    std::uint32_t at(int x, int y) const { return display->draw_surface->pixel(x, y) & 0xFFFFFF; }

    // An image that outlives the display (images without an application do
    // not tell the display when they go).
    MemoryImage* image(int w, int h, const std::vector<std::uint32_t>& pixels) {
        // The vector may move its unique_ptrs as it grows, but the images themselves stay put, so
        // pointers handed out earlier remain valid until TearDown.
        images.push_back(memory_image(w, h, pixels));
        return images.back().get();
    }

    // Members are destroyed in reverse order, which would take images before display; the explicit
    // reset in TearDown gives the order the textures need.
    std::unique_ptr<DDInterface> display;
    std::map<std::string, std::string> registry;
    std::vector<std::unique_ptr<MemoryImage>> images;
};

}  // namespace

TEST(D3DTextureLayout, TilesFollowTheSizeTableAndTheLimits) {
    struct Case {
        // The first line is the input: limits, flags and picture size. The second describes the
        // tiles, where last_col is the right end of the top row and last_row the left end of the
        // bottom row.
        int max, min, aspect, flags, w, h;
        int tw, th, columns, rows, last_col_w, last_col_h, last_row_w, last_row_h;
        float u_scale, v_scale;
    };
    // In the 800 x 600 case three full columns of 256 leave 32, which is a tile width of its own,
    // and nine rows of 64 leave 24, which is rounded up to 32. The scales are the picture's size
    // measured in full tiles, so they exceed 1 when it needs several: 800 / 256 = 3.125.
    const Case cases[] = {
        {1024, 1, 65536, 0, 1024, 768, 1024, 512, 1, 2, 1024, 512, 1024, 256, 1.0f, 1.5f},
        {256, 1, 65536, 0, 300, 100, 256, 128, 2, 1, 64, 128, 256, 128, 300.0f / 256, 100.0f / 128},
        {1024, 1, 65536, 0, 800, 600, 256, 64, 4, 10, 32, 64, 256, 32, 800.0f / 256, 600.0f / 64},
        // A device reporting no texture limits: every texture 64 x 64.
        {64, 64, 1, 0, 100, 30, 64, 64, 2, 1, 64, 64, 64, 64, 100.0f / 64, 30.0f / 64},
        // Flag: every tile 64 x 64 whatever the limits.
        {1024, 1, 65536, TEXTURE_FLAG_TILES_64, 200, 10, 64, 64, 4, 1, 64, 64, 64, 64, 200.0f / 64, 10.0f / 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " max " + std::to_string(c.max));
        LimitsScope limits(c.max, c.min, c.aspect);
        TextureData data;
        data.flags = c.flags;
        data.build_tiles(c.w, c.h);
        EXPECT_EQ(data.tile_width, c.tw);
        EXPECT_EQ(data.tile_height, c.th);
        ASSERT_EQ(data.columns, c.columns);
        ASSERT_EQ(data.rows, c.rows);
        // Tiles are stored row by row. With 4 columns and 10 rows the top right tile is index 3
        // and the bottom left one index 9 * 4 = 36.
        const TextureTile& last_col = data.tiles[std::size_t(c.columns - 1)];
        const TextureTile& last_row = data.tiles[std::size_t((c.rows - 1) * c.columns)];
        EXPECT_EQ(last_col.width, c.last_col_w);
        EXPECT_EQ(last_col.height, c.last_col_h);
        if (c.columns > 1) {
            EXPECT_EQ(last_row.width, c.last_row_w);
            EXPECT_EQ(last_row.height, c.last_row_h);
        }
        EXPECT_FLOAT_EQ(data.u_scale, c.u_scale);
        EXPECT_FLOAT_EQ(data.v_scale, c.v_scale);
    }
}

TEST(D3DTextureLayout, SizeTableEntries) {
    LimitsScope limits(1024, 1, 65536);
    // A size may be answered with a smaller texture side, and the picture then takes several
    // tiles: 129 gives 128, and 400 gives 128 too, for three full tiles and a rest of 16.
    const std::pair<int, int> entries[] = {{100, 128}, {129, 128}, {192, 256}, {300, 256}, {400, 128},
                                           {600, 64},  {640, 512}, {768, 512}, {800, 256}, {1000, 1024}};
    for (auto [size, want] : entries) {
        int w = 0, h = 0;
        texture_size_for(size, size, false, true, 0, w, h);
        EXPECT_EQ(w, want) << size;
    }
    // The aspect limit widens the short side.
    LimitsScope narrow(1024, 1, 2);
    int w = 0, h = 0;
    // With an aspect limit of 2 the short side must be at least half the long one, so 16 rises to
    // 256 / 2 = 128.
    texture_size_for(256, 16, true, true, 0, w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 128);
}

// An opaque picture takes 5-6-5 unless its flag forbids that or the device does not offer it. A
// translucent one needs a format with alpha: 32 bits by default, 4-4-4-4 when preferred or when it
// is the only one offered. A preference gives way if the device lacks the format, as the last case
// shows.
TEST(D3DTextureFormat, ChoiceFollowsAlphaFlagsAndOfferedFormats) {
    const int all = TEXTURE_A8R8G8B8 | TEXTURE_A4R4G4B4 | TEXTURE_R5G6B5;
    struct Case {
        std::uint32_t alpha;
        int flags, offered, want;
    };
    const Case cases[] = {
        {0xFF000000, 0, all, TEXTURE_R5G6B5},
        {0xFF000000, TEXTURE_FLAG_NO_R5G6B5, all, TEXTURE_A8R8G8B8},
        {0x80000000, 0, all, TEXTURE_A8R8G8B8},
        {0x80000000, TEXTURE_FLAG_PREFER_A4R4G4B4, all, TEXTURE_A4R4G4B4},
        {0x80000000, 0, TEXTURE_A4R4G4B4 | TEXTURE_R5G6B5, TEXTURE_A4R4G4B4},
        {0xFF000000, 0, TEXTURE_A8R8G8B8, TEXTURE_A8R8G8B8},
        {0x80000000, TEXTURE_FLAG_PREFER_A4R4G4B4, TEXTURE_A8R8G8B8, TEXTURE_A8R8G8B8},
    };
    for (const Case& c : cases) {
        auto image = memory_image(4, 4, pattern_pixels(4, 4, c.alpha));
        image->texture_flags = c.flags;
        EXPECT_EQ(choose_texture_format(*image, c.offered), c.want) << std::hex << c.alpha << " flags " << c.flags;
    }
}

// What an image's textures give back when its pixels must be rebuilt: exact
// in 32 bits, truncated channels in 16 bits, and a 4-4-4-4 texture keeps its
// alpha so that a display re-initialisation does not make soft edges opaque.
TEST_F(D3DDisplayTest, TexturesReadBackPerFormat) {
    start(64);
    D3DInterface& d3d = static_cast<D3DInterface&>(*display->d3d);
    struct Case {
        std::uint32_t alpha;
        int flags, format;
    };
    const Case cases[] = {{0x80000000, 0, TEXTURE_A8R8G8B8},
                          {0x80000000, TEXTURE_FLAG_PREFER_A4R4G4B4, TEXTURE_A4R4G4B4},
                          {0xFF000000, 0, TEXTURE_R5G6B5}};
    for (const Case& c : cases) {
        const auto pixels = pattern_pixels(100, 70, c.alpha);  // 2 x 2 tiles of 64
        MemoryImage* image = this->image(100, 70, pixels);
        // Must be set before prepare_textures, which chooses the format from it.
        image->texture_flags = c.flags;
        ASSERT_TRUE(d3d.prepare_textures(image));
        ASSERT_EQ(image->texture->format, c.format);
        std::vector<std::uint32_t> back(pixels.size());
        ASSERT_TRUE(d3d.read_back_image(image, back.data()));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // For pixel (10, 3), 0x8046270D, the 4-4-4-4 texture gives back 0x88402000: colours
            // lose their low four bits, while alpha's 8 is repeated into 0x88. The opaque
            // 0xFF46270D comes back from 5-6-5 as 0xFF402408, with 5, 6 and 5 bits kept.
            std::uint32_t want = pixels[i];
            if (c.format == TEXTURE_A4R4G4B4) want = (want & 0x00F0F0F0) | (c.alpha == 0x80000000 ? 0x88000000 : 0xFF000000);
            if (c.format == TEXTURE_R5G6B5) want = (want & 0x00F8FCF8) | 0xFF000000;
            ASSERT_EQ(back[i], want) << "format " << c.format << " pixel " << i;
        }
        // A changed image has no current textures to read.
        ++image->change_count;
        // Reading must refuse here, or the old texels would replace the newer pixels.
        EXPECT_FALSE(d3d.read_back_image(image, back.data()));
        // Releases the textures while the image lives on in images, so the pointer may be checked
        // afterwards.
        d3d.forget_image(image);
        EXPECT_EQ(image->texture, nullptr);
    }
}

// Across tile seams and at whole positions the picture arrives unchanged.
TEST_F(D3DDisplayTest, TiledImageAtWholePositionsEqualsItsPixels) {
    D3DInterface& d3d = start(256);
    const auto pixels = pattern_pixels(300, 100);
    MemoryImage* image = this->image(300, 100, pixels);
    // Keeps the opaque picture in 32 bits; 5-6-5 would cut its channels and the exact comparison
    // would fail.
    image->texture_flags = TEXTURE_FLAG_NO_R5G6B5;
    d3d.draw_image(image, 7, 11, Rect(0, 0, 300, 100), Color(255, 255, 255, 255), 0, false);
    // Makes sure there is a seam to test: it lies at picture column 256, which is screen column 7
    // + 256 = 263.
    ASSERT_EQ(image->texture->columns, 2);
    d3d.end_scene();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 315; ++x) {
            // The loops run past the picture's right and bottom edges at 307 and 111, so texels
            // spilling over the border are caught as well.
            const bool inside = x >= 7 && x < 307 && y >= 11 && y < 111;
            const std::uint32_t want = inside ? pixels[std::size_t((y - 11) * 300 + (x - 7))] & 0xFFFFFF : 0;
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
}

TEST_F(D3DDisplayTest, DrawModesBlendOverTheFrame) {
    D3DInterface& d3d = start();
    struct Case {
        int mode;
        std::uint32_t pixel, want;
    };
    // Mode 0 mixes by alpha: half of red 0xFF plus half of 0x80 is about 0xBF, and the other
    // channels keep 0x3F. Mode 1 adds the pixel scaled by its alpha: 0x80 + 0x40 / 2 = 0xA0. Mode
    // 2 darkens 0x80 to 0x40 under a 0x80 pixel.
    const Case cases[] = {{0, 0x80FF0000, 0xBF3F3F}, {1, 0x80404040, 0xA0A0A0}, {2, 0xFF808080, 0x404040}};
    for (const Case& c : cases) {
        // Every case blends over what is already there, so the grey has to be laid down afresh. It
        // reaches beyond the picture, which leaves (0, 0) to show that nothing around it changed.
        d3d.fill_rect(Rect(0, 0, 8, 8), Color(0x80, 0x80, 0x80, 255), 0);
        MemoryImage* image = this->image(4, 4, std::vector<std::uint32_t>(16, c.pixel));
        d3d.draw_image(image, 2, 2, Rect(0, 0, 4, 4), Color(255, 255, 255, 255), c.mode, false);
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 6; ++x) {
                const std::uint32_t got = at(x, y);
                // Channels are compared one at a time, since a rounding difference of 2 in red
                // would be a huge one in the packed value.
                for (int shift : {0, 8, 16})
                    ASSERT_NEAR(int((got >> shift) & 0xFF), int((c.want >> shift) & 0xFF), 2)
                        << "mode " << c.mode << " at " << x << "," << y;
            }
        EXPECT_EQ(at(0, 0), 0x808080u);
    }
}

// A textured triangle across four tiles covers its area (within a pixel at
// the edges) with the image's texels.
TEST_F(D3DDisplayTest, TriangleListAcrossTilesCoversItsArea) {
    D3DInterface& d3d = start(64);
    const auto pixels = pattern_pixels(100, 100);
    MemoryImage* image = this->image(100, 100, pixels);
    image->texture_flags = TEXTURE_FLAG_NO_R5G6B5;
    // Corners half a pixel before whole coordinates: pixel centres meet texel
    // centres, so every texel inside is exact.
    const TriangleVertex tri[3] = {{9.5f, 9.5f, 0, 0, 0}, {109.5f, 9.5f, 1, 0, 0}, {9.5f, 109.5f, 0, 1, 0}};
    d3d.draw_triangles(tri, 1, Color(255, 255, 255, 255), 0, image, 0, 0, false);
    // Without more than one column the triangle would cross no seam and the test would prove
    // little.
    ASSERT_GT(image->texture->columns, 1);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;  // in the corners' frame
            // Signed distance inside the triangle (x >= 10, y >= 10, x + y <= 120).
            const float inside = std::min({cx - 10, cy - 10, (120 - cx - cy) / std::sqrt(2.0f)});
            if (inside > 1.0f) {
                ASSERT_EQ(at(x, y), pixels[std::size_t((y - 10) * 100 + (x - 10))] & 0xFFFFFF) << x << "," << y;
            } else if (inside < -1.0f) {
                ASSERT_EQ(at(x, y), 0u) << x << "," << y;
            }
        }
}

TEST_F(D3DDisplayTest, FailuresAreRecordedAndEndThe3DFrame) {
    D3DInterface& d3d = start();
    // Four numbers make two points, too few for a polygon; the call has to return before it begins
    // a scene.
    d3d.fill_polygon(std::vector<int>{1, 1, 5, 5}.data(), 2, nullptr, Color(255, 0, 0, 255), 0, 0, 0);
    EXPECT_FALSE(d3d.scene_begun());  // two points: nothing, not even a scene

    // Set up just before the draw that should meet it. draw_line's own result is not looked at:
    // the failure is read from the error text and from the registry.
    platform::inject_d3d_fault(platform::D3DCall::DrawPrimitive, platform::DDERR_SURFACELOST);
    d3d.draw_line(1, 1, 10, 1, Color(255, 0, 0, 255), 0);
    EXPECT_EQ(last_d3d_error_text(), "DrawPrimitive (Line): DDERR_SURFACELOST");
    EXPECT_EQ(registry["Test3D\\RuntimeError"], "DrawPrimitive (Line): DDERR_SURFACELOST");
    // The recorded failure surfaces here: the redraw returns false, and 3D mode is off afterwards.
    EXPECT_FALSE(display->redraw(nullptr));
    EXPECT_FALSE(display->is_3d.load());
}

TEST_F(D3DDisplayTest, DeviceWithoutTextureLimitsMakes64SquareTextures) {
    // start sets only the maximum sizes, so the minimum is cleared here, before init reads it.
    // With both at 0 the limits fall back to 64 x 64 and an aspect of 1.
    platform::d3d_environment().min_texture_width = 0;
    start(0);
    EXPECT_EQ(texture_limits().max_width, 64);
    EXPECT_EQ(texture_limits().min_height, 64);
    EXPECT_EQ(texture_limits().max_aspect, 1);
}

TEST_F(D3DDisplayTest, NoDeviceMakes3DInitFail) {
    platform::d3d_environment().has_device = false;
    // Built by hand because start expects init to succeed. The result tells the caller that 3D
    // failed, and the error text names the call together with the device's code.
    display = std::make_unique<DDInterface>(&host);
    display->d3d = std::make_unique<D3DInterface>();
    display->is_3d = true;
    EXPECT_EQ(display->init(&window, true), RESULT_3D_DEVICE_FAIL);
    EXPECT_EQ(display->error_text, "3D init error: QueryInterface IID_IDirect3D7: DDERR_NO3D");
}

// The matrix draws: mirrored, doubled with the nearest texel, and clipped.
TEST_F(D3DDisplayTest, TransformedDrawsPlaceTheirTexels) {
    D3DInterface& d3d = start(64);
    const auto pixels = pattern_pixels(80, 20);  // two tiles across
    MemoryImage* image = this->image(80, 20, pixels);
    image->texture_flags = TEXTURE_FLAG_NO_R5G6B5;
    const Color white(255, 255, 255, 255);
    const auto source = [&](int x, int y) { return pixels[std::size_t(y * 80 + x)] & 0xFFFFFF; };

    // Column x shows source column 79 - x, so the seam moves: the first 16 columns come from the
    // narrow second tile, and the first tile begins at screen column 10 + 16 = 26.
    d3d.draw_image_mirrored(image, 10, 5, Rect(0, 0, 80, 20), white, 0, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(at(10 + x, 5 + y), source(79 - x, y)) << "mirrored " << x << "," << y;

    // Both sides double, so each texel must fill a 2 x 2 block exactly: columns 4 and 5 of the
    // result both show source column 2. Any mixing of neighbours would break the equality.
    d3d.draw_image_stretched(image, Rect(10, 40, 160, 40), Rect(0, 0, 80, 20), Rect(0, 0, 320, 240), white, 0, true,
                             false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(at(10 + x, 40 + y), source(x / 2, y / 2)) << "stretched " << x << "," << y;

    // Clipped to a box inside the picture: nothing outside it changes.
    d3d.fill_rect(Rect(0, 100, 320, 40), Color(0, 0, 0, 255), 0);
    // The picture would cover x 10 to 89 and y 100 to 119; the box lets through only x 20 to 49
    // and y 105 to 114.
    d3d.draw_image_at_float(image, 10, 100, Rect(0, 0, 80, 20), Rect(20, 105, 30, 10), white, 0);
    for (int y = 100; y < 125; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 20 && x < 50 && y >= 105 && y < 115;
            if (!inside) {
                ASSERT_EQ(at(x, y), 0u) << "clipped " << x << "," << y;
            }
        }
    // The loop above would also pass if nothing had been drawn, so one pixel inside the box is
    // checked too.
    EXPECT_NE(at(30, 110), 0u);
}

// Runs of transformed draws from a tiled picture at whole positions: each
// source rectangle arrives unchanged, whether one tile holds it (the same
// rectangle again, another one of the same tile, one of the last column or
// row) or it spans two or four tiles.
TEST_F(D3DDisplayTest, TransformedRunsFromTiledPicturesPlaceTheirTexels) {
    D3DInterface& d3d = start(64);
    const auto pixels = pattern_pixels(80, 80);  // tiles of 64, 16 across and down
    MemoryImage* image = this->image(80, 80, pixels);
    image->texture_flags = TEXTURE_FLAG_NO_R5G6B5;
    struct Case {
        Rect source;
        int x, y;
    };
    // The order matters: repeats, changes of tile and split pictures follow one another, so state
    // kept from one draw would spoil the next. Seams lie at 64, so Rect(60, 60, 8, 8) falls into
    // four pieces of 4 x 4. The targets do not overlap, which lets all cases be checked in one
    // frame.
    const Case cases[] = {
        {Rect(64, 0, 16, 20), 4, 4},     // the second column's tile, from its top
        {Rect(66, 3, 10, 12), 30, 4},    // inside it
        {Rect(66, 3, 10, 12), 50, 4},    // the same again
        {Rect(2, 4, 20, 10), 70, 4},     // the first tile
        {Rect(56, 2, 16, 14), 100, 4},   // across the column seam
        {Rect(66, 3, 10, 12), 130, 4},   // one tile again after pieces
        {Rect(10, 60, 12, 8), 150, 4},   // across the row seam
        {Rect(66, 70, 10, 8), 170, 4},   // the corner tile
        {Rect(60, 60, 8, 8), 190, 4},    // across four tiles
        {Rect(0, 0, 64, 64), 4, 40},     // a whole tile
        {Rect(64, 64, 16, 16), 80, 40},  // the whole corner tile
    };
    // Sized in advance because each MatrixDraw keeps a pointer to its matrix; growing the vector
    // would leave those pointers dangling.
    std::vector<Matrix3x3> placed(std::size(cases));
    std::vector<MatrixDraw> run;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        placed[i].set_identity();
        placed[i].translate(float(cases[i].x), float(cases[i].y));
        // The last field is the memo; null means that these draws use none.
        run.push_back({image, &placed[i], cases[i].source, Color(255, 255, 255, 255), 0, nullptr});
    }
    d3d.fill_rect(Rect(0, 0, 320, 240), Color(0, 0, 0, 255), 0);
    const Rect clip(0, 0, 320, 240);
    d3d.draw_images_transformed(run.data(), run.size(), &clip, false, 0, 0, false);
    ASSERT_EQ(image->texture->columns, 2);
    ASSERT_EQ(image->texture->rows, 2);
    d3d.end_scene();
    // Marks the pixels some case accounts for, indexed y * 320 + x. The remaining ones must still
    // be black, which catches a piece drawn too large or in the wrong place.
    std::vector<bool> covered(320 * 240, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source.x << "," << c.source.y << " at " << c.x << "," << c.y);
        for (int y = 0; y < c.source.height; ++y)
            for (int x = 0; x < c.source.width; ++x) {
                covered[std::size_t((c.y + y) * 320 + c.x + x)] = true;
                ASSERT_EQ(at(c.x + x, c.y + y),
                          pixels[std::size_t((c.source.y + y) * 80 + c.source.x + x)] & 0xFFFFFF)
                    << x << "," << y;
            }
    }
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (!covered[std::size_t(y * 320 + x)]) {
                ASSERT_EQ(at(x, y), 0u) << x << "," << y;
            }
        }
}

// Draws made on the screen image while it is the 3D draw surface reach the
// frame through the device and leave the pixels the memory route leaves on
// a memory image (within the device's rounding).
TEST_F(D3DDisplayTest, SurfaceDrawsOnTheDrawSurfaceChangeTheFrameLikeTheMemoryRoute) {
    start();
    DDImage& screen = *display->screen_image();
    // If the screen image were not the draw surface, the draws would not be going through the
    // device, which is the route under test.
    ASSERT_TRUE(screen.is_3d_draw_surface());
    const int size = 32;
    // Starts opaque black to match the untouched frame. Neither target is cleared between cases,
    // so each comparison covers the earlier draws as well.
    MemoryImage* reference = image(size, size, std::vector<std::uint32_t>(std::size_t(size * size), 0xFF000000u));
    auto source_pixels = pattern_pixels(8, 8);
    // Gives the copy something to blend: half-transparent white over black comes to about 0x80 on
    // both routes.
    for (int x = 0; x < 8; ++x) source_pixels[std::size_t(7 * 8 + x)] = 0x80FFFFFFu;  // a translucent last row
    MemoryImage* source = image(8, 8, source_pixels);

    struct Case {
        const char* name;
        std::function<void(Image&)> draw;
    };
    // Each draw takes the common Image base, so the very same call runs once on the screen and
    // once on the reference.
    const Case cases[] = {
        {"copy", [&](Image& d) { d.copy_area(source, 3, 4, Rect(0, 0, 8, 8), Color(255, 255, 255, 255), 0); }},
        {"translucent fill", [&](Image& d) { d.fill_rect(Rect(14, 2, 6, 5), Color(200, 100, 50, 128), 0); }},
        {"horizontal line", [&](Image& d) { d.draw_line(2, 20, 25, 20, Color(0, 255, 0, 255), 0); }},
        {"vertical line", [&](Image& d) { d.draw_line(28, 3, 28, 27, Color(0, 0, 255, 255), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw(screen);
        c.draw(*reference);
        // The scene is closed before the frame is read, so that the device's drawing is in the
        // surface.
        display->d3d->end_scene();
        const std::uint32_t* want = reference->pixels();
        int changed = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const std::uint32_t got = at(x, y), expected = want[y * size + x] & 0xFFFFFF;
                if (expected != 0) ++changed;
                for (int shift : {0, 8, 16})
                    ASSERT_NEAR(int((got >> shift) & 0xFF), int((expected >> shift) & 0xFF), 2)
                        << "at " << x << "," << y;
            }
        EXPECT_GT(changed, 0);
    }
}

// A run of matrix draws handed to the screen at once leaves every pixel the
// same draws made one by one leave: runs of one image and mode, changes of
// image, mode and colour inside the run, pieces of a tiled image, stars the
// clip cuts or leaves out, turned, scaled and between pixels, on 5-6-5 and
// XRGB screens, with and without filtering, frame after frame (so that the
// device's quad memo sees, keeps and replays the quads).
TEST_F(D3DDisplayTest, MatrixRunsLeaveThePixelsOfTheirDrawsOneByOne) {
    // image is an index into pictures, and memo says whether the star gets a memo of its own, kept
    // from frame to frame.
    struct Star {
        int image;
        float x, y, angle, scale;
        Rect source;
        Color color;
        int mode;
        bool memo;
    };
    const Color white(255, 255, 255, 255), half(255, 255, 255, 128), tinted(255, 160, 60, 200);
    const Star stars[] = {
        {0, 40.5f, 30.25f, 0.3f, 1.0f, Rect(0, 0, 12, 12), white, 0, true},
        {0, 52.0f, 31.0f, 0.0f, 1.5f, Rect(0, 0, 12, 12), white, 0, true},
        {0, 60.75f, 44.5f, 1.2f, 0.75f, Rect(2, 2, 8, 8), half, 0, false},
        {1, 70.0f, 40.0f, 2.0f, 1.0f, Rect(0, 0, 16, 16), white, 0, true},
        {1, 82.25f, 41.5f, 2.1f, 1.25f, Rect(0, 0, 16, 16), tinted, 1, true},
        {0, 4.0f, 50.0f, 0.7f, 1.0f, Rect(0, 0, 12, 12), white, 1, true},      // cut by the clip's left edge
        {0, 90.0f, 233.5f, 0.2f, 2.0f, Rect(0, 0, 12, 12), half, 1, true},     // cut at the bottom
        {0, -40.0f, 120.0f, 0.0f, 1.0f, Rect(0, 0, 12, 12), white, 1, false},  // wholly outside
        {2, 120.5f, 90.5f, 0.15f, 1.0f, Rect(0, 0, 80, 20), white, 0, true},   // two texture pieces
        {0, 110.0f, 60.0f, 0.9f, 1.0f, Rect(0, 0, 12, 12), white, 2, false},
        {0, 130.0f, 62.0f, 3.0f, 0.5f, Rect(0, 0, 12, 12), tinted, 0, true},
        {1, 315.0f, 10.0f, 0.4f, 1.0f, Rect(0, 0, 16, 16), white, 0, true},     // cut at the right
        {1, 150.0f, 150.0f, 5.5f, 1.0f, Rect(4, 0, 12, 16), white, 0, true},
        {1, 151.0f, 150.0f, 5.5f, 1.0f, Rect(4, 0, 12, 16), white, 0, true},
    };
    const Rect clip(8, 4, 310, 230);
    for (const auto& [format_name, format] :
         {std::pair{"565", platform::pixel_format_565}, std::pair{"XRGB", platform::pixel_format_xrgb}}) {
        SCOPED_TRACE(format_name);
        // Has to precede start, whose init takes up the desktop's format.
        platform::display_environment().desktop_format = format;
        start(64);
        DDImage& screen = *display->screen_image();
        ASSERT_TRUE(screen.is_3d_draw_surface());
        std::vector<MemoryImage*> pictures;
        for (const int size : {12, 16}) {
            std::vector<std::uint32_t> star(std::size_t(size * size));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    // Opaque in the middle, fading to clear at the edges.
                    const int edge = std::min({x, y, size - 1 - x, size - 1 - y});
                    // The border is clear and the alpha rises by 70 a pixel: 0, 70, 140, 210, then
                    // 280 cut to 255. Without the limit the value would spill out of the top byte
                    // when shifted.
                    const std::uint32_t alpha = std::uint32_t(std::min(255, edge * 70));
                    star[std::size_t(y * size + x)] = alpha << 24 | std::uint32_t(x * 20) << 16 |
                                                      std::uint32_t(y * 15) << 8 | std::uint32_t(200 - x * 5);
                }
            pictures.push_back(image(size, size, star));
        }
        // Becomes picture 2, after the 12 and 16 pixel stars. At 80 wide it needs two textures
        // under the limit of 64.
        pictures.push_back(image(80, 20, pattern_pixels(80, 20, 0xC0000000u)));
        MemoryImage* background = image(320, 240, pattern_pixels(320, 240));
        // Both vectors have their full size from the start, since run points into them. The memos
        // live through all rounds of one format but not into the next display.
        std::vector<Matrix3x3> placed(std::size(stars));
        std::vector<MatrixDrawMemo> memos(std::size(stars));
        std::vector<MatrixDraw> run;
        for (std::size_t i = 0; i < std::size(stars); ++i) {
            const Star& s = stars[i];
            Matrix3x3& m = placed[i];
            m.set_identity();
            // The move comes last so that x and y stay screen pixels. If the scale acted on it
            // too, the star at y = 233.5 with scale 2 would land at 467, off the screen.
            m.scale(s.scale, s.scale);
            m.rotate(s.angle);
            m.translate(s.x, s.y);
            run.push_back({pictures[std::size_t(s.image)], &m, s.source, s.color, s.mode, s.memo ? &memos[i] : nullptr});
        }
        // Closes the scene and copies the whole frame row by row. The values are not masked, so
        // the two routes must agree in every bit of a pixel.
        const auto frame = [&] {
            display->d3d->end_scene();
            std::vector<std::uint32_t> pixels;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) pixels.push_back(display->draw_surface->pixel(x, y));
            return pixels;
        };
        screen.copy_area(background, 0, 0, Rect(0, 0, 320, 240), white, 0);
        // The background alone. Counting the pixels that differ from it later shows that the stars
        // were drawn; otherwise two empty frames would compare equal.
        const std::vector<std::uint32_t> bare = frame();
        for (const bool smooth : {false, true}) {
            // The memos are kept from round to round and from unfiltered to filtered drawing, so a
            // stored quad must not be replayed where it no longer fits.
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(testing::Message() << "smooth " << smooth << ", round " << round);
                screen.copy_area(background, 0, 0, Rect(0, 0, 320, 240), white, 0);
                // The reference route: the run's order, offsets, clip and filtering, but one call
                // for each star. Stars overlap and blend, so the order is part of the result.
                for (const MatrixDraw& d : run) {
                    if (d.memo)
                        screen.draw_with_matrix_memo(d.source, 2.0f, 1.5f, *d.matrix, clip, d.color, d.draw_mode,
                                                     d.source_rect, smooth, d.memo);
                    else
                        screen.draw_with_matrix(d.source, 2.0f, 1.5f, *d.matrix, clip, d.color, d.draw_mode,
                                                d.source_rect, smooth);
                }
                const std::vector<std::uint32_t> one_by_one = frame();
                // The stars show.
                ASSERT_GT(std::inner_product(bare.begin(), bare.end(), one_by_one.begin(), 0, std::plus<>(),
                                             std::not_equal_to<>()),
                          600);
                // Covers the first route's stars; blending the run over them would count every
                // star twice.
                screen.copy_area(background, 0, 0, Rect(0, 0, 320, 240), white, 0);
                // Uses the same draws and the same memos as the single calls. The comparison below
                // allows no tolerance, because both routes end in the same device.
                screen.draw_with_matrix_run(run.data(), run.size(), 2.0f, 1.5f, clip, smooth);
                const std::vector<std::uint32_t> as_run = frame();
                for (int y = 0; y < 240; ++y)
                    for (int x = 0; x < 320; ++x)
                        ASSERT_EQ(as_run[std::size_t(y * 320 + x)], one_by_one[std::size_t(y * 320 + x)])
                            << "at " << x << "," << y;
            }
        }
        // Ends this format's display while its pictures and memos still exist; the next pass
        // starts a new one.
        display.reset();
    }
}
