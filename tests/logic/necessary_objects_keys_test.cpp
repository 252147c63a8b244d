/*
 * Tests the task kind that asks for a number of objects from groups, where an object belongs to a
 * group if it carries the group's keys. Groups are built in code or read by load_xml(),
 * generate_objs() places objects for them in list order and then adds decoration, and the
 * resulting tasks list holds a count for each group. Fixture helpers reduce a filling to these
 * counts and to the names placed. check_marking() is compared with generation because the two
 * differ on purpose: generation copes with too few places, the check reports them.
 */
#include "logic/necessary_objects_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "logic/tasks_list_groups.h"
#include "platform/text.h"
#include "tests/logic/choice_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

namespace gl = tovik::game::logic;

class KeysChoiceTest : public logic_test::ChoiceTest {
protected:
    gl::KeyGroup& group(const std::string& title, std::int32_t num, std::initializer_list<const char*> keys) {
        gl::KeyGroup g;
        g.title_key = title;
        g.num = num;
        for (const char* key : keys) g.keys.add(key);
        kind.m_key_groups.push_back(g);
        // The reference points into a vector, so another call of group() may invalidate it. Tests
        // that keep it add no further group.
        return kind.m_key_groups.back();
    }
    void free_places(int n, std::initializer_list<const char*> keys = {}) {
        for (int i = 0; i < n; ++i) places.push_back(place(static_cast<std::int32_t>(places.size()), keys));
    }
    gl::LevelFilling generate(float random = 0.0f, float not_everpresent = 100.0f) {
        return kind.generate_objs(game, places, random, not_everpresent);
    }
    // Group name -> objects still to take.
    static std::map<std::string, std::int32_t> counts(const gl::LevelFilling& filling) {
        std::map<std::string, std::int32_t> result;
        for (const auto& [name, g] : list_of<gl::TasksListGroups>(filling).groups()) result[name] = g.count;
        return result;
    }
    // A multiset, because one object may be placed several times and each placement counts.
    static std::multiset<std::string> names(const gl::LevelFilling& filling) {
        std::multiset<std::string> result;
        for (const gl::ObjPlacement& p : filling.objs) result.insert(p.m_obj_name);
        return result;
    }

    gl::NecessaryObjectsKeys kind;
    std::vector<Place> places;
};

TEST_F(KeysChoiceTest, LoadXmlAndTheStreamForm) {
    // A group needs both a title and a number, so the third, the fourth and the differently named
    // element are dropped. The number " -1x" is read as -1, with the blank and the trailing letter
    // ignored. Keys are read up to the first gap, so key3 is lost without key2.
    kind.load_xml(document(R"(<root><n num="4" output_group="2">
        <group title_key="fruit" num="2" key0="round"/>
        <group title_key="red_round" num=" -1x" key0="round" key1="red" key3="late"/>
        <group title_key="no_num" key0="a"/><group num="1"/><other title_key="t" num="1"/></n></root>)"),
                  "root/n");
    ASSERT_EQ(kind.m_key_groups.size(), 2u);
    EXPECT_EQ(kind.m_num, 4);
    EXPECT_EQ(kind.m_output_group, 2);
    EXPECT_EQ(kind.m_key_groups[1].title_key, "red_round");
    EXPECT_EQ(kind.m_key_groups[1].num, -1);
    // Keys are kept sorted, whatever their order in the XML.
    EXPECT_EQ(kind.m_key_groups[1].keys.keys(), (gl::KeysHolder::Keys{"red", "round"}));

    using logic_test::Bytes;
    // Writes both groups after whatever prefix it is given, so the plain and the escaped count can
    // share one body.
    const auto body = [](Bytes b) {
        return b.u8(0).text("fruit").i32(2).u8(0).u32(1).text("round")
            .u8(0).text("red_round").i32(-1).u8(0).u32(2).text("red").text("round");
    };
    const std::string bytes = body(Bytes().u8(0).i32(4).i32(2).u8(0).u32(2)).str();
    EXPECT_EQ(logic_test::written(kind), bytes);
    gl::NecessaryObjectsKeys back;
    // Three empty groups beforehand show that reading replaces the list, leaving two.
    back.m_key_groups.resize(3);
    ASSERT_TRUE(logic_test::read_from(bytes, back));
    EXPECT_EQ(back.m_key_groups, kind.m_key_groups);
    // The escaped count reads the same groups.
    gl::NecessaryObjectsKeys escaped;
    // The value 0xFFFFFFFE isn't taken as a count but announces that the count follows, here 2.
    ASSERT_TRUE(logic_test::read_from(body(Bytes().u8(0).i32(4).i32(2).u8(0).u32(0xFFFFFFFE).u32(2)).str(), escaped));
    EXPECT_EQ(escaped.m_key_groups, kind.m_key_groups);
    // A group cut short is dropped; the complete one stays.
    gl::NecessaryObjectsKeys cut;
    // The missing byte is the last letter of the second group's last key. The read throws, but the
    // first group has already been stored.
    EXPECT_THROW(logic_test::read_from(bytes.substr(0, bytes.size() - 1), cut), std::exception);
    ASSERT_EQ(cut.m_key_groups.size(), 1u);
    EXPECT_EQ(cut.m_key_groups[0], kind.m_key_groups[0]);

    try {
        auto doc = document("<root/>");
        kind.save_xml(doc, "root/n");
        ADD_FAILURE();
    } catch (const tovik::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
}

TEST_F(KeysChoiceTest, AGroupWithoutAnyObjectIsIncorrectAndItsKeysAreDumped) {
    add("ball", "t_ball", {"round"});
    add("key", "t_key", {"gold"}).set_item(true);
    group("round", 1, {"round"});
    EXPECT_TRUE(kind.is_correct(objs()));
    // The object carrying gold is an item and lacks the second key, so no object can serve this
    // group.
    group("gold", 1, {"gold", "old"});
    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    tovik_test::CapturedChannel dump(gl::KeysHolder::log_channel());
    EXPECT_FALSE(kind.is_correct(objs()));
    // The message ends without the keys, as they are written to the channel of the keys holder,
    // which needs a capture of its own.
    EXPECT_EQ(info.text(), platform::utf8_to_cp1251("Не найден объект c item = false и keys = ") + "\n");
    EXPECT_EQ(dump.text(), "Dumping keys...\ngold\nold\n");
}

TEST_F(KeysChoiceTest, ANumZeroGroupMakesNoEntryYetItsKeysStayOffTheLevel) {
    add("ball", "t_ball", {"round"});
    add("apple", "t_apple", {"round", "red"});
    add("pen", "t_pen", {"long"});
    add("pencil", "t_pencil", {"long"});
    add("cup", "t_cup");
    // Ten places leave ample room at full filling, so an object that doesn't appear was barred and
    // not merely crowded out.
    free_places(10);
    group("round", 0, {"round"});
    group("long", 1, {"long"});
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate(100.0f);
        EXPECT_EQ(counts(filling), (std::map<std::string, std::int32_t>{{"long", 1}}));
        // One long object for the task, the cup as decoration: the other
        // long object and the round ones never come.
        const auto placed = names(filling);
        EXPECT_EQ(placed.size(), 2u);
        EXPECT_EQ(placed.count("cup"), 1u);
        EXPECT_EQ(placed.count("pen") + placed.count("pencil"), 1u);
    }
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(KeysChoiceTest, TheEarlierGroupTakesAPreMarkedObjectBothWant) {
    // Not randomable, so the apple can't be drawn for a free place and comes into play through its
    // mark alone.
    add("apple", "t_apple", {"round", "red"}).set_randomable(false);
    add("ball", "t_ball", {"round"});
    add("cherry", "t_cherry", {"red"});
    places.push_back(place(0, {}, "apple"));
    free_places(1);
    group("round", 1, {"round"});
    group("red", 1, {"red"});
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate();
        EXPECT_EQ(counts(filling), (std::map<std::string, std::int32_t>{{"red", 1}, {"round", 1}}));
        // Had the red group taken the apple, the ball would stand there.
        EXPECT_EQ(names(filling), (std::multiset<std::string>{"apple", "cherry"}));
    }
}

TEST_F(KeysChoiceTest, APreMarkedItemCountsInTheGenerationButNotInTheCheck) {
    add("key_gold", "t_key", {"gold"}).set_item(true);
    add("coin", "t_coin", {"gold"});
    add("letter", "t_letter", {"paper"});
    places.push_back(place(0, {}, "key_gold"));
    // These places accept paper alone, so the coin can't stand on them and the group depends on
    // the marked item.
    free_places(2, {"paper"});
    group("gold", 1, {"gold"});
    const gl::LevelFilling filling = generate();
    EXPECT_EQ(counts(filling), (std::map<std::string, std::int32_t>{{"gold", 1}}));
    EXPECT_EQ(names(filling), std::multiset<std::string>{"key_gold"});
    // The coin, the only candidate of the check, has no place of its own.
    EXPECT_FALSE(kind.check_marking(game, places));
    // A place without keys accepts the coin, which gives the check the candidate it lacked.
    places.push_back(place(3));
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(KeysChoiceTest, EveryFreshCandidateComesOnceBeforeAnyComesAgain) {
    for (const char* name : {"a", "b", "c"}) add(name, std::string("t_") + name, {"round"});
    add("cup", "t_cup");
    free_places(8);
    gl::KeyGroup& round = group("round", 3, {"round"});
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        platform::crt_srand(seed);
        // Set anew in each round, since the previous one left it at 7.
        round.num = 3;
        EXPECT_EQ(names(generate()), (std::multiset<std::string>{"a", "b", "c"}));
        round.num = 7;
        const auto placed = names(generate());
        EXPECT_EQ(placed.size(), 7u);
        // Seven objects from three candidates are two full passes and one more, so each comes at
        // least twice.
        for (const char* name : {"a", "b", "c"}) EXPECT_GE(placed.count(name), 2u) << name;
        EXPECT_EQ(placed.count("cup"), 0u);  // random filling 0
    }
    round.num = 8;
    EXPECT_TRUE(kind.check_marking(game, places));
    round.num = 9;  // one more than the free places
    EXPECT_FALSE(kind.check_marking(game, places));
}

TEST_F(KeysChoiceTest, ANegativeOrHugeNumStaysWithinTheLevel) {
    add("ball", "t_ball", {"round"});
    add("cup", "t_cup");
    free_places(4);
    places.push_back(place(4, {}, "ball"));
    gl::KeyGroup& round = group("round", -3, {"round"});
    // A negative num asks for nothing: the pre-marked ball stays decoration.
    const gl::LevelFilling none = generate(100.0f);
    EXPECT_TRUE(counts(none).empty());
    // The ball isn't drawn again and the cup is used once, so three of the four free places stay
    // empty even at full filling.
    EXPECT_EQ(names(none), (std::multiset<std::string>{"ball", "cup"}));
    EXPECT_TRUE(kind.check_marking(game, places));

    round.num = 0x7FFFFFFF;
    const gl::LevelFilling all = generate();
    // The number is cut to what the level holds: the marked ball and one more on each of the four
    // free places.
    EXPECT_EQ(counts(all), (std::map<std::string, std::int32_t>{{"round", 5}}));
    EXPECT_EQ(all.objs.size(), 5u);
    // More than the free places can never be met, however well the ball
    // fits them.
    EXPECT_FALSE(kind.check_marking(game, places));
}

TEST_F(KeysChoiceTest, PlacesNotAlwaysPresentKeepTheirShareOfDecoration) {
    for (const char* name : {"a", "b"}) add(name, std::string("t_") + name, {"round"});
    for (int i = 0; i < 8; ++i) add("deco" + std::to_string(i), "t_deco" + std::to_string(i));
    free_places(10);
    // Makes the object on each place one that isn't always present, so that the percentage applies
    // to all ten.
    for (Place& p : places) p.m_edit_flag_1 = false;
    group("round", 2, {"round"});
    // Ten objects not always present, two of them group objects: 50 % keeps
    // five, so three of the eight decoration objects stay.
    for (const auto& [percentage, placed] : {std::pair{50.0f, 5u}, {0.0f, 2u}, {100.0f, 10u}, {35.0f, 3u}}) {
        const gl::LevelFilling filling = generate(100.0f, percentage);
        EXPECT_EQ(filling.objs.size(), placed) << percentage;
        const auto left = names(filling);
        EXPECT_EQ(left.count("a") + left.count("b"), 2u) << percentage;
    }
}

}  // namespace
