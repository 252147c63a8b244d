/*
 * Runs pair tasks through the whole generation: a test adds objects and places, sets kind, and
 * reads back the task titles and placements of the returned filling. Placements come from three
 * sources, namely preset places, pairs drawn for the task and random decoration, and the tests
 * tell them apart by place id and object name. The fixture's kind and places are shared by the
 * helpers, so they must be filled before generate() is called. Choices are random, so many tests
 * reseed with crt_srand and assert only what holds for any draw.
 */
#include "logic/necessary_objects_pairs.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "logic/tasks_list_pairs.h"
#include "platform/text.h"
#include "tests/logic/choice_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

namespace gl = tovik::game::logic;

class PairsChoiceTest : public logic_test::ChoiceTest {
protected:
    // Ids continue from the current size, so a place's id equals its index as long as places are
    // only appended. The tests that compare place_ids with fixed sets rely on this. With no keys
    // given, the place also takes objects that carry keys.
    void free_places(int n, std::initializer_list<const char*> keys = {}) {
        for (int i = 0; i < n; ++i) places.push_back(place(static_cast<std::int32_t>(places.size()), keys));
    }
    // The defaults isolate the task: 0 % random filling adds no decoration, and 100 % for objects
    // not always present removes nothing.
    gl::LevelFilling generate(float random = 0.0f, float not_everpresent = 100.0f) {
        return kind.generate_objs(game, places, random, not_everpresent);
    }
    // Returns a reference, so the filling must outlive its use. Passing generate() directly works
    // only within one full expression.
    static const gl::TasksListPairs& pairs(const gl::LevelFilling& filling) {
        return list_of<gl::TasksListPairs>(filling);
    }
    // A multiset keeps duplicates, which matters because one object may stand on two places to
    // form a pair.
    static std::multiset<std::string> names(const gl::LevelFilling& filling) {
        std::multiset<std::string> result;
        for (const gl::ObjPlacement& p : filling.objs) result.insert(p.m_obj_name);
        return result;
    }
    // The place ids (the x of their first position / 10) of the placements.
    static std::vector<int> place_ids(const gl::LevelFilling& filling) {
        // Keeps the order of the placements, so index 0 is the object placed first.
        std::vector<int> result;
        for (const gl::ObjPlacement& p : filling.objs) result.push_back(static_cast<int>(p.m_position.m_point.x / 10));
        return result;
    }
    // Log texts are compared byte by byte, so the UTF-8 literal has to be converted to cp1251
    // first.
    const std::string short_task = "EXPECT: " + platform::utf8_to_cp1251("В задание не попало задаваемое число предметов") + "\n";

    gl::NecessaryObjectsPairs kind{gl::TaskMode::t_titles};
    std::vector<Place> places;
};

TEST_F(PairsChoiceTest, LoadXmlAndTheStreamForm) {
    // Numbered attributes are read first and stop at the first gap: obj0 gives cup, obj1 is
    // absent, so moon in obj2 is not reached. The children follow in order, and the one without
    // title_key adds nothing.
    kind.load_xml(document(R"(<root><n num="2" output_group="1" obj0="cup" obj2="moon">
        <obj title_key="pen" score_group="1"/><obj title_key="star"/><obj presentation_name="x"/></n></root>)"),
                  "root/n");
    EXPECT_EQ(kind.title_keys, (std::vector<std::string>{"cup", "pen", "star"}));
    EXPECT_EQ(kind.m_num, 2);
    kind.task_mode = gl::TaskMode::t_num;
    using logic_test::Bytes;
    // Builds the expected bytes: the base part with num 2 and output group 1, then a version byte,
    // the task mode as an integer, and the counted titles.
    const auto form = [](std::uint32_t count) {
        Bytes b;
        b.u8(0).i32(2).i32(1).u8(0).i32(1).u32(count);
        // This count value is a marker, and the real count follows it. Writing uses the plain
        // form, while reading has to accept both.
        if (count == 0xFFFFFFFE) b.u32(3);
        return b.text("cup").text("pen").text("star").str();
    };
    EXPECT_EQ(logic_test::written(kind), form(3));
    for (const std::uint32_t count : {3u, 0xFFFFFFFEu}) {
        gl::NecessaryObjectsPairs back;
        // An old title is put in first to prove that reading replaces the list instead of
        // appending to it.
        back.title_keys = {"old"};
        ASSERT_TRUE(logic_test::read_from(form(count), back));
        EXPECT_EQ(back.task_mode, gl::TaskMode::t_num);
        EXPECT_EQ(back.title_keys, kind.title_keys);
        EXPECT_EQ(back.m_output_group, 1);
    }
    auto doc = document("<root/>");
    // Pairs can be loaded from XML but not written to it: both ways of saving throw.
    EXPECT_THROW(kind.save_xml(doc, "root/n"), tovik::Exception);
    EXPECT_THROW(kind.store_to_xml(objs(), doc, "root/n", places), tovik::Exception);
}

TEST_F(PairsChoiceTest, ATitleServedOnlyByItemsIsIncorrect) {
    EXPECT_TRUE(kind.is_correct(objs()));
    add("key", "t_key").set_item(true);
    add("cup", "t_cup");
    // The titles are checked in order and the check stops at the first bad one: t_cup passes,
    // t_key has only an item, and t_moon, which has no object at all, is not reported any more.
    kind.title_keys = {"t_cup", "t_key", "t_moon"};
    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    EXPECT_FALSE(kind.is_correct(objs()));
    EXPECT_EQ(info.text(), platform::utf8_to_cp1251("Не найден объект c item = false и title = ") + "t_key\n");
}

TEST_F(PairsChoiceTest, ScoreGroupsGoToEveryPlaceOfTheirTitle) {
    add("cup1", "cup");
    add("cup2", "cup");
    add("pen1", "pen");
    places = {place(0, {}, "cup1"), place(1, {}, "pen1"), place(2, {}, "cup2")};
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Scores are matched by title, not by position, so both cup places get 4. The pen has a single
    // place, which cannot form a pair: it still gets its 2, but the shortage is logged. The moon
    // has no score_group and causes no message.
    kind.apply_to_places(objs(), document(R"(<root><n><obj title_key="cup" score_group="4"/>
        <obj title_key="pen" score_group="2"/><obj title_key="moon"/></n></root>)"),
                         "root/n", places);
    EXPECT_EQ(places[0].m_placement_value, 4);
    EXPECT_EQ(places[2].m_placement_value, 4);
    EXPECT_EQ(places[1].m_placement_value, 2);
    EXPECT_EQ(errors.text(), "EXPECT: " + platform::utf8_to_cp1251("На уровне меньше 2 предметов с title_key = ") +
                                 "pen\n");
}

TEST_F(PairsChoiceTest, TwoPresetPlacesOfOneEntryPairFirst) {
    add("cup1", "cup");
    add("cup2", "cup");
    add("pen1", "pen");
    add("pen2", "pen");
    // One pair is wanted and the two preset places already form it, so the free places 0, 2 and 4
    // must stay empty.
    kind.m_num = 1;
    // Two objects that pair, and one object twice.
    for (const char* second : {"cup2", "cup1"}) {
        places = {place(0), place(1, {}, "cup1"), place(2), place(3, {}, second), place(4)};
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            platform::crt_srand(seed);
            const gl::LevelFilling filling = generate();
            EXPECT_EQ(pairs(filling).titles(), std::vector<std::string>{"cup"});
            const std::vector<int> ids = place_ids(filling);
            // The set shows which places were used, and the size check below rules out that one of
            // them was used twice.
            EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), (std::set<int>{1, 3})) << second;
            EXPECT_EQ(ids.size(), 2u);
        }
    }
}

TEST_F(PairsChoiceTest, APresetPlaceComesFirstAndFreePlacesJoinIt) {
    add("pen1", "pen");
    add("pen2", "pen").set_randomable(false);  // stands only where preset
    // The preset pen1 needs a partner on place 0 or 2. Since pen2 may not be drawn, pen1 is placed
    // a second time.
    places = {place(0), place(1, {}, "pen1"), place(2)};
    kind.m_num = 1;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate();
        EXPECT_EQ(pairs(filling).titles(), std::vector<std::string>{"pen"});
        ASSERT_EQ(filling.objs.size(), 2u);
        EXPECT_EQ(place_ids(filling)[0], 1);
        EXPECT_EQ(names(filling), (std::multiset<std::string>{"pen1", "pen1"}));
    }
}

TEST_F(PairsChoiceTest, AnObjectWithoutAPartnerPairsWithItself) {
    // The only object of its title fills both places, so a pair needs two places but not two
    // different objects.
    add("moon", "moon");
    free_places(2);
    kind.m_num = 1;
    const gl::LevelFilling filling = generate();
    EXPECT_EQ(pairs(filling).titles(), std::vector<std::string>{"moon"});
    EXPECT_EQ(names(filling), (std::multiset<std::string>{"moon", "moon"}));
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(PairsChoiceTest, TheNumModeReusesATitleTheTitlesModeNever) {
    add("cup1", "cup", {"white"});
    add("cup2", "cup", {"white"});
    free_places(6);
    // Three pairs need all six places, but there is only one title. In this mode cup is drawn
    // three times, and the list merges the repeats into one entry with three pairs left.
    kind.m_num = 3;
    kind.task_mode = gl::TaskMode::t_num;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate();
        EXPECT_EQ(pairs(filling).pairs_left(), 3);
        EXPECT_EQ(pairs(filling).size(), 1u);
        EXPECT_EQ(filling.objs.size(), 6u);
    }
    // The check counts the pairs added, not the single entry of the mode.
    EXPECT_TRUE(kind.check_marking(game, places));

    // Here a title may be used once, so after the first cup pair no candidate is left for the
    // other two and the short task is logged.
    kind.task_mode = gl::TaskMode::t_titles;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    const gl::LevelFilling filling = generate();
    EXPECT_EQ(pairs(filling).titles(), std::vector<std::string>{"cup"});
    EXPECT_EQ(errors.text(), short_task);
}

TEST_F(PairsChoiceTest, ListedTitlesComeFirstAndRandomPairsCompleteTheTask) {
    for (const char* title : {"a", "b", "c", "d"}) {
        add(std::string(title) + "1", title);
        add(std::string(title) + "2", title);
    }
    free_places(10);
    // The listed c takes the first slot, then two of a, b and d are drawn without repeats. Three
    // pairs give six placements.
    kind.title_keys = {"c"};
    kind.m_num = 3;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate();
        const std::vector<std::string>& titles = pairs(filling).titles();
        ASSERT_EQ(titles.size(), 3u);
        EXPECT_EQ(titles[0], "c");
        EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), 3u);
        EXPECT_EQ(filling.objs.size(), 6u);
    }
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(PairsChoiceTest, TooFewPlacesEndTheTaskShortAndFailTheCheckAtOnce) {
    add("cup1", "cup");
    add("pen1", "pen");
    // Two pairs would need four places. One pair takes two of the three, and the last place cannot
    // hold another pair.
    free_places(3);
    kind.m_num = 2;
    {
        // The inner scope closes this capture before the next one opens, so each log is compared
        // on its own.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        EXPECT_EQ(pairs(generate()).titles().size(), 1u);
        EXPECT_EQ(errors.text(), short_task);
    }
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_FALSE(kind.check_marking(game, places));
    EXPECT_EQ(errors.text(), short_task);  // one generation only
    // One place remains, too few for a pair, but with num 0 the task is simply empty.
    places.pop_back();
    places.pop_back();
    kind.m_num = 0;
    EXPECT_TRUE(pairs(generate()).titles().empty());
}

TEST_F(PairsChoiceTest, RandomFillingStopsAtItsShare) {
    add("cup1", "cup");
    add("cup2", "cup");
    for (int i = 0; i < 8; ++i) add("deco" + std::to_string(i), "deco" + std::to_string(i), {"deco"});
    free_places(2);
    free_places(7, {"deco"});
    places.push_back(place(9, {}, "deco0"));
    kind.title_keys = {"cup"};
    kind.m_num = 1;
    // The pair and the preset object fill 3 of 10 places.
    for (const auto& [percentage, placed] : {std::pair{30.0f, 3u}, {0.0f, 3u}, {50.0f, 5u}, {100.0f, 10u}}) {
        platform::crt_srand(7);
        EXPECT_EQ(generate(percentage).objs.size(), placed) << percentage;
    }
}

TEST_F(PairsChoiceTest, ObjectsNotAlwaysPresentStayWhenPairedOrKept) {
    add("cup1", "cup");
    add("cup2", "cup");
    for (int i = 0; i < 4; ++i) add("deco" + std::to_string(i), "deco" + std::to_string(i), {"deco"});
    free_places(2);
    free_places(4, {"deco"});
    // A true m_edit_flag_1 makes whatever stands on the place always present. With only place 5
    // set, the decorations on places 2 to 4 can be removed, while the cups are kept because they
    // belong to the task.
    for (Place& p : places) p.m_edit_flag_1 = false;
    places[5].m_edit_flag_1 = true;
    kind.title_keys = {"cup"};
    kind.m_num = 1;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        // Keep 0: the cups pair with each other, the decoration on the one
        // place always present stays, the rest goes.
        const gl::LevelFilling none = generate(100.0f, 0.0f);
        const std::vector<int> ids = place_ids(none);
        EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), (std::set<int>{0, 1, 5}));
        const auto left = names(none);
        EXPECT_EQ(left.count("cup1") + left.count("cup2"), 2u);
        EXPECT_EQ(none.objs.size(), 3u);
        // Five of six not always present: 60 % keeps three, the cups and
        // one decoration.
        EXPECT_EQ(generate(100.0f, 60.0f).objs.size(), 4u);
    }
}

}  // namespace
