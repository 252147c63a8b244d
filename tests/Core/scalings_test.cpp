/*
 * Checks the file that stores factors by name, down to its bytes: a 21-byte stream header, a zero
 * byte, a four-byte count, then for each item a name with its length and a factor. Reading
 * replaces what the target held. A missing file just empties it, while a damaged one empties it
 * and throws.
 */
#include "Core/scalings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/logic/stream_bytes.h"
#include "tovik/exception.h"
#include "tovik/stream.h"

namespace {

using tovik::game::core::Scalings;

using logic_test::u32;

TEST(ScalingsTest, AFileWrittenReadsBack) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("objects/scalings.dat");
    // The lone byte 0xC0 is not valid UTF-8, and the empty string is a name too; both must come
    // back unchanged.
    const Scalings written{{"apple.png", 2.0f}, {"\xC0.png", 0.5f}, {"", 3.0f}};
    tovik::game::core::write_scalings_file(path, written);
    const std::string bytes = kiln_test::read_file(path);
    EXPECT_EQ(bytes.substr(0, 17), "tovik::io::Stream");
    // Byte 21 is the zero byte, and 22 to 25 hold the count 3.
    EXPECT_EQ(bytes.substr(21, 5), std::string(1, '\0') + u32(3));

    Scalings read{{"stale", 9.0f}};
    tovik::game::core::read_scalings_file(path, read);
    EXPECT_EQ(read, written);
}

// The count in its long form (0xFFFFFFFE, then the count), as every
// container of the streams may be written.
TEST(ScalingsTest, TheLongFormOfTheCountReads) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("scalings.dat");
    tovik::game::core::write_scalings_file(path, {{"apple.png", 2.0f}, {"pear.png", 4.0f}});
    const std::string whole = kiln_test::read_file(path);
    ASSERT_EQ(whole.substr(22, 4), u32(2));
    // The marker goes in at byte 22, so the old count 2 now follows it as the long count.
    kiln_test::write_file(path, whole.substr(0, 22) + u32(0xFFFFFFFEu) + whole.substr(22));
    Scalings read;
    tovik::game::core::read_scalings_file(path, read);
    EXPECT_EQ(read, (Scalings{{"apple.png", 2.0f}, {"pear.png", 4.0f}}));
    // A long count beyond the data fails as a short one does.
    kiln_test::write_file(path, whole.substr(0, 22) + u32(0xFFFFFFFEu) + u32(3) + whole.substr(26));
    EXPECT_THROW(tovik::game::core::read_scalings_file(path, read), tovik::io::Failure);
    // read held two items from the call before, so the failed call must have cleared them.
    EXPECT_TRUE(read.empty());
}

TEST(ScalingsTest, AMissingFileEmptiesTheScalings) {
    kiln_test::TempDir dir;
    Scalings read{{"stale", 9.0f}};
    tovik::game::core::read_scalings_file(dir.file("scalings.dat"), read);
    EXPECT_TRUE(read.empty());
}

TEST(ScalingsTest, ACutOrHostileFileFailsAndEmptiesTheScalings) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("scalings.dat");
    tovik::game::core::write_scalings_file(path, {{"apple.png", 2.0f}, {"pear.png", 4.0f}});
    const std::string whole = kiln_test::read_file(path);
    const std::string header = whole.substr(0, 21);
    // The offsets follow the layout: 26 is 21 + 1 + 4, so that case promises two items and holds
    // none.
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"cut in the last factor", whole.substr(0, whole.size() - 2)},
        {"cut after the count", whole.substr(0, 26)},
        {"no body", header},
        {"hostile count", header + std::string(1, '\0') + u32(0xFFFFFFFF) + u32(1) + "a" + u32(0)},
        {"hostile name length", header + std::string(1, '\0') + u32(1) + u32(0x7FFFFFFF) + "a"},
    };
    for (const Case& c : cases) {
        kiln_test::write_file(path, c.bytes);
        // The stale item must go even when the read throws, so the caller is not left with old or
        // half-read factors.
        Scalings read{{"stale", 9.0f}};
        EXPECT_THROW(tovik::game::core::read_scalings_file(path, read), tovik::io::Failure) << c.label;
        EXPECT_TRUE(read.empty()) << c.label;
    }
}

}  // namespace
