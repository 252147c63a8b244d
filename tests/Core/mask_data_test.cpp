// Masks: what init enters into the objects data, crop and expand, the mask
// image, painting, and the stream form with its checks.
#include "Core/mask_data.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/objs_data_reader.h"
#include "tests/Core/reader_pictures_support.h"
#include "tests/tovik/log_capture.h"
#include "tests/logic/stream_bytes.h"
#include "tovik/factory.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using reader_test::scene_pixel;
using tovik::game::core::MaskData;
using tovik::game::core::ObjsDataReader;
using tovik::math::Point2;
using V = tovik::math::Vector2<float>;
using RawBytes = std::vector<std::uint8_t>;

// The numbers used by these tests follow from the 8 x 6 scene placed at (100, 50). Pixel (x, y) is
// painted through the point (100 + x, 50 + y), and in a mask of full size its byte is at y * 8 +
// x.
class MaskTest : public reader_test::ReaderFixture {
protected:
    // "cup" over the scene placed at (100, 50), standing at (104, 60).
    boost::shared_ptr<MaskData> make_mask() {
        auto mask = boost::make_shared<MaskData>("cup", V(104, 60), "scene.png", V(100, 50));
        // init loads the picture through the reader and enters the object and its presentation in
        // the reader's data. Without it the mask has no pictures and junction_point below finds no
        // "cup".
        mask->init(reader);
        return mask;
    }
    // The colour of a source pixel as drawn into the mask's picture: the
    // framework's blending may round each channel down by one.
    static void expect_colour(std::uint32_t pixel, std::uint32_t source, std::uint32_t alpha) {
        // The alpha is the mask's own byte and must match exactly; only the three colour channels
        // get a tolerance of one.
        EXPECT_EQ(pixel >> 24, alpha);
        for (int shift : {0, 8, 16}) {
            const int got = int(pixel >> shift & 0xFF), want = int(source >> shift & 0xFF);
            EXPECT_LE(std::abs(got - want), 1) << "channel at bit " << shift;
        }
    }
    // The value is fetched anew at each call, since crop and expand both move the junction point.
    // at() throws if init has not entered "cup".
    V junction_point() const { return reader.data()->presentations.at("cup")->junction_point; }

    ObjsDataReader reader;
};

TEST_F(MaskTest, InitEntersAnObjectAndItsPresentation) {
    // A dynamic object already has the name, so the test shows that init replaces it with a static
    // one.
    reader.data()->objects["cup"] = boost::make_shared<tovik::game::logic::DynamicObjData>();
    auto mask = make_mask();
    const auto& objects = reader.data()->objects;
    ASSERT_EQ(objects.at("cup")->kind(), tovik::game::logic::ObjData::kind_static);
    EXPECT_EQ(objects.at("cup")->name(), "cup");
    EXPECT_EQ(objects.at("cup")->presentation_name(), "cup");
    // The presentation gives the mask's name as its picture file. A picture asked for by that name
    // is then found among the reader's masks.
    EXPECT_EQ(reader.data()->presentations.at("cup")->file_name, "cup");
    EXPECT_EQ(mask->full_width(), 8u);
    EXPECT_EQ(mask->full_height(), 6u);
    ASSERT_TRUE(mask->source_image());
    // A new mask is empty: an empty rectangle and an empty picture.
    EXPECT_EQ(mask->crop_width(), 0u);
    // The empty picture is an object of width 0, not a null pointer. Null is kept for a mask whose
    // source picture could not be loaded.
    ASSERT_TRUE(mask->mask_image());
    EXPECT_EQ(mask->mask_image()->width, 0);
}

TEST_F(MaskTest, CropKeepsTheBoundingBoxOfTheBytes) {
    auto mask = make_mask();
    // Expanding an empty mask gives 8 x 6 = 48 zero bytes, and the junction point is then counted
    // from the whole picture: (104 - 100, 60 - 50).
    mask->expand();
    EXPECT_EQ(mask->mask(), RawBytes(48, 0));
    EXPECT_EQ(junction_point(), V(4, 10));

    // A single byte at (3, 4).
    RawBytes bytes(48, 0);
    // Row 4, column 3 is index 35 of the 48 bytes.
    bytes[4 * 8 + 3] = 200;
    // The four numbers are the rectangle the bytes cover, corner first and then size; here it is
    // the whole picture.
    mask->set_mask(bytes, 0, 0, 8, 6);
    mask->crop();
    EXPECT_EQ(mask->crop_x(), 3);
    EXPECT_EQ(mask->crop_y(), 4);
    EXPECT_EQ(mask->crop_width(), 1u);
    EXPECT_EQ(mask->crop_height(), 1u);
    EXPECT_EQ(mask->mask(), RawBytes{200});
    // The crop moved the corner to (100 + 3, 50 + 4) = (103, 54), so the junction point becomes
    // (1, 6) and the object stays where it stood.
    EXPECT_EQ(junction_point(), V(104 - 103, 60 - 54));
    // The picture: the source pixel with the byte as alpha.
    ASSERT_TRUE(mask->mask_image());
    ASSERT_EQ(mask->mask_image()->width, 1);
    expect_colour(mask->mask_image()->pixels()[0], scene_pixel(3, 4), 200);
    EXPECT_TRUE(mask->mask_image()->has_translucency);

    // Expanding puts the byte back in its place.
    mask->expand();
    EXPECT_EQ(mask->mask(), bytes);
    EXPECT_EQ(mask->crop_width(), 8u);
    EXPECT_EQ(picture_test::pixel_at(*mask->mask_image(), 3, 4) >> 24, 200u);
    EXPECT_EQ(picture_test::pixel_at(*mask->mask_image(), 2, 4) >> 24, 0u);

    // A box of bytes crops to itself; cropped again it stays.
    RawBytes box(48, 0);
    // Two opposite corners, (2, 1) and (5, 3), are enough to fix the box: 5 - 2 + 1 = 4 wide and 3
    // - 1 + 1 = 3 high. The zeros between them are kept.
    box[1 * 8 + 2] = box[3 * 8 + 5] = 9;
    mask->set_mask(box, 0, 0, 8, 6);
    mask->crop();
    EXPECT_EQ(mask->crop_x(), 2);
    EXPECT_EQ(mask->crop_y(), 1);
    EXPECT_EQ(mask->crop_width(), 4u);
    EXPECT_EQ(mask->crop_height(), 3u);
    EXPECT_EQ(mask->mask(), (RawBytes{9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
    // The second crop sees only the 4 x 3 bytes. Their positions have to be added to the corner
    // already stored, or the mask would slide to the picture's top left.
    mask->crop();
    EXPECT_EQ(mask->crop_x(), 2);
    EXPECT_EQ(mask->crop_width(), 4u);

    // All zero: empty.
    mask->set_mask(RawBytes(48, 0), 0, 0, 8, 6);
    // With no byte set there is no bounding box. The result is an empty rectangle and a picture of
    // width 0, and expand still brings back all 48 zeros.
    mask->crop();
    EXPECT_EQ(mask->crop_width(), 0u);
    EXPECT_EQ(mask->crop_height(), 0u);
    EXPECT_TRUE(mask->mask().empty());
    EXPECT_EQ(mask->mask_image()->width, 0);
    mask->expand();
    EXPECT_EQ(mask->mask(), RawBytes(48, 0));
}

TEST_F(MaskTest, PaintingRaisesOrLowersBytes) {
    auto mask = make_mask();
    mask->set_mask(RawBytes(48, 255), 0, 0, 8, 6);
    mask->expand();
    // This is a reference, so the later checks see the area as each call of paint leaves it.
    const auto& area = reader.data()->presentations.at("cup")->changed_area;

    // The point (103, 54) is pixel (3, 4). Raising only ever increases a byte, so 200 changes
    // nothing over 255.
    mask->paint(reader, Point2<int>(103, 54), 200, MaskData::paint_raise);  // 200 over 255: nothing
    EXPECT_EQ(mask->mask()[4 * 8 + 3], 255);
    mask->paint(reader, Point2<int>(103, 54), 100, 2);  // no such mode
    EXPECT_EQ(mask->mask()[4 * 8 + 3], 255);
    // Calls that change no byte leave the changed area as it was made.
    EXPECT_EQ(area, (tovik::game::logic::PresentationData::Area{}));

    mask->paint(reader, Point2<int>(103, 54), 100, MaskData::paint_lower);
    EXPECT_EQ(mask->mask()[4 * 8 + 3], 100);
    expect_colour(picture_test::pixel_at(*mask->mask_image(), 3, 4), scene_pixel(3, 4), 100);
    // The area is left, top, right and bottom, with the last two one past the pixel: (3, 4) gives
    // 3, 4, 4, 5.
    EXPECT_EQ(area, (tovik::game::logic::PresentationData::Area{3, 4, 4, 5}));
    mask->paint(reader, Point2<int>(103, 54), 150, MaskData::paint_raise);
    EXPECT_EQ(mask->mask()[4 * 8 + 3], 150);
    mask->paint(reader, Point2<int>(101, 50), 0, MaskData::paint_lower);
    // The area grows to take in every change so far. Pixel (1, 0) pulls the left and top edges to
    // 1 and 0, while the right and bottom stay at 4 and 5.
    EXPECT_EQ(area, (tovik::game::logic::PresentationData::Area{1, 0, 4, 5}));

    // Outside the picture: nothing.
    const RawBytes before = mask->mask();
    // Each point is one step past an edge: 99 is left of 100, 108 is 100 + 8, 56 is 50 + 6 and 49
    // is above 50. Lowering to 0 would show on any byte that is not already 0.
    for (Point2<int> outside : {Point2<int>(99, 52), Point2<int>(108, 52), Point2<int>(102, 56), Point2<int>(102, 49)})
        mask->paint(reader, outside, 0, MaskData::paint_lower);
    EXPECT_EQ(mask->mask(), before);
}

// The mask is const here, yet write crops it, so a caller must not expect the rectangle or the
// bytes to be as they were. The string is built with its length because the stream form contains
// zero bytes.
std::string stream_bytes(const MaskData& mask) {
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    mask.write(out);
    return std::string(buffer.data(), buffer.written());
}

using logic_test::u32;

TEST_F(MaskTest, TheStreamFormComesBackCropped) {
    auto mask = make_mask();
    RawBytes bytes(48, 0);
    // The two bytes lie side by side in row 2, columns 1 and 2, so the stored rectangle is 2 x 1
    // at (1, 2).
    bytes[2 * 8 + 1] = 7;
    bytes[2 * 8 + 2] = 8;
    mask->set_mask(bytes, 0, 0, 8, 6);
    mask->build_image();
    const std::string data = stream_bytes(*mask);
    EXPECT_EQ(mask->crop_width(), 2u);  // writing cropped it

    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    out.write_bytes(data.data(), data.size());
    tovik::io::IStream in(&buffer);
    MaskData back;
    back.read(in);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(back.name(), "cup");
    EXPECT_EQ(back.position(), V(104, 60));
    EXPECT_EQ(back.image_file(), "scene.png");
    EXPECT_EQ(back.image_position(), V(100, 50));
    EXPECT_EQ(back.full_width(), 8u);
    EXPECT_EQ(back.full_height(), 6u);
    EXPECT_EQ(back.mask(), (RawBytes{7, 8}));
    EXPECT_EQ(back.crop_x(), 1);
    EXPECT_EQ(back.crop_y(), 2);
    EXPECT_EQ(back.crop_width(), 2u);
    EXPECT_EQ(back.crop_height(), 1u);
    // The stream holds no picture. A mask that was read has none until init is called with a
    // reader.
    EXPECT_FALSE(back.mask_image());

    // The factory's copy shares both pictures.
    tovik::AbstractFactory* factory = tovik::find_factory(tovik::class_names::mask_data);
    ASSERT_NE(factory, nullptr);
    // The factory gives raw memory and builds the copy in it. The copy therefore has to be ended
    // by an explicit destructor call, and the memory released separately.
    void* raw = factory->allocate();
    factory->uninitialized_copy(raw, static_cast<const tovik::io::Object*>(mask.get()));
    auto* copy = static_cast<MaskData*>(raw);
    EXPECT_EQ(copy->mask_image(), mask->mask_image());
    EXPECT_EQ(copy->source_image(), mask->source_image());
    EXPECT_EQ(copy->mask(), mask->mask());
    copy->~MaskData();
    ::operator delete(raw);
}

TEST_F(MaskTest, ReadingRefusesBytesThatDoNotFitTheRectangle) {
    // Version, name, position, image file, image position, full size.
    const std::string head = std::string(1, '\0') + u32(1) + "m" + u32(0) + u32(0) + u32(1) + "s" + u32(0) + u32(0) +
                             u32(4) + u32(3);
    // The corner is signed but is written as the same 32 bits, so -1 goes out as 0xFFFFFFFF and
    // has to be read back as negative.
    auto tail = [](std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
        return u32(std::uint32_t(x)) + u32(std::uint32_t(y)) + u32(w) + u32(h);
    };
    // The full size in head is 4 x 3. The sound rectangle ends at column 3 and row 2; the refused
    // ones end at column 5 or row 5, or start at -1. In the overflow case 0x10000 x 0x10000 is 0
    // in 32 bits and so would agree with the count of 0. The last two cases promise more bytes
    // than follow.
    struct Case {
        const char* label;
        std::string bytes;
        bool fits;
    } cases[] = {
        {"fits", head + u32(2) + "ab" + tail(1, 1, 2, 1), true},
        {"count other than w x h", head + u32(2) + "ab" + tail(1, 1, 2, 2), false},
        {"rectangle beyond the width", head + u32(2) + "ab" + tail(3, 0, 2, 1), false},
        {"rectangle beyond the height", head + u32(2) + "ab" + tail(0, 3, 1, 2), false},
        {"negative corner", head + u32(2) + "ab" + tail(-1, 0, 2, 1), false},
        {"overflowing size", head + u32(0) + tail(0, 0, 0x10000, 0x10000), false},
        {"huge count", head + u32(0xFFFFFFF0u) + "ab", false},
        {"cut bytes", head + u32(4) + "ab", false},
    };
    for (const Case& c : cases) {
        // Every case gets its own buffer and mask, so nothing left by a failed read reaches the
        // next one.
        tovik::io::MemBuf buffer;
        tovik::io::OStream out(&buffer);
        out.write_bytes(c.bytes.data(), c.bytes.size());
        tovik::io::IStream in(&buffer);
        MaskData mask;
        if (c.fits) {
            EXPECT_NO_THROW(mask.read(in)) << c.label;
        } else {
            EXPECT_THROW(mask.read(in), tovik::io::Failure) << c.label;
        }
    }
}

// A mask as the cache file gives it: read from its stream form.
boost::shared_ptr<MaskData> stored_mask(const std::string& name, const std::string& image, std::uint32_t full_width,
                                        std::uint32_t full_height, const std::string& bytes, std::int32_t x,
                                        std::int32_t y, std::uint32_t w, std::uint32_t h) {
    // Both positions are written as zero, so for these masks a point and its pixel have the same
    // coordinates.
    const std::string data = std::string(1, '\0') + u32(std::uint32_t(name.size())) + name + u32(0) + u32(0) +
                             u32(std::uint32_t(image.size())) + image + u32(0) + u32(0) + u32(full_width) +
                             u32(full_height) + u32(std::uint32_t(bytes.size())) + bytes + u32(std::uint32_t(x)) +
                             u32(std::uint32_t(y)) + u32(w) + u32(h);
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    out.write_bytes(data.data(), data.size());
    tovik::io::IStream in(&buffer);
    auto mask = boost::make_shared<MaskData>();
    mask->read(in);
    return mask;
}

TEST_F(MaskTest, AMaskWithoutItsPictureStaysHarmless) {
    // The bytes come from a literal that ends at its first zero, so a mask made this way can only
    // hold bytes other than zero.
    auto mask = stored_mask("ghost", "missing.png", 8, 6, "\x01\x02\x03\x04", 1, 1, 2, 2);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    mask->init(reader);
    EXPECT_EQ(errors.text(), "EXPECT: Could not load image: gui/objects/missing\n");
    EXPECT_FALSE(mask->mask_image());
    // Without a source picture none of these four calls may throw or alter the bytes, although the
    // rectangle is 2 x 2 and the point (1, 1) lies inside it.
    mask->expand();
    mask->paint(reader, Point2<int>(1, 1), 200, MaskData::paint_raise);
    mask->crop();
    mask->build_image();
    EXPECT_FALSE(mask->mask_image());
    // Its bytes are kept, so writing the cache does not lose them.
    EXPECT_EQ(mask->mask(), (RawBytes{1, 2, 3, 4}));
    EXPECT_EQ(mask->crop_x(), 1);
    EXPECT_EQ(stored_mask("ghost", "missing.png", 8, 6, "\x01\x02\x03\x04", 1, 1, 2, 2)->mask(), mask->mask());
    reader.add_mask(mask);
    // The name is known as a mask, but there is no picture to give, so the result is null.
    EXPECT_FALSE(reader.object_image("ghost"));
}

TEST_F(MaskTest, AMaskLargerThanItsPictureIsClipped) {
    // Stored for an 8 x 6 picture that is now 4 x 4: rows 3 and 4, columns 2 to 4.
    picture_test::write_png(dir.file("gui/objects/small.png"), 4, 4, std::vector<std::uint32_t>(16, 0xFF0000FFu));
    // Six bytes of 5 cover 3 x 2 from corner (2, 3). Column 4 and row 4 fall outside the 4 x 4
    // picture, which leaves 2 x 1.
    auto mask = stored_mask("m", "small.png", 8, 6, std::string(6, '\x05'), 2, 3, 3, 2);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    mask->init(reader);
    // A rectangle that no longer fits its picture is logged and clipped by init. Only one that
    // does not fit the stored full size makes read throw.
    EXPECT_EQ(errors.text(), "EXPECT: the mask m lies inside its image small.png (4x4)\n");
    EXPECT_EQ(mask->crop_x(), 2);
    EXPECT_EQ(mask->crop_y(), 3);
    EXPECT_EQ(mask->crop_width(), 2u);
    EXPECT_EQ(mask->crop_height(), 1u);
    mask->expand();
    // The mask now takes its size from the picture as loaded, 4 x 4 = 16 bytes, not from the
    // stored 8 x 6. The two bytes kept are row 3, columns 2 and 3.
    EXPECT_EQ(mask->mask().size(), 16u);
    EXPECT_EQ(mask->mask()[3 * 4 + 3], 5);
    EXPECT_EQ(mask->mask()[3 * 4 + 1], 0);
}

}  // namespace
