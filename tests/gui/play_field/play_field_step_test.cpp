// The play field's pieces that need no running level: the ambient sounds in
// game time, the score prize of a taken object, the tooltip placement, and
// the two invisible input controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "gui/play_field/game_desktop.h"
#include "gui/screens/input_controls.h"
#include "gui/play_field/level_sounds_player.h"
#include "platform/crt_rand.h"
#include "tests/gui/gui_test_support.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/tooltip.h"

namespace {

using namespace tovik::game;
using namespace tovik::game::gui;
namespace kiln = tovik::kiln;

// Stands for the sound layer: plays are kept as paths, with " looped" added for a loop, and stops
// as instance numbers.
class RecordingSounds : public SoundLayer {
public:
    int play(const std::string& path, bool looped) override {
        played.push_back(path + (looped ? " looped" : ""));
        // Instances count from 1 in the order of playing, which lets a test tell which sound a
        // later stop belongs to.
        return ++last;
    }
    void stop(int instance) override { stopped.push_back(instance); }
    std::vector<std::string> played;
    std::vector<int> stopped;
    int last = 0;
};

class AmbientSoundsTest : public gui_test::GuiFixture {
protected:
    // Wraps the entries in the document the player reads. The same file is rewritten at each call,
    // so a list must be loaded before the next one is made.
    std::string list(const std::string& body) {
        const std::string file = dir.file("amb.xml");
        kiln_test::write_file(file, "<?xml version=\"1.0\"?><root><sounds>" + body + "</sounds></root>");
        return file;
    }
    // Steps of 0.5 s of game time; the times at which a sound played.
    std::vector<float> run(LevelSoundsPlayer& player, float until) {
        // Time goes on from where the last run ended, and moves before the update, so a sound due
        // at 5.0 is noted at 5.0. Two sounds in one step give one entry.
        std::vector<float> at;
        while (time < until) {
            time += 0.5f;
            const std::size_t before = sounds.played.size();
            player.update();
            if (sounds.played.size() > before) at.push_back(time);
        }
        return at;
    }
    RecordingSounds sounds;
    float time = 0.0f;
};

TEST_F(AmbientSoundsTest, ATimedSoundOfFiveToFiveSecondsPlaysEveryFiveSecondsOfGameTime) {
    // The player asks for the time through this function. Nothing plays by the real clock, and the
    // test moves time by changing the field.
    LevelSoundsPlayer player([&] { return time; }, &sounds);
    player.init(list("<sound0 fname=\"birds\" looped=\"false\" time_interval=\"5;5\"/>"));
    EXPECT_TRUE(sounds.played.empty()) << "the first play waits";
    // Equal limits leave no choice to chance, so the times are fixed. Steps of 0.5 are exact in a
    // float, which is why they can be compared for equality.
    EXPECT_EQ(run(player, 16.0f), (std::vector<float>{5.0f, 10.0f, 15.0f}));
    ASSERT_FALSE(sounds.played.empty());
    // The list gives a bare name; the player puts the folder in front of it.
    EXPECT_EQ(sounds.played.front(), "data//sound//game//amb//birds");
    // A paused game's time stands still: nothing more plays.
    for (int i = 0; i < 20; ++i) player.update();
    EXPECT_EQ(sounds.played.size(), 3u);
}

TEST_F(AmbientSoundsTest, LoopedSoundsStartAtOnceAndStopWithThePlayer) {
    {
        // The inner block ends the player's life before the last check, since it is the destructor
        // that must stop the loop.
        LevelSoundsPlayer player([&] { return time; }, &sounds);
        player.init(list("<sound0 fname=\"wind\" looped=\"true\" time_interval=\"0;0\"/>"
                         "<sound1 fname=\"birds\" looped=\"false\" time_interval=\"1;1\"/>"));
        // Loading starts the loop without any update, while the timed sound waits for its first
        // interval.
        EXPECT_EQ(sounds.played, (std::vector<std::string>{"data//sound//game//amb//wind looped"}));
        run(player, 3.0f);
        // One start of the loop and the timed sound at 1, 2 and 3 seconds make four.
        EXPECT_EQ(sounds.played.size(), 4u) << "the loop is never replayed";
        EXPECT_TRUE(sounds.stopped.empty());
    }
    // The loop was the first to play and so is instance 1. The timed sounds are not stopped.
    EXPECT_EQ(sounds.stopped, (std::vector<int>{1}));
}

TEST_F(AmbientSoundsTest, TheListEndsAtTheFirstIncompleteEntryAndAMissingListHasNone) {
    struct Case {
        const char* name;
        std::string body;
        std::size_t records;
    };
    // Entries are read as sound0, sound1 and so on until one is absent or lacks an attribute. With
    // 0 and 2 present, the reading ends at 1 and one record remains. An interval that is reversed
    // ("2;1") or no number ("x") still counts as an entry.
    const std::vector<Case> cases = {
        {"no index 0", "<sound1 fname=\"a\" looped=\"true\" time_interval=\"1;2\"/>", 0},
        {"no looped", "<sound0 fname=\"a\" time_interval=\"1;2\"/>", 0},
        {"gap", "<sound0 fname=\"a\" looped=\"false\" time_interval=\"1;2\"/>"
                "<sound2 fname=\"b\" looped=\"false\" time_interval=\"1;2\"/>", 1},
        {"two", "<sound0 fname=\"a\" looped=\"false\" time_interval=\"2;1\"/>"
                "<sound1 fname=\"b\" looped=\"true\" time_interval=\"x\"/>", 2},
    };
    for (const Case& c : cases) {
        LevelSoundsPlayer player([&] { return time; }, &sounds);
        player.init(list(c.body));
        EXPECT_EQ(player.sounds().size(), c.records) << c.name;
    }
    LevelSoundsPlayer player([&] { return time; }, &sounds);
    player.init(dir.file("no_such_list.xml"));
    EXPECT_TRUE(player.sounds().empty());
    player.init(list("<sound0 fname=\"a\" looped=\"false\""));  // not XML
    EXPECT_TRUE(player.sounds().empty());
    // Forgets the plays of the lists above, so the last check speaks of the next list alone.
    sounds.played.clear();
    player.init(list("<sound0 fname=\"a\" looped=\"true\" time_interval=\"1;2\"/>"
                     "<sound1 fname=\"b\" looped=\"yes\" time_interval=\"1;2\"/>"));
    // A bad flag drops the whole list, with the good entry before it, whereas a missing attribute
    // keeps the earlier ones. The good entry is a loop, yet it has not started: sounds start after
    // the whole list has been read.
    EXPECT_TRUE(player.sounds().empty()) << "a flag that is no flag";
    EXPECT_TRUE(sounds.played.empty());
}

TEST(TakePrizeTest, ScoreGroupTable) {
    // A fixed seed gives the same draws in each run.
    platform::crt_srand(1);
    const std::vector<core::ScoreGroup> groups{{5, 5}, {5, 6}, {0, 0}, {10, 20}};
    struct Case {
        std::int32_t group;
        int low, high;
    };
    // The upper limit is left out: {10, 20} gives 10 to 19 and {5, 6} gives 5. Equal limits, as in
    // {5, 5}, give that value rather than an empty range. An index past the end (4) or below zero
    // (-1) gives no prize.
    const Case cases[] = {{0, 5, 5}, {1, 5, 5}, {2, 0, 0}, {3, 10, 19}, {4, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
        for (int i = 0; i < 20; ++i) {
            // Twenty draws for each group check that the limits hold, not that each value in
            // between turns up.
            const int prize = take_prize(groups, c.group);
            EXPECT_GE(prize, c.low) << c.group;
            EXPECT_LE(prize, c.high) << c.group;
        }
}

class TooltipPlacementTest : public gui_test::GuiFixture {};

TEST_F(TooltipPlacementTest, ClampedInsideOrFlippedAwayFromTheEdges) {
    struct Case {
        const char* name;
        int x, y;
        tovik::math::Point2<int> at;
        bool flipped_h, flipped_v;
    };
    // A 100 x 40 tooltip, offset 100, in a 1024 x 768 window.
    const Case cases[] = {
        {"middle", 500, 400, {500, 360}, false, false},
        {"right edge", 1000, 400, {924, 360}, false, false},
        {"bottom edge", 500, 790, {500, 728}, false, false},
        {"top edge", 500, 10, {500, 10}, false, true},
        {"left edge", -50, 400, {-150, 360}, true, false},
        {"top left", -50, 10, {-150, 10}, true, true},
    };
    for (const Case& c : cases) {
        // A new tooltip for each row, because a flip would carry over into the next.
        kiln::Tooltip tooltip;
        tooltip.set_dimensions({100, 40});
        place_tooltip(tooltip, c.x, c.y, 100, 1024, 768);
        EXPECT_EQ(tooltip.position(), c.at) << c.name;
        EXPECT_EQ(tooltip.flipped_horizontally(), c.flipped_h) << c.name;
        EXPECT_EQ(tooltip.flipped_vertically(), c.flipped_v) << c.name;
    }
    // The flip stays: later placements are not clamped.
    kiln::Tooltip tooltip;
    tooltip.set_dimensions({100, 40});
    place_tooltip(tooltip, 500, 10, 100, 1024, 768);
    place_tooltip(tooltip, 1000, 760, 100, 1024, 768);
    EXPECT_TRUE(tooltip.flipped_vertically());
    // Unflipped, this point would give x 924 and y 720. After the vertical flip both coordinates
    // are used as they are, even though the tooltip then reaches past the window.
    EXPECT_EQ(tooltip.position(), (tovik::math::Point2<int>{1000, 760}));
}

class InputControlsTest : public ::testing::Test {
protected:
    kiln::Input input;
};

TEST_F(InputControlsTest, InputControlPassesWhatNobodyConsumedAndNeverTakesIt) {
    kiln::Control parent;
    InputControl control;
    control.attach_to(parent);
    std::vector<std::string> heard;
    control.set_on_key_press([&](int key) { heard.push_back("key " + std::to_string(key)); });
    control.set_on_select_press([&] { heard.push_back("press"); });
    control.set_on_select_release([&] { heard.push_back("release"); });

    kiln::KeyPressEvent first(input, 65, 0), repeat(input, 65, 1), consumed(input, 66, 0);
    consumed.set_consumer(&parent);
    kiln::SelectPressEvent press(input);
    kiln::SelectReleaseEvent release(input);
    kiln::ContextPressEvent right(input);
    // Each event is accepted, the consumed one too, but none is taken, so controls further on can
    // still get it. The consumed key 66 and the right click leave no trace in the list, while a
    // repeated key is heard again.
    for (kiln::events::Event* e : std::vector<kiln::events::Event*>{&first, &repeat, &consumed, &press, &release, &right}) {
        EXPECT_TRUE(control.accepts(*e).taken);
        EXPECT_FALSE(control.on_event(*e).taken);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"key 65", "key 65", "press", "release"}));
    kiln::OpenEvent_ open(input);
    EXPECT_FALSE(control.accepts(open).taken);
}

// Accepting and taking are separate answers: keys and the left click are accepted, but space and
// the left click alone are taken and run the callback.
TEST_F(InputControlsTest, AnyKeyControlTable) {
    kiln::Control parent;
    DummyAnyKeyScreenControl control(parent);
    int calls = 0;
    control.set_on_press([&] { ++calls; });
    struct Case {
        const char* name;
        std::unique_ptr<kiln::events::Event> event;
        bool accepted, taken;
    };
    // Filled one by one, because a case owns its event and cannot be copied out of an initializer
    // list.
    std::vector<Case> cases;
    cases.push_back({"space", std::make_unique<kiln::KeyPressEvent>(input, 32, 0), true, true});
    cases.push_back({"left click", std::make_unique<kiln::SelectPressEvent>(input), true, true});
    cases.push_back({"enter", std::make_unique<kiln::KeyPressEvent>(input, 13, 0), true, false});
    cases.push_back({"A", std::make_unique<kiln::KeyPressEvent>(input, 65, 0), true, false});
    cases.push_back({"space release", std::make_unique<kiln::KeyReleaseEvent>(input, 32), true, false});
    cases.push_back({"right click", std::make_unique<kiln::ContextPressEvent>(input), false, false});
    for (const Case& c : cases) {
        const int before = calls;
        EXPECT_EQ(control.accepts(*c.event).taken, c.accepted) << c.name;
        EXPECT_EQ(control.on_event(*c.event).taken, c.taken) << c.name;
        // The callback must run exactly once for a taken event and not at all for the others, so
        // the count is compared with its value before the event.
        EXPECT_EQ(calls - before, c.taken ? 1 : 0) << c.name;
    }
    control.set_on_press(nullptr);
    kiln::KeyPressEvent space(input, 32, 0);
    EXPECT_TRUE(control.on_event(space).taken) << "taken without a callback too";
}

}  // namespace

namespace {

// Going back from 0 wraps to the last state, 3 of 4, and a single state is its own predecessor.
// With no states the answer is -1, settled before any division by the count. An index past the end
// is wrapped as well: 5 of 4 goes back to 4, which is 0.
TEST(DynObjSoundTest, ThePreviousStateRoundTheStates) {
    struct Case {
        int current, states, expected;
    };
    const Case cases[] = {{0, 4, 3}, {2, 4, 1}, {1, 4, 0}, {0, 1, 0}, {0, 0, -1}, {3, 0, -1}, {5, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tovik::game::gui::previous_state_index(c.current, c.states), c.expected)
            << c.current << " of " << c.states;
}

}  // namespace
