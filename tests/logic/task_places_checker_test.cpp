/*
 * Checks whether chosen task objects can be laid out on the free places of a level. One test runs
 * tasks made of entries and a pool, another runs groups of keys, and between them the matching of
 * items to places and the splitting of a key group are tested by themselves. Whether an object
 * fits depends on the words given to it and to the place, such as shelf and wall.
 */
#include "logic/task_places_checker.h"

#include <gtest/gtest.h>

#include "tests/logic/choice_fixture.h"

namespace {

namespace gl = tovik::game::logic;

class PlacesCheckTest : public logic_test::ChoiceTest {
protected:
    // Two objects compete for shelf places, one can stand only on a wall, and any can take either
    // kind. The cases below are built from these conflicts.
    PlacesCheckTest() {
        add("shelf_a", "t", {"shelf"});
        add("shelf_b", "u", {"shelf"});
        add("wall_a", "v", {"wall"});
        add("any", "w", {"shelf", "wall"});
    }
    gl::ObjCandidates list(std::initializer_list<const char*> names) const {
        gl::ObjCandidates result;
        for (const char* name : names) result.push_back(objs().obj_data(name));
        return result;
    }
};

TEST_F(PlacesCheckTest, TaskEntriesAndPoolAgainstTheFreePlaces) {
    const std::vector<Place> one_shelf{place(0, {"shelf"})};
    const std::vector<Place> shelf_and_wall{place(0, {"shelf"}), place(1, {"wall"})};
    // An entry needs one candidate that fits: wall_a beside shelf_a does no harm on a single
    // shelf. The pool is judged more strictly: wall_a beside any fails its row, although any alone
    // could fill the one extra place.
    const struct {
        const char* what;
        std::vector<gl::ObjCandidates> entries;
        gl::ObjCandidates pool;
        // How many objects are wanted from the pool on top of the entries. It is unsigned, so the
        // row that passes -1 asks for 4294967295 objects from a pool of one and must be refused.
        std::uint32_t extra;
        std::vector<Place> places;
        bool result;
    } cases[] = {
        {"nothing needed", {}, {}, 0, {}, true},
        {"an entry that fits no place", {list({"wall_a"})}, {}, 0, one_shelf, false},
        {"an entry that fits", {list({"wall_a", "shelf_a"})}, {}, 0, one_shelf, true},
        {"two entries on one place", {list({"shelf_a"}), list({"shelf_b"})}, {}, 0, one_shelf, false},
        {"two entries on two places", {list({"shelf_a"}), list({"wall_a"})}, {}, 0, shelf_and_wall, true},
        {"pool smaller than the extra", {}, list({"any"}), 2, shelf_and_wall, false},
        {"pool object fitting nowhere", {}, list({"wall_a", "any"}), 1, one_shelf, false},
        {"pool fills the rest", {list({"shelf_a"})}, list({"wall_a", "any"}), 1, shelf_and_wall, true},
        {"pool blocked by the entries", {list({"shelf_a"}), list({"wall_a"})}, list({"any", "shelf_b"}), 1,
         shelf_and_wall, false},
        {"more titles than m_num", {}, list({"any"}), static_cast<std::uint32_t>(-1), shelf_and_wall, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gl::TaskPlacesChecker::check(objs(), c.entries, c.pool, c.extra, c.places), c.result) << c.what;
}

TEST(PlacesMatchingTest, AugmentingAlongAVeryLongPathNeedsNoDeepStack) {
    // Items 0..n-1 hold places 0..n-1; the last item fits only place 0, so
    // every earlier item moves one place on.
    const std::size_t n = 300000;  // far deeper than a call stack holds frames
    gl::PlacesMatching matching(n + 1);
    for (std::size_t i = 0; i < n; ++i)
        matching.add_item({static_cast<std::int32_t>(i), static_cast<std::int32_t>(i + 1)});
    const std::size_t last = matching.add_item({0});
    // Each item finds its own place free at this point, and afterwards place n is the only one
    // left.
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(matching.augment(i));
    EXPECT_EQ(matching.place_value(0), 0);
    EXPECT_TRUE(matching.augment(last));
    // The whole chain has moved by one: the last item holds place 0, item 0 holds place 1 and item
    // n - 1 holds place n, so all n + 1 places are filled.
    EXPECT_EQ(matching.place_value(0), static_cast<std::int32_t>(last));
    EXPECT_EQ(matching.place_value(n), static_cast<std::int32_t>(n - 1));
    EXPECT_EQ(matching.matched(0), 1);
    EXPECT_FALSE(matching.has_free_place());
    gl::PlacesMatching small(2);
    small.add_item({1});
    small.restrict_to(0);
    // Item 0 fits only place 1, so restricting to it marks place 0 with -2.
    EXPECT_EQ(small.place_value(0), -2);
    EXPECT_TRUE(small.has_free_place());
}

// Wherever there is something to share out, the size of certain plus draw_count equals the need,
// or the number of free places if that is smaller. For 7 of 3 this is 6 + 1.
TEST(KeyGroupSplitTest, SplitsByUseCount) {
    const auto group = [](std::size_t n, std::vector<std::int32_t> counts, std::int32_t needed) {
        gl::KeyGroupRecord record;
        for (std::size_t i = 0; i < n; ++i) record.candidates.push_back(boost::make_shared<gl::StaticObjData>());
        record.use_counts = std::move(counts);
        record.needed = needed;
        return record;
    };
    using V = std::vector<std::size_t>;
    // 2 of 5, all unused: everything drawn.
    gl::KeyGroupSplit split = gl::split_key_group(group(5, {0, 0, 0, 0, 0}, 2), 100);
    EXPECT_TRUE(split.certain.empty());
    EXPECT_EQ(split.boundary, (V{0, 1, 2, 3, 4}));
    EXPECT_EQ(split.draw_count, 2);
    // 7 of 3: each twice for sure, one more drawn.
    split = gl::split_key_group(group(3, {0, 0, 0}, 7), 100);
    EXPECT_EQ(split.certain, (V{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(split.boundary, (V{0, 1, 2}));
    EXPECT_EQ(split.draw_count, 1);
    // The least used first: candidate 0 once for sure, one of both drawn.
    split = gl::split_key_group(group(2, {0, 3}, 2), 100);
    EXPECT_EQ(split.certain, (V{0}));
    EXPECT_EQ(split.boundary, (V{0, 1}));
    EXPECT_EQ(split.draw_count, 1);
    // A run's passes count input positions: the least used candidate listed
    // second repeats until the need is met.
    split = gl::split_key_group(group(2, {3, 0}, 2), 100);
    EXPECT_EQ(split.certain, (V{1, 1}));
    EXPECT_EQ(split.boundary, (V{1}));
    // boundary still names candidate 1 although nothing is left to draw, so only draw_count tells
    // that no draw is due.
    EXPECT_EQ(split.draw_count, 0);
    // Nothing to split.
    EXPECT_EQ(gl::split_key_group(group(0, {}, 3), 100).draw_count, 0);
    EXPECT_TRUE(gl::split_key_group(group(3, {0, 0, 0}, 0), 100).boundary.empty());
    // A need near 2^31 is capped at the free places: the split stays small.
    split = gl::split_key_group(group(2, {0, 0}, 2147483647), 5);
    // The need becomes 5: two rounds over both candidates give 4 certain uses, and 1 remains to be
    // drawn.
    EXPECT_EQ(split.certain.size(), 4u);
    EXPECT_EQ(split.draw_count, 1);
    // With no free place the need of 4 is cut to 0, and the split is empty.
    EXPECT_TRUE(gl::split_key_group(group(2, {0, 0}, 4), 0).boundary.empty());
}

TEST_F(PlacesCheckTest, KeyGroupsAgainstTheFreePlaces) {
    const auto record = [&](std::initializer_list<const char*> names, std::int32_t needed) {
        gl::KeyGroupRecord r;
        r.candidates = list(names);
        // The counts run parallel to the candidates, and equal counts prefer none of them.
        r.use_counts.assign(r.candidates.size(), 0);
        r.needed = needed;
        return r;
    };
    const std::vector<Place> places{place(0, {"shelf"}), place(1, {"shelf"}), place(2, {"wall"})};
    EXPECT_TRUE(gl::check_key_groups(objs(), {}, places));
    EXPECT_TRUE(gl::check_key_groups(objs(), {record({"shelf_a", "shelf_b"}, 2)}, places));
    // shelf_a is used twice, on places 0 and 1, and wall_a takes place 2, so the places are filled
    // exactly.
    EXPECT_TRUE(gl::check_key_groups(objs(), {record({"shelf_a"}, 2), record({"wall_a"}, 1)}, places));
    // The groups share the places: each would fit alone, but together they want three shelf places
    // and there are two.
    EXPECT_FALSE(gl::check_key_groups(objs(), {record({"shelf_a"}, 2), record({"shelf_b"}, 1)}, places));
    EXPECT_FALSE(gl::check_key_groups(objs(), {record({"wall_a"}, 2)}, places));
    // A need far beyond the places answers without growing.
    EXPECT_FALSE(gl::check_key_groups(objs(), {record({"shelf_a", "shelf_b"}, 2147483647)}, places));
}

}  // namespace
