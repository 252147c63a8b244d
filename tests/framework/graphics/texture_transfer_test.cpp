// Blocks of memory images moved into and out of locked texture rows.
#include "framework/graphics/texture_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "tests/framework/graphics/fake_host.h"

using namespace Kiln;

namespace {

// A locked texture of `rows` rows, `pitch` bytes each, filled with 0xEE so
// that the bytes a routine must not write can be checked.
struct LockedTexture {
    // Bytes from one row to the next, which may be more than the texels of a row take up.
    int pitch;
    std::vector<uint8_t> bytes;
    LockedTexture(int rows, int pitch_bytes) : pitch(pitch_bytes), bytes(std::size_t(rows) * pitch_bytes, 0xEE) {}
    // Texels are copied out of the byte array, which avoids alignment and aliasing trouble. With a
    // pitch of 20, texel 2 of row 1 starts at byte 20 + 8 = 28.
    uint32_t texel32(int row, int i) const { uint32_t v; std::memcpy(&v, &bytes[row * pitch + 4 * i], 4); return v; }
    uint16_t texel16(int row, int i) const { uint16_t v; std::memcpy(&v, &bytes[row * pitch + 2 * i], 2); return v; }
};

// The list must hold no more than w x h values, as the copy goes straight into the image's buffer
// without a check. The image is told of the change afterwards because writes through the pointer
// bypass it.
void image_of(MemoryImage& image, int w, int h, const std::vector<uint32_t>& pixels) {
    image.allocate(w, h);
    std::copy(pixels.begin(), pixels.end(), image.pixels());
    image.bits_changed();
}

}  // namespace

TEST(TextureTransfer, UploadsConvertEachPixel) {
    MemoryImage image;
    image_of(image, 1, 1, {0x80FF7F01});
    struct Case {
        bool (*routine)(int, void*, int, MemoryImage&, int, int, int, bool);
        int bytes;
        uint32_t expected;
    };
    // The 4444 form keeps the high four bits of each channel: 80, FF, 7F, 01 become 8, F, 7, 0.
    // The 565 form drops alpha and keeps 31, 31 and 0, so 0xF800 + 0x03E0 = 0xFBE0.
    const Case cases[] = {
        {copy_to_texture_argb8888, 4, 0x80FF7F01},
        {copy_to_texture_argb4444, 2, 0x8F70},
        {copy_to_texture_rgb565, 2, 0xFBE0},
    };
    for (const Case& c : cases) {
        // Eight bytes are more than either texel size needs, so the byte after the texel exists
        // and must still be 0xEE.
        LockedTexture texture(1, 8);
        ASSERT_TRUE(c.routine(1, texture.bytes.data(), texture.pitch, image, 0, 0, 1, false));
        EXPECT_EQ(c.bytes == 4 ? texture.texel32(0, 0) : texture.texel16(0, 0), c.expected);
        EXPECT_EQ(texture.bytes[c.bytes], 0xEE);  // nothing past the block
    }
}

TEST(TextureTransfer, ReadBacksConvertEachTexel) {
    uint32_t pixels[1];
    const uint16_t t4444 = 0x8421, t565 = 0xFFFF;
    const uint32_t t8888 = 0x12345678;
    // Each four-bit channel moves to the high half of its byte, 4, 2, 1 giving 40, 20, 10, while
    // the texel's alpha of 8 is replaced by full opacity.
    ASSERT_TRUE(copy_from_texture_argb4444(1, &t4444, 2, pixels, 1, 1, 0, 0, 1));
    EXPECT_EQ(pixels[0], 0xFF402010u);
    // The low bits are filled with zeros, not repeated: 31 x 8 = 0xF8 and 63 x 4 = 0xFC, so white
    // reads back slightly darker.
    ASSERT_TRUE(copy_from_texture_rgb565(1, &t565, 2, pixels, 1, 1, 0, 0, 1));
    EXPECT_EQ(pixels[0], 0xFFF8FCF8u);
    ASSERT_TRUE(copy_from_texture_argb8888(1, &t8888, 4, pixels, 1, 1, 0, 0, 1));
    EXPECT_EQ(pixels[0], 0x12345678u);

    uint8_t palette[256][4] = {};
    palette[7][0] = 0x11;  // red
    palette[7][1] = 0x22;  // green
    palette[7][2] = 0x33;  // blue
    palette[7][3] = 0x80;  // flags: the alpha
    const uint8_t index = 7;
    ASSERT_TRUE(copy_from_palettised_texture(1, &index, 1, palette, pixels, 1, 1, 0, 0, 1));
    EXPECT_EQ(pixels[0], 0x80112233u);
}

TEST(TextureTransfer, BlocksFollowTheImageRowsAndTheTexturePitch) {
    // 4 x 3 image, pixel (x, y) = 0xFF0000yx; the block (1, 1) 2 x 2, extended.
    MemoryImage image;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) pixels.push_back(0xFF000000u | uint32_t(y << 4 | x));
    image_of(image, 4, 3, pixels);
    // A pitch of 20 bytes holds five texels. The block writes two and the extension one, which
    // leaves texel 3 to show any overrun.
    LockedTexture texture(2, 20);
    ASSERT_TRUE(copy_to_texture_argb8888(2, texture.bytes.data(), texture.pitch, image, 1, 1, 2, true));
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(texture.texel32(r, 0), 0xFF000000u | uint32_t((r + 1) << 4 | 1));
        EXPECT_EQ(texture.texel32(r, 1), 0xFF000000u | uint32_t((r + 1) << 4 | 2));
        EXPECT_EQ(texture.texel32(r, 2), texture.texel32(r, 1));  // the extra texel repeats the last
        EXPECT_EQ(texture.texel32(r, 3), 0xEEEEEEEEu);
    }

    // And back: the texels land in the same block of another image.
    MemoryImage copy;
    image_of(copy, 4, 3, std::vector<uint32_t>(12, 0));
    // The width is 2 again, without the extra texel, so the repeated column must not reach column
    // 3 of the image.
    ASSERT_TRUE(copy_from_texture_argb8888(2, texture.bytes.data(), texture.pitch, copy, 1, 1, 2));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // No lower limit for y is needed, because the block's two rows, 1 and 2, end with the
            // image.
            const bool in_block = x >= 1 && x <= 2 && y >= 1;
            EXPECT_EQ(copy.pixels()[y * 4 + x], in_block ? pixels[y * 4 + x] : 0u) << x << "," << y;
        }
}

TEST(TextureTransfer, PaletteImagesUploadTheirColoursAndIndices) {
    MemoryImage image;
    // The first and third pixels share a colour, so they must also share a palette index, while
    // the middle one needs another.
    image_of(image, 3, 1, {0xFF112233, 0x80445566, 0xFF112233});
    ASSERT_TRUE(image.palettise());
    // With the 32-bit pixels gone, the colour upload below can only get its values through the
    // palette.
    ASSERT_FALSE(image.argb_pixels);
    LockedTexture colours(1, 16);
    ASSERT_TRUE(copy_to_texture_argb8888(1, colours.bytes.data(), colours.pitch, image, 0, 0, 3, true));
    EXPECT_EQ(colours.texel32(0, 0), 0xFF112233u);
    EXPECT_EQ(colours.texel32(0, 1), 0x80445566u);
    EXPECT_EQ(colours.texel32(0, 3), 0xFF112233u);
    EXPECT_FALSE(image.argb_pixels);  // the palette form stays

    LockedTexture indices(1, 8);
    // Indices take one byte each: bytes 0 to 2 are the pixels, byte 3 the repeated last one, and
    // byte 4 must stay untouched.
    ASSERT_TRUE(copy_indices_to_texture(1, indices.bytes.data(), indices.pitch, image, 0, 0, 3, true));
    EXPECT_EQ(indices.bytes[0], indices.bytes[2]);
    EXPECT_NE(indices.bytes[0], indices.bytes[1]);
    EXPECT_EQ(indices.bytes[3], indices.bytes[2]);
    EXPECT_EQ(indices.bytes[4], 0xEE);
}

TEST(TextureTransfer, BlocksOutsideTheImageAreRefused) {
    MemoryImage image;
    image_of(image, 4, 3, std::vector<uint32_t>(12, 0xFFFFFFFF));
    // Four rows of 32 bytes have room for each block below, so a refusal comes from the image's
    // bounds or a negative size, not from a short texture.
    LockedTexture texture(4, 32);
    const std::vector<uint8_t> before = texture.bytes;
    struct Block {
        int rows, x, y, width;
    };
    // The first block would cover columns 3 and 4 of a width of 4, the second four rows of a
    // height of 3. The others have a negative x, y, row count or width.
    for (const Block& b : {Block{1, 3, 0, 2}, Block{4, 0, 0, 1}, Block{1, -1, 0, 1}, Block{1, 0, -1, 1},
                           Block{-1, 0, 0, 1}, Block{1, 0, 0, -2}}) {
        EXPECT_FALSE(copy_to_texture_rgb565(b.rows, texture.bytes.data(), texture.pitch, image, b.x, b.y, b.width, true));
        EXPECT_FALSE(copy_from_texture_rgb565(b.rows, texture.bytes.data(), texture.pitch, image, b.x, b.y, b.width));
    }
    EXPECT_EQ(texture.bytes, before);
    // A read-back of the 0xEE filling would not give white, so a refused call that still copied
    // something would show here.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(image.pixels()[i], 0xFFFFFFFFu);
    // A picture that is not in palette form has no indices to upload.
    EXPECT_FALSE(copy_indices_to_texture(1, texture.bytes.data(), texture.pitch, image, 0, 0, 1, false));
}
