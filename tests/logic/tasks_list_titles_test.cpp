/*
 * Checks how the title, image and difference kinds of tasks list decide which objects are wanted,
 * which entry a taken object crosses out and what a hint points at. A test puts a list into a
 * TasksLevel, which holds a game with a chest and the named objects, and usually fixes the entries
 * in the task with show. After level.take, the crossed-out entries are found in level.erased as
 * pairs whose second number is the entry index. An entry waits in the pool, is in the task or is
 * taken, and is_task_obj accepts an object only for an entry in the task.
 */
#include "logic/tasks_list_titles.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "logic/dynamic_obj.h"
#include "logic/mission.h"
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

// A list of the kind whose shown entries a test sets.
template <class Kind>
class Shown : public Kind {
public:
    using Kind::Kind;
    // Shows exactly these entries (no refill).
    void show(const Set& entries) {
        // The base is a template parameter, so its members are found only through this->.
        this->m_output_group_0_cur = entries;
        this->m_refill = false;
    }
    // Sets the group and its current part to the same entries, so the two agree as they would
    // before anything is taken from the group.
    void bonus(const Set& entries) {
        this->m_output_group_1 = entries;
        this->m_output_group_1_cur = entries;
    }
};

TEST(TasksListTitlesTest, ListOverLevel1CrossesEntriesOutAsObjectsAreTaken) {
    auto list = boost::make_shared<Shown<TasksListTitles>>();
    // Two of the three entries can be in the task at once, so one is left waiting in the pool.
    list->set_output_group(2);
    for (const char* title : {"title_cup", "title_anchor", "title_star"}) list->add_title(title);
    TasksLevel level(list, {"cup_tea", "anchor_iron", "star_gold", "umbrella_red", "cup_green"});
    ASSERT_EQ(level.game.tasks_list(), list.get());
    EXPECT_EQ(list->necessary_action(), (NecessaryAction{"task_open_chest", "chest"}));
    EXPECT_EQ(list->num_left(), 3u);

    // Fixing the entries keeps the checks below independent of the two the list would pick itself.
    list->show({0, 1});
    EXPECT_TRUE(list->is_task_obj(level.obj("cup_tea")));
    EXPECT_FALSE(list->is_task_obj(level.obj("star_gold"))) << "its entry waits in the pool";
    // index_of also finds an entry that is still in the pool, so its answer alone does not mean
    // that the object is wanted.
    EXPECT_EQ(list->index_of(level.obj("star_gold")), 2);
    EXPECT_FALSE(list->is_task_obj(level.obj("umbrella_red")));
    EXPECT_FALSE(list->is_task_obj(level.chest()));

    level.take("umbrella_red");
    EXPECT_TRUE(level.erased.empty());
    level.take("cup_tea");
    EXPECT_EQ(level.erased, (Erased{{0, 0}}));
    EXPECT_TRUE(list->is_taken(0));
    EXPECT_FALSE(list->is_task_obj(level.obj("cup_green"))) << "the cup is crossed out";
    // This cup has the same title as cup_tea, but entry 0 is spent and no other entry bears that
    // title, so nothing more is crossed out.
    level.take("cup_green");
    EXPECT_EQ(level.erased.size(), 1u);

    // show switched the refill off, so it has to be requested. Entry 0 is taken, which leaves 1
    // and 2 for the two places.
    list->request_refill();
    EXPECT_EQ(list->output_group_0_cur(), (Set{1, 2}));
    // Taken against the entry order, to show that the erased pairs follow the order of taking: 0,
    // 2, 1.
    level.take("star_gold");
    level.take("anchor_iron");
    EXPECT_EQ(level.erased, (Erased{{0, 0}, {0, 2}, {0, 1}}));
    EXPECT_EQ(list->num_left(), 0u);

    // Opening the chest is the level's necessary action: the mission waits
    // for it.
    level.game.set_mission(boost::make_shared<Mission>());
    // No entry is left, yet the mission must stay in play because the chest is still closed.
    level.game.mission()->check();
    EXPECT_EQ(level.game.mission()->state(), Mission::in_play);
    // One step of the chest is enough to clear the necessary action; its chest_open.png picture
    // needs a second step.
    level.chest().next_state();
    EXPECT_EQ(list->necessary_action(), NecessaryAction{});
    level.game.mission()->check();
    EXPECT_EQ(level.game.mission()->state(), Mission::complete_state);
}

TEST(TasksListTitlesTest, OnlyEntriesInTheTaskMakeTaskObjects) {
    auto list = boost::make_shared<Shown<TasksListTitles>>();
    list->add_title("title_cup");
    list->add_title("title_anchor");
    TasksLevel level(list, {"cup_tea", "anchor_iron"});
    list->show({1});
    EXPECT_FALSE(list->is_task_obj(level.obj("cup_tea")));
    EXPECT_TRUE(list->is_task_obj(level.obj("anchor_iron")));
    // The cup matches entry 0, but that entry is not in the task, so there is nothing to credit.
    EXPECT_EQ(list->index_to_take(level.obj("cup_tea")), -1);

    // A list without entries must answer every query with "no" while the level does hold objects.
    TasksListTitles empty;
    EXPECT_FALSE(empty.is_task_obj(level.obj("cup_tea")));
    EXPECT_EQ(empty.index_of(level.obj("cup_tea")), -1);
    EXPECT_TRUE(empty.hint_objs(level.game.objs()).empty());
}

// Two entries of one title, only the second in the task: the object is
// wanted, and taking it must cross out the entry in the task, not fail on
// the first one that waits in the pool.
TEST(TasksListTitlesTest, AWantedObjectIsCreditedWhenAnEqualEntryWaitsInThePool) {
    auto list = boost::make_shared<Shown<TasksListTitles>>();
    list->add_title("title_cup");
    list->add_title("title_cup");
    TasksLevel level(list, {"cup_tea", "cup_green"});
    list->show({1});
    EXPECT_TRUE(list->is_task_obj(level.obj("cup_tea")));
    // index_of and the crediting differ here: index_of gives 0, the first equal title, while the
    // take below crosses out 1, the one in the task.
    EXPECT_EQ(list->index_of(level.obj("cup_tea")), 0) << "the task index of action 8 stays the first match";
    level.take("cup_tea");
    EXPECT_EQ(level.erased, (Erased{{0, 1}}));
    EXPECT_TRUE(list->is_taken(1));
    EXPECT_FALSE(list->is_taken(0));
    // Entry 0 still bears this title, but it stays in the pool because no refill was requested.
    EXPECT_FALSE(list->is_task_obj(level.obj("cup_green")));
}

// The image counterpart of the test above: both entries name the same picture and differ only in
// their other values, and the one in the task must be credited.
TEST(TasksListImagesTest, AWantedObjectIsCreditedWhenAnEqualEntryWaitsInThePool) {
    auto list = boost::make_shared<Shown<TasksListImages>>();
    list->add_image({"cup_tea.png", 0.0f, false, false});
    list->add_image({"cup_tea.png", 90.0f, true, false});
    TasksLevel level(list, {"cup_tea", "cup_green"});
    list->show({1});
    EXPECT_TRUE(list->is_task_obj(level.obj("cup_tea")));
    EXPECT_FALSE(list->is_task_obj(level.obj("cup_green"))) << "the same title is not the same picture";
    level.take("cup_tea");
    EXPECT_EQ(level.erased, (Erased{{0, 1}}));
    EXPECT_EQ(list->num_left(), 1u);
}

TEST(TasksListImagesTest, ADynamicObjectAnswersOnlyWhileItShowsThePicture) {
    auto list = boost::make_shared<Shown<TasksListImages>>();
    list->add_image({"chest_open.png", 0.0f, false, false});
    TasksLevel level(list, {"cup_tea"});
    list->show({0});
    // The chest is matched by the picture of its current state, so the same object turns from
    // unwanted to wanted without any change to the list.
    DynamicObj& chest = level.chest();
    EXPECT_FALSE(list->is_task_obj(chest));
    chest.next_state();
    EXPECT_FALSE(list->is_task_obj(chest));
    chest.next_state();
    EXPECT_EQ(chest.presentation_curr_name(), "chest_open.png");
    EXPECT_TRUE(list->is_task_obj(chest));
    EXPECT_EQ(list->index_to_take(chest), 0);
}

// Here objects are asked for by name through the static objects' data, with no level: a title list
// compares titles, an image list compares pictures.
TEST(TasksListTitlesTest, NamesForTheFillingByTitleAndByPicture) {
    TasksListTitles titles;
    titles.add_title("title_cup");
    TasksListImages images;
    images.add_image({"anchor_iron.png", 0.0f, false, false});
    const ObjsDataManager objs = logic_test::bundled_static_objects(logic_test::source_data_dir());
    const LevelFilling filling;
    EXPECT_TRUE(titles.has_obj_name("cup_green", filling, objs));
    EXPECT_FALSE(titles.has_obj_name("anchor_iron", filling, objs));
    EXPECT_TRUE(images.has_obj_name("anchor_iron", filling, objs));
    EXPECT_FALSE(images.has_obj_name("anchor_brass", filling, objs));
    // Capturing starts after the known names, so the text holds just the two reports for the
    // unknown one, one from each list.
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    EXPECT_FALSE(titles.has_obj_name("nothing", filling, objs));
    EXPECT_FALSE(images.has_obj_name("nothing", filling, objs));
    EXPECT_EQ(captured.text(), "EXPECT: exist(nothing)\nEXPECT: exist(nothing)\n");
}

TEST(TasksListTitlesTest, HintsPointAtATaskObjectOrAtTheBonusGroupsNextEntry) {
    auto list = boost::make_shared<Shown<TasksListTitles>>();
    for (const char* title : {"title_cup", "title_anchor", "title_star"}) list->add_title(title);
    TasksLevel level(list, {"cup_tea", "anchor_iron", "star_gold", "umbrella_red"});
    list->show({0});
    // Only the cup fits the single shown entry, so the hint must be the same whatever the random
    // seed.
    for (int seed = 1; seed < 6; ++seed) {
        platform::crt_srand(static_cast<std::uint32_t>(seed));
        const TasksList::HintObjs hint = list->hint_objs(level.game.objs());
        ASSERT_EQ(hint.size(), 1u);
        EXPECT_EQ(hint[0]->name(), "cup_tea");
    }
    // The bonus group's next entry is pointed at whether or not it counts as
    // in the task.
    list->bonus({2, 1});
    const TasksList::HintObjs hint = list->hint_objs(level.game.objs());
    ASSERT_EQ(hint.size(), 1u);
    EXPECT_EQ(hint[0]->name(), "anchor_iron");

    list->show({});
    list->bonus({});
    EXPECT_TRUE(list->hint_objs(level.game.objs()).empty());
    EXPECT_TRUE(list->hint_objs({}).empty());
}

TEST(TasksListDifferencesTest, OnlyTheLastDifferenceCrossesTheEntryOut) {
    // The list has a single entry that stands for four differences; the fifth object is there to
    // be refused afterwards.
    auto list = boost::make_shared<TasksListDifferences>(4);
    list->set_output_group(1);
    TasksLevel level(list, {"cup_tea", "anchor_iron", "star_gold", "umbrella_red", "cup_green"});
    ASSERT_EQ(list->output_group_0_cur(), (Set{0}));
    // Three of the four differences leave the entry whole, so num_left stays 1 and nothing is
    // erased.
    for (const char* name : {"cup_tea", "anchor_iron", "star_gold"}) {
        level.take(name);
        EXPECT_TRUE(level.erased.empty());
        EXPECT_EQ(list->num_left(), 1u);
    }
    EXPECT_EQ(list->index_of(level.obj("umbrella_red")), 0);
    level.take("umbrella_red");
    EXPECT_EQ(level.erased, (Erased{{0, 0}}));
    EXPECT_EQ(list->num_left(), 0u);
    EXPECT_FALSE(list->is_task_obj(level.obj("cup_green")));
    EXPECT_EQ(list->index_of(level.obj("cup_green")), -1);

    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    // index_to_take is more than a query in this kind: it counts a difference down, and with none
    // left it reports the failed condition and answers -1.
    EXPECT_EQ(list->index_to_take(level.obj("cup_green")), -1);
    EXPECT_EQ(captured.text(), "EXPECT: m_num_left > 0\n");
    EXPECT_EQ(list->num_left_differences(), -1);
}

TEST(TasksListDifferencesTest, OnlyObjectsWithoutATwinAreHinted) {
    auto list = boost::make_shared<TasksListDifferences>(1);
    TasksLevel level(list, {});
    // Adds a static object to the game and returns a raw pointer to it, which is valid only while
    // something still holds the object.
    const auto add = [&](const std::string& name, int window, float x) {
        auto obj = boost::make_shared<StaticObj>();
        obj->set_name(name);
        obj->set_position(Position(window, 0, {x, 40.0f}, 0, true));
        level.game.add_obj(obj);
        return obj.get();
    };
    // The two cups differ only in their window, and that does not stop them from being twins.
    add("cup_tea", 0, 10.0f);
    add("cup_tea", 1, 10.0f);  // its twin
    add("anchor_iron", 0, 20.0f);
    // At 20.5 against 20 neither anchor has a twin. Both bear the same name, so the check below
    // holds whichever one the seed picks.
    MaterialObj* moved = add("anchor_iron", 1, 20.5f);  // differs in one field
    for (int seed = 1; seed < 8; ++seed) {
        platform::crt_srand(static_cast<std::uint32_t>(seed));
        const TasksList::HintObjs hint = list->hint_objs(level.game.objs());
        ASSERT_EQ(hint.size(), 1u);
        EXPECT_EQ(hint[0]->name(), "anchor_iron") << "the chest is dynamic, the cups are twins";
    }
    // The erased object is flushed before the next hint is asked for, and the pointer is not used
    // after this.
    level.game.erase_obj(moved);
    level.game.flush_erased();
    // The one anchor left has no twin either.
    ASSERT_EQ(list->hint_objs(level.game.objs()).size(), 1u);
    EXPECT_EQ(list->hint_objs(level.game.objs())[0]->name(), "anchor_iron");
}

}  // namespace
