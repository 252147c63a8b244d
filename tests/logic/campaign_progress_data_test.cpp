/*
 * Pins the byte form of a held key record by comparing written bytes with a literal, reading them
 * back and then cutting them short.
 */
#include "logic/campaign_progress_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tovik/stream.h"
#include "tests/logic/stream_bytes.h"

namespace {

using tovik::game::logic::KeyRecord;

using logic_test::u32;

TEST(KeyRecordTest, StreamFormRoundTripsAndIgnoresTheVersion) {
    std::stringbuf buffer;
    {
        tovik::io::OStream out(&buffer);
        tovik::game::logic::write_key_record(out, KeyRecord{"torch", 2});
    }
    // The order is a zero version byte, the length of the name, the name without a terminator,
    // then the number.
    EXPECT_EQ(buffer.str(), std::string(1, '\0') + u32(5) + "torch" + u32(2));

    std::string bytes = buffer.str();
    bytes[0] = 7;  // another version reads the same
    std::stringbuf in_buffer(bytes);
    tovik::io::IStream in(&in_buffer);
    KeyRecord record;
    ASSERT_TRUE(tovik::game::logic::read_key_record(in, record));
    EXPECT_EQ(record, (KeyRecord{"torch", 2}));
}

TEST(KeyRecordTest, ATruncatedRecordFailsTheStream) {
    const std::string full = std::string(1, '\0') + u32(3) + "key" + u32(1);
    // The loop stops before the full size, so each proper prefix is tried, the empty one included.
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::stringbuf buffer(full.substr(0, n));
        tovik::io::IStream in(&buffer);
        in.exceptions(0);
        KeyRecord record;
        EXPECT_FALSE(tovik::game::logic::read_key_record(in, record)) << n;
        EXPECT_TRUE(in.fail()) << n;
    }
}

}  // namespace
