#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "framework/graphics/graphics.h"
#include "tests/framework/display/display_fixture.h"

using kiln_test::DisplayTest;
using kiln_test::make_image;
using Kiln::DDImage;
using Kiln::DDInterface;

namespace {

class ImageTest : public DisplayTest {
protected:
    // A display of that primary format.
    DDInterface& display_in(const platform::DDPIXELFORMAT& format) {
        platform::display_environment().desktop_format = format;
        m_display = std::make_unique<DDInterface>(&host);
        EXPECT_EQ(m_display->init(&window, true), Kiln::RESULT_OK);
        return *m_display;
    }

    static std::vector<std::uint32_t> surface_row(const DDImage& image) {
        std::vector<std::uint32_t> values;
        for (int x = 0; x < image.surface->width(); ++x) values.push_back(image.surface->pixel(x, 0));
        return values;
    }
    static std::optional<std::uint32_t> key_of(const DDImage& image) {
        platform::DDCOLORKEY key;
        if (platform::FAILED(image.surface->GetColorKey(platform::DDCKEY_SRCBLT, &key))) return std::nullopt;
        return key.low;
    }

    std::unique_ptr<DDInterface> m_display;
};

struct FormatCase {
    const char* name;
    platform::DDPIXELFORMAT format;
    // Converted 0xFF102030 and 0xFFF0E0D0; the key of white; the free key.
    std::uint32_t dark, light, white_key, free_key;
};

const FormatCase formats[] = {
    {"565", platform::pixel_format_565, 0x1106, 0xF71A, 0xFFFF, 0xFFE0},
    {"555", platform::pixel_format_555, 0x0886, 0x7B9A, 0x7FFF, 0xFFE0},
    {"XRGB", platform::pixel_format_xrgb, 0x102030, 0xF0E0D0, 0xFFFFFF, 0},
    {"XBGR", platform::pixel_format_xbgr, 0x302010, 0xD0E0F0, 0xFFFFFF, 0},
};

}  // namespace

TEST_F(ImageTest, UploadConvertsAndKeysTransparentPixels) {
    for (const FormatCase& f : formats) {
        SCOPED_TRACE(f.name);
        DDInterface& display = display_in(f.format);

        // Opaque: converted values, no key.
        auto opaque = make_image(display, 2, 1, {0xFF102030, 0xFFF0E0D0});
        ASSERT_TRUE(opaque->ensure_surface());
        EXPECT_EQ(surface_row(*opaque), (std::vector<std::uint32_t>{f.dark, f.light}));
        EXPECT_FALSE(key_of(*opaque).has_value());

        // Transparent: the key is the first transparent pixel's colour.
        auto holes = make_image(display, 3, 1, {0xFF102030, 0x00FFFFFF, 0xFFF0E0D0});
        ASSERT_TRUE(holes->ensure_surface());
        EXPECT_EQ(surface_row(*holes), (std::vector<std::uint32_t>{f.dark, f.white_key, f.light}));
        EXPECT_EQ(key_of(*holes), f.white_key);

        // The first transparent pixel has the colour of a visible one: the
        // key moves to a value no visible pixel has.
        auto clash = make_image(display, 3, 1, {0x00102030, 0xFF102030, 0xFFF0E0D0});
        ASSERT_TRUE(clash->ensure_surface());
        EXPECT_EQ(surface_row(*clash), (std::vector<std::uint32_t>{f.free_key, f.dark, f.light}));
        EXPECT_EQ(key_of(*clash), f.free_key);

        // A hole whose colour is a visible pixel's with red and blue swapped:
        // the key is chosen among surface values, so the visible pixel never
        // matches it, whatever the surface's channel order.
        auto mirrored = make_image(display, 2, 1, {0x00302010, 0xFF102030});
        ASSERT_TRUE(mirrored->ensure_surface());
        EXPECT_NE(mirrored->surface->pixel(1, 0), key_of(*mirrored));

        // A keyed blit shows the visible pixels only.
        platform::RECT part{0, 0, 3, 1};
        display.draw_surface->Blt(&part, opaque->surface, nullptr, 0, nullptr);  // wrong size: stretched
        const std::uint32_t before = display.draw_surface->pixel(0, 0);
        ASSERT_EQ(display.draw_surface->Blt(&part, clash->surface, nullptr, platform::DDBLT_KEYSRC, nullptr), 0);
        EXPECT_EQ(display.draw_surface->pixel(0, 0), before);
        EXPECT_EQ(display.draw_surface->pixel(1, 0), f.dark);
    }
}

TEST_F(ImageTest, ReadBackTruncatesAndKeepsHoles) {
    struct Case {
        const char* name;
        platform::DDPIXELFORMAT format;
        std::uint32_t surface_value, pixel;
    };
    const Case cases[] = {
        {"565 white", platform::pixel_format_565, 0xFFFF, 0xFFF8FCF8},
        {"565 colour", platform::pixel_format_565, 0x1106, 0xFF102030},
        {"555 white", platform::pixel_format_555, 0x7FFF, 0xFFF8F8F8},
        {"XRGB", platform::pixel_format_xrgb, 0xABCDEF, 0xFFABCDEF},
        {"XBGR", platform::pixel_format_xbgr, 0xABCDEF, 0xFFEFCDAB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDInterface& display = display_in(c.format);
        auto image = make_image(display, 2, 1, {0xFF000000, 0xFF000000});
        ASSERT_TRUE(image->ensure_surface());
        image->surface->set_pixel(1, 0, c.surface_value);
        image->drop_memory_copies();
        ASSERT_EQ(image->argb_pixels, nullptr);
        const std::uint32_t* p = image->pixels();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 0xFF000000u);
        EXPECT_EQ(p[1], c.pixel);
        EXPECT_EQ(p[2], Kiln::MemoryImage::end_marker);
        EXPECT_NE(image->surface, nullptr);  // both copies now
    }
    for (const FormatCase& f : formats) {
        SCOPED_TRACE(f.name);
        DDInterface& display = display_in(f.format);
        // Key-coloured pixels come back transparent, not as solid key colour.
        auto sprite = make_image(display, 3, 1, {0x00102030, 0xFF102030, 0xFFF0E0D0});
        ASSERT_TRUE(sprite->ensure_surface());
        sprite->drop_memory_copies();
        const std::uint32_t* p = sprite->pixels();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0] >> 24, 0u);
        EXPECT_EQ(p[1] >> 24, 0xFFu);
        EXPECT_EQ(p[2] >> 24, 0xFFu);
    }
}

TEST_F(ImageTest, NestedLocksLockThePlatformOnce) {
    DDInterface& display = display_in(platform::pixel_format_565);
    auto image = make_image(display, 4, 4, std::vector<std::uint32_t>(16, 0xFF808080));
    ASSERT_TRUE(image->ensure_surface());
    const int calls = image->surface->lock_calls();
    ASSERT_TRUE(image->lock_surface());
    ASSERT_TRUE(image->lock_surface());
    EXPECT_EQ(image->surface->lock_calls(), calls + 1);
    EXPECT_EQ(image->lock_desc.pitch, image->surface->pitch());
    EXPECT_TRUE(image->unlock_surface());
    EXPECT_TRUE(image->surface->is_locked());
    EXPECT_TRUE(image->unlock_surface());
    EXPECT_FALSE(image->surface->is_locked());
    // An unmatched unlock changes nothing: the next lock still locks.
    EXPECT_FALSE(image->unlock_surface());
    ASSERT_TRUE(image->lock_surface());
    EXPECT_TRUE(image->surface->is_locked());
    EXPECT_TRUE(image->unlock_surface());

    // A refused platform lock leaves the count alone.
    platform::inject_dd_fault(platform::DDCall::Lock, platform::DDERR_SURFACEBUSY);
    EXPECT_FALSE(image->lock_surface());
    EXPECT_EQ(image->lock_count, 0);
}

TEST_F(ImageTest, SurfacesAreMadeOnlyFromRealPixels) {
    DDInterface& display = display_in(platform::pixel_format_xrgb);
    {
        SCOPED_TRACE("translucent images stay in memory");
        auto glass = make_image(display, 2, 1, {0x80FFFFFF, 0xFF000000});
        EXPECT_FALSE(glass->ensure_surface());
        EXPECT_EQ(glass->surface, nullptr);
        glass->fill_rect(Kiln::Rect(1, 0, 1, 1), Kiln::Color(255, 0, 0), 0);
        EXPECT_EQ(glass->pixels()[1], 0xFFFF0000u);
    }
    {
        SCOPED_TRACE("a picture held only as the native table");
        auto image = make_image(display, 2, 1, {0xFF102030, 0xFFF0E0D0});
        image->drop_pixel_copy();  // no surface wanted: the memory purge
        ASSERT_EQ(image->argb_pixels, nullptr);
        ASSERT_NE(image->native_data, nullptr);
        ASSERT_TRUE(image->ensure_surface());
        EXPECT_EQ(surface_row(*image), (std::vector<std::uint32_t>{0x102030, 0xF0E0D0}));
    }
    {
        SCOPED_TRACE("a picture held only in palette form");
        auto image = make_image(display, 2, 1, {0xFF102030, 0xFFF0E0D0});
        ASSERT_TRUE(image->palettise());
        ASSERT_TRUE(image->ensure_surface());
        EXPECT_EQ(surface_row(*image), (std::vector<std::uint32_t>{0x102030, 0xF0E0D0}));
    }
    {
        SCOPED_TRACE("a surface that cannot be locked for its upload is not kept");
        auto image = make_image(display, 2, 1, {0xFF102030, 0xFFF0E0D0});
        platform::inject_dd_fault(platform::DDCall::Lock, platform::DDERR_SURFACEBUSY);
        EXPECT_FALSE(image->ensure_surface());
        EXPECT_EQ(image->surface, nullptr);
        EXPECT_TRUE(image->wants_surface);
        image->commit_pixels();  // the deferred step tries again
        ASSERT_NE(image->surface, nullptr);
        EXPECT_EQ(surface_row(*image), (std::vector<std::uint32_t>{0x102030, 0xF0E0D0}));
    }
    {
        SCOPED_TRACE("a new size drops the forms of the old one");
        auto image = make_image(display, 4, 4, std::vector<std::uint32_t>(16, 0xFF102030));
        ASSERT_TRUE(image->palettise());
        image->allocate(8, 8);
        const std::uint32_t* p = image->pixels();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[63], 0u);
        EXPECT_EQ(p[64], Kiln::MemoryImage::end_marker);
    }
    {
        SCOPED_TRACE("memory copies are dropped only for a surface really written");
        auto image = make_image(display, 2, 1, {0xFF102030, 0xFFF0E0D0});
        image->drop_memory_copies();  // no surface: the memory pixels are the picture
        EXPECT_NE(image->argb_pixels, nullptr);
        ASSERT_TRUE(image->ensure_surface());
        image->surface_written(false);
        EXPECT_NE(image->argb_pixels, nullptr);
        image->surface_written(true);
        EXPECT_EQ(image->argb_pixels, nullptr);
    }
}

TEST_F(ImageTest, PictureSurvivesEveryChangeOfHome) {
    DDInterface& display = display_in(platform::pixel_format_xrgb);
    const std::vector<std::uint32_t> picture{0xFF102030, 0x00000000, 0xFFF0E0D0, 0xFF405060};
    auto image = make_image(display, 2, 2, picture);
    auto expect_picture = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::uint32_t* p = image->pixels();
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            if (picture[i] >> 24 == 0)
                EXPECT_EQ(p[i] >> 24, 0u) << i;
            else
                EXPECT_EQ(p[i], picture[i]) << i;
        }
    };

    // The purge with a surface wanted leaves the surface as the only copy.
    ASSERT_TRUE(image->ensure_surface());
    image->drop_pixel_copy();
    EXPECT_EQ(image->argb_pixels, nullptr);
    EXPECT_EQ(image->palette_indices, nullptr);
    ASSERT_NE(image->surface, nullptr);
    image->commit_pixels();
    EXPECT_NE(image->surface, nullptr);
    expect_picture("after the purge");

    // Video memory and back: the next surface is in the other memory kind.
    platform::DirectDrawSurface* before = image->surface;
    image->set_video_memory(false);  // unchanged: nothing happens
    EXPECT_EQ(image->surface, before);
    image->set_video_memory(true);
    EXPECT_EQ(image->surface, nullptr);
    ASSERT_TRUE(image->ensure_surface());
    EXPECT_TRUE(image->surface->caps() & platform::DDSCAPS_VIDEOMEMORY);
    image->drop_memory_copies();
    expect_picture("in video memory");

    // Saving around a display re-initialisation: read back, released, made
    // again with its key.
    image->drop_memory_copies();
    image->drop_native_pixels();
    EXPECT_EQ(image->surface, nullptr);
    image->commit_pixels();
    ASSERT_NE(image->surface, nullptr);
    EXPECT_EQ(key_of(*image), image->surface->pixel(1, 0));
    image->drop_memory_copies();
    expect_picture("after the surfaces were made again");

    // Memory pixels changed: the surface is stale and goes.
    image->fill_rect(Kiln::Rect(0, 0, 1, 1), Kiln::Color(1, 2, 3), 0);
    EXPECT_EQ(image->surface, nullptr);
    EXPECT_EQ(image->pixels()[0], 0xFF010203u);

    // Display data dropped: surface released with the picture kept.
    ASSERT_TRUE(image->ensure_surface());
    image->drop_memory_copies();
    image->drop_derived_data();
    EXPECT_EQ(image->surface, nullptr);
    EXPECT_EQ(image->pixels()[0], 0xFF010203u);
}

TEST_F(ImageTest, ScreenImageKeepsItsSurfaceAndShowsWhatWasDrawn) {
    DDInterface& display = display_in(platform::pixel_format_565);
    DDImage* screen = display.screen_image();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->surface, display.draw_surface);
    EXPECT_EQ(screen->width, 640);
    Kiln::Graphics g(screen);
    g.set_color(Kiln::Color(255, 0, 0));
    g.fill_rect(10, 10, 20, 20);
    // Drawn in memory: the adopted surface stays and catches up before use.
    EXPECT_EQ(screen->surface, display.draw_surface);
    screen->drop_pixel_copy();
    screen->drop_native_pixels();
    screen->drop_derived_data();
    EXPECT_EQ(screen->surface, display.draw_surface);
    ASSERT_TRUE(display.redraw(nullptr));
    EXPECT_EQ(display.primary->pixel(15, 15), 0xF800u);
    EXPECT_EQ(display.primary->pixel(5, 5), 0u);
    EXPECT_EQ(window.shown, 1);
}

// A display picture is a memory image of a derived kind: drawn onto a memory
// image it gives the same pixels as a plain memory image holding the same
// picture (the blit tells plain memory images apart by their exact type and
// must still take the derived kind), tinted and untinted, normal and
// additive, onto opaque and translucent destinations; piece by piece and as
// a batch of pieces (a text line's glyphs).
TEST_F(ImageTest, DisplayPictureDrawnOntoAMemoryImageAsAPlainOne) {
    DDInterface& display = display_in(platform::pixel_format_xrgb);
    const std::vector<std::uint32_t> picture = {0xFF102030, 0x80F0E0D0, 0x00FFFFFF, 0x40304050,
                                                0xFFA0B0C0, 0xC0123456, 0x10FEDCBA, 0xFF000000};
    auto derived = make_image(display, 4, 2, picture);
    Kiln::MemoryImage plain(nullptr);
    plain.set_pixels(picture.data(), 4, 2, true);
    for (const std::uint32_t under : {0xFF405060u, 0x80405060u}) {
        for (const Kiln::Color& colour : {Kiln::white_color, Kiln::Color(200, 100, 50, 180)}) {
            for (const int mode : {Kiln::DRAW_MODE_NORMAL, Kiln::DRAW_MODE_ADDITIVE}) {
                const std::vector<std::uint32_t> before(6 * 4, under);
                Kiln::MemoryImage from_derived(nullptr), from_plain(nullptr);
                from_derived.set_pixels(before.data(), 6, 4, true);
                from_plain.set_pixels(before.data(), 6, 4, true);
                from_derived.copy_area(derived.get(), 1, 1, Kiln::Rect(0, 0, 4, 2), colour, mode);
                from_plain.copy_area(&plain, 1, 1, Kiln::Rect(0, 0, 4, 2), colour, mode);
                EXPECT_EQ(std::vector<std::uint32_t>(from_derived.pixels(), from_derived.pixels() + 24),
                          std::vector<std::uint32_t>(from_plain.pixels(), from_plain.pixels() + 24))
                    << std::hex << under << " mode " << mode << " red " << std::dec << colour.red;
                EXPECT_NE(from_plain.pixels()[7], under) << "the blit drew nothing";

                // Overlapping pieces, one cut by the destination's edge.
                const Kiln::AreaCopy pieces[] = {
                    {0, 0, Kiln::Rect(1, 0, 3, 2)}, {2, 1, Kiln::Rect(0, 0, 4, 2)}, {4, 3, Kiln::Rect(0, 1, 4, 1)}};
                from_derived.copy_areas(derived.get(), pieces, 3, colour, mode);
                from_plain.copy_areas(&plain, pieces, 3, colour, mode);
                EXPECT_EQ(std::vector<std::uint32_t>(from_derived.pixels(), from_derived.pixels() + 24),
                          std::vector<std::uint32_t>(from_plain.pixels(), from_plain.pixels() + 24))
                    << "pieces, " << std::hex << under << " mode " << mode << " red " << std::dec << colour.red;
            }
        }
    }
}
