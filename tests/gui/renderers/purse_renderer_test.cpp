// The purse and the floating texts: coins' shares, refills, the pairs mode,
// paying on leaving, the texts' rise and fade and their stacking.
#include "gui/renderers/purse_renderer.h"

#include <gtest/gtest.h>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "gui/renderers/coin_renderer.h"
#include "tests/gui/effects_test_support.h"

namespace {

using namespace effects_test;

using PurseTest = EffectsFixture;

// Lists the amounts in the order in which the host holds the coins, which lets a test check how a
// prize was split.
std::vector<int> coin_amounts(const effects_test::FakeHost& host) {
    std::vector<int> amounts;
    for (const auto& coin : host.all<CoinRenderer>()) amounts.push_back(coin->amount());
    return amounts;
}

// Sends a score prize; true when a purse took it.
bool send_prize(effects_test::FakeHost& host, int prize) {
    // The data is shared with the action, so the mark left by whoever took the prize can be read
    // back after sending.
    auto data = boost::make_shared<logic::GameActionData_TakeObjScorePrize>(prize);
    logic::GameAction action(logic::action_id::take_obj_score_prize, data);
    host.sender.send(action);
    return !data->unclaimed;
}

TEST_F(PurseTest, APrizeOf12LeavesInFiveCoinsTheLastOnesCarryingTheRemainder) {
    PurseRenderer purse(host, 12);
    ASSERT_EQ(purse.thresholds().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Each coin has a fifth of the purse as its slot, and its threshold falls in the middle
        // half of it: 0.05 to 0.15 for the first, 0.25 to 0.35 for the second. The thresholds
        // therefore stay in order.
        EXPECT_GE(purse.thresholds()[i], (float(i) + 0.25f) / 5) << i;
        EXPECT_LE(purse.thresholds()[i], (float(i) + 0.75f) / 5) << i;
    }
    EXPECT_EQ(host.all<TextRenderer>().size(), 1u);  // "+12!" at the cursor
    EXPECT_EQ(host.all<TextRenderer>()[0]->lines()[0], L"+12!");
    EXPECT_FALSE(host.effects_finished());
    // At most three seconds in small steps; the bound keeps a purse that never finishes from
    // hanging the test.
    for (int i = 0; i < 300 && !purse.is_finished(); ++i) purse.update(0.01f);
    EXPECT_TRUE(purse.is_finished());
    // 12 / 5 gives 2 with 2 left over, so the last two coins carry 3.
    EXPECT_EQ(coin_amounts(host), (std::vector<int>{2, 2, 2, 3, 3}));
    EXPECT_EQ(purse.pending(), 0);
}

TEST_F(PurseTest, ASecondPrizeRefillsThePurseAndKeepsTheShareNotYetReleased) {
    PurseRenderer purse(host, 10);
    while (coin_amounts(host).size() < 2) purse.update(0.01f);
    // Ten points in five coins make 2 each, so two released coins leave 10 - 4 = 6.
    EXPECT_EQ(purse.pending(), 6);
    EXPECT_LT(purse.fill(), 1.0f);
    EXPECT_TRUE(send_prize(host, 5));
    EXPECT_FLOAT_EQ(purse.fill(), 1.0f);
    // The 6 still held plus the new 5, divided afresh among five coins.
    EXPECT_EQ(purse.pending(), 11);
    EXPECT_EQ(purse.coins_left(), 5);
    for (int i = 0; i < 300 && !purse.is_finished(); ++i) purse.update(0.01f);
    int total = 0;
    for (int a : coin_amounts(host)) total += a;
    // 4 points left before the refill and 11 after it, so nothing is lost or paid twice.
    EXPECT_EQ(total, 15);
}

TEST_F(PurseTest, InThePairsModeOnlyEverySecondPrizeIsPouredInButEveryOneIsTaken) {
    host.pairs = true;
    PurseRenderer purse(host, 10);
    // The first and third prizes leave the amount alone, the second and fourth add 5. No update
    // runs in between, so no coin lowers it.
    const int expected[] = {10, 15, 15, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(send_prize(host, 5));
        EXPECT_EQ(purse.pending(), expected[i == 0 ? 0 : i]) << i;
    }
}

TEST_F(PurseTest, LeavingTheLevelPaysWhatThePurseHoldsOnce) {
    {
        PurseRenderer purse(host, 7);
        // The event pays the 7 points at once and empties the purse, so its destruction at the end
        // of the block adds nothing.
        logic::GameAction left(logic::action_id::level_left);
        host.sender.send(left);
        EXPECT_EQ(host.progress.points, 7);
        EXPECT_EQ(purse.pending(), 0);
    }
    EXPECT_EQ(host.progress.points, 7);
    {
        PurseRenderer purse(host, 4);  // released holding its prize: pays it
    }
    // The second purse got no event, so its destructor paid: 7 + 4 = 11.
    EXPECT_EQ(host.progress.points, 11);
}

TEST_F(PurseTest, AfterTheRestartCopyIsPutBackAPurseAndItsCoinsPayNothing) {
    host.add_renderer(boost::make_shared<PurseRenderer>(host, 20));
    // Long enough for some coins to be out, so both coins and purse are there to be released.
    for (int i = 0; i < 80; ++i) host.step(0.01f);
    ASSERT_FALSE(host.all<CoinRenderer>().empty());
    host.progress.points = 100;  // the restored progress
    // Must be set before the release, because destroying a purse that still holds points would
    // otherwise pay them.
    host.blocked = true;
    release_renderers(host.renderers);
    EXPECT_EQ(host.progress.points, 100);
}

TEST_F(PurseTest, AFloatingTextRisesFadesAndStacksItsLinesUpwards) {
    Kiln::Font* font = tovik::kiln::common_skin().find_font("pop_up_score");
    ASSERT_NE(font, nullptr);
    TextRenderer text(host, {L"A", L"B", L"C"}, {400, 300}, font, Kiln::Color(255, 0, 0));
    EXPECT_TRUE(host.effects_finished());  // not counted unless asked
    text.set_skip_effects_query(false);
    EXPECT_FALSE(host.effects_finished());

    auto target = gui_test::canvas(800, 400, 0xFF000000u);
    Kiln::Graphics g(target.get());
    text.draw(g);
    const int h = font->height();
    // The text is centred on x = 400, so this is two pixels in from the left edge of the "A".
    const int x = 400 - font->string_width(std::wstring(L"A")) / 2 + 2;
    for (int line = 0; line < 3; ++line)
        EXPECT_NE(gui_test::pixel(*target, x, 300 - line * h - 3), 0xFF000000u) << line;
    // One line height above the third line there must be nothing, so exactly three lines are
    // stacked.
    EXPECT_EQ(gui_test::pixel(*target, x, 300 - 3 * h - 3), 0xFF000000u);

    text.update(1.0f);
    // The text rises 15 pixels in a second, and its alpha falls by a third of 255 to 170. That is
    // a life of three seconds, reached by the next update.
    EXPECT_FLOAT_EQ(text.position().y, 285.0f);
    EXPECT_FLOAT_EQ(text.alpha(), 170.0f);
    EXPECT_FALSE(text.is_finished());
    text.update(2.0f);
    EXPECT_TRUE(text.is_finished());
}

TEST_F(PurseTest, ThePopUpScoreTextReadsPlusTheAmountAndAnExclamationMark) {
    auto text = create_pop_up_score_text(host, 50, {10, 20});
    EXPECT_EQ(text->lines(), (std::vector<std::wstring>{L"+50!"}));
    EXPECT_FLOAT_EQ(text->position().x, 10.0f);
    // Unlike an object's renderer, whose level is 0, the text sits on level -1 with a fixed depth.
    EXPECT_EQ(text->level(), -1);
    EXPECT_EQ(text->depth(), 9000);
}

}  // namespace
