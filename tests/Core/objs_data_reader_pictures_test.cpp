// The pictures the objects data reader gives for object names: paths,
// extension stripping, the skin cache, outlines and their cache.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "tests/Core/reader_pictures_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/kiln/skin.h"

namespace {

using tovik::game::core::MaskData;
using tovik::game::core::ObjsDataReader;
using tovik::game::logic::PresentationData;
using Paths = std::vector<std::string>;

// Records the paths the skin loads; gives a 2 x 3 picture for the ones listed.
class RecordingLoader {
public:
    // The constructor puts this loader in the skin's place and the destructor puts the previous
    // one back. The function it hands over holds this, so the object must stay where it is for as
    // long as it is installed.
    explicit RecordingLoader(Paths existing) : m_existing(std::move(existing)) {
        m_previous = tovik::kiln::set_skin_image_loader([this](const std::string& path) {
            // The path is noted before the search, so requests that find nothing are recorded too.
            requested.push_back(path);
            std::unique_ptr<Kiln::MemoryImage> image;
            for (const std::string& known : m_existing)
                if (known == path) {
                    image = std::make_unique<Kiln::MemoryImage>(nullptr);
                    // The picture has a size but no pixel data given; the tests using this loader
                    // look only at which picture they get.
                    image->set_pixels(nullptr, 2, 3, false);
                }
            // For a path that is not listed this is still null, which the skin takes as a picture
            // that could not be loaded.
            return image;
        });
    }
    ~RecordingLoader() { tovik::kiln::set_skin_image_loader(m_previous); }

    // Only paths that reach the loader appear here. A picture given from the skin's cache adds
    // nothing, which is how the tests tell the two apart.
    Paths requested;

private:
    Paths m_existing;
    tovik::kiln::SkinImageLoader m_previous;
};

using PicturesTest = reader_test::ReaderFixture;

TEST_F(PicturesTest, PathsOfObjectPictures) {
    // The listed names are the paths as the skin passes them on: objects and icons without their
    // extension, shadows with it.
    RecordingLoader loader({"gui/objects/cup", "gui/objects/Representations/Icons/cup",
                            "gui/objects/shadows/sh.png"});
    ObjsDataReader reader;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());

    const auto by_file = reader.object_image("cup.png");
    ASSERT_TRUE(by_file);
    // Both names lead to the path "gui/objects/cup", so the second request is met from the cache
    // and the loader is asked once.
    EXPECT_EQ(reader.object_image("cup"), by_file);  // the skin's cache
    EXPECT_EQ(loader.requested, (Paths{"gui/objects/cup"}));

    loader.requested.clear();
    EXPECT_TRUE(reader.image_representation("cup.png", PresentationData::representation_icon));
    EXPECT_FALSE(reader.image_representation("cup.png", PresentationData::representation_part));
    // Shadow names are used as they are, so "sh.png" and "sh" are two different paths and only the
    // first is found.
    EXPECT_TRUE(reader.shadow_image("sh.png"));
    EXPECT_FALSE(reader.shadow_image("sh"));
    EXPECT_EQ(loader.requested, (Paths{"gui/objects/Representations/Icons/cup", "gui/objects/Representations/Parts/cup",
                                       "gui/objects/shadows/sh.png", "gui/objects/shadows/sh"}));
    // A missing part or shadow is not logged, unlike a missing object picture further down.
    EXPECT_EQ(errors.text(), "");

    // Only a fourth character from the end that is "." strips.
    loader.requested.clear();
    // In "photo.jpeg" the fourth character from the end is "j", so the name stays whole. "a.b" has
    // only three characters and must not be searched before its start.
    EXPECT_FALSE(reader.object_image("photo.jpeg"));
    EXPECT_FALSE(reader.object_image("a.b"));
    EXPECT_EQ(loader.requested, (Paths{"gui/objects/photo.jpeg", "gui/objects/a.b"}));
    EXPECT_EQ(errors.text(), "EXPECT: Could not load image: gui/objects/photo.jpeg\n"
                             "EXPECT: Could not load image: gui/objects/a.b\n");
}

TEST_F(PicturesTest, NoStoreKeepsPicturesOutOfTheSkinCache) {
    RecordingLoader loader({"gui/objects/cup"});
    ObjsDataReader reader;
    // With true as the second argument the picture is loaded but not stored, so two requests give
    // two separate pictures.
    const auto first = reader.object_image("cup", true);
    const auto second = reader.object_image("cup", true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(tovik::kiln::skin().image_cache_size(), 0u);
    const auto stored = reader.object_image("cup");
    // The cache is looked at first even with no-store; the flag only stops a newly loaded picture
    // from being added.
    EXPECT_EQ(reader.object_image("cup", true), stored);  // a cached one is still given
}

TEST_F(PicturesTest, FrameSizeIsTheFirstCell) {
    ObjsDataReader reader;
    EXPECT_EQ(reader.frame_size("scene.png"), (tovik::math::Dimensions2<int>(8, 6)));
    // The change is seen by the next call because the skin's cache hands out the same picture for
    // "scene.png" and "scene". Two rows make a cell 6 / 2 = 3 high.
    reader.object_image("scene.png")->rows = 2;
    EXPECT_EQ(reader.frame_size("scene"), (tovik::math::Dimensions2<int>(8, 3)));

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // A missing picture gives a size of 0 x 0 and two log lines: one from the load and one from
    // the frame size check.
    EXPECT_EQ(reader.frame_size("none"), (tovik::math::Dimensions2<int>(0, 0)));
    EXPECT_EQ(errors.text(), "EXPECT: Could not load image: gui/objects/none\nEXPECT: image\n");
}

TEST_F(PicturesTest, OutlinesAreMadeOnceAndKeptUntilReload) {
    // One opaque pixel in the middle of a 3 x 3 picture, so the outline around it can be worked
    // out by hand.
    picture_test::write_png(dir.file("gui/objects/dot.png"), 3, 3,
                            {0, 0, 0, 0, 0xFF112233u, 0, 0, 0, 0});
    write_empty_object_files();
    ObjsDataReader reader;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());

    const auto outline = reader.image_representation("dot.png", PresentationData::representation_contour);
    ASSERT_TRUE(outline);
    // The outline adds its width of 4 on both sides: 3 + 2 * 4 = 11. The object's pixel (1, 1) is
    // then at (5, 5) and its right neighbour at (6, 5).
    EXPECT_EQ(outline->width, 11);
    // Black, width 4, opaque beside the object and fading to nothing.
    EXPECT_EQ(picture_test::pixel_at(*outline, 6, 5), 191u << 24);
    // The place of the object itself stays clear, so the outline does not cover it.
    EXPECT_EQ(picture_test::pixel_at(*outline, 5, 5), 0u);
    EXPECT_EQ(reader.image_representation("dot.png", PresentationData::representation_contour), outline);
    EXPECT_EQ(reader.contour_cache_size(), 1u);
    // The line is logged when an outline is made. Two requests with one line show that the second
    // came from the cache.
    EXPECT_EQ(errors.text(), "ObjsDataReader::image_representation(dot.png, representation_contour\n");

    // With no-store every request makes a new outline and nothing is kept.
    ObjsDataReader other;
    // The outline cache belongs to the reader, so this one starts empty although the first already
    // holds the same outline.
    const auto a = other.image_representation("dot.png", PresentationData::representation_contour, true);
    const auto b = other.image_representation("dot.png", PresentationData::representation_contour, true);
    EXPECT_TRUE(a && b && a != b);
    EXPECT_EQ(other.contour_cache_size(), 0u);

    // No image, no outline.
    EXPECT_FALSE(reader.image_representation("none", PresentationData::representation_contour));

    reader.reload(false);
    EXPECT_EQ(reader.contour_cache_size(), 0u);
    // The old outline is still held by the local pointer, so its address cannot be used again and
    // a different pointer means a new picture.
    EXPECT_NE(reader.image_representation("dot.png", PresentationData::representation_contour), outline);
}

TEST_F(PicturesTest, RepresentationsExist) {
    RecordingLoader loader({"gui/objects/Representations/Parts/cup"});
    ObjsDataReader reader;
    // An outline always exists, and nothing is loaded to say so.
    EXPECT_TRUE(reader.representation_exists("nothing", PresentationData::representation_contour));
    EXPECT_TRUE(loader.requested.empty());
    // Parts and icons are looked for by loading the picture, so the answer depends on the loader's
    // list.
    EXPECT_TRUE(reader.representation_exists("cup.png", PresentationData::representation_part));
    EXPECT_FALSE(reader.representation_exists("cup.png", PresentationData::representation_icon));
    // The objects data asks through the bound copy, without storing.
    const auto& exists = reader.data()->representation_exists;
    ASSERT_TRUE(exists);
    // The function kept in the objects data gives the same answers as the reader's own method.
    EXPECT_TRUE(exists("cup", PresentationData::representation_part));
    EXPECT_FALSE(exists("cup", PresentationData::representation_icon));
    // The part was found twice, yet the cache is empty: asking whether a picture exists does not
    // store it.
    EXPECT_EQ(tovik::kiln::skin().image_cache_size(), 0u);
}

TEST_F(PicturesTest, AMaskNameBeatsAFileOfThatName) {
    picture_test::write_png(dir.file("gui/objects/cup.png"), 2, 2, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u});
    ObjsDataReader reader;
    auto mask = boost::make_shared<MaskData>("cup", tovik::math::Vector2<float>(10, 10), "scene.png",
                                             tovik::math::Vector2<float>(0, 0));
    mask->init(reader);
    // The bytes cover the 2 x 2 rectangle at (2, 2). The two set ones lie on a diagonal and touch
    // both rows and both columns, so the crop below keeps the full rectangle.
    mask->set_mask({0, 255, 255, 0}, 2, 2, 2, 2);
    mask->crop();
    reader.add_mask(mask);
    ASSERT_TRUE(mask->mask_image());
    EXPECT_EQ(reader.object_image("cup"), mask->mask_image());
    EXPECT_EQ(reader.frame_size("cup"), (tovik::math::Dimensions2<int>(2, 2)));
    // Once the mask is removed, the same name falls through to the file cup.png. The local pointer
    // keeps the mask alive for the comparison.
    reader.remove_mask("cup");
    EXPECT_NE(reader.object_image("cup"), mask->mask_image());
    EXPECT_FALSE(reader.mask("cup"));
}

TEST_F(PicturesTest, UniqueMaskNamesAvoidObjectsAndPresentations) {
    ObjsDataReader reader;
    // Numbering starts at 0 and goes up until the name is free among both objects and
    // presentations.
    EXPECT_EQ(reader.unique_mask_name("door"), "mask_door_0");
    reader.data()->objects["mask_door_0"] = boost::make_shared<tovik::game::logic::StaticObjData>();
    EXPECT_EQ(reader.unique_mask_name("door"), "mask_door_1");
    // Only a presentation has this name, with no object beside it, and that alone is enough to
    // move on to 2.
    reader.data()->presentations["mask_door_1"] = boost::make_shared<PresentationData>();
    EXPECT_EQ(reader.unique_mask_name("door"), "mask_door_2");
}

}  // namespace
