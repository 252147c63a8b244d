// The layout check of the end-to-end tests (tests/support/layout_check.h)
// catches each kind of fault it looks for when one is planted in the real
// game: two controls of a screen moved over each other or off the screen, a
// caption longer than its button, and a level whose background leaves
// columns of the play field undrawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/menu_screens.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/layout_check.h"
#include "tovik/kiln/gui/buttons.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

// Whether one of the faults holds every part.
bool reported(const std::vector<std::string>& faults, const std::vector<std::string>& parts) {
    return std::any_of(faults.begin(), faults.end(), [&](const std::string& fault) {
        return std::all_of(parts.begin(), parts.end(),
                           [&](const std::string& part) { return fault.find(part) != std::string::npos; });
    });
}

std::string listed(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults) text += "\n  " + fault;
    return text;
}

TEST(LayoutCheck, CatchesControlsOverEachOtherOrOffTheScreenAndACutCaption) {
    GameDriver driver(kiln_test::fast_loading());
    kiln_test::start_to_main_menu(driver);
    auto* menu = kiln_test::top_as<gui::MainMenuScreen>(driver);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(driver.step_past_push_effect(*menu));
    driver.steps(30);
    EXPECT_EQ(kiln_test::layout_faults(driver), std::vector<std::string>{}) << "the main menu as it is shipped";

    // Options moved half over Play.
    const auto play = menu->play_button().position();
    const auto options_at = menu->options_button().position();
    menu->options_button().set_position({play.x + 40, play.y + 20});
    std::vector<std::string> faults = kiln_test::layout_faults(driver);
    EXPECT_TRUE(reported(faults, {"\"menu/main/options\"", "\"menu/main/play\"", "overlap"})) << listed(faults);

    // Options pushed past the right edge.
    menu->options_button().set_position({1024 - 100, options_at.y});
    faults = kiln_test::layout_faults(driver);
    EXPECT_TRUE(reported(faults, {"\"menu/main/options\"", "not inside the screen"})) << listed(faults);
    menu->options_button().set_position(options_at);

    // A caption wider than its button.
    const std::wstring caption = L"Play the whole campaign from the start";
    menu->play_button().set_text(caption);
    faults = kiln_test::layout_faults(driver);
    EXPECT_TRUE(reported(faults, {"\"Play the whole campaign from the start\"", "cut by its box"})) << listed(faults);
}

TEST(LayoutCheck, CatchesColumnsOfTheFieldTheLevelLeavesUndrawn) {
    std::optional<GameDriver> driver;
    gui::GameScreen* game = play_field_test::start_level(driver, {}, "0_1", "level2");
    ASSERT_NE(game, nullptr);
    driver->steps(10);
    EXPECT_EQ(kiln_test::layout_faults(*driver), std::vector<std::string>{}) << "the study as it is shipped";

    // The study's background moved 200 pixels to the right.
    logic::Game& rules = game->desktop().game();
    boost::shared_ptr<logic::MaterialObj> background;
    for (const auto& obj : rules.objs())
        if (auto material = boost::dynamic_pointer_cast<logic::MaterialObj>(obj); material && material->name() == "bg_study")
            background = material;
    ASSERT_TRUE(background);
    logic::Position moved = background->position();
    moved.m_point.x += 200;
    background->set_position(moved);
    driver->step();
    const std::vector<std::string> faults = kiln_test::layout_faults(*driver);
    EXPECT_TRUE(reported(faults, {"columns 0 to 199", "undrawn"})) << listed(faults);
}

}  // namespace
