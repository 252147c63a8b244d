// The fairies: catching by distance, the flight to the tip button and the
// tip charge, leaving, and the fairies manager's schedule in game time.
#include "gui/renderers/fairy_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/base/effect_action_data.h"
#include "gui/renderers/fairies_manager.h"
#include "tests/gui/effects_test_support.h"

namespace {

using namespace effects_test;

// Catches fairies with clicks sent through the host's sender and follows them to the tip button or
// out of the field, then runs the manager that brings new ones. Single fairies move by host.step,
// while the manager's tests set host.time by hand and call update, so no fairy moves or leaves
// there. TearDown puts the interval back to 10 and 15, since a test sets its own and the next ones
// count on this range.
struct FairyTest : EffectsFixture {
    void TearDown() override {
        set_config("fairy/@appear_interval_min", "10");
        set_config("fairy/@appear_interval_max", "15");
        EffectsFixture::TearDown();
    }
    // Sends a click of the play field; true when it still goes to the game.
    bool click() {
        // The test keeps its own pointer to the data, because the answer is written into it while
        // the action is sent and is read afterwards.
        auto data = boost::make_shared<logic::GameActionData_OnClick>();
        logic::GameAction action(logic::action_id::on_click, data);
        host.sender.send(action);
        return data->pass_to_game;
    }
};

TEST_F(FairyTest, AClick69PixelsAwayCatchesTheFairyAnd70Misses) {
    FairyRenderer fairy(host);
    const PointF c = fairy.centre();
    // The centre is cut to whole pixels before the distance is added, so a fraction in it can't
    // blur the one pixel between a hit and a miss.
    host.mouse = {float(int(c.x) + 70), float(int(c.y))};
    EXPECT_TRUE(click());
    EXPECT_FALSE(fairy.caught());
    EXPECT_EQ(host.sounds, std::vector<std::string>{"data//sound//game//fairy_miss"});
    host.mouse = {float(int(c.x) + 69), float(int(c.y))};
    EXPECT_FALSE(click());
    EXPECT_TRUE(fairy.caught());
    EXPECT_EQ(host.sounds.back(), "data//sound//game//fairy_kill");
}

TEST_F(FairyTest, ACaughtFairyFliesToTheTipButtonAndChargesTheTipWhenReleased) {
    host.add_renderer(boost::make_shared<FairyRenderer>(host));
    auto fairy = host.all<FairyRenderer>()[0];
    for (int i = 0; i < 100; ++i) host.step(0.02f);  // flying about, in the field
    host.mouse = fairy->centre();
    click();
    ASSERT_TRUE(fairy->caught());
    // Without this the test's own pointer would keep the fairy alive, and the charge comes only on
    // release. It adds 0.25 to the 0.5 that the uncaught fairy's test finds unchanged.
    fairy.reset();
    for (int i = 0; i < 500 && !host.renderers.empty(); ++i) host.step(0.02f);
    EXPECT_TRUE(host.renderers.empty());
    EXPECT_FLOAT_EQ(host.tip, 0.75f);
}

TEST_F(FairyTest, AnUncaughtFairyLeavesAfterItsTimeWithoutCharging) {
    host.add_renderer(boost::make_shared<FairyRenderer>(host));
    auto fairy = host.all<FairyRenderer>()[0];
    EXPECT_GE(fairy->leave_time(), 20.0f);
    EXPECT_LE(fairy->leave_time(), 30.0f);
    while (host.time < fairy->leave_time()) host.step(0.1f);
    host.step(0.1f);
    EXPECT_TRUE(fairy->leaving());
    fairy.reset();
    for (int i = 0; i < 1000 && !host.renderers.empty(); ++i) host.step(0.05f);
    EXPECT_TRUE(host.renderers.empty());
    EXPECT_FLOAT_EQ(host.tip, 0.5f);
}

TEST_F(FairyTest, WithMinEqualToMaxOfTenAFairyComesEveryTenSecondsWhileTheTipCharges) {
    set_config("fairy/@appear_interval_min", "10");
    set_config("fairy/@appear_interval_max", "10");
    FairiesManager manager(host);
    EXPECT_TRUE(manager.enabled());
    std::vector<float> appeared;
    std::size_t count = 0;
    for (int i = 0; i <= 3100; ++i) {
        // The time is computed from the step number, so rounding errors don't add up over the 31
        // s. Each wait starts from the update that brought the last fairy, which is why the
        // expected times drift by a step: 10, 20.01, 30.02.
        host.time = float(i) * 0.01f;
        manager.update();
        if (host.renderers.size() != count) {
            count = host.renderers.size();
            appeared.push_back(host.time);
        }
    }
    ASSERT_EQ(appeared.size(), 3u);
    EXPECT_NEAR(appeared[0], 10.0f, 0.011f);
    EXPECT_NEAR(appeared[1], 20.01f, 0.011f);
    EXPECT_NEAR(appeared[2], 30.02f, 0.011f);
    EXPECT_EQ(host.actions, (std::vector<int>{25, 25, 25}));
    EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), "data//sound//game//fairy_appear"), 3);
}

TEST_F(FairyTest, AFullTipDropsTheWaitingFairy) {
    FairiesManager manager(host);
    manager.update();
    EXPECT_TRUE(std::isfinite(manager.next_time()));
    host.tip = 1.0f;
    // At 100 s the first wait of at most 15 s is long over, so a fairy would be due if the full
    // tip didn't cancel it.
    host.time = 100.0f;
    manager.update();
    EXPECT_FALSE(std::isfinite(manager.next_time()));
    EXPECT_TRUE(host.renderers.empty());
    host.tip = 0.0f;  // the tip was used: a new wait of 10 to 15 s
    manager.update();
    EXPECT_GE(manager.next_time(), 110.0f);
    EXPECT_LE(manager.next_time(), 115.0f);
}

TEST_F(FairyTest, TheAnnouncementKeepsTheFairyOnlyWeakly) {
    boost::weak_ptr<FairyRenderer> announced;
    logic::GamePacketClient tutor(&host.sender);
    tutor.connect(logic::action_id::fairy_appeared, [&](logic::GameAction& a) {
        if (auto data = a.data<GameActionData_Fairy>()) announced = data->fairy;
    });
    FairiesManager manager(host);
    manager.update();
    // 20 s is past the longest wait of 15 s, so this update must bring the fairy.
    host.time = 20.0f;
    manager.update();
    ASSERT_FALSE(announced.expired());
    host.renderers.clear();
    EXPECT_TRUE(announced.expired());
}

TEST_F(FairyTest, TheSkinCanSwitchTheFairiesOff) {
    make_effect_skins(common_skin_body("<fairies-manager enable=\"false\"/>"));
    FairiesManager manager(host);
    EXPECT_FALSE(manager.enabled());
    for (int i = 0; i < 100; ++i) {
        host.time = float(i);
        manager.update();
    }
    EXPECT_TRUE(host.renderers.empty());
}

}  // namespace
