/*
 * Pins down the byte layout of demo files by assembling them by hand and comparing with what
 * build_demo_file writes and parse_demo_file accepts. Small helpers produce little-endian numbers
 * and raw text, which cat joins into whole files. The layout is signature, format version, seed,
 * length-prefixed version text, marker block (from format version 2), demo length and then the
 * record stream up to the end. Damaged variants must be refused with the exact message.
 */
#include <gtest/gtest.h>

#include "framework/app/demo_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, built by shifts so that the expected bytes do not depend on the machine's own
// byte order. The casts keep the low 8 bits of each shift.
Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
Bytes le16(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// No terminator is added; in the file a 16-bit length stands in front of the text.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The header the format describes, field by field.
TEST(DemoFile, WrittenLayoutIsFieldByFieldAndReadsBack) {
    // The empty name and the negative update check that a zero length is legal and that the sign
    // survives the unsigned 32-bit field.
    const std::vector<Kiln::DemoMarker> markers = {{"boss", 1200}, {"", -5}};
    const Bytes stream = {0xA5, 0x01};
    const Bytes file = Kiln::build_demo_file(0xCAFE1234, "1.2", markers, 3000, stream.data(), stream.size());
    // The block starts with the marker count. Its size, which does not include the size field
    // itself, is 4 + (2 + 4 + 4) + (2 + 0 + 4) = 20 bytes.
    const Bytes block = cat({le32(2), le16(4), text("boss"), le32(1200), le16(0), le32(std::uint32_t(-5))});
    EXPECT_EQ(file, cat({le32(0x42BEEF78), le32(2), le32(0xCAFE1234), le16(3), text("1.2"), le32(std::uint32_t(block.size())),
                         block, le32(3000), stream}));

    Kiln::DemoFileContents read;
    std::string error;
    ASSERT_TRUE(Kiln::parse_demo_file(file, "1.2", read, error)) << error;
    EXPECT_EQ(read.seed, 0xCAFE1234u);
    EXPECT_EQ(read.length, 3000);
    ASSERT_EQ(read.markers.size(), 2u);
    EXPECT_EQ(read.markers[0].name, "boss");
    EXPECT_EQ(read.markers[1].update, -5);
    EXPECT_EQ(read.stream, stream);
}

TEST(DemoFile, VersionOneHasNoMarkerBlock) {
    // In format version 1 the demo length follows the version text directly; a reader expecting a
    // block would take 99 for its size.
    const Bytes file = cat({le32(0x42BEEF78), le32(1), le32(7), le16(0), le32(99), Bytes{0x3C}});
    Kiln::DemoFileContents read;
    std::string error;
    ASSERT_TRUE(Kiln::parse_demo_file(file, "", read, error)) << error;
    EXPECT_EQ(read.length, 99);
    EXPECT_TRUE(read.markers.empty());
    EXPECT_EQ(read.stream, Bytes{0x3C});
}

// Files from elsewhere: every length is checked against what is left, and
// each fault gives the text the player shows.
TEST(DemoFile, MalformedFilesAreRefusedWithTheirTexts) {
    // Valid up to the end of the version text, 15 bytes, so the cases built on it fail in the
    // marker block or later.
    const Bytes head = cat({le32(0x42BEEF78), le32(2), le32(7), le16(1), text("v")});
    const Bytes good_block = cat({le32(1), le16(1), text("m"), le32(50)});
    const Bytes good = cat({head, le32(std::uint32_t(good_block.size())), good_block, le32(100), Bytes{1, 2}});
    const std::string invalid = "Invalid demo file.";
    // Each case breaks one rule. The cut at 10 bytes leaves 2 of the seed's 4. A block size of 9
    // equals all that is left (4 + 4 + 1), leaving nothing for the demo length. The name of 500
    // bytes sits in a block of 8, which has room for 2 after the count and the name's length.
    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    } cases[] = {
        {"empty", {}, invalid},
        {"wrong signature", cat({le32(0x42BEEF79), Bytes(good.begin() + 4, good.end())}), invalid},
        {"cut in the seed", Bytes(good.begin(), good.begin() + 10), invalid},
        {"version text longer than the file", cat({le32(0x42BEEF78), le32(2), le32(7), le16(0xFFFF), text("v")}),
         invalid},
        {"other program", cat({le32(0x42BEEF78), le32(2), le32(7), le16(1), text("w"), le32(0), le32(0), Bytes{1}}),
         "This demo file appears to be for 'w'"},
        {"huge marker block", cat({head, le32(0xFFFFFFF0u), le32(100), Bytes{1}}), invalid},
        {"marker block as long as the rest", cat({head, le32(9), le32(1), le32(100), Bytes{1}}), invalid},
        {"more markers counted than present", cat({head, le32(4), le32(3), le32(100), Bytes{1}}), invalid},
        {"huge marker count", cat({head, le32(4), le32(0x7FFFFFFF), le32(100), Bytes{1}}), invalid},
        {"marker name longer than its block", cat({head, le32(8), le32(1), le16(500), text("ab"), le32(100), Bytes{1}}),
         invalid},
        {"no record stream", cat({head, le32(4), le32(0), le32(100)}), invalid},
        {"cut in the length field", cat({head, le32(4), le32(0), le16(0)}), invalid},
    };
    for (const Case& c : cases) {
        Kiln::DemoFileContents read;
        std::string error;
        EXPECT_FALSE(Kiln::parse_demo_file(c.file, "v", read, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    Kiln::DemoFileContents read;
    std::string error;
    // The undamaged file must pass, otherwise the refusals above could come from a mistake in the
    // shared pieces.
    EXPECT_TRUE(Kiln::parse_demo_file(good, "v", read, error)) << error;
}

// Of a version text above 255 bytes the first 255 take part in the
// comparison; the rest is passed over and the file reads on.
TEST(DemoFile, LongVersionTextComparesItsFirst255Bytes) {
    const std::string long_version(300, 'x');
    // The temporary Bytes lives until the end of this statement, so its pointer is valid for the
    // whole call.
    const Bytes file = Kiln::build_demo_file(1, long_version, {}, 10, Bytes{9}.data(), 1);
    Kiln::DemoFileContents read;
    std::string error;
    EXPECT_TRUE(Kiln::parse_demo_file(file, std::string(255, 'x'), read, error)) << error;
    EXPECT_EQ(read.stream, Bytes{9});
    Kiln::DemoFileContents again;
    // The expected text is not shortened: 300 characters do not match the 255 kept from the file,
    // even though the file was built with that very text. The message quotes the shortened one.
    EXPECT_FALSE(Kiln::parse_demo_file(file, long_version, again, error));
    EXPECT_EQ(error, "This demo file appears to be for '" + std::string(255, 'x') + "'");
}

}  // namespace
