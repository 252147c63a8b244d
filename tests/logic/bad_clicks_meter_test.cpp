/*
 * Checks a meter that adds 2 for a miss, loses 1 for a second of falling and reports a foul once
 * it passes its threshold. A table of steps runs against a fresh meter per case; the other tests
 * cover a zero threshold and the stream form.
 */
#include "logic/bad_clicks_meter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/logic/stream_bytes.h"
#include "tests/logic/test_creator.h"

namespace {

using tovik::game::logic::BadClicksMeter;

class BadClicksMeterTest : public ::testing::Test {
protected:
    // The meter takes its numbers from the configuration, so that is bound before a test makes
    // one.
    BadClicksMeterTest() { tovik::kiln::app_config().bind_all(); }
};

TEST_F(BadClicksMeterTest, MissesRiseTimeLowersAndTheThresholdFouls) {
    // One step: a miss (with or without the reset) or a fall of some seconds.
    struct Step {
        char kind;  // 'r' miss with reset, 'k' miss keeping the value, 'f' fall
        float dt;
        bool foul;
        float value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first row 2 + 2 + 2 = 6 fouls and drops to 0. In the third the value is kept, so the
    // next miss, at 8, fouls again. In the second, 4 - 1.5 + 2 = 4.5 is no foul.
    const Case cases[] = {
        {"three quick misses", {{'r', 0, false, 2}, {'r', 0, false, 4}, {'r', 0, true, 0}}},
        {"a fall between", {{'r', 0, false, 2}, {'r', 0, false, 4}, {'f', 1.5f, false, 2.5f}, {'r', 0, false, 4.5f}}},
        {"no reset", {{'k', 0, false, 2}, {'k', 0, false, 4}, {'k', 0, true, 6}, {'k', 0, true, 8}}},
        {"an empty meter stays at 0", {{'f', 3, false, 0}, {'r', 0, false, 2}, {'f', 0, false, 2}, {'f', 5, false, 0}}},
    };
    for (const Case& c : cases) {
        BadClicksMeter meter;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            bool foul = false;
            if (s.kind == 'f') meter.fall(s.dt);
            else foul = meter.add_bad_click(s.kind == 'r');
            EXPECT_EQ(foul, s.foul) << c.name << " step " << i;
            EXPECT_FLOAT_EQ(meter.value(), s.value) << c.name << " step " << i;
        }
        meter.reset();
        EXPECT_EQ(meter.value(), 0.0f);
    }
}

TEST_F(BadClicksMeterTest, AThresholdOfZeroMakesEveryMissAFoul) {
    logic_test::ScopedConfig threshold("bad_clicks/@error_for_foul", "0", "5");
    BadClicksMeter meter;
    EXPECT_TRUE(meter.add_bad_click(true));
    EXPECT_TRUE(meter.add_bad_click(false));
}

TEST_F(BadClicksMeterTest, TheStreamHoldsAVersionByteAndTheValue) {
    BadClicksMeter meter;
    meter.add_bad_click(true);
    meter.fall(0.5f);
    // One miss less half a second: 2 - 0.5 = 1.5.
    EXPECT_EQ(logic_test::written(meter), logic_test::Bytes().u8(0).f32(1.5f).str());
    BadClicksMeter back;
    // A version byte other than the written 0 is accepted, and the value after it is read as
    // usual.
    EXPECT_TRUE(logic_test::read_from(logic_test::Bytes().u8(7).f32(3.25f).str(), back));
    EXPECT_EQ(back.value(), 3.25f);
    // A cut stream keeps the value.
    EXPECT_THROW(logic_test::read_from(logic_test::Bytes().u8(0).u8(1).str(), back), tovik::io::Failure);
    EXPECT_EQ(back.value(), 3.25f);
}

}  // namespace
