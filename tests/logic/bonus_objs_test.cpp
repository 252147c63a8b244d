/*
 * Checks three level bonuses in a game that has no level. A test sends an action through the
 * recording sender; the bonuses subscribed there fill in the payload or send actions of their own,
 * and the checks read payloads, counters and recorded ids. Play parameters and the tasks list have
 * to be set before a bonus is added, because a bonus that lacks them leaves the game. The group
 * tests also change the tasks list by hand and then report the erase themselves, since the list's
 * helpers send nothing.
 */
#include "logic/bonus_objs.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/static_obj.h"
#include "platform/crt_rand.h"
#include "platform/text.h"
#include "tests/logic/game_test_support.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::logic;
using Set = TasksList::IndexSet;

// n entries; the test takes entries and sets the groups by hand.
class IndexList : public logic_test::TestTasksList {
public:
    explicit IndexList(unsigned n) { entries = n; }
    // Removes the entry from what is left of both groups but leaves m_output_group_1 whole, so the
    // full group can still be told from its remaining part. The caller must send the erase action
    // afterwards.
    void take_entry(std::uint32_t i) {
        m_taken.insert(i);
        m_output_group_0_cur.erase(i);
        m_output_group_1_cur.erase(i);
    }
    // Sets the full group and its remaining part alike, which starts a running group without
    // waiting for a random draw.
    void set_group_1(const Set& group) {
        m_output_group_1 = group;
        m_output_group_1_cur = group;
    }
    Set& group_1_cur() { return m_output_group_1_cur; }
};

// A game without a level: its actions go through a sender that answers
// "which sender", and the play offers all three bonuses.
class BonusTest : public ::testing::Test {
protected:
    BonusTest() {
        // A bonus learns which sender to subscribe to by asking with this action, and the pointer
        // put in the payload is the answer. It has to be connected before a bonus is added.
        creator.sender.connect(action_id::which_sender, [this](GameAction& action) {
            action.data<GameActionData_GamePacketSender>()->game_packet_sender = &creator.sender;
        });
        game.take_creator(creator);
        PlayParams params;
        params.m_bonus_without_tips_params->m_present = true;
        params.m_bonus_without_tips_params->m_score_prize = 150;
        params.m_bonus_good_clicks_params->m_present = true;
        // Pairs of a limit and a prize: 0 bad clicks pay 300, up to 2 pay 200, up to 5 pay 100,
        // and more pay nothing.
        params.m_bonus_good_clicks_params->m_prizes = {{0, 300}, {2, 200}, {5, 100}};
        params.m_bonus_group_params->m_present = true;
        params.m_bonus_group_params->m_group_size = 3;
        params.m_bonus_group_params->m_groups_num = 2;
        params.m_bonus_group_params->m_score_prize = 250;
        game.set_play_params(params);
        list = boost::make_shared<IndexList>(20);
        game.set_tasks_list(list);
    }

    // The game and the caller share the bonus, so a test can read its counters after sending
    // actions.
    template <class T>
    boost::shared_ptr<T> add() {
        auto bonus = boost::make_shared<T>();
        game.add_obj(bonus);
        return bonus;
    }
    // The handlers run before this returns, so a caller that kept the payload can read the answer
    // from it straight away.
    void send(int id, boost::shared_ptr<GameActionData> data = {}) {
        GameAction action(id, std::move(data));
        creator.sender.send(action);
    }
    int query_good_clicks() {
        auto data = boost::make_shared<GameActionData_BonusGoodClicks>();
        send(action_id::bonus_good_clicks, data);
        return data->score_prize;
    }
    int query_without_tips() {
        auto data = boost::make_shared<GameActionData_BonusWithoutTips>();
        send(action_id::bonus_without_tips, data);
        return data->score_prize;
    }
    // Counts since the fixture was built; the list of ids is not cleared between the steps of a
    // test.
    int count(int id) const { return static_cast<int>(std::count(creator.ids.begin(), creator.ids.end(), id)); }
    // A static object on the game's list (before-take payloads need one).
    boost::shared_ptr<StaticObj> obj(const std::string& name) {
        auto o = boost::make_shared<StaticObj>();
        o->set_name(name);
        game.add_obj(o);
        return o;
    }
    // Asks whether an entry may be taken. The answer is `allow` in the returned payload: false
    // means that the group is holding the object back.
    boost::shared_ptr<GameActionBeforeTakeObj> before_take(const boost::shared_ptr<StaticObj>& o, int index) {
        auto data = boost::make_shared<GameActionBeforeTakeObj>(o, index);
        send(action_id::before_take_obj, data);
        return data;
    }
    // Reports that an entry has left the tasks list. Group 0 is the shown entries and group 1 the
    // bonus group.
    void erased(int group, int index) {
        send(action_id::erase_from_task, boost::make_shared<GameActionData_EraseFromTask>(group, index));
    }

    // Declared before the game and so destroyed after it, which keeps the sender alive while the
    // game's bonuses go.
    logic_test::ActionCreator creator;
    Game game;
    boost::shared_ptr<IndexList> list;
};

TEST_F(BonusTest, WithoutTipsPaysOnlyWhenNoTipWasUsed) {
    const auto bonus = add<BonusWithoutTips>();
    EXPECT_EQ(query_without_tips(), 150);
    send(action_id::tip_used);
    EXPECT_EQ(bonus->tips(), 1);
    EXPECT_EQ(query_without_tips(), 0);
}

TEST_F(BonusTest, GoodClicksPayByTheFirstLimitNotBelowTheCount) {
    const auto bonus = add<BonusGoodClicks>();
    const int expected[] = {300, 200, 200, 100, 100, 100, 0, 0};
    // The query comes before the click, so the pass numbered `bad` sees exactly that many clicks:
    // passes 3 to 5 pay 100 and pass 6 is the first to pay 0.
    for (int bad = 0; bad < 8; ++bad) {
        EXPECT_EQ(query_good_clicks(), expected[bad]) << bad << " bad clicks";
        // A bad click the meter does not count still counts here.
        auto data = boost::make_shared<GameActionData_BadClick>();
        data->counts = false;
        send(action_id::bad_click, data);
    }
    EXPECT_EQ(bonus->bad_click_count(), 8);
}

TEST_F(BonusTest, ABonusWithoutParametersLeavesTheLevel) {
    PlayParams params;
    // Replaces the fixture's parameters before the bonuses are added, since that is when they look
    // for them.
    game.set_play_params(params);
    add<BonusWithoutTips>();
    add<BonusGoodClicks>();
    add<BonusGroup>();
    // The bonuses have asked to leave but stay in the list until flush_erased runs.
    EXPECT_EQ(game.objs().size(), 3u);
    game.flush_erased();
    EXPECT_TRUE(game.objs().empty());
    // They give up before asking for a sender, so none of them is left subscribed.
    EXPECT_EQ(count(action_id::which_sender), 0);

    // A group needs a tasks list too.
    game.set_play_params([] {
        PlayParams p;
        p.m_bonus_group_params->m_present = true;
        return p;
    }());
    game.set_tasks_list(nullptr);
    add<BonusGroup>();
    game.flush_erased();
    EXPECT_TRUE(game.objs().empty());
}

TEST_F(BonusTest, CreateBonusObjsMakesGroupGoodClicksAndWithoutTipsInOrder) {
    game.create_bonus_objs();
    ASSERT_EQ(game.objs().size(), 3u);
    EXPECT_TRUE(dynamic_cast<BonusGroup*>(game.objs()[0].get()));
    EXPECT_TRUE(dynamic_cast<BonusGoodClicks*>(game.objs()[1].get()));
    EXPECT_TRUE(dynamic_cast<BonusWithoutTips*>(game.objs()[2].get()));
    // Each id: the recorder and the bonus that hears it.
    for (const int id : {action_id::erase_from_task, action_id::before_take_obj, action_id::confirm_take_obj_answer,
                         action_id::bad_click, action_id::bonus_good_clicks, action_id::tip_used,
                         action_id::bonus_without_tips})
        EXPECT_EQ(creator.sender.connection_count(id), 2u) << id;
}

TEST_F(BonusTest, ARestoredBonusSubscribesOnce) {
    // on_loaded, then init, as a restore runs them.
    auto bonus = boost::make_shared<BonusWithoutTips>();
    bonus->attach_loaded(game);
    // This second call must not connect again, or one tip would be counted twice.
    bonus->attach_and_init(game);
    send(action_id::tip_used);
    EXPECT_EQ(bonus->tips(), 1);
    EXPECT_EQ(creator.sender.connection_count(action_id::tip_used), 2u);  // the recorder and the bonus
}

TEST_F(BonusTest, StreamFormsHoldTheCounters) {
    BonusGroup group;
    {
        auto g = add<BonusGroup>();
        erased(2, 0);
        erased(2, 1);
        // The last number is the erase counter, 2 after the two erases above.
        EXPECT_EQ(logic_test::written(*g), logic_test::Bytes().u8(0).u8(0).i32(0).i32(2).str());
        // Reading into a group outside the game restores its counters and nothing else: game and
        // sender stay null until it is attached.
        ASSERT_TRUE(logic_test::read_from(logic_test::written(*g), group));
        EXPECT_EQ(group.erased(), 2);
        EXPECT_EQ(group.game(), nullptr);
        EXPECT_EQ(group.client().sender(), nullptr);
    }
    auto tips = add<BonusWithoutTips>();
    send(action_id::tip_used);
    EXPECT_EQ(logic_test::written(*tips), logic_test::Bytes().u8(0).u8(0).i32(1).str());
    auto clicks = add<BonusGoodClicks>();
    // A copy keeps the game pointer but not the subscription, so it hears no actions.
    BonusGoodClicks copy(*clicks);
    EXPECT_EQ(copy.client().sender(), nullptr);
    EXPECT_EQ(copy.game(), &game);
}

// Adds a driver that plays a whole tasks list through a group, one entry per pass.
class BonusGroupTest : public BonusTest {
protected:
    // Steps the group while entries go; gives how many entries were gone at
    // each draw. A drawn group goes back to the pool at once.
    std::vector<std::uint32_t> draw_points(BonusGroup& group) {
        std::vector<std::uint32_t> points;
        for (std::uint32_t gone = 0; gone < list->size(); ++gone) {
            // The step comes before this pass's take, so a draw is recorded with the number of
            // entries gone before it.
            group.on_update(0.033f);
            if (!list->output_group_1_cur().empty()) {
                points.push_back(gone);
                list->clear_output_group_1();
            }
            // A copy, because take_entry changes the list's own set. When nothing is shown, the
            // pass number serves as the index instead.
            const Set shown = list->output_group_0_cur();
            const std::uint32_t next = shown.empty() ? gone : *shown.begin();
            list->take_entry(next);
            // The gap is filled before the group hears of the erase, so the next step sees a full
            // set of shown entries again.
            list->request_refill();
            erased(0, static_cast<int>(next));
        }
        return points;
    }
};

TEST_F(BonusGroupTest, GroupsAreDrawnWhenTheirStretchStillHoldsThem) {
    // The draw points are random, so the expected values hold for this seed alone.
    platform::crt_srand(3);
    // The warning is given once for all groups, not once per group, so an earlier test could
    // already have used it up.
    BonusGroup::reset_shortage_warning();
    list->set_output_group(4);
    const auto group = add<BonusGroup>();
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    // Two groups share 20 entries, and one draw falls in each half: at 3 among the first ten and
    // at 13 among the second.
    EXPECT_EQ(draw_points(*group), (std::vector<std::uint32_t>{3, 13}));
    EXPECT_EQ(group->groups_drawn(), 2);
    EXPECT_EQ(captured.text(), "");
}

TEST_F(BonusGroupTest, TooFewEntriesWarnOnceAndDrawNothing) {
    platform::crt_srand(3);
    BonusGroup::reset_shortage_warning();
    // With 8 entries shown instead of 4, the same 20 no longer leave room for two groups of 3.
    list->set_output_group(8);
    const auto group = add<BonusGroup>();
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    EXPECT_TRUE(draw_points(*group).empty());
    EXPECT_EQ(group->groups_drawn(), 0);
    // The text appears once although the group is stepped 20 times. The channel gives cp1251, so
    // the UTF-8 literal is converted before comparing.
    EXPECT_EQ(captured.text(),
              "EXPECT: " + platform::utf8_to_cp1251("Не хватает объектов в задании на все бонусные группы") + "\n");
}

TEST_F(BonusGroupTest, NoGroupsMeansNothingIsDrawnOrDivided) {
    PlayParams params = game.play_params();
    // A separate parameters object, so the change below cannot reach the one the game is already
    // using.
    params.m_bonus_group_params = boost::make_shared<BonusGroupParams>(*params.m_bonus_group_params);
    // The stretch for one group comes from dividing by this number, so zero has to be handled
    // before the division.
    params.m_bonus_group_params->m_groups_num = 0;
    game.set_play_params(params);
    list->set_output_group(4);
    const auto group = add<BonusGroup>();
    EXPECT_TRUE(draw_points(*group).empty());
}

TEST_F(BonusGroupTest, TakingTheGroupInOrderCompletesItOnce) {
    const auto group = add<BonusGroup>();
    list->set_group_1({2, 5, 7});
    const auto o = obj("a");
    // Lowest index first: each is the smallest still left in the group, so no take raises a
    // question.
    for (const int index : {2, 5, 7}) {
        EXPECT_TRUE(before_take(o, index)->allow);
        list->take_entry(static_cast<std::uint32_t>(index));
        // Sent after the entry has left the list, so on 7 the group finds nothing remaining and
        // reports itself complete.
        erased(1, index);
    }
    EXPECT_EQ(count(action_id::bonus_task_complete), 1);
    EXPECT_EQ(count(action_id::bonus_task_failed), 0);
    EXPECT_EQ(count(action_id::confirm_take_obj), 0);
    EXPECT_EQ(group->erased(), 3);
}

TEST_F(BonusGroupTest, ATakeOutOfOrderIsHeldUntilThePlayerAnswers) {
    const auto group = add<BonusGroup>();
    list->set_group_1({2, 5, 7});
    const auto five = obj("five");
    const auto other = obj("other");
    // Entry 2 is still due, so taking 5 would break the order and needs the player's consent.
    EXPECT_FALSE(before_take(five, 5)->allow);
    EXPECT_FALSE(before_take(other, -1)->allow) << "an object of no entry is held the same way";
    EXPECT_EQ(count(action_id::confirm_take_obj), 1) << "one question for every held take";
    EXPECT_EQ(group->held_count(), 2u);

    // No: nothing is taken, the group runs on.
    send(action_id::confirm_take_obj_answer, boost::make_shared<GameActionData_Bool>(false));
    EXPECT_EQ(group->held_count(), 0u);
    EXPECT_EQ(count(action_id::take_obj), 0);
    EXPECT_EQ(list->output_group_1_cur(), (Set{2, 5, 7}));

    // Yes: the held object is taken without a new question; the list's
    // erase of entry 5 fails the group.
    EXPECT_FALSE(before_take(five, 5)->allow);
    // Plays the part of the level: when the group lets the take go on, entry 5 leaves the list and
    // the erase is reported. That erase, not the answer itself, is what fails the group.
    creator.sender.connect(action_id::take_obj, [this](GameAction&) {
        list->take_entry(5);
        erased(1, 5);
    });
    send(action_id::confirm_take_obj_answer, boost::make_shared<GameActionData_Bool>(true));
    EXPECT_EQ(count(action_id::take_obj), 1);
    // These are the three this test sent. The confirmed take adds none, so it cannot be held and
    // asked about again.
    EXPECT_EQ(count(action_id::before_take_obj), 3);
    EXPECT_EQ(count(action_id::bonus_task_failed), 1);
    EXPECT_TRUE(list->output_group_1_cur().empty()) << "the group's entries go back to the pool";
    EXPECT_FALSE(list->in_task(2));
}

TEST_F(BonusGroupTest, AShownEntryTakenWhileAGroupRunsFailsIt) {
    add<BonusGroup>();
    list->set_group_1({2, 5, 7});
    // Entry 1 belongs to the shown group 0, not to the running bonus group, and its loss ends the
    // group at once without a question.
    erased(0, 1);
    EXPECT_EQ(count(action_id::bonus_task_failed), 1);
    EXPECT_TRUE(list->output_group_1_cur().empty());
    // Without a group running every take goes on.
    const auto o = obj("o");
    EXPECT_TRUE(before_take(o, 4)->allow);
    EXPECT_EQ(count(action_id::confirm_take_obj), 0);
}

TEST_F(BonusGroupTest, AHeldObjectThatLeftTheLevelIsNotTaken) {
    const auto group = add<BonusGroup>();
    list->set_group_1({2, 5, 7});
    auto o = obj("o");
    before_take(o, 5);
    game.erase_obj(o.get());
    // The erase takes effect here; dropping the test's own pointer afterwards leaves it with no
    // hold on the object.
    game.flush_erased();
    o.reset();
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    send(action_id::confirm_take_obj_answer, boost::make_shared<GameActionData_Bool>(true));
    // The failed check is logged and the take skipped, yet the held list is still emptied, so a
    // later answer finds nothing stale.
    EXPECT_EQ(captured.text(), "EXPECT: obj && game()->obj_shared_ptr(obj)\n");
    EXPECT_EQ(count(action_id::take_obj), 0);
    EXPECT_EQ(group->held_count(), 0u);
}

}  // namespace
