// The per-owner picture cache: each name loaded once, failures kept.
#include <gtest/gtest.h>

#include "Core/objs_data_reader.h"
#include "gui/base/image_cache.h"
#include "tests/gui/gui_test_support.h"
#include "platform/paths.h"
#include "tests/tovik/log_capture.h"

namespace {

using tovik::game::ImageCache;
using namespace gui_test;

// Drives the cache through loading, forgetting and failing lookups over small pictures that SetUp
// writes, with interface pictures in one folder and object and shadow pictures under another that
// the configuration names. A name stays in the cache whether its load succeeded or failed, so
// contains answers true for failures too, and it takes forget_image or clear to drop it. The
// captured channels show how often something was reported, since a lookup answered from the cache
// adds no text.
class ImageCacheTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        set_config("data/@objects_images_folder", "gui/objects");
        write_picture("data/gui/panel.png", 3, 2, 0xFF102030u);
        write_picture("gui/objects/cup.png", 2, 2, 0xFF405060u);
        write_picture("gui/objects/shadows/cup_sh.png", 2, 1, 0x80000000u);
        make_skins("");
    }
};

TEST_F(ImageCacheTest, InterfacePicturesAreLoadedOnceAndKeptOutOfTheSkin) {
    ImageCache cache;
    EXPECT_FALSE(cache.contains("data/gui/panel"));
    const auto panel = cache.image("data/gui/panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width, 3);
    EXPECT_TRUE(cache.contains("data/gui/panel"));
    EXPECT_EQ(cache.image("data/gui/panel"), panel);
    EXPECT_EQ(tovik::kiln::skin().image_cache_size(), 0u);

    // Capturing starts after the load, so the text holds just what forgetting writes: nothing
    // while the name is held, then one failed check when the second call finds no entry left.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    cache.forget_image("data/gui/panel");
    EXPECT_FALSE(cache.contains("data/gui/panel"));
    EXPECT_EQ(errors.text(), "");
    cache.forget_image("data/gui/panel");
    EXPECT_EQ(errors.text(), "EXPECT: n == 1\n");
}

TEST_F(ImageCacheTest, AMissingPictureIsReportedOnceAndNotTriedAgain) {
    ImageCache cache;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    tovik_test::CapturedChannel infos(tovik::unnamed_info_channel());
    const auto missing = cache.image("data/gui/none", true);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(cache.contains("data/gui/none"));
    EXPECT_EQ(errors.text(), "EXPECT: Could not load image: data/gui/none\n");
    EXPECT_EQ(infos.text(), "current_directory = \"" + platform::current_folder() +
                                "\")\nFile::exists(data/gui/none.png)\n");

    // The file appearing later changes nothing: the failure is kept.
    write_picture("data/gui/none.png", 1, 1, 0xFFFFFFFFu);
    // The error text stays at one report because the kept failure answers this call, though the
    // file now exists. After clear the same name loads.
    EXPECT_FALSE(cache.image("data/gui/none", true));
    EXPECT_EQ(errors.text(), "EXPECT: Could not load image: data/gui/none\n");
    cache.clear();
    EXPECT_FALSE(cache.contains("data/gui/none"));
    EXPECT_TRUE(cache.image("data/gui/none"));
}

TEST_F(ImageCacheTest, ObjectPicturesAndShadowsAreCachedPerName) {
    tovik::game::core::ObjsDataReader reader;
    ImageCache cache;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_FALSE(cache.object_image("cup.png"));  // no reader yet: kept empty
    EXPECT_EQ(errors.text(), "EXPECT: m_objects_data\n");
    // Drops the empty result kept for cup.png; otherwise the lookup made after the reader is set
    // would still get that failure.
    cache.clear();

    cache.set_objects_data(&reader);
    const auto cup = cache.object_image("cup.png");
    ASSERT_TRUE(cup);
    EXPECT_EQ(cache.object_image("cup.png"), cup);
    const auto shadow = cache.shadow_image("cup_sh.png");
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->height, 1);
    EXPECT_EQ(cache.shadow_image("cup_sh.png"), shadow);
    EXPECT_FALSE(cache.shadow_image("other.png"));
    EXPECT_EQ(tovik::kiln::skin().image_cache_size(), 0u);
}

}  // namespace
