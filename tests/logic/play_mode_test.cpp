/*
 * Checks the records of the play modes against a hand-written table of what each mode must supply.
 * The first test goes all the way from text to record: a name becomes a mode through
 * play_mode_from_str, and play_mode_kind turns that mode into its record. The second test starts
 * from bare integers cast to the mode type and expects a harmless record that supplies nothing.
 */
#include "logic/play_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace logic = tovik::game::logic;

// What each mode supplies, as the level and the screen around it use it.
struct ModeCase {
    logic::PlayMode mode;
    const char* name;
    const char* title_key;
    logic::ClickRule click_rule;
    logic::TaskEntry task_entry;
    bool two_pictures;
    const char* lesson_word;
};

// The name drives the lookup and the other columns are compared with the record it leads to, so a
// new mode is covered only once it has a row here.
constexpr ModeCase g_modes[] = {
    {logic::by_title, "by_title", "", logic::ClickRule::objects, logic::TaskEntry::title, false, "search_by_title"},
    {logic::search_pairs, "search_pairs", "menu/tasks_lists/pairs", logic::ClickRule::pairs, logic::TaskEntry::pair,
     false, "search_pairs"},
    {logic::search_differences, "search_differences", "menu/tasks_lists/differences", logic::ClickRule::differences,
     logic::TaskEntry::differences_left, true, "search_differences"},
    {logic::by_image, "by_image", "", logic::ClickRule::objects, logic::TaskEntry::image, false, "search_by_image"},
    {logic::by_keys, "by_keys", "", logic::ClickRule::objects, logic::TaskEntry::group, false, "search_by_keys"},
};

TEST(PlayModeKindTest, EachModeHasItsOwnRecordReachedByItsName) {
    for (const ModeCase& c : g_modes) {
        SCOPED_TRACE(c.name);
        const logic::PlayModeKind& kind = logic::play_mode_kind(logic::play_mode_from_str(c.name));
        EXPECT_EQ(kind.mode, c.mode);
        EXPECT_TRUE(kind.is_mode());
        // Wrapping the C string in std::string makes the comparison go by characters and not by
        // pointer.
        EXPECT_EQ(std::string(kind.name), c.name);
        EXPECT_EQ(std::string(kind.tasks_list_title_key), c.title_key);
        EXPECT_EQ(kind.click_rule, c.click_rule);
        EXPECT_EQ(kind.task_entry, c.task_entry);
        EXPECT_EQ(kind.two_pictures, c.two_pictures);
        EXPECT_EQ(std::string(kind.lesson_word), c.lesson_word);
        EXPECT_NE(kind.make_necessary_objects, nullptr);
    }
}

TEST(PlayModeKindTest, ANumberThatIsNoModeSuppliesNothing) {
    // Of these numbers only 5 has a name of its own; the others share "none".
    for (const int number : {-1, -2, 5, 6, 1000}) {
        SCOPED_TRACE(number);
        const logic::PlayModeKind& kind = logic::play_mode_kind(static_cast<logic::PlayMode>(number));
        EXPECT_FALSE(kind.is_mode());
        EXPECT_EQ(std::string(kind.name), number == 5 ? "play_mode_size" : "none");
        EXPECT_EQ(kind.click_rule, logic::ClickRule::objects);
        EXPECT_EQ(kind.task_entry, logic::TaskEntry::none);
        EXPECT_FALSE(kind.two_pictures);
        EXPECT_EQ(std::string(kind.tasks_list_title_key), "");
        EXPECT_EQ(kind.make_necessary_objects, nullptr);
    }
}

}  // namespace
