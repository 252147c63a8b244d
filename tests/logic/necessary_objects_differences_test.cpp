/*
 * Checks how a level is filled for a find-the-differences task, in which an object shown on one
 * side only is a difference and one shown on both sides is not. Places and objects are set up in
 * the fixture, generate_objs() turns them into a filling, and sides() sorts the placements by
 * object name to count both kinds. The choice is random, so the tests repeat it over several seeds
 * and assert what must hold for each. check_marking() is held against the same setups to see
 * whether the wanted number can be reached.
 */
#include "logic/necessary_objects_differences.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "logic/tasks_list_titles.h"
#include "tests/logic/choice_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tovik/exception.h"

namespace {

namespace gl = tovik::game::logic;

class DifferencesChoiceTest : public logic_test::ChoiceTest {
protected:
    // n takeable objects, each pre-marked on a place of its own.
    void marked_objects(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string name = "obj" + std::to_string(i);
            add(name, "t_" + name);
            // The place number is the current size of the list, so places added by other means
            // before or after don't collide with these.
            places.push_back(place(static_cast<std::int32_t>(places.size()), {}, name));
        }
    }
    // With the defaults no free place is filled at random and no object is thinned out, which
    // leaves the pre-marked ones to be counted.
    gl::LevelFilling generate(float random = 0.0f, float not_everpresent = 100.0f) {
        return kind.generate_objs(game, places, random, not_everpresent);
    }
    struct Sides {
        std::size_t one_side = 0;  // differences
        std::size_t both = 0;
        std::set<std::string> shown;
    };
    // How the objects stand: on one side or on both (side 0, then side 1).
    static Sides sides(const gl::LevelFilling& filling) {
        std::map<std::string, std::vector<std::int32_t>> windows;
        for (const gl::ObjPlacement& p : filling.objs) {
            windows[p.m_obj_name].push_back(p.m_position.m_window);
            // All positions of one placement have to lie in the window of its main position, or
            // the object would straddle both sides.
            for (const gl::Position& position : p.m_positions) EXPECT_EQ(position.m_window, p.m_position.m_window);
        }
        Sides result;
        for (const auto& [name, list] : windows) {
            result.shown.insert(name);
            if (list.size() == 1) {
                ++result.one_side;
                EXPECT_TRUE(list[0] == 0 || list[0] == 1);
            } else {
                ++result.both;
                EXPECT_EQ(list, (std::vector<std::int32_t>{0, 1})) << name;
            }
        }
        return result;
    }
    static std::int32_t left(const gl::LevelFilling& filling) {
        return list_of<gl::TasksListDifferences>(filling).num_left_differences();
    }

    gl::NecessaryObjectsDifferences kind;
    std::vector<Place> places;
};

TEST_F(DifferencesChoiceTest, StreamFormAndTheUnsupportedEditorSteps) {
    kind.m_num = 5;
    kind.m_output_group = 1;
    // The number comes before the output group, both as 32-bit values between two zero bytes.
    const std::string bytes = logic_test::Bytes().u8(0).i32(5).i32(1).u8(0).str();
    EXPECT_EQ(logic_test::written(kind), bytes);
    gl::NecessaryObjectsDifferences back;
    ASSERT_TRUE(logic_test::read_from(bytes, back));
    EXPECT_EQ(back.m_num, 5);
    EXPECT_EQ(back.m_output_group, 1);
    EXPECT_TRUE(kind.is_correct(objs()));
    auto doc = document("<root/>");
    EXPECT_THROW(kind.save_xml(doc, "root/n"), tovik::Exception);
    EXPECT_THROW(kind.store_to_xml(objs(), doc, "root/n", places), tovik::Exception);
}

TEST_F(DifferencesChoiceTest, TheShareShownAndTheDifferencesMade) {
    marked_objects(10);
    kind.m_output_group = 1;
    // The number of objects shown is the larger of two values: the share, rounded down, and the
    // differences, which are num held between 0 and the candidates. For num 12 at 50 % the share
    // is 5 and the differences are 10, so ten are shown; for -2 at 30 % they are 3 and 0, so three
    // are shown, each on both sides.
    const struct {
        std::int32_t num;
        float not_everpresent;
        std::size_t one_side, both;
    } cases[] = {
        {3, 45.0f, 3, 1},    // 10 x 45 % shows 4: three differences, one on both sides
        {3, 100.0f, 3, 7},   // all ten shown
        {3, 0.0f, 3, 0},     // m_num objects are shown all the same
        {12, 50.0f, 10, 0},  // more than the candidates: every one differs
        {-2, 30.0f, 0, 3},   // a negative num makes no difference
    };
    for (const auto& c : cases) {
        kind.m_num = c.num;
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            platform::crt_srand(seed);
            const gl::LevelFilling filling = generate(100.0f, c.not_everpresent);
            const Sides s = sides(filling);
            EXPECT_EQ(s.one_side, c.one_side) << c.num << " " << c.not_everpresent;
            EXPECT_EQ(s.both, c.both) << c.num << " " << c.not_everpresent;
            EXPECT_EQ(left(filling), static_cast<std::int32_t>(c.one_side));
            EXPECT_EQ(filling.tasks_list->output_group(), 1);
        }
    }
}

TEST_F(DifferencesChoiceTest, ItemsAndUntakeableObjectsStandOnBothSides) {
    marked_objects(2);
    // Neither an item nor an untakeable object may become a difference, so num 5 is cut to the two
    // candidates obj0 and obj1.
    add("key", "t_key").set_item(true);
    add("tree", "t_tree", {}, false);
    places.push_back(place(2, {}, "key"));
    places.push_back(place(3, {}, "tree"));
    places.push_back(place(4));  // stays free at a filling of 0
    kind.m_num = 5;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate(0.0f, 100.0f);
        const Sides s = sides(filling);
        EXPECT_EQ(s.one_side, 2u);
        EXPECT_EQ(s.both, 2u);
        EXPECT_EQ(s.shown, (std::set<std::string>{"key", "obj0", "obj1", "tree"}));
        EXPECT_EQ(left(filling), 2);
    }
}

TEST_F(DifferencesChoiceTest, RandomFillingDrawsThePlaceFirstAndUsesAnObjectOnce) {
    for (const char* name : {"ball", "cup", "pen"}) add(name, std::string("t_") + name, {"round"});
    // Two places ask for the key all three objects carry, two ask for none, so every object fits
    // everywhere and one place stays empty in each run.
    places = {place(0, {"round"}), place(1, {"round"}), place(2), place(3)};
    kind.m_num = 1;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        platform::crt_srand(seed);
        const Sides s = sides(generate(100.0f));
        // Three objects for four places: each on one place only.
        EXPECT_EQ(s.shown, (std::set<std::string>{"ball", "cup", "pen"}));
        // Of the three objects one becomes the difference and the other two are doubled.
        EXPECT_EQ(s.one_side, 1u);
    }
    EXPECT_TRUE(kind.check_marking(game, places));
    kind.m_num = 3;
    EXPECT_TRUE(kind.check_marking(game, places));
    kind.m_num = 4;  // four objects would be needed, the level has three
    EXPECT_FALSE(kind.check_marking(game, places));

    // Directly: a free place no object fits is passed over.
    gl::ObjsByName round{{"ball", objs().find_obj_data("ball")}};
    // The ball fits both places, so either may be drawn; the sum of the two comparisons below
    // shows that exactly one is still empty.
    std::vector<Place> two{place(0), place(1, {"round"})};
    std::vector<std::size_t> free_indices{0, 1};
    EXPECT_TRUE(kind.fill_free_place_at_random(objs(), round, two, free_indices));
    EXPECT_TRUE(round.empty());
    EXPECT_EQ(two[0].m_obj_name.empty() + two[1].m_obj_name.empty(), 1);
    // The ball was used up by the first call, so nothing can be placed whatever indices are left.
    EXPECT_FALSE(kind.fill_free_place_at_random(objs(), round, two, free_indices));
    gl::ObjsByName cup{{"cup", objs().find_obj_data("cup")}};
    std::vector<Place> square{place(0, {"square"})};
    free_indices = {0};
    // The cup lacks the key of the place. The index is dropped though nothing was placed, so a
    // later call doesn't try it again, while the cup stays available for other places.
    EXPECT_FALSE(kind.fill_free_place_at_random(objs(), cup, square, free_indices));
    EXPECT_TRUE(free_indices.empty());
    EXPECT_EQ(cup.size(), 1u);
}

TEST_F(DifferencesChoiceTest, EnoughPreMarkedObjectsPassTheCheckWhateverTheFreePlaces) {
    marked_objects(3);
    places.push_back(place(3, {"nothing_carries_this"}));
    kind.m_num = 3;
    EXPECT_TRUE(kind.check_marking(game, places));
    // The fourth object would need the free place, whose key no object has. The check refuses
    // this, yet generation still works and makes the three differences it can.
    kind.m_num = 4;
    EXPECT_FALSE(kind.check_marking(game, places));
    const gl::LevelFilling filling = generate(100.0f);
    EXPECT_EQ(left(filling), 3);
}

}  // namespace
