/*
 * Checks a tasks list whose entries are crossed out by pairs of objects, in its two modes. With
 * mode_num the whole list is one entry that counts pairs of whatever is taken; with mode_titles
 * each added title is an entry of its own that wants two objects of that title. The tests build
 * the list, let a TasksLevel connect it to the game, then take objects or ask for hints and
 * compare erased entries, pairs left and hinted names. Hints depend on what is still on the level,
 * so the order of takes and added objects matters.
 */
#include "logic/tasks_list_pairs.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "logic/dynamic_obj.h"
#include "logic/presentation_data.h"
#include "logic/static_obj.h"
#include "platform/crt_rand.h"
#include "tests/logic/tasks_level.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::logic;
using logic_test::TasksLevel;
using Set = TasksList::IndexSet;
using Erased = std::vector<std::pair<int, int>>;

class ShownPairs : public TasksListPairs {
public:
    using TasksListPairs::TasksListPairs;
    // The refill is switched off too, so that entries left out of the set stay in the pool.
    void show(const Set& entries) {
        m_output_group_0_cur = entries;
        m_refill = false;
    }
    // Both sets get the same entries, as for a bonus group from which nothing has been taken yet.
    void bonus(const Set& entries) {
        m_output_group_1 = entries;
        m_output_group_1_cur = entries;
    }
};

// Keeps the order of the hint, so the comparisons below also fix which object comes first.
std::vector<std::string> names(const TasksList::HintObjs& objs) {
    std::vector<std::string> out;
    for (const MaterialObj* obj : objs) out.push_back(obj->name());
    return out;
}

TEST(TasksListPairsTest, ModeNumCrossesItsEntryOutAtTheLastPairOnly) {
    auto list = boost::make_shared<TasksListPairs>(TasksListPairs::mode_num);
    list->set_output_group(1);
    // Only the number of titles counts in this mode: three adds make three pairs, and anchors and
    // stars serve as well as cups.
    for (int i = 0; i < 3; ++i) list->add_title("title_cup");
    TasksLevel level(list, {"cup_tea", "cup_green", "anchor_iron", "anchor_brass", "star_gold", "star_silver",
                            "gear_brass"});
    EXPECT_EQ(list->size(), 1u);
    EXPECT_EQ(list->pairs_left(), 3);
    ASSERT_EQ(list->output_group_0_cur(), (Set{0}));
    EXPECT_TRUE(list->is_task_obj(level.obj("gear_brass"))) << "any object while a pair is left";
    const char* const takes[] = {"cup_tea", "cup_green", "anchor_iron", "anchor_brass", "star_gold", "star_silver"};
    // Six takes are three pairs. Only the last one, i == 5, brings pairs_left to 0 and erases the
    // entry. The two stars count as a pair here although is_pair refuses them in this mode.
    for (std::size_t i = 0; i < 6; ++i) {
        level.take(takes[i]);
        EXPECT_EQ(level.erased.size(), i == 5 ? 1u : 0u) << "take " << i;
    }
    EXPECT_EQ(level.erased, (Erased{{0, 0}}));
    EXPECT_EQ(list->pairs_left(), 0);
    EXPECT_EQ(list->takes(), 6);
    EXPECT_EQ(list->num_left(), 0u);
    EXPECT_FALSE(list->is_task_obj(level.obj("gear_brass")));
    EXPECT_EQ(list->index_of(level.obj("gear_brass")), -1);
}

TEST(TasksListPairsTest, ModeTitlesCrossesOutTheLowerEntryOfATitleFirst) {
    auto list = boost::make_shared<TasksListPairs>(TasksListPairs::mode_titles);
    list->set_output_group(3);
    // Equal titles are not merged: the cups give entries 0 and 1, the anchor entry 2.
    for (const char* title : {"title_cup", "title_cup", "title_anchor"}) list->add_title(title);
    TasksLevel level(list, {"cup_tea", "cup_green", "cup_tea", "cup_green", "anchor_iron", "umbrella_red"});
    ASSERT_EQ(list->output_group_0_cur(), (Set{0, 1, 2}));
    EXPECT_FALSE(list->is_task_obj(level.obj("umbrella_red")));
    level.take("cup_tea");
    level.take("cup_green");
    EXPECT_EQ(level.erased, (Erased{{0, 0}}));
    // Two more cups: the other entry of that title.
    level.take("cup_tea");
    // The third cup is only half of a pair, so nothing is erased until the fourth.
    EXPECT_EQ(level.erased.size(), 1u);
    level.take("cup_green");
    EXPECT_EQ(level.erased, (Erased{{0, 0}, {0, 1}}));
    EXPECT_EQ(list->pairs_left(), 1);
    EXPECT_TRUE(list->is_task_obj(level.obj("anchor_iron")));
}

TEST(TasksListPairsTest, AWantedPairIsCreditedWhenAnEqualEntryWaitsInThePool) {
    auto list = boost::make_shared<ShownPairs>(TasksListPairs::mode_titles);
    list->add_title("title_cup");
    list->add_title("title_cup");
    TasksLevel level(list, {"cup_tea", "cup_green"});
    list->show({1});
    // Entry 0 has the same title and the lower index, so index_of names it even though it waits in
    // the pool. The finished pair goes to entry 1, the one shown.
    EXPECT_EQ(list->index_of(level.obj("cup_tea")), 0);
    level.take("cup_tea");
    level.take("cup_green");
    EXPECT_EQ(level.erased, (Erased{{0, 1}}));
    EXPECT_EQ(list->pairs_left(), 1);
    EXPECT_FALSE(list->is_taken(0));
}

TEST(TasksListPairsTest, AnObjectWithAnUnknownPresentationIsNoTaskObject) {
    auto list = boost::make_shared<ShownPairs>(TasksListPairs::mode_titles);
    list->add_title("title_cup");
    list->add_title("");
    TasksLevel level(list, {"cup_tea"});
    list->show({0, 1});
    auto ghost = boost::make_shared<StaticObj>();
    ghost->set_name("no_such_object");
    // The ghost joins the game so that only its presentation is missing, not the game it belongs
    // to.
    level.game.add_obj(ghost);
    EXPECT_FALSE(list->is_task_obj(*ghost)) << "no title answers no entry, the empty one neither";
    EXPECT_EQ(list->index_of(*ghost), -1);
    EXPECT_FALSE(list->is_task_obj(level.chest())) << "the chest's title is no entry";
    EXPECT_TRUE(list->is_task_obj(level.obj("cup_tea")));
}

TEST(TasksListPairsTest, PairsByTitleOrByTitleAndKeys) {
    const ObjsDataManager objs = logic_test::bundled_static_objects(logic_test::source_data_dir());
    const PresentationData& star_gold = *objs.presentation("star_gold.png");
    const PresentationData& star_silver = *objs.presentation("star_silver.png");
    const PresentationData& cup = *objs.presentation("cup_tea.png");
    // The two stars share a title but not their keys. mode_titles compares titles only and pairs
    // them; mode_num wants equal keys as well and does not. The tea and green cups agree in both.
    EXPECT_TRUE(TasksListPairs(TasksListPairs::mode_titles).is_pair(star_gold, star_silver));
    EXPECT_FALSE(TasksListPairs(TasksListPairs::mode_num).is_pair(star_gold, star_silver)) << "other keys";
    EXPECT_TRUE(TasksListPairs(TasksListPairs::mode_num).is_pair(cup, *objs.presentation("cup_green.png")));
    EXPECT_FALSE(TasksListPairs(TasksListPairs::mode_titles).is_pair(cup, star_gold));
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    // An unknown mode pairs nothing, not even an object with itself, and logs the failed check.
    EXPECT_FALSE(TasksListPairs(7).is_pair(cup, cup));
    EXPECT_EQ(captured.text(), "EXPECT: false\n");
}

TEST(TasksListPairsTest, ModeTitlesHintsTwoObjectsOfATitleStillOnTheLevel) {
    auto list = boost::make_shared<ShownPairs>(TasksListPairs::mode_titles);
    for (const char* title : {"title_cup", "title_anchor", "title_star"}) list->add_title(title);
    TasksLevel level(list, {"cup_tea", "anchor_iron", "anchor_brass", "star_gold", "star_silver", "cup_green"});
    list->show({0, 1});
    level.take("cup_green");
    // One cup left: only the anchors pair.
    for (int seed = 1; seed < 5; ++seed) {
        platform::crt_srand(static_cast<std::uint32_t>(seed));
        // The cup entry is shown but has one object left, so whichever entry the seed favours, the
        // hint must be the two anchors.
        EXPECT_EQ(names(list->hint_objs(level.game.objs())), (std::vector<std::string>{"anchor_iron", "anchor_brass"}));
    }
    // The bonus group points at its next entry, in the task or not.
    list->bonus({2});
    EXPECT_EQ(names(list->hint_objs(level.game.objs())), (std::vector<std::string>{"star_gold", "star_silver"}));
    // The bonus entry decides alone: its single cup gives no pair, and the list does not fall back
    // to the anchors of output group 0.
    list->bonus({0});
    EXPECT_TRUE(list->hint_objs(level.game.objs()).empty());
}

TEST(TasksListPairsTest, ModeNumHintsNoDynamicObjects) {
    auto list = boost::make_shared<TasksListPairs>(TasksListPairs::mode_num);
    list->add_title("title_chest");
    TasksLevel level(list, {"star_gold", "star_silver", "cup_tea"});
    // A second chest like level 1's: two dynamic objects of one title.
    DynObjDesc desc;
    desc.name = "chest";
    desc.id = "chest2";
    // The states are borrowed from the level's own chest; only the id has to differ.
    desc.states = level.chest().states();
    create_dyn_obj(level.game, desc);
    EXPECT_TRUE(list->hint_objs(level.game.objs()).empty()) << "the stars differ in their keys";

    // The green cup gives the tea cup a partner with the same title and keys, which shows that the
    // empty hint before came from the lack of such a pair.
    auto cup = boost::make_shared<StaticObj>();
    cup->set_name("cup_green");
    level.game.add_obj(cup);
    EXPECT_EQ(names(list->hint_objs(level.game.objs())), (std::vector<std::string>{"cup_tea", "cup_green"}));
}

}  // namespace
