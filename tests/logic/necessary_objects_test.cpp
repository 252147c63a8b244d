/*
 * Tests the single steps that generation is built from: filtering candidates, choosing an object
 * with a fitting place, filling, computing percentages and removing surplus objects. The steps are
 * called directly on small lists, and several of them change the candidates, places or placements
 * passed in, so the tests check what is left as well as what is returned. Objects come from the
 * fixture's object data and have to be added before they are looked up. The last test covers the
 * XML round trip of the base settings.
 */
#include "logic/necessary_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>

#include "logic/tasks_list_titles.h"
#include "tests/logic/choice_fixture.h"
#include "tests/tovik/log_capture.h"
#include "tovik/xml_node_reader.h"

namespace {

namespace gl = tovik::game::logic;

class ChoiceStepsTest : public logic_test::ChoiceTest {
protected:
    // Keeps the order of the given names, which the tests on the order after erasing depend on.
    // The names must have been added before.
    gl::ObjCandidates candidates(std::initializer_list<const char*> names) const {
        gl::ObjCandidates result;
        for (const char* name : names) result.push_back(objs().obj_data(name));
        return result;
    }
    // Returns the names in list order, so a comparison also reveals elements that were moved.
    static std::vector<std::string> names(const gl::ObjCandidates& list) {
        std::vector<std::string> result;
        for (const auto& obj : list) result.push_back(obj->name());
        return result;
    }
};

TEST_F(ChoiceStepsTest, EraseWithTitleKeyWalksFromTheBack) {
    add("a", "t1");
    add("b", "t2");
    add("c", "t1");
    add("d", "t2");
    gl::ObjCandidates list = candidates({"a", "b", "c", "d"});
    // Walking from the back lets elements be removed without skipping any: d goes first, then b,
    // which leaves a and c.
    gl::erase_objs_with_title_key(objs(), list, "t2");
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "c"}));

    list = candidates({"a", "b", "c", "d"});
    // Erasing does not keep the order. The last element moves into the gap, so removing a from a,
    // b, c, d gives d, b, c.
    gl::erase_objs_with_presentation(list, "a.png");
    EXPECT_EQ(names(list), (std::vector<std::string>{"d", "b", "c"}));
}

TEST_F(ChoiceStepsTest, ChooseObjAndPlaceDropsCandidatesThatFitNowhere) {
    add("a", "t", {"wall"});
    add("b", "t", {"wall"});
    std::vector<Place> places{place(0, {"shelf"}), place(1, {"floor"})};
    const auto before = places;
    // Both objects need wall, which neither place offers. Each is tried, found unplaceable and
    // dropped, so the list ends empty while the places stay as they were.
    gl::ObjCandidates list = candidates({"a", "b"});
    EXPECT_EQ(gl::choose_obj_and_place(objs(), list, places), (std::pair<std::int32_t, std::int32_t>{-1, -1}));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(places, before);

    // Without places the function returns before trying a candidate, so the list keeps its object.
    list = candidates({"a"});
    std::vector<Place> none;
    EXPECT_EQ(gl::choose_obj_and_place(objs(), list, none).first, -1);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(ChoiceStepsTest, FillRandomPlacePlacesOneObjectOnPositionZero) {
    add("a", "t");
    add("b", "t", {"shelf"});
    std::vector<Place> places{place(0), place(1, {"shelf"}), place(2)};
    gl::ObjCandidates list = candidates({"a", "b"});
    std::vector<gl::ObjPlacement> placements;
    // One call uses up one object and one place: a placement is added, the place leaves places and
    // the object leaves the list. The draw is random, so the checks compare with the returned
    // choice instead of fixed names.
    const gl::ObjAndPlace chosen = gl::fill_random_place(objs(), placements, list, places, 1);
    ASSERT_TRUE(chosen.obj);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].m_obj_name, chosen.obj->name());
    EXPECT_EQ(chosen.place.m_obj_name, chosen.obj->name());
    EXPECT_EQ(placements[0].m_position, chosen.place.m_positions[0]);
    EXPECT_EQ(placements[0].m_position.m_window, 0);
    EXPECT_EQ(places.size(), 2u);
    EXPECT_EQ(list.size(), 1u);
    for (const Place& left : places) EXPECT_NE(left.m_id, chosen.place.m_id);

    // An object without a description gets no placement.
    add("ghost", "t");
    // The data is fetched before the entry is erased, so the candidate stays usable while the
    // manager no longer knows its name.
    const auto ghost = objs().obj_data("ghost");
    creator.objs.data().objects.erase("ghost");
    list = {ghost};
    placements.clear();
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The choice still counts as made: the place is used up, from two down to one, though only an
    // error is logged and no placement is added.
    EXPECT_TRUE(gl::fill_random_place(objs(), placements, list, places, 1).obj);
    EXPECT_TRUE(placements.empty());
    EXPECT_EQ(places.size(), 1u);
    EXPECT_EQ(errors.text(), "EXPECT: objs_data_manager.exist(place.obj_name())\n");
    // Exhausted: nothing chosen, nothing changed.
    EXPECT_FALSE(gl::fill_random_place(objs(), placements, list, places, 1).obj);
    EXPECT_EQ(places.size(), 1u);
}

TEST_F(ChoiceStepsTest, ChooseFreePlaceSkipsMarkedPlaces) {
    add("a", "t", {"shelf"});
    add("b", "u");
    // Only place 1 can be chosen: place 0 is already marked with b, and place 2 wants wall, which
    // neither object has. Since b has no keys, it does not fit the shelf either, so a is the one
    // placed.
    std::vector<Place> places{place(0, {}, "b"), place(1, {"shelf"}), place(2, {"wall"})};
    for (int seed = 1; seed < 20; ++seed) {
        platform::crt_srand(static_cast<std::uint32_t>(seed));
        const gl::FreePlaceChoice choice = gl::choose_free_place(objs(), candidates({"a", "b"}), places);
        ASSERT_TRUE(choice.found);
        EXPECT_EQ(choice.place_index, 1);
    }
    const gl::FreePlaceChoice by_title = gl::choose_free_place_by_title_key(objs(), places, "t");
    EXPECT_TRUE(by_title.found);
    EXPECT_EQ(by_title.obj_name, "a");
    EXPECT_FALSE(gl::choose_free_place_by_title_key(objs(), {place(0, {"wall"})}, "t").found);
    // The place has no keys and would accept b, but it is already marked, so it does not count as
    // free.
    EXPECT_FALSE(gl::choose_free_place_by_presentation(objs(), {place(0, {}, "x")}, "b.png").found);
}

TEST_F(ChoiceStepsTest, RandomSubsetTakesAtMostTheVector) {
    const std::vector<int> values{1, 2, 3, 4};
    // Asking for more than there is returns the whole vector, in random order, hence the sort
    // before comparing.
    std::vector<int> all = gl::random_subset(values, 10);
    ASSERT_EQ(all.size(), 4u);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, values);
    EXPECT_EQ(gl::random_subset(values, 2).size(), 2u);
    EXPECT_TRUE(gl::random_subset(values, 0).empty());
}

TEST_F(ChoiceStepsTest, PercentagesMultiplyInSinglePrecisionWithinZeroToHundred) {
    EXPECT_EQ(gl::percentage_of(50.0f, 10), 5);
    // The fraction is cut off, not rounded: 70 % of 5 is 3.5 and gives 3. The next two lines show
    // the clamping to 0 and 100 %.
    EXPECT_EQ(gl::percentage_of(70.0f, 5), 3);
    EXPECT_EQ(gl::percentage_of(150.0f, 10), 10);
    EXPECT_EQ(gl::percentage_of(-5.0f, 10), 0);
    // The comparison is strict: at 50 % of 10 the limit is 5, so 4 is below it and 5 is not. At 0
    // % even an empty level is not below.
    EXPECT_FALSE(gl::filling_below(0.0f, 0, 10));
    EXPECT_TRUE(gl::filling_below(50.0f, 4, 10));
    EXPECT_FALSE(gl::filling_below(50.0f, 5, 10));
}

TEST_F(ChoiceStepsTest, NotEverpresentObjectsGoButNeverATaskObject) {
    for (int i = 0; i < 10; ++i) add("o" + std::to_string(i), "t" + std::to_string(i));
    // Builds n placements where object o<i> with title t<i> stands on place i, and a tasks list
    // with the given titles.
    const auto make = [&](int n, std::initializer_list<const char*> task_titles) {
        gl::LevelFilling filling;
        auto list = boost::make_shared<gl::TasksListTitles>();
        for (const char* title : task_titles) list->add_title(title);
        filling.tasks_list = list;
        for (int i = 0; i < n; ++i) filling.objs.emplace_back("o" + std::to_string(i), place(i), 0);
        return filling;
    };
    const struct {
        float p;
        int n;
        std::initializer_list<const char*> tasks;
        std::size_t left;
    } cases[] = {{100.0f, 5, {}, 5}, {30.0f, 5, {}, 2}, {0.0f, 10, {"t0", "t4", "t9"}, 3}, {120.0f, 4, {}, 4}};
    for (const auto& c : cases) {
        gl::LevelFilling filling = make(c.n, c.tasks);
        // One flag per placement is needed. False marks it as removable, so here only the tasks
        // list protects objects.
        gl::remove_not_everpresent_objs(filling, std::vector<bool>(static_cast<std::size_t>(c.n), false), c.p,
                                        objs());
        EXPECT_EQ(filling.objs.size(), c.left) << c.p;
        for (const char* title : c.tasks) {
            // Skips the leading t of the title, so t4 leads to the object o4.
            const std::string name = std::string("o") + (title + 1);
            EXPECT_TRUE(std::any_of(filling.objs.begin(), filling.objs.end(),
                                    [&](const gl::ObjPlacement& p) { return p.m_obj_name == name; }))
                << name;
        }
    }
    // Everpresent placements always stay; a wrong flag count changes nothing.
    gl::LevelFilling filling = make(4, {});
    // Only the third flag is false, so at 0 % just o2 goes and three placements stay.
    gl::remove_not_everpresent_objs(filling, {true, true, false, true}, 0.0f, objs());
    ASSERT_EQ(filling.objs.size(), 3u);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // One flag for three placements cannot be matched up, so the call logs the mismatch and
    // removes nothing.
    gl::remove_not_everpresent_objs(filling, {false}, 0.0f, objs());
    EXPECT_EQ(filling.objs.size(), 3u);
    EXPECT_EQ(errors.text(), "EXPECT: objs_num == everpresents.size()\n");
}

TEST_F(ChoiceStepsTest, FinalPresentationOfMissingObjectsIsLogged) {
    add("a", "t");
    EXPECT_EQ(gl::title_key_of_final_presentation(objs(), "a"), "t");
    auto orphan = boost::make_shared<gl::StaticObjData>();
    orphan->set("orphan", "none.png");
    // Put straight into the object map, so the object exists but its presentation is not known.
    // This reaches the second check, while the unknown name nobody fails at the first.
    creator.objs.data().objects["orphan"] = orphan;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_EQ(gl::data_of_final_presentation(objs(), "nobody"), nullptr);
    EXPECT_EQ(gl::title_key_of_final_presentation(objs(), "orphan"), "");
    EXPECT_EQ(errors.text(),
              "EXPECT: objs_data_manager.exist(obj_name)\n"
              "EXPECT: objs_data_manager.presentation_exists(presentation_name)\n");
}

TEST_F(ChoiceStepsTest, PoolsLeaveOutItemsAndObjectsNotRandomable) {
    add("a", "t", {"k"});
    add("b", "t");
    add("c", "t").set_item(true);
    add("d", "t").set_randomable(false);
    // The item c and the not randomable d are left out from the start, so the later steps do not
    // have to filter them.
    gl::ObjsByName pool = gl::randomable_objs_by_name(objs());
    EXPECT_EQ(names(gl::objs_of_map(pool)), (std::vector<std::string>{"a", "b"}));
    gl::KeysHolder keys;
    keys.add("k");
    EXPECT_EQ(gl::objs_by_keys_by_name(objs(), keys).size(), 1u);
    // Removes objects that carry one of the keys: a has k and goes, b has none and stays.
    gl::erase_objs_containing_keys(objs(), pool, keys);
    EXPECT_EQ(names(gl::objs_of_map(pool)), (std::vector<std::string>{"b"}));
    // A place with a preset object does not count as free.
    EXPECT_EQ(gl::count_free_places({place(0), place(1, {}, "a")}), 1u);
}

TEST(NecessaryObjectsBaseTest, SaveXmlWritesNumAndOutputGroup) {
    tovik::kiln::xml::XmlNodeReader document;
    logic_test::TestKind kind;
    kind.m_num = -3;
    kind.m_output_group = 6;
    // The target document is empty, so saving has to create the whole path of nodes. The negative
    // num shows that the sign survives the round trip.
    kind.save_xml(document, "root/level/play_params/necessary_objects");
    logic_test::TestKind back;
    back.load_xml(document, "root/level/play_params/necessary_objects");
    EXPECT_EQ(back.m_num, -3);
    EXPECT_EQ(back.m_output_group, 6);
}

}  // namespace
