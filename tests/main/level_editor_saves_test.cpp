// The level editor and what is kept on disk, on the real game
// (debug/@cheating on the driver): F3 without a level save, and the
// editor's level list beside the player's own saves.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "Core/session.h"
#include "gui/base/level_info.h"
#include "gui/play_field/editor_dialog.h"
#include "gui/play_field/editor_interface.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "logic/game.h"
#include "logic/level_marking.h"
#include "logic/place.h"
#include "platform/paths.h"
#include "tests/main/level_play_support.h"
#include "tests/main/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"

namespace {

namespace gui = tovik::game::gui;
namespace logic = tovik::game::logic;
namespace core = tovik::game::core;
using kiln_test::GameDriver;

GameDriver::Options editor_saves_options() {
    GameDriver::Options options = level_play::fast_play();
    options.app_config["debug/@cheating"] = "true";
    return options;
}

core::Session& editor_saves_session(GameDriver& driver) { return *driver.screens().session_controller()->session(); }

// F3 without a level save of the level leaves the level running as it is.
TEST(LevelEditorSaves, F3WithoutALevelSaveKeepsTheLevel) {
    std::optional<GameDriver> driver;
    gui::GameScreen* game = play_field_test::start_level(driver, editor_saves_options(), "0_0", "level1");
    ASSERT_NE(game, nullptr);
    driver->steps(2);
    gui::GameDesktop& desktop = game->desktop();
    ASSERT_FALSE(editor_saves_session(*driver).level_save_exists(tovik::StrDup(std::string("0_0"))));
    const std::size_t objs = desktop.game().objs().size(), renderers = desktop.renderers().size();
    ASSERT_GT(objs, 0u);
    driver->key(SDL_SCANCODE_F3);
    driver->steps(2);
    EXPECT_EQ(desktop.game().objs().size(), objs);
    EXPECT_EQ(desktop.renderers().size(), renderers);
    ASSERT_NE(desktop.game().mission(), nullptr);
    EXPECT_TRUE(level_play::win_level_by_clicks(*driver, *game));
}

// The level list opens a level for editing: the player's save of that level
// stays, and the level comes up in edit mode with its own places.
TEST(LevelEditorSaves, TheLevelListLeavesThePlayersSaveOfTheLevelAlone) {
    std::optional<GameDriver> driver;
    // The campaign's own id of the level, as the list names it.
    gui::GameScreen* game = play_field_test::start_level(driver, editor_saves_options(), "0;0", "level1");
    ASSERT_NE(game, nullptr);
    driver->steps(2);
    gui::GameDesktop& desktop = game->desktop();
    core::Session& session = editor_saves_session(*driver);
    const auto level = tovik::StrDup(std::string("0;0"));
    driver->key(SDL_SCANCODE_F2);  // the player's save, in play
    driver->step();
    ASSERT_TRUE(session.level_save_exists(level));
    const std::string restart_data = ::platform::resolve_path(session.restart_folder(level) + "/player_data.dat");
    ASSERT_TRUE(std::filesystem::exists(restart_data));
    const auto restart_written = std::filesystem::last_write_time(restart_data);

    const std::string level_file = gui::level_file_of(desktop.level_info());
    driver->key(SDL_SCANCODE_F4);
    driver->step();
    ASSERT_EQ(desktop.game().mode(), logic::Game::mode_edit);
    gui::EditorDialog* dialog = gui::current_editor_dialog();
    ASSERT_NE(dialog, nullptr);
    gui::EditorInterface& editor = *desktop.editor();
    // Away to the meadow and back to the level through the list.
    const auto choose = [&](const std::string& name) {
        const auto& names = editor.callbacks().level_names;
        const auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        dialog->enter("level_index", std::to_wstring(it - names.begin()));
        ASSERT_TRUE(driver->step_until([&] { return desktop.enabled(); }, 400));
        driver->step();
    };
    ASSERT_NO_FATAL_FAILURE(choose("/dialogs/meadow"));
    ASSERT_NO_FATAL_FAILURE(choose("level1.xml"));
    EXPECT_EQ(gui::level_file_of(desktop.level_info()), level_file);
    EXPECT_TRUE(session.level_save_exists(level)) << "the player's save of the level stays";
    ASSERT_TRUE(std::filesystem::exists(restart_data));
    EXPECT_EQ(std::filesystem::last_write_time(restart_data), restart_written)
        << "and so does the restart copy";
    EXPECT_EQ(kiln_test::top_as<gui::GamePauseScreen>(*driver), nullptr) << "nothing was restored";
    EXPECT_EQ(desktop.game().mode(), logic::Game::mode_edit);
    EXPECT_TRUE(editor.visible());
    EXPECT_GT(editor.places().size(), 0u);
    EXPECT_EQ(editor.places().size(), desktop.game().level_marking().places().size());
    EXPECT_EQ(editor.renderer_count(), editor.places().size());
}

}  // namespace
