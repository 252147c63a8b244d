/*
 * Places a static object alone and then on a dynamic object, and checks which positions it
 * reports: its own in the first case, the ones listed for the owner in the second.
 */
#include "logic/static_obj.h"

#include "tests/logic/level_objs_fixture.h"

namespace {

using namespace logic_test;

class StaticObjTest : public LevelObjsTest {};

TEST_F(StaticObjTest, ShowsItsDescriptionAndReportsTheOwnersPositions) {
    add_static("cup", "cup.png");
    add_dynamic("chest", true);
    add_dyn("chest", "c", {dyn_state("c0", at(1, 1)), dyn_state("c1", at(2, 2))});
    const auto alone = place("cup", at(10, 10));
    EXPECT_EQ(alone->presentation_curr_name(), "cup.png");
    EXPECT_EQ(alone->positions(), std::vector<tovik::game::logic::Position>{at(10, 10)});
    const auto on_chest = place("cup", at(10, 10), "c", {at(11, 11), at(12, 12)});
    // The object's own at(10, 10) is not reported; there is one position for each of the chest's
    // two states.
    EXPECT_EQ(on_chest->positions(), (std::vector<tovik::game::logic::Position>{at(11, 11), at(12, 12)}));
    EXPECT_EQ(on_chest->placement().m_dyn_obj_id, "c");
    EXPECT_EQ(on_chest->placement().m_score_group, 7);
    EXPECT_EQ(&on_chest->data(), creator.objs.find_obj_data("cup").get());
}

}  // namespace
