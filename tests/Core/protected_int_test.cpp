/*
 * Checks that a ProtectedInt gives back its number and notices when its stored bytes no longer
 * agree. The number lies in 15 bytes as three scrambled copies of five: copy 1 is the value, copy
 * 0 is at or above it and copy 2 at or below it. get() returns copy 1 and raises a flag when that
 * copy falls outside the other two. The flag is shared by the whole program and stays up, so the
 * fixture resets it around each test.
 */
#include "Core/protected_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

#include "platform/crt_rand.h"
#include "tests/logic/stream_bytes.h"

namespace {

using namespace tovik::game::core;

class ProtectedIntTest : public ::testing::Test {
protected:
    void SetUp() override { reset_score_tampered_for_tests(); }
    void TearDown() override { reset_score_tampered_for_tests(); }
};

TEST_F(ProtectedIntTest, TablesKeepTheirConstraints) {
    for (std::size_t row = 0; row < k_bit_rows; ++row) {
        std::set<int> seen;
        for (std::size_t i = 0; i < 32; ++i) seen.insert(k_bit_positions[row * 32 + i]);
        // Thirty-two distinct positions with 31 as the largest use each bit of four bytes once, so
        // no two value bits land in the same place.
        ASSERT_EQ(seen.size(), 32u) << "row " << row;
        ASSERT_EQ(*seen.rbegin(), 31) << "row " << row;
    }
    std::uint32_t bits = 0;
    for (std::uint32_t mask : k_bit_masks) {
        ASSERT_EQ(mask & ~0xFFu, 0u);
        // mask & (mask - 1) clears the lowest set bit, so zero means that no second one is left.
        ASSERT_EQ(mask & (mask - 1), 0u) << "one bit";
        bits |= mask;
    }
    EXPECT_EQ(bits, 0xFFu);
}

TEST_F(ProtectedIntTest, EveryValueComesBackUnflaggedWithinItsBounds) {
    platform::crt_srand(7);
    for (std::int32_t value : {INT_MIN, INT_MIN + 1, INT_MIN + 5, -100000, -1, 0, 1, 12345, INT_MAX - 5, INT_MAX - 1,
                               INT_MAX}) {
        // The stored bytes vary between objects of equal value, so each number is built many
        // times.
        for (int round = 0; round < 50; ++round) {
            const ProtectedInt p(value);
            ASSERT_EQ(p.get(), value);
            ASSERT_EQ(p.copy_value(1), value);
            ASSERT_LE(p.copy_value(2), value);
            ASSERT_GE(p.copy_value(0), value);
            ASSERT_LT(std::int64_t{value} - p.copy_value(2), ProtectedInt::offset_range);
            ASSERT_LT(std::int64_t{p.copy_value(0)} - value, ProtectedInt::offset_range);
        }
    }
    // There is no room above INT_MAX, so copy 0 has to equal the value there, as copy 2 does at
    // INT_MIN.
    EXPECT_EQ(ProtectedInt(INT_MAX).copy_value(0), INT_MAX);
    EXPECT_EQ(ProtectedInt(INT_MIN).copy_value(2), INT_MIN);
    EXPECT_EQ(ProtectedInt().get(), 0);
    EXPECT_FALSE(score_tampered());
}

TEST_F(ProtectedIntTest, EqualValuesUsuallyDifferInTheirBytes) {
    std::set<std::array<std::uint8_t, 15>> distinct;
    for (int i = 0; i < 20; ++i) {
        const ProtectedInt p(500);
        EXPECT_EQ(p.get(), 500);
        distinct.insert(p.bytes());
    }
    // Chance may repeat a pattern: up to four of the twenty may match an earlier one.
    EXPECT_GT(distinct.size(), 15u);
}

TEST_F(ProtectedIntTest, ChangedValueCopyRaisesTheFlagAndIsStillReturned) {
    ProtectedInt p(1000);
    // Rewrite copy 1 with the bytes of a copy 1 of a much larger value.
    const ProtectedInt forged(5000);
    for (int i = 5; i < 10; ++i) p.bytes()[i] = forged.bytes()[i];
    // Writing the bytes raises nothing; the comparison happens in get().
    EXPECT_FALSE(score_tampered());
    EXPECT_EQ(p.get(), 5000);
    EXPECT_TRUE(score_tampered());
    // Once raised, the flag stays raised for sound values too.
    EXPECT_EQ(ProtectedInt(3).get(), 3);
    EXPECT_TRUE(score_tampered());
}

TEST_F(ProtectedIntTest, ALowerValueCopyAlsoRaisesTheFlag) {
    ProtectedInt p(1000);
    const ProtectedInt forged(-7);
    for (int i = 5; i < 10; ++i) p.bytes()[i] = forged.bytes()[i];
    EXPECT_EQ(p.get(), -7);
    EXPECT_TRUE(score_tampered());
}

TEST_F(ProtectedIntTest, StreamFormIsTheFifteenBytesReproducedExactly) {
    const ProtectedInt p(-424242);
    const std::string bytes = logic_test::written(p);
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(bytes, std::string(p.bytes().begin(), p.bytes().end()));
    ProtectedInt read(9);
    EXPECT_TRUE(logic_test::read_from(bytes, read));
    EXPECT_EQ(read.bytes(), p.bytes());
    EXPECT_EQ(read.get(), -424242);
    EXPECT_EQ(logic_test::written(read), bytes);
    EXPECT_FALSE(score_tampered());
}

TEST_F(ProtectedIntTest, ScramblingFollowsTheRowsOfTheTables) {
    // Row byte first; entry i of the row carries bit 31 - i of the value.
    ProtectedInt p(0);
    for (int copy = 0; copy < 3; ++copy) {
        const std::uint8_t* stored = p.bytes().data() + copy * 5;
        const std::size_t row = stored[0];
        std::int32_t value = p.copy_value(copy);
        for (std::size_t i = 0; i < 32; ++i) {
            const std::size_t entry = row * 32 + i;
            const std::uint8_t position = k_bit_positions[entry];
            // Position 13, for example, is found in stored[2], as 1 + 13 / 8 skips the row byte,
            // under mask 13 % 8 = 5.
            const bool stored_bit = (stored[1 + position / 8] & k_bit_masks[position % 8]) != 0;
            const bool value_bit = ((static_cast<std::uint32_t>(value) >> (31 - i)) & 1u) != 0;
            // An inverted entry stores the opposite of the value bit.
            ASSERT_EQ(stored_bit, value_bit != (k_bit_inversions[entry] != 0)) << copy << " " << i;
        }
    }
}

}  // namespace
