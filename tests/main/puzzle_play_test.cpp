// The jigsaw puzzle played end to end on the real game: the campaign's
// third level opens with it; every loose piece is dragged home with the
// mouse, each glides into place, and the "picture complete" dialog hands
// the level on to its hidden-object game.
#include <gtest/gtest.h>

#include "platform/crt_rand.h"

#include <algorithm>
#include <vector>

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "main/campaign_manager.h"
#include "puzzle/puzzle.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/mini_game_play_support.h"
#include "tests/support/play_field_test_support.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace puzzle_play_test {

using namespace tovik;
using namespace tovik::game;
using kiln_test::GameDriver;

// The bundled jigsaw scatters its loose pieces on the screen and never
// under the host's Close button, whatever the draw.
TEST(PuzzlePlay, TheLoosePiecesLieOnTheScreenClearOfTheCloseButton) {
    GameDriver driver(kiln_test::fast_loading());
    kiln_test::start_to_main_menu(driver);
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        platform::crt_srand(seed);
        const std::shared_ptr<gui::MiniGameScreen> host =
            gui::create_minigame_screen(driver.screens(), "puzzle", "puzzle_landscape");
        auto* game = dynamic_cast<puzzle::Puzzle*>(host->mini_game());
        ASSERT_NE(game, nullptr);
        const auto close_at = host->close_button().absolute_position();
        const auto close_size = host->close_button().dimensions();
        for (const auto& piece : game->pieces()) {
            if (piece->placed()) continue;
            const int left = piece->pos().x, top = piece->pos().y;
            const int right = left + piece->width(), bottom = top + piece->height();
            EXPECT_TRUE(left >= 0 && top >= 0 && right <= 1024 && bottom <= 768)
                << "a piece at " << left << ";" << top << " off the screen";
            EXPECT_FALSE(left < close_at.x + close_size.width && close_at.x < right &&
                         top < close_at.y + close_size.height && close_at.y < bottom)
                << "a piece at " << left << ";" << top << " under the Close button";
        }
    }
}

TEST(PuzzlePlay, TheThirdLevelsJigsawIsSolvedByDragsAndTheLevelGoesOn) {
    GameDriver driver(kiln_test::fast_loading());
    kiln_test::start_to_main_menu(driver);
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    core::Session& session = *controller.session();
    int attaches = 0, completions = 0;
    const mini_game_play::NewPlayer ann(session, {{20, [&] { ++attaches; }},
                                                  {logic::action_id::mini_game_complete, [&] { ++completions; }}});

    const core::LevelId level(std::string("1;0"));
    core::CampaignProgressBase& progress = *ann.player().progress();
    progress.action_done(level, 0);  // the amber shifter is behind the player: the jigsaw is next
    CampaignManager manager(controller);
    manager.start_level(level);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::MiniGameScreen>(driver) != nullptr; }, 20));
    auto* host = kiln_test::top_as<gui::MiniGameScreen>(driver);
    EXPECT_EQ(host->mini_game_type(), "puzzle");
    auto* game = dynamic_cast<puzzle::Puzzle*>(host->mini_game());
    ASSERT_NE(game, nullptr);
    // 8 x 6 cells and the black border, which is in place from the start.
    ASSERT_EQ(game->pieces().size(), 49u);
    EXPECT_EQ(std::count_if(game->pieces().begin(), game->pieces().end(), [](const auto& p) { return p->placed(); }),
              1);
    EXPECT_FALSE(game->is_complete());

    // A new player first hears how the puzzle plays.
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::EmptyScreen>(driver) != nullptr; }, 5));
    gui::EmptyScreen* lesson = kiln_test::top_as<gui::EmptyScreen>(driver);
    ASSERT_EQ(lesson->tooltips().size(), 1u);
    kiln_test::click_control(driver, lesson->tooltips()[0]->ok_button());
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() == host; }, 10));

    const int drags = mini_game_play::drag_pieces_home(driver, *host, *game);
    EXPECT_EQ(drags, 48);
    ASSERT_TRUE(driver.step_until(
        [&] { return kiln_test::top_as<gui::MiniGameCompleteScreen>(driver) != nullptr; }, 200));
    EXPECT_TRUE(game->is_complete());
    EXPECT_EQ(attaches, 48) << "one action 20 a piece";
    EXPECT_EQ(completions, 1);
    auto* dialog = kiln_test::top_as<gui::MiniGameCompleteScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(*dialog));
    kiln_test::click_control(driver, dialog->continue_button());
    ASSERT_TRUE(driver.step_until([&] { return progress.level_action_index(level) == 2; }, 20))
        << "the puzzle's action is done";
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::MiniGameScreen>(driver) == nullptr; }, 20));
}

}  // namespace puzzle_play_test
