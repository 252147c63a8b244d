// The mask cache "data/logic/objects/mask_data.dat": read as the last step of
// a reload with masks, written when the reader goes while "debug/@cheating"
// is on, through a temporary file so that a failed write keeps the old one.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "tests/Core/reader_pictures_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/boost_io.h"
#include "tovik/file_stream.h"

namespace {

using tovik::game::core::MaskData;
using tovik::game::core::ObjsDataReader;
using tovik::math::Point2;
using V = tovik::math::Vector2<float>;
using RawBytes = std::vector<std::uint8_t>;

// This path is relative, so the tests reach the file through dir.file(cache).
const std::string cache = ObjsDataReader::mask_cache_path;

class MaskCacheTest : public reader_test::ReaderFixture {
protected:
    void SetUp() override {
        reader_test::ReaderFixture::SetUp();
        // The empty object files are put in place before each test, because the tests here go on
        // to call reload.
        write_empty_object_files();
    }

    // A reader with two painted masks over the scene.
    static void add_masks(ObjsDataReader& reader) {
        // Each mask stands at (20, 30) over the 8 x 6 scene, whose top left corner is at (10, 10).
        // Points from (10, 10) to (17, 15) therefore hit a pixel.
        for (const char* name : {"cup", "bell"}) {
            auto mask = boost::make_shared<MaskData>(name, V(20, 30), "scene.png", V(10, 10));
            mask->init(reader);
            // A new mask has an empty rectangle. expand gives it one byte for every pixel of the
            // picture, so that paint has bytes to change.
            mask->expand();
            reader.add_mask(mask);
        }
        // Points are given in the coordinates the scene is placed in: (12, 13) less the corner
        // (10, 10) is pixel (2, 3), and (14, 13) is pixel (4, 3). The bounding box of the two is 3
        // x 1 at (2, 3), with an unpainted byte between them.
        reader.mask("cup")->paint(reader, Point2<int>(12, 13), 255, MaskData::paint_raise);
        reader.mask("cup")->paint(reader, Point2<int>(14, 13), 90, MaskData::paint_raise);
        // Pixel (0, 0) alone is painted, so this mask crops to a single byte.
        reader.mask("bell")->paint(reader, Point2<int>(10, 10), 7, MaskData::paint_raise);
    }
};

TEST_F(MaskCacheTest, MasksWrittenAtTheEndComeBackWithTheNextReload) {
    // The flag has to be on by the time the first reader is destroyed, since that is when the
    // cache is written. The inner scope ends that reader before the file is looked at.
    set_cheating(true);
    {
        ObjsDataReader reader;
        add_masks(reader);
    }
    ASSERT_TRUE(std::filesystem::exists(dir.file(cache)));
    // After a good write nothing is left under the temporary name.
    EXPECT_FALSE(std::filesystem::exists(dir.file(cache + ".tmp")));

    // Reading does not depend on the flag. With it off, the second reader also writes nothing when
    // it goes.
    set_cheating(false);
    ObjsDataReader reader;
    reader.reload(true);
    ASSERT_EQ(reader.masks().size(), 2u);
    const auto cup = reader.mask("cup");
    ASSERT_TRUE(cup);
    // Stored cropped, entered into the objects data again.
    EXPECT_EQ(cup->crop_x(), 2);
    EXPECT_EQ(cup->crop_y(), 3);
    EXPECT_EQ(cup->crop_width(), 3u);
    EXPECT_EQ(cup->crop_height(), 1u);
    EXPECT_EQ(cup->mask(), (RawBytes{255, 0, 90}));
    EXPECT_EQ(reader.objs_data().presentation_name("cup"), "cup");
    // The junction point is counted from the corner of the cropped picture. That corner is (10 +
    // 2, 10 + 3) = (12, 13), which gives (8, 17).
    EXPECT_EQ(reader.objs_data().presentation("cup")->junction_point, V(20 - 12, 30 - 13));
    EXPECT_EQ(reader.object_image("cup"), cup->mask_image());
    EXPECT_EQ(reader.mask("bell")->mask(), RawBytes{7});
}

TEST_F(MaskCacheTest, WithoutTheFileAReloadLeavesNoMasks) {
    ObjsDataReader reader;
    add_masks(reader);
    // Only a reload with masks touches them. With true they are replaced by what the cache holds,
    // and a cache that does not exist counts as holding none and raises nothing.
    reader.reload(false);
    EXPECT_EQ(reader.masks().size(), 2u);
    reader.reload(true);
    EXPECT_TRUE(reader.masks().empty());
}

TEST_F(MaskCacheTest, WithoutCheatingNothingIsWritten) {
    {
        ObjsDataReader reader;
        add_masks(reader);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file(cache)));
}

TEST_F(MaskCacheTest, AFailedWriteIsLoggedAndKeepsTheOldFile) {
    set_cheating(true);
    {
        ObjsDataReader reader;
        add_masks(reader);
    }
    const std::string before = kiln_test::read_file(dir.file(cache));
    // The temporary file cannot be made.
    std::filesystem::create_directories(dir.file(cache + ".tmp/x"));
    // The capture starts before the reader's scope, because the message is logged while that
    // reader is being destroyed.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    {
        ObjsDataReader reader;
        // This mask differs from the two already stored, so a write that did get through would
        // change the bytes compared below.
        auto mask = boost::make_shared<MaskData>("other", V(0, 0), "scene.png", V(0, 0));
        mask->init(reader);
        reader.add_mask(mask);
    }
    EXPECT_NE(errors.text().find("The mask cache was not written: "), std::string::npos) << errors.text();
    EXPECT_EQ(kiln_test::read_file(dir.file(cache)), before);
}

// Writes forged mask fields under the mask's stored class name.
struct ForgedMask : MaskData {
    // The count is both the number stored and the number of bytes written after it. A count that
    // disagrees with w x h therefore still leaves the later fields where the reader looks for
    // them.
    std::uint32_t count = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t w = 0, h = 0;
    // The fields must come in the order MaskData reads them: a zero byte, name, position, image
    // file, image position, full size, counted bytes, crop corner and crop size.
    void write(tovik::io::OStream& out) const override {
        out.write_byte(std::uint8_t{0});
        out.write_string("forged");
        out.write_8(0.0f, 0.0f);
        out.write_string("scene.png");
        out.write_8(0.0f, 0.0f);
        // The full size is 8 x 6, and the crop rectangle has to lie inside it.
        out.write_8(std::uint32_t(8), std::uint32_t(6));
        out.write_count(count);
        for (std::uint32_t i = 0; i < count; ++i) out.write_byte(std::uint8_t{1});
        out.write_8(x, y);
        out.write_8(w, h);
    }
};

void write_forged_cache(const std::string& path, std::uint32_t count, std::int32_t x, std::int32_t y,
                        std::uint32_t w, std::uint32_t h) {
    // With the forged type registered under the mask's class name, the file names the ordinary
    // mask class, and the reload reads it back as a plain MaskData.
    tovik::register_class_name(typeid(ForgedMask), tovik::class_names::mask_data);
    auto forged = boost::make_shared<ForgedMask>();
    forged->count = count;
    forged->x = x;
    forged->y = y;
    forged->w = w;
    forged->h = h;
    tovik::io::OFStream out;
    tovik::io::open_creating_directories(out, path);
    // Before the mask come a zero byte, the number of masks and the mask's name.
    out.write_byte(std::uint8_t{0});
    out.write_count(1);
    out.write_string("forged");
    tovik::io::write_shared(out, forged);
    out.close();
}

TEST_F(MaskCacheTest, ADamagedCacheRaisesOutOfTheReloadNamingTheFile) {
    ObjsDataReader reader;
    add_masks(reader);
    // These numbers fit: 2 bytes for 2 x 1, and from corner (3, 4) the rectangle ends at column 5
    // of 8 and row 5 of 6.
    write_forged_cache(dir.file(cache), 2, 3, 4, 2, 1);
    {
        ObjsDataReader check;
        check.reload(true);
        ASSERT_EQ(check.masks().size(), 1u) << "the forged writer makes a sound file";
        EXPECT_EQ(check.mask("forged")->crop_x(), 3);
    }
    const std::string sound = kiln_test::read_file(dir.file(cache));

    // Each case spoils one thing in the sound set: 3 bytes for 2 x 1, a right edge at 7 + 2 = 9 in
    // a picture 8 wide, or a corner left of the picture.
    struct Case {
        const char* label;
        std::uint32_t count;
        std::int32_t x, y;
        std::uint32_t w, h;
    } forged[] = {
        {"count other than w x h", 3, 3, 4, 2, 1},
        {"rectangle outside", 2, 7, 4, 2, 1},
        {"negative corner", 2, -1, 0, 2, 1},
    };
    for (const Case& c : forged) {
        write_forged_cache(dir.file(cache), c.count, c.x, c.y, c.w, c.h);
        // The exception is caught by hand, because its text is checked as well as its type.
        try {
            reader.reload(true);
            ADD_FAILURE() << c.label << ": no failure";
        } catch (const tovik::io::Failure& e) {
            EXPECT_NE(std::string(e.what()).find("mask_data.dat"), std::string::npos) << c.label << ": " << e.what();
        }
        // A reload that fails part way leaves the masks the reader had before.
        EXPECT_EQ(reader.masks().size(), 2u) << c.label;
    }
    // The first cut ends inside the name "forged", which starts after 1 + 4 + 4 = 9 bytes. The
    // last one drops only the final three bytes.
    for (std::size_t cut : {std::size_t(10), std::size_t(21), std::size_t(30), sound.size() - 3}) {
        kiln_test::write_file(dir.file(cache), sound.substr(0, cut));
        EXPECT_THROW(reader.reload(true), tovik::io::Failure) << "cut at " << cut;
        EXPECT_EQ(reader.masks().size(), 2u);
    }
}

}  // namespace
