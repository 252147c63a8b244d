/*
 * Checks what all kinds of tasks list share: how entries move between the pool, output group 0,
 * the bonus group and the taken set, how the list subscribes to the game's actions, and how it is
 * saved and restored. The first tests drive the sets directly through IndexTasksList; later ones
 * send takes through a game or feed hand-made bytes to the readers. An entry is in at most one of
 * pool, shown group, bonus remainder and taken set, and most checks come back to that rule. Group
 * 0 is filled lazily, when it is read or a bonus group is chosen, so the order of calls matters.
 */
#include "logic/tasks_list.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <sstream>

#include "logic/game.h"
#include "logic/necessary_objects.h"
#include "logic/tasks_list_groups.h"
#include "logic/tasks_list_pairs.h"
#include "logic/tasks_list_titles.h"
#include "platform/crt_rand.h"
#include "logic/static_obj.h"
#include "tests/logic/game_test_support.h"
#include "tests/logic/tasks_level.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::logic;
using logic_test::Bytes;
using Set = TasksList::IndexSet;

// A list of n entries whose sets a test may change directly.
class IndexTasksList : public logic_test::TestTasksList {
public:
    explicit IndexTasksList(unsigned n) : m_n(n) {}
    unsigned size() const override { return m_n; }
    // Leaves m_output_group_1 alone, since the chosen bonus group remembers its taken entries too.
    // No refill is requested, so the freed place stays visible to the test.
    void take(std::uint32_t i) {
        m_taken.insert(i);
        m_output_group_0_cur.erase(i);
        m_output_group_1_cur.erase(i);
    }
    using TasksList::check_restored;
    Set& taken() { return m_taken; }
    // Gives the set as it is, whereas output_group_0_cur() may top it up first.
    Set& group_0() { return m_output_group_0_cur; }
    Set& group_1_cur() { return m_output_group_1_cur; }
    Set& group_1() { return m_output_group_1; }

private:
    unsigned m_n;
};

// One direction is enough, as a shared entry would be met from either side. An empty set is
// disjoint from everything.
bool disjoint(const Set& a, const Set& b) {
    for (std::uint32_t i : a)
        if (b.count(i)) return false;
    return true;
}

TEST(TasksListTest, OutputGroup0FillsOnlyWhenARefillIsRequested) {
    platform::crt_srand(7);
    IndexTasksList list(5);
    list.set_output_group(3);
    // A copy, because the list's own set changes with the takes and refills below. This first read
    // also does the first fill and uses up the request.
    const Set first = list.output_group_0_cur();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_FALSE(list.refill_requested());

    const std::uint32_t gone = *first.begin();
    list.take(gone);
    EXPECT_EQ(list.output_group_0_cur().size(), 2u) << "without a request the freed place stays empty";
    EXPECT_EQ(list.num_left(), 4u);

    list.request_refill();
    const Set second = list.output_group_0_cur();
    ASSERT_EQ(second.size(), 3u);
    for (std::uint32_t i : first) {
        if (i != gone) {
            EXPECT_TRUE(second.count(i)) << "a shown entry is never replaced";
        }
    }
    EXPECT_FALSE(second.count(gone));

    // Two more takes leave two entries: a refill shows no more than are left.
    list.take(*second.begin());
    list.take(*second.rbegin());
    list.request_refill();
    EXPECT_EQ(list.output_group_0_cur().size(), 2u);
    EXPECT_EQ(list.num_left(), 2u);
}

TEST(TasksListTest, OutputGroupZeroShowsNothing) {
    IndexTasksList list(4);
    EXPECT_TRUE(list.output_group_0_cur().empty());
    list.request_refill();
    EXPECT_TRUE(list.output_group_0_cur().empty());
    // A negative group counts as a huge unsigned one: everything is shown.
    list.set_output_group(-1);
    list.request_refill();
    EXPECT_EQ(list.output_group_0_cur().size(), 4u);
}

TEST(TasksListTest, OutputGroup1TakesPoolEntriesOnly) {
    platform::crt_srand(3);
    IndexTasksList list(6);
    list.set_output_group(2);
    // Six entries split into two shown, three bonus and one in the pool. Group 0 has not been read
    // yet, but it still gets its two.
    ASSERT_TRUE(list.choose_output_group_1(3));
    EXPECT_EQ(list.output_group_1().size(), 3u);
    EXPECT_EQ(list.output_group_1_cur(), list.output_group_1());
    EXPECT_EQ(list.output_group_0_cur().size(), 2u);
    EXPECT_TRUE(disjoint(list.output_group_0_cur(), list.output_group_1_cur()));
    for (std::uint32_t i : list.output_group_1()) EXPECT_TRUE(list.in_task(i));

    // A refill leaves the bonus entries to the bonus group.
    list.take(*list.output_group_0_cur().begin());
    list.request_refill();
    EXPECT_EQ(list.output_group_0_cur().size(), 2u);
    EXPECT_TRUE(disjoint(list.output_group_0_cur(), list.output_group_1_cur()));

    list.put_back(*list.output_group_1_cur().begin());
    EXPECT_EQ(list.output_group_1_cur().size(), 2u);
    EXPECT_EQ(list.output_group_1().size(), 3u) << "the chosen group keeps what left it";
    list.clear_output_group_1();
    EXPECT_TRUE(list.output_group_1().empty());
    EXPECT_TRUE(list.output_group_1_cur().empty());
}

TEST(TasksListTest, OutputGroup1NeedsEnoughPoolEntries) {
    IndexTasksList list(4);
    list.set_output_group(2);
    // Taken before the first fill, so entry 0 can never be among the shown ones.
    list.take(0);
    // Four entries, one taken, two shown: one left in the pool.
    EXPECT_FALSE(list.choose_output_group_1(2));
    EXPECT_TRUE(list.output_group_1().empty());
    EXPECT_TRUE(list.output_group_1_cur().empty());
    EXPECT_EQ(list.output_group_0_cur().size(), 2u);
    EXPECT_TRUE(list.choose_output_group_1(1));
    EXPECT_EQ(list.output_group_1().size(), 1u);
    // Shown and bonus entries still count as left; only the taken one is missing from the four.
    EXPECT_EQ(list.num_left(), 3u);
}

TEST(TasksListTest, PutBackReturnsAShownEntryToThePool) {
    IndexTasksList list(3);
    list.set_output_group(3);
    ASSERT_EQ(list.output_group_0_cur().size(), 3u);
    // All three entries are shown and the request is used up, so the entry stays out of the task.
    // It is not taken, so num_left does not change.
    list.put_back(1);
    EXPECT_FALSE(list.in_task(1));
    EXPECT_FALSE(list.is_taken(1));
    EXPECT_EQ(list.num_left(), 3u);
}

TEST(TasksListTest, TheNecessaryActionIsDoneByItsOwnDynamicObject) {
    IndexTasksList list(1);
    list.set_necessary_action({"task_open_chest", "chest"});
    // The id must match exactly: neither a longer id nor another case finishes the action. Once
    // done, the action is reset to an empty one.
    list.on_dyn_obj_opened(std::string("chest2"));
    list.on_dyn_obj_opened(std::string("Chest"));
    EXPECT_EQ(list.necessary_action(), (NecessaryAction{"task_open_chest", "chest"}));
    list.on_dyn_obj_opened(std::string("chest"));
    EXPECT_EQ(list.necessary_action(), NecessaryAction{});
}

TEST(TasksListTest, ACopyKeepsEveryFieldButIsNotSubscribed) {
    logic_test::ActionCreator creator;
    // connect_actions asks the game for the sender to subscribe to; without this answer it would
    // connect nothing.
    creator.sender.connect(action_id::which_sender, [&](GameAction& action) {
        action.data<GameActionData_GamePacketSender>()->game_packet_sender = &creator.sender;
    });
    Game game;
    game.take_creator(creator);
    TasksListTitles list;
    list.add_title("a");
    list.set_output_group(1);
    list.set_necessary_action({"t", "d"});
    list.connect_actions(game);
    // The count with the one list subscribed. A copy that subscribed too, or a second subscription
    // of the same list, would raise it.
    const std::size_t connections = creator.sender.connection_count(action_id::take_obj);

    // The copy writes the same bytes but has no sender, so a take is not counted by both lists.
    TasksListTitles copy(list);
    EXPECT_EQ(logic_test::written(copy), logic_test::written(list));
    EXPECT_EQ(copy.client().sender(), nullptr);
    EXPECT_EQ(creator.sender.connection_count(action_id::take_obj), connections);
    EXPECT_EQ(list.client().sender(), &creator.sender);

    // Connecting again does not make the list hear each take twice.
    list.connect_actions(game);
    EXPECT_EQ(creator.sender.connection_count(action_id::take_obj), connections);
}

TEST(TasksListTest, WithoutASenderTheListHearsNothing) {
    logic_test::ActionCreator creator;
    // Nobody answers the question any more, while the creator still records that it was asked. The
    // list logs the missing sender twice, once for the answer and once for its own client, and
    // subscribes to nothing.
    creator.answer.disconnect_all();
    Game game;
    game.take_creator(creator);
    TasksListTitles list;
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    list.connect_actions(game);
    EXPECT_EQ(captured.text(), "EXPECT: data->game_packet_sender\nEXPECT: m_sender\n");
    EXPECT_EQ(creator.ids, (std::vector<int>{action_id::which_sender}));
    EXPECT_EQ(list.client().connection_count(), 0u);
}

TEST(TasksListTest, AnActionWithoutATakePayloadIsIgnored) {
    IndexTasksList list(2);
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    // The action has the right id but no data, so the handler must check the payload and not rely
    // on the id.
    GameAction action(action_id::take_obj);
    list.on_take_obj(action);
    EXPECT_EQ(captured.text(), "EXPECT: action.data<GameActionTakeObj>()\n");
    EXPECT_EQ(list.num_left(), 2u);
}

TEST(TasksListTest, ATakeFromTheBonusGroupLeavesOutputGroup0AsItIs) {
    platform::crt_srand(11);
    auto list = boost::make_shared<TasksListTitles>();
    list->set_output_group(1);
    for (const char* title : {"title_cup", "title_anchor", "title_star"}) list->add_title(title);
    logic_test::TasksLevel level(list, {"cup_tea", "anchor_iron", "star_gold"});
    // One shown and two bonus entries use up all three titles, so the pool is empty and the bonus
    // entry cannot be confused with a waiting one.
    ASSERT_TRUE(list->choose_output_group_1(2));
    const Set shown = list->output_group_0_cur();
    ASSERT_EQ(shown.size(), 1u);
    // Which entries become bonus depends on the random choice, so the test asks the list instead
    // of assuming an index.
    const std::uint32_t bonus = *list->output_group_1_cur().begin();
    // In the order of add_title above, so that an entry's index finds an object with its title.
    const char* const names[] = {"cup_tea", "anchor_iron", "star_gold"};
    level.take(names[bonus]);
    EXPECT_EQ(level.erased, (std::vector<std::pair<int, int>>{{1, static_cast<int>(bonus)}}));
    EXPECT_EQ(list->output_group_0_cur(), shown);
    EXPECT_FALSE(list->output_group_1_cur().count(bonus));
    EXPECT_TRUE(list->output_group_1().count(bonus));
    EXPECT_EQ(list->num_left(), 2u) << "an entry never shown counts as taken";
}

TEST(TasksListTest, AnEntryTakenByAnObjectWithoutAGameStaysCrossedOut) {
    TasksListDifferences list(1);
    list.set_output_group(1);
    // Called for its effect: the read fills the group, so that entry 0 is shown when the take
    // arrives.
    list.output_group_0_cur();
    StaticObj loose;
    GameAction action(action_id::take_obj, boost::make_shared<GameActionTakeObj>(&loose, false));
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    list.on_take_obj(action);
    EXPECT_EQ(captured.text(), "EXPECT: obj->game()\n");
    // The entry is crossed out before the game is needed, so the missing game costs the erase
    // action but not the take.
    EXPECT_TRUE(list.is_taken(0));
    EXPECT_EQ(list.num_left(), 0u);
}

// The stream form of the base part behind a titles list of two entries:
// entry 1 shown, entry 0 taken, refill off.
Bytes titles_bytes(std::uint8_t refill = 0) {
    // The order of the calls is the format. Each set is a count followed by its entries, so
    // u32(1).u32(1) is one entry, number 1, and u32(0) is an empty set. The i32 before the sets is
    // the output group, here 2.
    Bytes b;
    b.u8(0).u8(0).i32(2);
    b.u32(1).u32(1);                  // output group 0
    b.u32(0);                         // output group 1, what is left
    b.u32(0);                         // output group 1
    b.u32(1).u32(0);                  // taken
    b.u8(refill);                     // refill
    b.u8(0).text("t").text("chest");  // necessary action
    b.text("");                       // caption key
    // The part that belongs to the titles list, after everything the base reads: a count and that
    // many texts.
    b.u32(2).text("title_cup").text("title_star");
    return b;
}

TEST(TasksListTest, GoldenBytesOfATitlesList) {
    TasksListTitles list;
    ASSERT_TRUE(logic_test::read_from(titles_bytes().str(), list));
    EXPECT_EQ(logic_test::written(list), titles_bytes().str());
    EXPECT_EQ(list.titles(), (std::vector<std::string>{"title_cup", "title_star"}));
    EXPECT_TRUE(list.is_taken(0));
    EXPECT_EQ(list.num_left(), 1u);
    EXPECT_EQ(list.output_group(), 2);
    EXPECT_EQ(list.necessary_action(), (NecessaryAction{"t", "chest"}));
    // Saved with the refill off: exactly the saved group is shown.
    EXPECT_EQ(list.output_group_0_cur(), (Set{1}));

    // The counts may come escaped.
    Bytes escaped;
    // 0xFFFFFFFE in the place of a count means that the real count follows as a further u32: here
    // 1 for output group 0, 0 for output group 1 and 2 for the titles. The other counts stay
    // plain, so both forms may be mixed. Writing gives the plain form again.
    escaped.u8(0).u8(0).i32(2).u32(0xFFFFFFFE).u32(1).u32(1).u32(0).u32(0xFFFFFFFE).u32(0).u32(1).u32(0);
    escaped.u8(0).u8(0).text("t").text("chest").text("").u32(0xFFFFFFFE).u32(2).text("title_cup").text("title_star");
    TasksListTitles again;
    ASSERT_TRUE(logic_test::read_from(escaped.str(), again));
    EXPECT_EQ(logic_test::written(again), titles_bytes().str());
}

TEST(TasksListTest, ARestoredListWithTheRefillOnTopsItsGroupUp) {
    TasksListTitles list;
    // The request is on and the group has room for two, but two entries less one taken and one
    // shown leave nothing in the pool.
    ASSERT_TRUE(logic_test::read_from(titles_bytes(1).str(), list));
    EXPECT_EQ(list.output_group_0_cur(), (Set{1})) << "entry 0 is taken, entry 1 already shown";
}

// Reads the bytes as a tasks list of the kind; the failure text, or "" when
// the read worked.
template <class Kind>
std::string read_failure(const std::string& bytes) {
    Kind list;
    try {
        std::stringbuf buffer(bytes);
        tovik::io::IStream in(&buffer);
        list.read(in);
        // A stream that went bad without an exception is reported as well; otherwise a broken read
        // would look like success.
        return in.ok() ? "" : "failed quietly";
    } catch (const tovik::io::Failure& failure) {
        return failure.what();
    }
}

TEST(TasksListTest, ARestoredListMustKeepItsEntrySetsApart) {
    struct Case {
        const char* name;
        // In the order in which the stream holds the sets; the loop below writes them in that
        // order.
        std::vector<std::uint32_t> group_0, group_1_cur, group_1, taken;
        const char* fault;  // nullptr: reads
    };
    // With three titles the valid entries are 0 to 2. The sound case has entry 2 both in the bonus
    // group and taken, which is allowed: a taken bonus entry leaves only the remainder,
    // group_1_cur.
    const Case cases[] = {
        {"sound", {1}, {0}, {0, 2}, {2}, nullptr},
        {"shown beyond the end", {3}, {}, {}, {}, "out of range"},
        {"taken beyond the end", {}, {}, {}, {5}, "out of range"},
        {"bonus beyond the end", {}, {}, {0, 3}, {}, "out of range"},
        {"shown and bonus", {1}, {1}, {1}, {}, "two sets"},
        {"shown and taken", {1}, {}, {}, {1}, "two sets"},
        {"bonus and taken", {}, {2}, {2}, {2}, "two sets"},
        {"bonus left outside its group", {}, {2}, {1}, {}, "outside its group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        b.u8(0).u8(0).i32(1);
        for (const auto* set : {&c.group_0, &c.group_1_cur, &c.group_1, &c.taken}) {
            b.u32(static_cast<std::uint32_t>(set->size()));
            for (std::uint32_t i : *set) b.u32(i);
        }
        b.u8(0).u8(0).text("").text("").text("");
        const std::string base = b.str();
        const std::string titles = Bytes().u32(3).text("a").text("b").text("c").str();
        const std::string failure = read_failure<TasksListTitles>(base + titles);
        if (!c.fault) {
            EXPECT_EQ(failure, "");
            // The sound case stops here because its entry 2 would be out of range for the smaller
            // lists below.
            continue;
        }
        EXPECT_NE(failure.find(c.fault), std::string::npos) << failure;
        // Every kind checks its sets against its own size.
        EXPECT_NE(read_failure<TasksListImages>(base + Bytes().u32(0).str()), "");
        // The base bytes are the same for each kind and only the tail differs. Each faulty case
        // names an entry of 1 or more, so a kind with a single entry has to refuse it, whatever
        // its own fault was.
        EXPECT_NE(read_failure<TasksListDifferences>(base + Bytes().i32(4).str()), "") << "one entry";
        EXPECT_NE(read_failure<TasksListPairs>(base + Bytes().i32(1).u32(3).text("a").text("b").text("c").i32(1).i32(0).str()),
                  "")
            << "mode num has one entry";
        EXPECT_NE(read_failure<TasksListGroups>(base + Bytes().u32(0).str()), "");
    }
}

TEST(TasksListTest, ATruncatedListFailsAtEveryCut) {
    const std::string bytes = titles_bytes().str();
    // Stops before the full length, which does read. The check after the loop keeps 6 bytes (1 + 1
    // + 4, up to the output group) and puts 2147483647 where the count of the first set stands.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_NE(read_failure<TasksListTitles>(bytes.substr(0, cut)), "");
    }
    // A count beyond what the data holds fails before anything is made.
    EXPECT_NE(read_failure<TasksListTitles>(titles_bytes().str().substr(0, 6) + Bytes().u32(0x7FFFFFFF).str()), "");
}

// Every kind is created again as its own kind through its factory.
TEST(TasksListTest, EachKindComesBackAsItself) {
    std::vector<boost::shared_ptr<TasksList>> lists;
    auto titles = boost::make_shared<TasksListTitles>();
    titles->add_title("title_cup");
    lists.push_back(titles);
    auto images = boost::make_shared<TasksListImages>();
    images->add_image({"cup_tea.png", 90.0f, true, false});
    images->add_image({"anchor_iron.png", -0.5f, false, true});
    lists.push_back(images);
    lists.push_back(boost::make_shared<TasksListDifferences>(4));
    auto pairs = boost::make_shared<TasksListPairs>(TasksListPairs::mode_num);
    pairs->add_title("title_cup");
    pairs->add_title("title_cup");
    lists.push_back(pairs);
    auto groups = boost::make_shared<TasksListGroups>();
    KeysHolder metal;
    metal.add("metal");
    groups->add_to_group("metal", metal);
    // The second add has no keys; it only raises the count of "metal" to 2.
    groups->add_to_group("metal", KeysHolder());
    groups->add_to_group("cloth", KeysHolder());
    lists.push_back(groups);

    for (const auto& list : lists) {
        list->set_output_group(2);
        list->set_necessary_action({"t", "chest"});
        // Fills the group before saving. With the request still pending, the restored list would
        // make its own random choice and the two groups could differ.
        list->output_group_0_cur();
        std::stringbuf buffer;
        tovik::io::OStream out(&buffer);
        out.write_object(list.get());
        tovik::io::IStream in(&buffer);
        // The stream makes the object from the class that was written and gives up the pointer, so
        // the test has to own it.
        std::unique_ptr<TasksList> read(in.read_object_as<TasksList>());
        // Must stop the test on null, since typeid on a dereferenced null pointer throws.
        ASSERT_TRUE(read);
        EXPECT_EQ(typeid(*read), typeid(*list));
        EXPECT_EQ(logic_test::written(*read), logic_test::written(*list));
        EXPECT_EQ(read->output_group_0_cur(), list->output_group_0_cur());
    }
    EXPECT_EQ(groups->size(), 2u);
    EXPECT_EQ(groups->group(1), (TaskGroup{"metal", metal, 2})) << "the keys of the first add stay";
    EXPECT_EQ(groups->group(0).count, 1);
}

TEST(TasksListTest, KindsWithoutNamesForTheFillingSayNotImplemented) {
    // Both are left empty: the exception has to come before anything is looked up in them.
    const ObjsDataManager objs;
    const LevelFilling filling;
    const auto not_implemented = [&](const TasksList& list) {
        try {
            list.has_obj_name("cup_tea", filling, objs);
        } catch (const tovik::Exception& e) {
            // Compared as a string, because == on the plain char pointers would compare addresses.
            // Another message or a normal return counts as a failure.
            return std::string(e.what()) == "NOT IMPLEMENTED";
        }
        return false;
    };
    EXPECT_TRUE(not_implemented(TasksListGroups()));
    EXPECT_TRUE(not_implemented(TasksListPairs(TasksListPairs::mode_titles)));
    EXPECT_TRUE(not_implemented(TasksListDifferences(2)));
}

}  // namespace
