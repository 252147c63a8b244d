/*
 * Tests how a memory image keeps one picture in several forms (ARGB pixels, palette with indices,
 * native copy, texture) and turns one into another on request. The call to pixels() is the hinge:
 * it returns the ARGB array and rebuilds it from a remaining form when it is gone, so checks on
 * the stored forms have to come before it. After writing through that pointer the tests call
 * bits_changed(), and alpha flags and run tables are then derived from the new contents. A fake
 * host stands in for the display where registration, textures or purging matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "tests/framework/graphics/fake_host.h"

using Kiln::MemoryImage;
using kiln_test::fake_texture;
using kiln_test::FakeGraphicsHost;
using kiln_test::fill_image;
using kiln_test::ScopedGraphicsHost;

namespace {

// Reads through pixels(), so the call can itself rebuild the ARGB array and give up the palette
// form; look at palette or argb_pixels before using it. The end marker behind the last pixel is
// not copied.
std::vector<std::uint32_t> pixel_vector(MemoryImage& image) {
    const std::uint32_t* p = image.pixels();
    return std::vector<std::uint32_t>(p, p + image.pixel_count());
}

// Widens the bytes to int so that they compare with the int lists below and a failure prints
// numbers, not characters.
std::vector<int> run_bytes(const std::uint8_t* table, std::size_t count) {
    return std::vector<int>(table, table + count);
}

}  // namespace

TEST(ImageTest, CellsAndCopies) {
    MemoryImage image(nullptr);
    image.allocate(100, 60);
    image.rows = 2;
    image.columns = 4;
    // Cells are numbered row by row: 5 in a grid of 4 columns is column 1, row 1. A cell is 100 /
    // 4 = 25 wide and 60 / 2 = 30 high, which puts it at (25, 30).
    EXPECT_EQ(image.cell_rect(5), Kiln::Rect(25, 30, 25, 30));
    EXPECT_EQ(image.cell_rect_at(3, 1), Kiln::Rect(75, 30, 25, 30));

    image.path = "images/x.png";
    image.animation = std::make_unique<Kiln::ImageAnimation>();
    image.animation->frame_map = {2, 1, 0};
    MemoryImage copy(image);
    EXPECT_EQ(copy.path, "");  // the path stays with the original
    EXPECT_EQ(copy.rows, 2);
    EXPECT_EQ(copy.columns, 4);
    ASSERT_NE(copy.animation, nullptr);
    // The copy has to own a separate animation with equal contents, because each image holds its
    // animation in a unique pointer.
    EXPECT_NE(copy.animation.get(), image.animation.get());
    EXPECT_EQ(copy.animation->frame_map, (std::vector<int>{2, 1, 0}));

    // A grid of no cells must not divide by zero.
    image.columns = 0;
    EXPECT_EQ(image.cell_rect(3).width, 100);
}

TEST(MemoryImageTest, RegistersWithItsApplication) {
    // Declared before the images so that it outlives them: they unregister from it when they are
    // destroyed.
    FakeGraphicsHost host;
    ScopedGraphicsHost scoped(&host);
    {
        MemoryImage image;
        EXPECT_EQ(image.app, &host);
        MemoryImage copy(image);
        EXPECT_EQ(host.live, (std::set<MemoryImage*>{&image, &copy}));
        copy.texture = fake_texture();
    }
    EXPECT_TRUE(host.live.empty());
    EXPECT_EQ(host.texture_releases, 1);  // unregistering released the copy's texture
    // An explicit null application overrides the installed host, so this image is not entered in
    // the live set.
    MemoryImage unregistered(nullptr);
    EXPECT_TRUE(host.live.empty());
}

TEST(MemoryImageTest, PixelsOnDemand) {
    MemoryImage image(nullptr);
    // Even an image without a size returns a readable array, which holds just the end marker.
    const std::uint32_t* empty = image.pixels();
    EXPECT_EQ(empty[0], MemoryImage::end_marker);

    image.allocate(4, 4);
    // A new allocation reports both kinds of alpha before any scan has looked at the pixels.
    EXPECT_TRUE(image.has_transparency);
    EXPECT_TRUE(image.has_translucency);
    const std::uint32_t* p = image.pixels();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0u);
    // The array is one word longer than the picture: 16 pixels at 0 to 15, then the marker at 16.
    EXPECT_EQ(p[16], MemoryImage::end_marker);
}

TEST(MemoryImageTest, AlphaScan) {
    struct Case {
        std::initializer_list<std::uint32_t> pixels;
        bool transparency, translucency;
    };
    // Transparency means that some pixel has alpha 0, translucency that some pixel has alpha 1 to
    // 254. The last case takes both ends of that range, 0x01 and 0xFE, and the third shows that
    // alpha 0 alone does not count as translucent.
    const Case cases[] = {
        {{0x00000000, 0x80FFFFFF, 0xFFFFFFFF}, true, true},
        {{0xFF000000, 0xFF102030, 0xFFFFFFFF}, false, false},
        {{0xFF000000, 0x00102030, 0xFFFFFFFF}, true, false},
        {{0xFF000000, 0x01102030, 0xFEFFFFFF}, false, true},
    };
    for (const Case& c : cases) {
        MemoryImage image(nullptr);
        fill_image(image, 3, 1, c.pixels);
        image.scan_alpha_after_change();
        EXPECT_EQ(image.has_transparency, c.transparency);
        EXPECT_EQ(image.has_translucency, c.translucency);
    }

    MemoryImage forced(nullptr);
    fill_image(forced, 3, 1, {0x00000000, 0x80FFFFFF, 0xFFFFFFFF});
    // Forced flags win over the contents: these pixels would set both flags, yet the scan changes
    // neither and stays pending.
    forced.force_alpha_flags(false, false);
    forced.scan_alpha_after_change();
    EXPECT_FALSE(forced.has_transparency);
    EXPECT_FALSE(forced.has_translucency);
    EXPECT_TRUE(forced.alpha_scan_pending);
}

TEST(MemoryImageTest, PalettiseAtMost256Colours) {
    // The counts sit on the limit: 256 colours still fit byte indices, 257 do not.
    for (int colours : {1, 256, 257}) {
        MemoryImage image(nullptr);
        image.allocate(300, 1);
        std::uint32_t* p = image.pixels();
        // Multiplying by 977 spreads the colours but keeps them distinct. The largest value, 256 *
        // 977 = 250112, stays below 2^24, so it cannot run into the alpha byte.
        for (int i = 0; i < 300; ++i) p[i] = 0xFF000000u | std::uint32_t((i % colours) * 977);
        image.bits_changed();
        // Taken before palettise(), since success drops the ARGB array and reading the pixels
        // afterwards would undo the palette form.
        const std::vector<std::uint32_t> before = pixel_vector(image);

        const bool ok = image.palettise();
        // The four checks belong together: success swaps the ARGB array for a palette, failure
        // leaves the array in place and no palette behind.
        EXPECT_EQ(ok, colours <= 256) << colours;
        EXPECT_EQ(image.palettised, ok);
        EXPECT_EQ(image.argb_pixels == nullptr, ok);
        EXPECT_EQ(image.palette != nullptr, ok);
        if (ok) {
            // Indices follow first appearance; unused entries exist but are
            // opaque, so the palette's alpha scan still sees an opaque picture.
            EXPECT_EQ(image.palette_indices[0], 0);
            EXPECT_EQ(image.palette_indices[1], colours > 1 ? 1 : 0);
            image.bits_changed();
            image.scan_alpha_after_change();
            EXPECT_FALSE(image.has_transparency);
            EXPECT_FALSE(image.has_translucency);
        }
        EXPECT_EQ(pixel_vector(image), before);
        EXPECT_EQ(image.palette, nullptr);  // pixels() turned the palette form back
    }
}

TEST(MemoryImageTest, AlphaRunTable) {
    MemoryImage row(nullptr);
    fill_image(row, 6, 2,
               {0x00000000, 0x00FFFFFF, 0x00123456, 0xFF000000, 0xFFFFFFFF, 0x64000000,  //
                0xFF000000, 0x80000000, 0x80000000, 0x80000000, 0x00000000, 0x00000000});
    // Each byte tells how many pixels of the same kind (transparent, translucent or opaque) follow
    // in the row, counting its own. In the first row three pixels of alpha 0 give 3, 2, 1 although
    // their colours differ, two opaque ones give 2, 1 and the translucent one gives 1.
    EXPECT_EQ(run_bytes(row.alpha_runs(), 12), (std::vector<int>{3, 2, 1, 2, 1, 1, 1, 3, 2, 1, 2, 1}));

    // The same from the palette form.
    ASSERT_TRUE(row.palettise());
    EXPECT_EQ(run_bytes(row.alpha_runs(), 12), (std::vector<int>{3, 2, 1, 2, 1, 1, 1, 3, 2, 1, 2, 1}));

    MemoryImage long_run(nullptr);
    long_run.allocate(300, 1);
    std::fill_n(long_run.pixels(), 300, 0xFFFFFFFFu);
    long_run.bits_changed();
    // A byte cannot hold 300, so the length is capped at 255. Pixel 45 has exactly 300 - 45 = 255
    // left, and from pixel 46 on the true count fits.
    const std::uint8_t* runs = long_run.alpha_runs();
    EXPECT_EQ(runs[0], 255);
    EXPECT_EQ(runs[45], 255);
    EXPECT_EQ(runs[46], 254);
    EXPECT_EQ(runs[297], 3);
    EXPECT_EQ(runs[299], 1);

    MemoryImage column(nullptr);
    fill_image(column, 1, 3, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // Runs stop at the end of a row, so three equal pixels below each other are three runs of 1.
    EXPECT_EQ(run_bytes(column.alpha_runs(), 3), (std::vector<int>{1, 1, 1}));
}

TEST(MemoryImageTest, AdditiveRunTable) {
    MemoryImage image(nullptr);
    // Alpha 0 premultiplies any colour to black.
    fill_image(image, 5, 1, {0xFF000000, 0x00FFFFFF, 0xFF010000, 0x80FFFFFF, 0xFF000000});
    // Here the kinds are black and not black after premultiplying: two black pixels give 2, 1, two
    // coloured ones 2, 1, and the last black one 1.
    EXPECT_EQ(run_bytes(image.additive_runs(Kiln::xrgb8888_format), 5), (std::vector<int>{2, 1, 2, 1, 1}));
}

TEST(MemoryImageTest, NativeFormatConversions) {
    const Kiln::PixelFormat rgb565{0xF800, 0x07E0, 0x001F, 5, 6, 5, 11, 5, 0};
    struct Case {
        std::uint32_t pixel;
        Kiln::PixelFormat format;
        std::uint32_t native;
        std::uint32_t back;
    };
    // For 0x80FF8040 the red is 255 * 129 >> 8 = 128, and going back 128 * 256 / 129 = 254, so a
    // round trip through a translucent pixel can lose one step per channel. In the 565 row the
    // alpha stays in the top byte and the missing low bits come back as zeros, hence F8, FC, F8.
    const Case cases[] = {
        {0xFF123456, Kiln::xrgb8888_format, 0xFF123456, 0xFF123456},  // opaque: exact both ways
        {0x80FF8040, Kiln::xrgb8888_format, 0x80804020, 0x80FE7F3F},  // premultiplied by 129/256
        {0x00FFFFFF, Kiln::xrgb8888_format, 0x00000000, 0x00000000},
        {0xFFFFFFFF, rgb565, 0xFF00FFFF, 0xFFF8FCF8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kiln::to_native(c.pixel, c.format), c.native) << std::hex << c.pixel;
        EXPECT_EQ(Kiln::from_native(c.native, c.format), c.back) << std::hex << c.pixel;
    }

    MemoryImage image(nullptr);
    fill_image(image, 2, 1, {0xFF123456, 0x80FF8040});
    const std::uint32_t* native = image.native_pixels(Kiln::xrgb8888_format);
    EXPECT_EQ(native[0], 0xFF123456u);
    EXPECT_EQ(native[1], 0x80804020u);
}

TEST(MemoryImageTest, PurgeAndRebuild) {
    FakeGraphicsHost host;
    // Without 3D the purge keeps the native copy and rebuilds from it.
    MemoryImage image(&host);
    fill_image(image, 2, 1, {0xFF123456, 0xFF654321});
    image.drop_pixel_copy();
    EXPECT_TRUE(image.purge_requested);
    EXPECT_EQ(image.argb_pixels, nullptr);
    ASSERT_NE(image.native_data, nullptr);
    // Comes back exactly because both pixels are opaque, and the native conversion is lossless for
    // those in this format.
    EXPECT_EQ(pixel_vector(image), (std::vector<std::uint32_t>{0xFF123456, 0xFF654321}));

    // A palette image with a texture keeps only its 256-word native palette;
    // rebuilding must not read that as one word per pixel.
    MemoryImage palettised(&host);
    // 400 pixels are more than the 256 palette words, so a rebuild that took one word per pixel
    // would run past the end.
    palettised.allocate(20, 20);
    std::fill_n(palettised.pixels(), 400, 0xFF00FF00u);
    palettised.bits_changed();
    ASSERT_TRUE(palettised.palettise());
    palettised.texture = fake_texture();
    palettised.drop_pixel_copy();
    EXPECT_EQ(palettised.palette, nullptr);
    // The host's own read-back value, not the green written above, shows that the pixels came from
    // the texture.
    EXPECT_EQ(pixel_vector(palettised), std::vector<std::uint32_t>(400, host.read_back_value));

    // With 3D the purge needs a texture and the pixels come back from it.
    host.three_d = true;
    MemoryImage textured(&host);
    fill_image(textured, 2, 2, {1, 2, 3, 4});
    textured.drop_pixel_copy();
    EXPECT_NE(textured.argb_pixels, nullptr);  // no texture: nothing dropped
    textured.texture = fake_texture();
    textured.drop_pixel_copy();
    EXPECT_EQ(textured.argb_pixels, nullptr);
    // When the texture cannot be read, pixels() still returns a full array, filled with zeros.
    host.read_back_ok = false;
    EXPECT_EQ(pixel_vector(textured), std::vector<std::uint32_t>(4, 0u));

    // commit_pixels palettises and purges again after a rebuild.
    host.three_d = false;
    MemoryImage committed(&host);
    fill_image(committed, 2, 1, {0xFF000001, 0xFF000002});
    ASSERT_TRUE(committed.palettise());
    committed.drop_pixel_copy();
    // Rebuilds the ARGB array and so leaves the palette form; commit_pixels() then has to restore
    // both the palette and the purge.
    committed.pixels();
    committed.commit_pixels();
    EXPECT_NE(committed.palette, nullptr);
    EXPECT_NE(committed.native_data, nullptr);
}

TEST(MemoryImageTest, AllocateWithNewSizeDropsOldRepresentations) {
    FakeGraphicsHost host;
    MemoryImage image(&host);
    fill_image(image, 2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    ASSERT_TRUE(image.palettise());

    // The same size keeps the palette form: the pixels come back from it.
    image.allocate(2, 2);
    EXPECT_EQ(pixel_vector(image), (std::vector<std::uint32_t>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}));

    // Needed again because reading the pixels just above turned the palette form back.
    ASSERT_TRUE(image.palettise());
    image.texture = fake_texture();
    // With another size the palette and the texture no longer match the picture, so both go and
    // the new pixels start at zero.
    image.allocate(8, 8);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.texture, nullptr);
    EXPECT_EQ(host.texture_releases, 1);
    EXPECT_EQ(pixel_vector(image), std::vector<std::uint32_t>(64, 0u));
    EXPECT_EQ(image.pixels()[64], MemoryImage::end_marker);
}

TEST(MemoryImageTest, SetPixelsAndCopies) {
    MemoryImage image(nullptr);
    const std::uint32_t source[] = {0x00000000, 0x80FFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000};
    image.set_pixels(source, 3, 2, true);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels()[6], MemoryImage::end_marker);
    EXPECT_TRUE(image.has_transparency);
    EXPECT_TRUE(image.has_translucency);
    const int changes = image.change_count;
    // Passing the image its own array must be recognised by its address, and change_count shows
    // that no change is recorded.
    image.set_pixels(image.pixels(), 3, 2, true);  // its own array: nothing
    EXPECT_EQ(image.change_count, changes);

    // A copy of an image that holds only its native copy leaves the original
    // as it was and gets pixels of its own.
    MemoryImage purged(nullptr);
    fill_image(purged, 2, 1, {0xFF010203, 0xFF040506});
    purged.drop_pixel_copy();
    ASSERT_EQ(purged.argb_pixels, nullptr);
    MemoryImage copy(purged);
    // Copying may not rebuild the pixels inside the source; only the copy receives an ARGB array,
    // next to native data with the same contents.
    EXPECT_EQ(purged.argb_pixels, nullptr);
    ASSERT_NE(copy.argb_pixels, nullptr);
    EXPECT_EQ(pixel_vector(copy), (std::vector<std::uint32_t>{0xFF010203, 0xFF040506}));
    EXPECT_EQ(copy.native_data[1], purged.native_data[1]);
}
