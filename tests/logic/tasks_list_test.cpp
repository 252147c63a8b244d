#include "logic/tasks_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/logic/test_creator.h"

namespace {

TEST(TasksListTest, EntrySetsAndTheNecessaryAction) {
    logic_test::TestTasksList list;
    EXPECT_EQ(list.output_group(), 0);
    list.set_output_group(3);
    EXPECT_EQ(list.output_group(), 3);
    list.output_group_1_cur().insert(2);
    EXPECT_TRUE(list.in_task(2));
    EXPECT_FALSE(list.in_task(1));
    EXPECT_FALSE(list.is_taken(2));
    list.set_necessary_action({"t", "chest"});
    EXPECT_EQ(list.necessary_action().m_dyn_obj_id, "chest");

    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    tovik::game::logic::write_index_set(out, {7, 1});
    EXPECT_EQ(buffer.str(), std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x07\x00\x00\x00", 12));
}

}  // namespace
