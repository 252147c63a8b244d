// The coins: the flight, paying once, the burst on arrival, the trails
// below the coins and the restart copy.
#include "gui/renderers/coin_renderer.h"

#include <gtest/gtest.h>

#include "framework/graphics/graphics.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/renderers/star_effects.h"
#include "tests/gui/effects_test_support.h"

namespace {

using namespace effects_test;

using CoinTest = EffectsFixture;

// Flies coins through the fake host in small steps of game time and checks the points, sounds,
// text and burst they leave. A coin normally pays when it is released after its flight, so a test
// that keeps its own pointer delays the payment until it lets go. The loop here ends when no coin
// is left or after 400 steps of 0.02 s, 8 s in all, so that a coin that doesn't land can't hang a
// test.
void fly_all(FakeHost& host) {
    for (int i = 0; i < 400 && !host.all<CoinRenderer>().empty(); ++i) host.step(0.02f);
}

TEST_F(CoinTest, ACoinFliesToTheCoinAreaAndPaysOnceOnArrivalWithABurstAndItsText) {
    host.add_renderer(boost::make_shared<CoinRenderer>(host, 30));
    auto coin = host.all<CoinRenderer>()[0];
    EXPECT_EQ(host.sounds, std::vector<std::string>{"data/sound/game/Purse/coin_start"});
    EXPECT_EQ(coin->level(), -20000);
    EXPECT_EQ(coin->depth(), 6100);
    EXPECT_GT(coin->emissions_left(), 0u);
    const PointF end = [&] {
        while (!coin->arrived()) host.step(0.02f);
        return coin->position();
    }();
    EXPECT_GE(end.x, 900.0f);
    EXPECT_LE(end.x, 960.0f);
    EXPECT_GE(end.y, 20.0f);
    EXPECT_LE(end.y, 60.0f);
    EXPECT_GT(coin->speed(), coin->base_speed());  // it sped up
    EXPECT_EQ(host.progress.points, 0);
    // The test's pointer has kept the arrived coin alive, which is why the score was still 0. Once
    // it is dropped, the host holds the last one, and a step of no time is enough to release the
    // coin.
    coin.reset();
    host.step(0.0f);  // released: pays and bursts
    EXPECT_EQ(host.progress.points, 30);
    ASSERT_EQ(host.all<TextRenderer>().size(), 1u);
    EXPECT_EQ(host.all<TextRenderer>()[0]->lines()[0], L"+30!");
    EXPECT_EQ(host.all<ExplosionRenderer>().size(), 1u);
    EXPECT_EQ(host.sounds.back(), "data/sound/game/Purse/coin_finish");
    EXPECT_FALSE(host.effects_finished());  // the arrival's text holds up the end
    for (int i = 0; i < 200 && !host.renderers.empty(); ++i) host.step(0.05f);
    EXPECT_TRUE(host.effects_finished());
    EXPECT_EQ(host.progress.points, 30);
}

TEST_F(CoinTest, LeavingTheLevelPaysAtOnceAndTheArrivalNothingMore) {
    host.add_renderer(boost::make_shared<CoinRenderer>(host, 12));
    logic::GameAction left(logic::action_id::level_left);
    // The payment is made while the action is being sent, before any step of the flight.
    host.sender.send(left);
    EXPECT_EQ(host.progress.points, 12);
    fly_all(host);
    EXPECT_EQ(host.progress.points, 12);
    EXPECT_TRUE(host.all<ExplosionRenderer>().empty());
}

TEST_F(CoinTest, ACoinOfNothingNeitherPaysNorBursts) {
    host.add_renderer(boost::make_shared<CoinRenderer>(host, 0));
    fly_all(host);
    EXPECT_TRUE(host.renderers.empty());
    EXPECT_EQ(host.progress.points, 0);
}

TEST_F(CoinTest, CoinsInFlightWhenTheRestartCopyIsPutBackPayNothing) {
    host.add_renderer(boost::make_shared<CoinRenderer>(host, 9));
    host.add_renderer(boost::make_shared<CoinRenderer>(host, 9));
    host.step(0.1f);
    host.progress.points = 40;  // the restart copy's score
    host.blocked = true;
    // Releasing the two coins would otherwise add 18 to the restored score; blocked holds that
    // back.
    release_renderers(host.renderers);
    EXPECT_EQ(host.progress.points, 40);
}

TEST_F(CoinTest, TheTrailIsDrawnUnderTheCoinsAndEveryCoinSharesOneDrawGroup) {
    CoinRenderer a(host, 1), b(host, 1);
    EXPECT_EQ(a.level(), b.level());
    EXPECT_EQ(a.depth(), b.depth());
    for (int i = 0; i < 20; ++i) a.update(0.02f);
    ASSERT_FALSE(a.stars().empty());
    auto under = gui_test::canvas(1024, 768);
    Kiln::Graphics gu(under.get());
    a.draw_under(gu);
    auto over = gui_test::canvas(1024, 768);
    Kiln::Graphics go(over.get());
    a.draw(go);
    // Counts exact matches only, so pixels blended with the background don't count as the coin's
    // colour.
    auto count = [](Kiln::MemoryImage& image, std::uint32_t colour) {
        int n = 0;
        for (int i = 0; i < image.width * image.height; ++i) n += image.pixels()[i] == colour;
        return n;
    };
    EXPECT_EQ(count(*under, 0xFFFFD700u), 0);  // no coin in the trail
    EXPECT_GT(count(*over, 0xFFFFD700u), 0);
    EXPECT_LT(count(*under, 0xFF000000u), 1024 * 768);  // the stars
}

}  // namespace
