/*
 * Checks when a game gives a tip, what a tip costs and how the charge returns. The fixture puts
 * one object, "cup", into a game whose tasks list hints at names the test chooses, and use_tip
 * asks that list once the charge is full. Posted tips are counted from the creator's recorded ids.
 * Costs and restore time come from a common skin each test writes, and since the cost table is
 * shared by all games, it is reset around every test.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/static_obj.h"
#include "tests/Core/common_skin_fixture.h"
#include "tests/logic/game_test_support.h"

namespace {

using namespace tovik::game::logic;

// Points at every object named in `hinted` that is on the level.
class HintList : public logic_test::TestTasksList {
public:
    HintObjs hint_objs(const LevelObjs& objs) const override {
        HintObjs hints;
        for (const auto& o : objs) {
            auto* m = dynamic_cast<MaterialObj*>(o.get());
            // Objects that aren't material ones fail the cast and are passed over. The hints are
            // plain pointers into the level's list, so they hold only while the objects do.
            if (m && std::find(hinted.begin(), hinted.end(), m->name()) != hinted.end()) hints.push_back(m);
        }
        return hints;
    }
    std::vector<std::string> hinted;
};

class TipsTest : public core_test::CommonSkinTest {
protected:
    TipsTest() {
        game.take_creator(creator);
        list = boost::make_shared<HintList>();
        list->entries = 1;
        game.set_tasks_list(list);
        auto o = boost::make_shared<StaticObj>();
        o->set_name("cup");
        game.add_obj(o);
        Game::reset_tip_cost_table();
    }
    // The table is static and is read once, so costs left from one test would otherwise answer in
    // the next.
    ~TipsTest() override { Game::reset_tip_cost_table(); }
    // A common skin of its own file each time (the property managers keep
    // what a file held).
    void make_skin(const std::string& body) {
        // The number rises before use, giving common_skin1.xml, common_skin2.xml and so on within
        // one test.
        const std::string file = dir.file("common_skin" + std::to_string(++m_skins) + ".xml");
        kiln_test::write_file(file, skin_test::xml_file("<menu>" + body + "</menu>"));
        tovik::kiln::set_common_skin_file(file);
        tovik::kiln::create_common_skin(resources);
    }
    int m_skins = 0;
    int tips_posted() const {
        return static_cast<int>(std::count(creator.ids.begin(), creator.ids.end(), action_id::tip_used));
    }

    logic_test::ActionCreator creator;
    Game game;
    boost::shared_ptr<HintList> list;
};

TEST_F(TipsTest, ATipNeedsAFullChargeAndAHint) {
    // Full charge, nothing to point at: no tip, the charge stays.
    EXPECT_TRUE(game.use_tip().empty());
    EXPECT_EQ(game.tip_charge(), 1.0f);
    EXPECT_EQ(game.tips_used(), 0);

    list->hinted = {"cup"};
    // The hint is set by now, so the charge of 1 - 0.001 is the only thing that can hold the tip
    // back.
    game.add_tip_charge(-0.001f);
    EXPECT_TRUE(game.use_tip().empty()) << "a charge of 0.999 gives nothing";
    EXPECT_EQ(game.tips_used(), 0);
    game.add_tip_charge(0.5f);
    EXPECT_EQ(game.tip_charge(), 1.0f) << "the charge is capped at 1";

    const auto hints = game.use_tip();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints.front()->name(), "cup");
    EXPECT_EQ(game.tips_used(), 1);
    EXPECT_EQ(game.tip_charge(), 0.0f);
    EXPECT_EQ(tips_posted(), 1);
    game.add_tip_charge(-0.5f);
    EXPECT_EQ(game.tip_charge(), -0.5f) << "no lower bound";
}

TEST_F(TipsTest, AnInfiniteTipCountsAndKeepsTheCharge) {
    // Switches the setting on for this test and back to false when the guard goes out of scope.
    logic_test::ScopedConfig infinite("debug/@tips_infinity", "true", "false");
    list->hinted = {"cup"};
    EXPECT_EQ(game.use_tip().size(), 1u);
    EXPECT_EQ(game.use_tip().size(), 1u);
    EXPECT_EQ(game.tips_used(), 2);
    EXPECT_EQ(game.tip_charge(), 1.0f);
    EXPECT_EQ(tips_posted(), 2);
}

TEST_F(TipsTest, ATakenObjectIsNoHint) {
    list->hinted = {"cup"};
    // Only marks the cup as leaving; no update follows, so use_tip has to flush it before asking
    // for hints.
    game.erase_obj(game.objs().front().get());
    EXPECT_TRUE(game.use_tip().empty());
    EXPECT_TRUE(game.objs().empty()) << "the tip flushes the taken objects first";
}

TEST_F(TipsTest, TipCostsComeFromTheCommonSkinOnce) {
    // Costs are read upwards from cost0 until one is missing: cost2 is absent, so the table holds
    // 10 and 20. The fraction of 20.7 is cut off, not rounded.
    make_skin("<game><tips><buy cost0=\"10\" cost1=\"20.7\" cost3=\"40\"/></tips></game>");
    EXPECT_EQ(Game::tip_cost(0), 10);
    EXPECT_EQ(Game::tip_cost(1), 20);
    EXPECT_EQ(Game::tip_cost(5), 20) << "past the table costs as the last; cost3 is behind a gap";
    EXPECT_EQ(game.buy_tip_cost(), 10);
}

TEST_F(TipsTest, WithoutCost0EveryTipCostsNothing) {
    // The gap is at the very start, so the table stays empty and cost1 is never reached.
    make_skin("<game><tips><buy cost1=\"20\"/></tips></game>");
    EXPECT_EQ(Game::tip_cost(0), 0);
    EXPECT_EQ(Game::tip_cost(1), 0);
    EXPECT_EQ(game.buy_tip_cost(), 0);
}

TEST_F(TipsTest, TheChargeGrowsWithGameTimeWhileRunning) {
    game.set_started(true);
    list->hinted = {"cup"};
    // Uses up the full charge, so growth can be measured from 0.
    game.use_tip();
    game.update(1.0f);
    EXPECT_EQ(game.tip_charge(), 0.0f) << "without a restore time the charge does not grow";

    make_skin("<game tip_restore_time=\"4\"/>");
    game.update(1.0f);
    // One second out of a restore time of four adds 1 / 4 = 0.25.
    EXPECT_EQ(game.tip_charge(), 0.25f);
    // Pauses are counted: after two of them a single resume leaves the game paused, and it takes
    // the second to set it running.
    game.pause();
    game.pause();
    game.resume();
    EXPECT_TRUE(game.paused());
    game.update(1.0f);
    EXPECT_EQ(game.tip_charge(), 0.25f) << "a paused game stands still";
    game.resume();
    EXPECT_FALSE(game.paused());
    // Five seconds would bring 0.25 + 5 * 0.25 = 1.5, but the charge stops at 1.
    for (int i = 0; i < 5; ++i) game.update(1.0f);
    EXPECT_EQ(game.tip_charge(), 1.0f);
}

}  // namespace
