/*
 * Drives a minimal game through the base class to check two rules: pauses are counted, and a
 * reported result lasts until the next running step. The game's update hook logs the step length
 * and the result it finds on entry, so the tests can tell what the base does before the hook from
 * what the hook does itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tovik/kiln/mini_game_base.h"

namespace {

using tovik::kiln::MiniGameBase;

// A game that records its steps and reports a result when told to.
class StepGame : public MiniGameBase {
public:
    void create() override {}
    void clear() override {}
    void draw(Kiln::Graphics&) override {}
    void on_select_press(int, int) override {}
    void on_select_release() override {}
    void on_context_press() override {}
    void on_context_release() override {}
    bool is_complete() override { return false; }
    void on_update(float dt) override {
        steps.push_back(dt);
        // Read before set_result below, so the entry shows what is left of the previous step's
        // result when this one begins.
        seen_result.push_back(result());
        // Zero reports nothing: the result then stays as the base class prepared it for this step.
        if (report) set_result(report);
    }

    std::vector<float> steps;
    std::vector<std::uint32_t> seen_result;
    std::uint32_t report = 0;
};

TEST(MiniGameBase, PausesNestAndStopTheClock) {
    StepGame game;
    EXPECT_FALSE(game.paused());
    game.calculate(0.25f);
    game.pause();
    game.pause();
    game.resume();
    EXPECT_TRUE(game.paused()) << "two pauses need two resumes";
    game.calculate(0.25f);
    game.calculate(0.25f);
    EXPECT_FLOAT_EQ(game.elapsed(), 0.25f);
    EXPECT_EQ(game.steps.size(), 1u) << "a paused game takes no step";
    game.resume();
    EXPECT_FALSE(game.paused());
    game.calculate(0.5f);
    // 0.25 + 0.5: the two steps tried while paused add nothing.
    EXPECT_FLOAT_EQ(game.elapsed(), 0.75f);
    EXPECT_EQ(game.steps, (std::vector<float>{0.25f, 0.5f}));
}

TEST(MiniGameBase, AResultLastsUntilTheNextRunningStep) {
    StepGame game;
    game.report = 7;
    game.calculate(0.1f);
    EXPECT_EQ(game.result(), 7u);
    game.pause();
    game.calculate(0.1f);
    EXPECT_EQ(game.result(), 7u) << "kept while paused";
    game.resume();
    game.report = 0;
    game.calculate(0.1f);
    EXPECT_EQ(game.seen_result.back(), 0u) << "cleared before the step runs";
    EXPECT_EQ(game.result(), 0u);
}

}  // namespace
