/*
 * Checks how a tasks list made of named groups credits the objects taken from a level. Each test
 * fills a list by hand, gives it to a TasksLevel, which connects it to the game, then pins the
 * shown entries with show() and takes objects by name. The outcome is read from the level's erased
 * pairs, the counts left in the groups and the captured error log. show() has to come before the
 * first take, because a take is credited to a shown entry.
 */
#include "logic/tasks_list_groups.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "platform/crt_rand.h"
#include "platform/text.h"
#include "tests/logic/tasks_level.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::logic;
using logic_test::TasksLevel;
using Set = TasksList::IndexSet;
using Erased = std::vector<std::pair<int, int>>;

class ShownGroups : public TasksListGroups {
public:
    // With the refill off the list shows just these entries; a pending request could add others
    // from the pool at the next read.
    void show(const Set& entries) {
        m_output_group_0_cur = entries;
        m_refill = false;
    }
    // Crosses the entry out without a game: no erase action is sent and the group's count stays as
    // it was.
    void take_entry(std::uint32_t i) {
        m_taken.insert(i);
        m_output_group_0_cur.erase(i);
    }
};

KeysHolder keys(std::initializer_list<const char*> list) {
    KeysHolder holder;
    for (const char* key : list) holder.add(key);
    return holder;
}

// Groups "heavy" (entry 0) and "metal" (entry 1): the iron anchor belongs to
// both, the scissors to "metal" only.
boost::shared_ptr<ShownGroups> heavy_and_metal(int heavy, int metal) {
    auto list = boost::make_shared<ShownGroups>();
    // Metal is added first and is still entry 1, so the order of adding does not give the index.
    // Each add raises the group's count by one.
    for (int i = 0; i < metal; ++i) list->add_to_group("metal", keys({"metal"}));
    for (int i = 0; i < heavy; ++i) list->add_to_group("heavy", keys({"heavy"}));
    return list;
}

TEST(TasksListGroupsTest, AGroupIsCrossedOutAtItsLastObject) {
    auto list = heavy_and_metal(1, 3);
    TasksLevel level(list, {"scissors_steel", "scissors_gold", "gear_brass", "umbrella_red"});
    list->show({1});
    EXPECT_EQ(list->group(1).name, "metal");
    EXPECT_FALSE(list->is_task_obj(level.obj("umbrella_red")));
    level.take("scissors_steel");
    level.take("scissors_gold");
    // Two takes bring the count from 3 to 1 and erase nothing. The third brings it to 0 and erases
    // output group 0, index 1, which leaves only "heavy".
    EXPECT_TRUE(level.erased.empty());
    EXPECT_EQ(list->group(1).count, 1);
    EXPECT_FALSE(list->is_taken(1));
    level.take("gear_brass");
    EXPECT_EQ(level.erased, (Erased{{0, 1}}));
    EXPECT_EQ(list->group(1).count, 0);
    EXPECT_EQ(list->num_left(), 1u);
}

TEST(TasksListGroupsTest, AnObjectOfTwoGroupsIsOfTheFirstUntakenOne) {
    auto list = heavy_and_metal(1, 2);
    TasksLevel level(list, {"anchor_iron", "anchor_brass"});
    list->show({0, 1});
    EXPECT_EQ(list->index_of(level.obj("anchor_iron")), 0);
    level.take("anchor_iron");
    EXPECT_EQ(level.erased, (Erased{{0, 0}}));
    EXPECT_EQ(list->index_of(level.obj("anchor_brass")), 1);
    EXPECT_EQ(list->group(1).count, 2);
}

// The iron anchor is wanted by "metal", in the task, while "heavy" waits in
// the pool: the take counts for "metal".
TEST(TasksListGroupsTest, AWantedObjectIsCreditedWhenAnEarlierGroupWaitsInThePool) {
    auto list = heavy_and_metal(1, 1);
    TasksLevel level(list, {"anchor_iron", "scissors_gold"});
    list->show({1});
    EXPECT_TRUE(list->is_task_obj(level.obj("anchor_iron")));
    // index_of gives the first untaken group, shown or not, so it can differ from the entry that
    // the take is credited to.
    EXPECT_EQ(list->index_of(level.obj("anchor_iron")), 0);
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    level.take("anchor_iron");
    EXPECT_EQ(captured.text(), "");
    EXPECT_EQ(level.erased, (Erased{{0, 1}}));
    EXPECT_EQ(list->group(0).count, 1);
}

TEST(TasksListGroupsTest, ATakeNoGroupInTheTaskWantsIsLogged) {
    auto list = heavy_and_metal(1, 1);
    TasksLevel level(list, {"anchor_iron", "umbrella_red"});
    list->show({0});
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    EXPECT_EQ(list->index_to_take(level.obj("umbrella_red")), -1);
    // The log text is in code page 1251, so the UTF-8 literal is converted before comparing.
    EXPECT_EQ(captured.text(),
              platform::utf8_to_cp1251("EXPECT: Взят объект name = umbrella_red , для которого нет группы\n"));
    EXPECT_EQ(list->group(0).count, 1);
    EXPECT_FALSE(list->is_task_obj(level.chest())) << "dynamic objects belong to no group";
}

TEST(TasksListGroupsTest, HintsPointAtOneObjectOfAGroupInTheTask) {
    auto list = heavy_and_metal(2, 1);
    TasksLevel level(list, {"umbrella_red", "scales_brass", "scissors_gold", "anchor_brass"});
    list->show({0});
    std::set<std::string> hinted;
    // The pick is random: eleven seeds are enough to see both heavy objects, and a wrong one would
    // show up in the set.
    for (int seed = 1; seed < 12; ++seed) {
        platform::crt_srand(static_cast<std::uint32_t>(seed));
        const TasksList::HintObjs hint = list->hint_objs(level.game.objs());
        ASSERT_EQ(hint.size(), 1u);
        hinted.insert(hint[0]->name());
    }
    EXPECT_EQ(hinted, (std::set<std::string>{"scales_brass", "anchor_brass"}));
    // "metal" is still untaken and its scissors are on the level, but it waits in the pool and so
    // gives no hint.
    list->take_entry(0);
    list->show({});
    EXPECT_TRUE(list->hint_objs(level.game.objs()).empty());
}

}  // namespace
