#include "Core/level_play_stats.h"

#include <gtest/gtest.h>

#include "tests/logic/stream_bytes.h"
#include "tovik/exception.h"

namespace {

using tovik::game::core::LevelPlayStats;

TEST(LevelPlayStats, EmptyRecordIs266BytesAndReadsBackEqual) {
    const LevelPlayStats empty;
    const std::string bytes = logic_test::written(empty);
    EXPECT_EQ(bytes.size(), 266u);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\0\0\0", 3));  // versions and the used flag

    LevelPlayStats record;
    record.set_points(1200);
    record.set_extra(-7);
    record.set_time_accumulating(3.25f);
    record.entry(0).set_int_value(-5);
    record.entry(10).words = {1, 2, 3};
    record.entry(4).text = "\xC8\xE3\xF0\xE0";  // Windows-1251 bytes stay as they are
    LevelPlayStats read;
    ASSERT_TRUE(logic_test::read_from(logic_test::written(record), read));
    EXPECT_EQ(read, record);
    EXPECT_EQ(read.entry(4).text, "\xC8\xE3\xF0\xE0");
    EXPECT_EQ(read.time_accumulated(), 3.25f);

    // A cut record fails the stream and is not complete.
    LevelPlayStats cut;
    const std::string whole = logic_test::written(record);
    EXPECT_THROW(logic_test::read_from(whole.substr(0, whole.size() - 2), cut), tovik::io::Failure);
}

TEST(LevelPlayStats, AccumulatesTheTimeSinceTheLastStoredTime) {
    LevelPlayStats stats;
    stats.set_points(40);
    stats.set_time_accumulating(5.0f);
    EXPECT_TRUE(stats.used());
    EXPECT_EQ(stats.time_accumulated(), 5.0f);
    EXPECT_EQ(stats.time(), 5.0f);
    stats.set_time_accumulating(7.5f);
    EXPECT_EQ(stats.entry(LevelPlayStats::time_entry).float_value(), 7.5f);
    EXPECT_EQ(stats.time(), 7.5f);

    // A game that starts at a later time: reset, then the starting time.
    stats.reset();
    EXPECT_EQ(stats, LevelPlayStats());
    stats.set_time(10.0f);
    stats.set_time_accumulating(12.0f);
    EXPECT_EQ(stats.time_accumulated(), 2.0f);
}

}  // namespace
