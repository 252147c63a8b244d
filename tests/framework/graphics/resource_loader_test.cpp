// Resource loading: whole groups and one resource per call, images with
// alpha images and alpha grids, sounds in the sound manager's slots, system,
// image and referenced fonts, lookups, the throwing lookups and unloading.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "framework/graphics/sys_font.h"
#include "tests/framework/graphics/font_test_support.h"
#include "tests/support/test_support.h"

using Kiln::ResourceLoader;
using Kiln::ResourceManagerException;

namespace {

// Gives each test a folder, host and loader of its own. The loader is declared after the host
// because it is built with the host's address, and it is therefore also destroyed first.
class ResourceLoaderTest : public ::testing::Test {
protected:
    kiln_test::TempDir dir;
    Kiln::StandaloneResourceHost host;
    ResourceLoader loader{&host};

    void SetUp() override {
        // The last colour argument is a base to which the pixel's index modulo 7 is added, so
        // neighbouring pixels differ and a misplaced one shows up in the alpha checks below.
        kiln_test::write_test_png(dir.file("one.png"), 8, 4, 0xFF102030, 7);
        kiln_test::write_test_png(dir.file("three.png"), 4, 4, 0xFF405060, 7);
        // The content does not matter, because the standalone host accepts this file as a sound
        // although it holds plain text; a file that is not there does fail.
        kiln_test::write_file(dir.file("click.ogg"), "not really a sound");
    }
    // Reads a manifest whose paths are relative to the test folder.
    void read(const std::string& resources) {
        // The default path is put in front of the relative paths, which is why the expected error
        // texts contain the full name from dir.file().
        kiln_test::write_file(dir.file("resources.xml"),
                              "<ResourceManifest>\n<Resources id=\"Main\">\n<SetDefaults path=\"" + dir.path() +
                                  "\"/>\n" + resources + "</Resources>\n</ResourceManifest>\n");
        // A failed ASSERT leaves just this helper, not the test that called it, so the test would
        // carry on with an unread manifest.
        ASSERT_TRUE(loader.read_manifest_file(dir.file("resources.xml"))) << loader.get_error_text();
    }
};

TEST_F(ResourceLoaderTest, AGroupWithAMissingImageStopsThereAndIsNotMarked) {
    read("<Image id=\"a\" path=\"one.png\"/><Image id=\"b\" path=\"missing.png\"/><Image id=\"c\" path=\"three.png\"/>");
    EXPECT_EQ(loader.count_group_resources("Main"), 3);
    // Resources load in manifest order: a succeeds, b fails and c is not tried.
    EXPECT_FALSE(loader.load_group("Main"));
    EXPECT_EQ(loader.get_error_text(), "Failed to load image: " + dir.file("missing.png"));
    EXPECT_TRUE(loader.image_handle_by_id("a"));
    EXPECT_FALSE(loader.image_handle_by_id("c"));
    EXPECT_FALSE(loader.is_group_loaded("Main"));
    // A failure blocks the loader until the group is started again.
    EXPECT_FALSE(loader.load_next_resource());
    EXPECT_FALSE(loader.image_handle_by_id("c"));

    Kiln::MemoryImage* first = loader.image_handle_by_id("a").image();
    // Starting the group again clears the block but keeps what was loaded: a still has the same
    // image object, and the load stops at b once more.
    EXPECT_FALSE(loader.load_group("Main"));
    EXPECT_EQ(loader.image_handle_by_id("a").image(), first);
    EXPECT_EQ(loader.get_error_text(), "Failed to load image: " + dir.file("missing.png"));

    // One resource per call, as a loading screen drives it.
    loader.start_loading_group("Main");
    EXPECT_FALSE(loader.had_error());
    // The image a is still held from before, so the first call already meets b. A false result
    // alone does not tell failure from completion; had_error() does.
    EXPECT_FALSE(loader.load_next_resource());  // a is loaded, b fails
    EXPECT_TRUE(loader.had_error());
}

TEST_F(ResourceLoaderTest, LookupsLoadOnDemandOrThrow) {
    read("<Image id=\"a\" path=\"one.png\" rows=\"2\" cols=\"2\" anim=\"loop\" framedelay=\"5\" a8r8g8b8=\"\" nopal=\"\"/>"
         "<Image id=\"p\" path=\"!program\"/>");
    try {
        // The throwing lookups do not load anything. The manifest lists a, but it has not been
        // loaded yet, so it counts as not found.
        loader.image_or_throw("a");
        ADD_FAILURE() << "no exception";
    } catch (const ResourceManagerException& e) {
        EXPECT_EQ(e.message, "Image resource not found: a");
    }
    // The first error stays the message of later throws.
    EXPECT_THROW(loader.sound_or_throw("nothing"), ResourceManagerException);
    try {
        loader.font_or_throw("nothing");
    } catch (const ResourceManagerException& e) {
        EXPECT_EQ(e.message, "Image resource not found: a");
    }

    // This lookup loads the image on demand, even after the errors above, and from then on the
    // throwing lookup finds the same object.
    Kiln::SharedImageHandle a = loader.image_by_id("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.image(), loader.image_or_throw("a").image());
    EXPECT_EQ(a.image()->rows, 2);
    EXPECT_EQ(a.image()->columns, 2);
    ASSERT_TRUE(a.image()->animation);
    // The frame count is 2, not the 4 cells of the whole grid.
    EXPECT_EQ(a.image()->animation->frame_count, 2);
    EXPECT_EQ(a.image()->texture_flags, 8);
    // The picture has few enough colours for a palette; the nopal attribute keeps it in its ARGB
    // form.
    EXPECT_FALSE(a.image()->palettised);

    EXPECT_FALSE(loader.image_by_id("p"));
    EXPECT_FALSE(loader.image_by_id("unknown"));
    EXPECT_EQ(loader.count_group_resources("Main"), 1);
    EXPECT_EQ(loader.count_group_resources(""), 2);
    loader.start_loading_group("Main");
    EXPECT_FALSE(loader.load_next_resource());  // nothing left to load: "!program" is never loaded
    // False without an error means that the group is finished: a was loaded by its lookup and p is
    // passed over.
    EXPECT_FALSE(loader.had_error());
}

TEST_F(ResourceLoaderTest, UnloadingReleasesByExactGroupName) {
    read("<Image id=\"a\" path=\"one.png\"/><Sound id=\"s\" path=\"click.ogg\" volume=\"0.5\" pan=\"-20\"/>"
         "<Font id=\"f\" path=\"!sys:DejaVu Sans\" size=\"10\"/>");
    // Loading a group and asking for its mark ignore case, so "main" and "MAIN" both mean "Main".
    // Releasing resources compares the name exactly, and the two unload calls below show the
    // difference.
    ASSERT_TRUE(loader.load_group("main"));
    EXPECT_TRUE(loader.is_group_loaded("MAIN"));
    // The lookup returns the slot number, which indexes the host's tables of files, volumes and
    // pans.
    const int slot = loader.sound_or_throw("s");
    EXPECT_EQ(host.sound_files[slot], dir.file("click.ogg"));
    EXPECT_EQ(host.sound_volumes[slot], 0.5);
    EXPECT_EQ(host.sound_pans[slot], -20);
    // The "!sys:" prefix in the path selects a system font instead of a descriptor file.
    ASSERT_NE(dynamic_cast<Kiln::SysFont*>(loader.font_or_throw("f")), nullptr);

    loader.unload_group("main");  // another case: the mark goes, nothing is released
    EXPECT_FALSE(loader.is_group_loaded("Main"));
    EXPECT_TRUE(loader.image_handle_by_id("a"));
    EXPECT_NE(loader.font_or_null_by_id("f"), nullptr);

    loader.unload_group("Main");
    EXPECT_FALSE(loader.image_handle_by_id("a"));
    EXPECT_EQ(loader.font_or_null_by_id("f"), nullptr);
    // An empty file name marks the slot as free for another sound.
    EXPECT_TRUE(host.sound_files[slot].empty());
    EXPECT_TRUE(loader.load_group("Main"));  // the records stay and load again
    EXPECT_TRUE(loader.image_handle_by_id("a"));
}

TEST_F(ResourceLoaderTest, TheTwoHundredAndFiftySeventhSoundFindsNoSlot) {
    std::string sounds;
    // There are 256 slots, 0 to 255, so s0 to s255 fill them and s256 is the first without one.
    // The missing file after it is not reached, and the error therefore speaks of slots, not of a
    // file.
    for (int i = 0; i < 257; ++i) sounds += "<Sound id=\"s" + std::to_string(i) + "\" path=\"click.ogg\"/>";
    sounds += "<Sound id=\"t\" path=\"missing.ogg\"/>";
    read(sounds);
    EXPECT_FALSE(loader.load_group("Main"));
    EXPECT_EQ(loader.get_error_text(), "Out of free sound ids");
    EXPECT_EQ(loader.sound_or_throw("s255"), 255);

    // A second loader on the same host shares its sound slots but keeps its own records and its
    // own error text.
    ResourceLoader other(&host);
    kiln_test::write_file(dir.file("one_sound.xml"),
                          "<ResourceManifest><Resources id=\"G\"><Sound id=\"t\" path=\"" + dir.file("missing.ogg") +
                              "\"/></Resources></ResourceManifest>");
    ASSERT_TRUE(other.read_manifest_file(dir.file("one_sound.xml")));
    // Frees the slots although the group never finished loading. It has to happen before the other
    // loader starts, so that its sound gets a slot and fails because of the missing file.
    loader.unload_group("Main");
    EXPECT_FALSE(other.load_group("G"));
    EXPECT_EQ(other.get_error_text(), "Failed to load sound: " + dir.file("missing.ogg"));
}

TEST_F(ResourceLoaderTest, AlphaImagesAndAlphaGrids) {
    // The sheet is cut into 4 x 2 cells of 100 / 4 by 50 / 2 pixels, that is 25 x 25. cell.png
    // matches this exactly, and wide_cell.png is one pixel too wide.
    kiln_test::write_test_png(dir.file("sheet.png"), 100, 50, 0xFF808080, 7);
    kiln_test::write_test_png(dir.file("cell.png"), 25, 25, 0xFF000010, 7);
    kiln_test::write_test_png(dir.file("wide_cell.png"), 26, 25, 0xFF000010, 7);
    kiln_test::write_test_png(dir.file("mask.png"), 8, 4, 0xFF000040, 7);
    read("<Image id=\"grid\" path=\"sheet.png\" rows=\"2\" cols=\"4\" alphagrid=\"cell.png\" nopal=\"\"/>"
         "<Image id=\"masked\" path=\"one.png\" alphaimage=\"mask.png\" nopal=\"\"/>");
    ASSERT_TRUE(loader.load_group("Main")) << loader.get_error_text();
    Kiln::MemoryImage* sheet = loader.image_handle_by_id("grid").image();
    // The coordinates lie on both sides of a cell border. Pixel (99, 49) falls on (24, 24) of its
    // cell, index 24 * 25 + 24 = 624, and 624 % 7 = 1, so its alpha is 0x11; pixel (25, 25) starts
    // a new cell and gets 0x10.
    const std::uint32_t* p = sheet->pixels();
    // Every cell takes the grid's blue channel at the same place as alpha.
    for (int y : {0, 24, 25, 49})
        for (int x : {0, 24, 25, 99}) EXPECT_EQ(p[y * 100 + x] >> 24, 0x10u + std::uint32_t((y % 25 * 25 + x % 25) % 7)) << x << "," << y;
    Kiln::MemoryImage* masked = loader.image_handle_by_id("masked").image();
    // Pixel 9 of the mask has blue 0x40 + 9 % 7 = 0x42. The mask's own alpha is 0xFF, so the value
    // must come from the blue channel.
    EXPECT_EQ(masked->pixels()[9] >> 24, 0x40u + 2);

    struct Case {
        const char* element;
        std::string error;
    };
    const Case cases[] = {
        {"<Image id=\"g\" path=\"sheet.png\" rows=\"2\" cols=\"4\" alphagrid=\"wide_cell.png\"/>",
         "GridAlphaImage size mismatch between " + dir.file("sheet.png") + " and " + dir.file("wide_cell.png")},
        {"<Image id=\"g\" path=\"sheet.png\" alphaimage=\"mask.png\"/>",
         "AlphaImage size mismatch between " + dir.file("sheet.png") + " and " + dir.file("mask.png")},
        {"<Image id=\"g\" path=\"sheet.png\" alphaimage=\"none.png\"/>", "Failed to load image: " + dir.file("none.png")},
    };
    for (const Case& c : cases) {
        Kiln::StandaloneResourceHost fresh;  // a new cache, so that the image is made by this load
        ResourceLoader one(&fresh);
        kiln_test::write_file(dir.file("case.xml"), "<ResourceManifest><Resources id=\"G\"><SetDefaults path=\"" +
                                                        dir.path() + "\"/>" + c.element +
                                                        "</Resources></ResourceManifest>");
        ASSERT_TRUE(one.read_manifest_file(dir.file("case.xml"))) << one.get_error_text();
        EXPECT_FALSE(one.load_group("G")) << c.element;
        EXPECT_EQ(one.get_error_text(), c.error);
        // The main picture is readable in each case, but a failed alpha step leaves the resource
        // without an image.
        EXPECT_FALSE(one.image_handle_by_id("g"));
    }
}

TEST_F(ResourceLoaderTest, ImageFontsWidthTablesReferencesAndTags) {
    // Both layers give a width for 'a', 3 in Main and 9 in Bold, so the measured width tells
    // whether the tagged layer is active.
    kiln_test::write_file(dir.file("font.txt"),
                          "CreateLayer Main; LayerSetImage Main 'three.png'; LayerSetCharWidths Main ('a') (3);"
                          "CreateLayer Bold; LayerRequireTags Bold ('BOLD'); LayerSetCharWidths Bold ('a') (9);");
    kiln_test::write_file(dir.file("widths.txt"), "2 4 a 4");
    kiln_test::write_file(dir.file("broken.txt"), "Nonsense;");
    read("<Font id=\"early\" path=\"!ref:plain\"/>"
         "<Font id=\"plain\" path=\"font.txt\" tags=\"bold, \titalic\"/>"
         "<Font id=\"late\" path=\"!ref:plain\"/>"
         "<Font id=\"table\" path=\"widths.txt\" image=\"" + dir.file("three.png") + "\"/>"
         "<Font id=\"broken\" path=\"broken.txt\"/>");
    // The reference early comes before its target in the manifest. Nothing loads the target for
    // it, so the group stops at once and plain stays unloaded.
    EXPECT_FALSE(loader.load_group("Main"));
    EXPECT_EQ(loader.get_error_text(), "Ref font not found: plain");
    EXPECT_EQ(loader.font_or_null_by_id("plain"), nullptr);

    auto* plain = dynamic_cast<Kiln::ImageFont*>(loader.font_by_id("plain"));
    ASSERT_NE(plain, nullptr);
    // Tags are split at commas, spaces and tabs and stored in upper case, which lets "bold"
    // satisfy the layer that requires BOLD.
    EXPECT_EQ(plain->tags, (std::vector<std::wstring>{L"BOLD", L"ITALIC"}));
    // The wider layer decides: 9, not 3 and not the sum of 12.
    EXPECT_EQ(plain->string_width(std::string("a")), 9);

    Kiln::Font* late = loader.font_by_id("late");
    ASSERT_NE(late, nullptr);
    // A reference yields a font object of its own, not the target's pointer, yet it measures with
    // the same active layers: 2 * 9 = 18.
    EXPECT_NE(late, plain);
    EXPECT_EQ(late->string_width(std::string("aa")), 18);

    auto* table = dynamic_cast<Kiln::ImageFont*>(loader.font_by_id("table"));
    ASSERT_NE(table, nullptr);
    // The table lists just the lower-case letter, yet 'A' is measured at 4 as well; the 2 in the
    // middle is the space.
    EXPECT_EQ(table->string_width(std::string("A a")), 4 + 2 + 4);
    // The records are stored by their common base type. The cast holds because entries of
    // font_records() are font resources.
    EXPECT_NE(loader.font_image_of(static_cast<const Kiln::ResourceManager::FontRes&>(
                  *loader.font_records().at("table"))),
              nullptr);

    // Now that its target is loaded, the early reference loads too; the
    // broken descriptor fails after showing its own error box.
    loader.start_loading_group("Main");
    EXPECT_TRUE(loader.load_next_resource());
    EXPECT_NE(loader.font_or_null_by_id("early"), nullptr);
    // Runs through the remaining fonts in manifest order until broken, the last one, makes the
    // call return false.
    while (loader.load_next_resource()) {
    }
    EXPECT_EQ(loader.get_error_text(), "Failed to load font: " + dir.file("broken.txt"));
    EXPECT_EQ(loader.font_or_null_by_id("broken"), nullptr);
    ASSERT_EQ(host.error_boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the message begins with this text.
    EXPECT_EQ(host.error_boxes[0].rfind("Font Descriptor Error in " + dir.file("broken.txt"), 0), 0u);
}

TEST_F(ResourceLoaderTest, WithoutAnApplicationImagesStillLoadAndSoundsFail) {
    // Built without a host, so there is no sound manager to ask for a slot.
    ResourceLoader bare;
    kiln_test::write_file(dir.file("bare.xml"), "<ResourceManifest><Resources id=\"G\"><SetDefaults path=\"" +
                                                     dir.path() + "\"/><Image id=\"a\" path=\"one.png\"/>"
                                                     "<Sound id=\"s\" path=\"click.ogg\"/></Resources></ResourceManifest>");
    ASSERT_TRUE(bare.read_manifest_file(dir.file("bare.xml")));
    EXPECT_FALSE(bare.load_group("G"));
    ASSERT_TRUE(bare.image_handle_by_id("a"));
    EXPECT_EQ(bare.image_handle_by_id("a").image()->width, 8);
    // The file does exist; without a host the failure is reported in the same words as a missing
    // file, and the image loaded before it stays available.
    EXPECT_EQ(bare.get_error_text(), "Failed to load sound: " + dir.file("click.ogg"));
}

}  // namespace
