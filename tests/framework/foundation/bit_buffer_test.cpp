/*
 * Checks the bit layout and position rules of Buffer by writing items and reading them back.
 * Writing and reading each have their own position, so one buffer serves both directions, and
 * items must be read in the order and widths in which they were written. Exact bytes are compared
 * where the layout matters; elsewhere a round trip that ends in at_end() shows that reader and
 * writer used the same number of bits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/bit_buffer.h"

using Kiln::Buffer;

namespace {
std::vector<unsigned> bytes_of(const Buffer& b) {
    std::vector<unsigned> out;
    // An empty buffer has a null data(); the loop then runs zero times and does not index it.
    for (int i = 0; i < b.byte_size(); ++i) out.push_back(b.data()[i]);
    return out;
}
}  // namespace

TEST(BitBuffer, MixedBitsAndBytesPackLeastSignificantFirst) {
    Buffer b;
    b.write_bits(5, 3);
    b.write_byte(0xFF);
    // The 5 fills bits 0 to 2 and five ones of 0xFF fill bits 3 to 7: 0x05 + 0xF8 = 0xFD. The
    // other three ones give 0x07, and 11 bits round up to 2 bytes.
    EXPECT_EQ(bytes_of(b), (std::vector<unsigned>{0xFD, 0x07}));
    EXPECT_EQ(b.bit_length(), 11);
    EXPECT_EQ(b.byte_size(), 2);

    EXPECT_EQ(b.read_bits(3, false), 5u);
    EXPECT_EQ(b.read_byte(), 0xFF);
    EXPECT_TRUE(b.at_end());
}

TEST(BitBuffer, WholeBytesAtBoundariesAreAPlainLittleEndianString) {
    Buffer b;
    b.write_int32(258);
    b.write_boolean(true);
    b.write_string("ab");
    const unsigned char raw[] = {9, 8};
    b.write_bytes(raw, 2);
    // 258 is 0x0102, so its low byte 0x02 comes first. The string is a 16-bit length, 2, then its
    // characters with no terminator.
    EXPECT_EQ(bytes_of(b), (std::vector<unsigned>{0x02, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 'a', 'b', 9, 8}));

    EXPECT_EQ(b.read_int32(), 258);
    EXPECT_TRUE(b.read_boolean());
    EXPECT_EQ(b.read_string(), "ab");
    unsigned char back[2] = {};
    b.read_bytes(back, 2);
    EXPECT_EQ(back[0], 9);
    EXPECT_EQ(back[1], 8);
    EXPECT_TRUE(b.at_end());
}

TEST(BitBuffer, UnalignedItemsRoundTrip) {
    Buffer b;
    // One leading bit pushes all the rest off byte boundaries: the string starts at bit 38 and the
    // last item at bit 118.
    b.write_bits(1, 1);
    b.write_int32(-123456789);
    b.write_bits(0x1F, 5);
    b.write_string("mid-byte");
    b.write_bits(0xDEADBEEF, 32);
    EXPECT_EQ(b.read_bits(1, false), 1u);
    EXPECT_EQ(b.read_int32(), -123456789);
    EXPECT_EQ(b.read_bits(5, false), 0x1Fu);
    EXPECT_EQ(b.read_string(), "mid-byte");
    EXPECT_EQ(b.read_bits(32, false), 0xDEADBEEFu);
    EXPECT_TRUE(b.at_end());
}

TEST(BitBuffer, SignExtensionFollowsTheLastBitRead) {
    struct Case {
        std::uint32_t bits;  // written 3 bits, least significant first
        bool sign;
        std::int32_t expected;
    };
    // With sign set, a last bit of 1 takes 2^3 away: 0b101 is 5 - 8 = -3.
    const Case cases[] = {
        {0b101, true, -3},  // bits 1,0,1
        {0b011, true, 3},   // bits 1,1,0
        {0b101, false, 5},
        {0b100, true, -4},
    };
    for (const Case& c : cases) {
        Buffer b;
        b.write_bits(c.bits, 3);
        EXPECT_EQ(static_cast<std::int32_t>(b.read_bits(3, c.sign)), c.expected) << c.bits << " sign " << c.sign;
    }
}

TEST(BitBuffer, ReadingPastTheEndNeverMovesOrFails) {
    Buffer empty;
    EXPECT_EQ(empty.read_byte(), 0);
    EXPECT_EQ(empty.read_position(), 0);
    EXPECT_EQ(empty.read_int32(), 0);
    EXPECT_EQ(empty.read_string(), "");
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_TRUE(empty.at_end());

    // Three bits written: the byte read needs a second byte and gives 0 without
    // moving; read_bits can still read the filler zeros of the last byte.
    Buffer b;
    b.write_bits(7, 3);
    b.read_bits(2, false);
    EXPECT_EQ(b.read_byte(), 0);
    EXPECT_EQ(b.read_position(), 2);
    EXPECT_EQ(b.read_bits(10, false), 1u);  // bit 2, then five zeros, then the end
    EXPECT_EQ(b.read_position(), 8);
}

TEST(BitBuffer, EmptyStringIsTwoZeroBytes) {
    Buffer b;
    b.write_string("");
    EXPECT_EQ(bytes_of(b), (std::vector<unsigned>{0, 0}));
    EXPECT_EQ(b.read_string(), "");
    EXPECT_TRUE(b.at_end());
}

// A text whose length field would read back as negative is cut to the longest
// readable length, so the items after it stay in step.
TEST(BitBuffer, OverlongStringIsCutAndKeepsTheStreamAligned) {
    struct Case {
        std::size_t length;
        bool whole;
        std::size_t read_back;
    };
    // 32767 is the largest signed 16-bit length. 70000 cut to 16 bits would be 4464, a plausible
    // but wrong length, so the text must be shortened before its length is narrowed.
    const Case cases[] = {{32767, true, 32767}, {32768, false, 32767}, {40000, false, 32767}, {70000, false, 32767}};
    for (const Case& c : cases) {
        Buffer b;
        const std::string text(c.length, 'x');
        EXPECT_EQ(b.write_string(text), c.whole) << c.length;
        b.write_int32(0x12345678);
        EXPECT_EQ(b.read_string().size(), c.read_back) << c.length;
        EXPECT_EQ(b.read_int32(), 0x12345678) << c.length;
        EXPECT_TRUE(b.at_end());
    }
}

TEST(BitBuffer, StoredLengthWithTopBitSetReadsEmpty) {
    // As written by another program: length 40,000 (0x9C40) and nothing more.
    const unsigned char raw[] = {0x40, 0x9C, 'a', 'b'};
    Buffer b;
    b.set_data(raw, 4);
    // 0x9C40 as a signed 16-bit number is -25536. The length itself is consumed, so the position
    // is 16 and the two characters stay unread.
    EXPECT_EQ(b.read_string(), "");
    EXPECT_EQ(b.read_position(), 16);
}

TEST(BitBuffer, SetDataAndResetsKeepTheirPositionRules) {
    Buffer b;
    b.write_int32(1);
    b.read_byte();
    const unsigned char raw[] = {0xAA, 0xBB, 0xCC};
    b.set_data(raw, 3);
    EXPECT_EQ(b.bit_length(), 24);
    EXPECT_EQ(b.read_position(), 8);  // positions are not touched
    EXPECT_EQ(b.write_position(), 32);
    // Reading goes on from bit 8, now in the new contents, so the second byte comes out.
    EXPECT_EQ(b.read_byte(), 0xBB);
    b.restart_reading();
    EXPECT_EQ(b.read_byte(), 0xAA);

    // Unlike restart_reading, this drops the contents too, and the next write lands in byte 0.
    b.reset_positions();
    EXPECT_EQ(b.byte_size(), 0);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.read_position(), 0);
    EXPECT_EQ(b.write_position(), 0);
    b.write_byte(0x11);
    EXPECT_EQ(bytes_of(b), (std::vector<unsigned>{0x11}));
}
