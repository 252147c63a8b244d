// The level editor and what is kept on disk, on the real game
// (debug/@cheating on the driver): a level saved in edit mode (F2) and
// read back at the next start, the editor's level list beside the player's
// own saves, and a marking save that would leave places out of the level's
// file.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "Core/session.h"
#include "gui/base/level_info.h"
#include "gui/editor/editor_dialog.h"
#include "gui/editor/editor_interface.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "logic/game.h"
#include "logic/level_marking.h"
#include "logic/place.h"
#include "platform/paths.h"
#include "tests/support/level_play_support.h"
#include "tests/support/play_field_test_support.h"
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

// The program started again on the same folders, the current player ("Ann")
// back on the level; the level's screen once its loading ended.
gui::GameScreen* editor_saves_restart_into(GameDriver& driver, const char* id, const char* name) {
    driver.restart();
    if (!driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3)) return nullptr;
    driver.click(500, 400);  // past the logos
    if (!driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 400)) return nullptr;
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    core::Session& session = *controller.session();
    if (!session.current_profile() || session.current_profile()->name() != "Ann") return nullptr;
    auto level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string(id)), name);
    auto screen = std::make_shared<gui::GameScreen>(driver.screens(), level);
    gui::GameScreen* game = screen.get();
    controller.push_screen(screen);
    screen.reset();
    if (!driver.step_until([&] { return game->started() && game->desktop().enabled(); }, 400)) return nullptr;
    return game;
}

// The pause screen a restored level starts under, closed as the player does.
bool editor_saves_resume(GameDriver& driver) {
    if (!driver.step_until([&] { return kiln_test::top_as<gui::GamePauseScreen>(driver) != nullptr; }, 20))
        return false;
    driver.step_past_push_effect(*kiln_test::top_as<gui::GamePauseScreen>(driver));
    driver.click(512, 300);
    return driver.step_until([&] { return kiln_test::top_as<gui::GameScreen>(driver) != nullptr; }, 100);
}

// F2 in edit mode writes the level save; the next start brings the level
// back in edit mode with every place in the editor, F4 gives them back to
// the marking, and the level plays to its end.
TEST(LevelEditorSaves, ALevelSavedInEditModeComesBackEditingWithAllItsPlaces) {
    std::optional<GameDriver> driver;
    gui::GameScreen* game = play_field_test::start_level(driver, editor_saves_options(), "0_0", "level1");
    ASSERT_NE(game, nullptr);
    driver->steps(2);
    const std::size_t marked = game->desktop().game().level_marking().places().size();
    ASSERT_GT(marked, 0u);
    driver->key(SDL_SCANCODE_F4);
    driver->step();
    ASSERT_EQ(game->desktop().game().mode(), logic::Game::mode_edit);
    driver->key(SDL_SCANCODE_F2);
    driver->step();
    ASSERT_TRUE(editor_saves_session(*driver).level_save_exists(tovik::StrDup(std::string("0_0"))));

    game = editor_saves_restart_into(*driver, "0_0", "level1");
    ASSERT_NE(game, nullptr);
    gui::GameDesktop& desktop = game->desktop();
    ASSERT_NE(desktop.editor(), nullptr);
    gui::EditorInterface& editor = *desktop.editor();
    ASSERT_TRUE(editor_saves_resume(*driver));
    EXPECT_EQ(desktop.game().mode(), logic::Game::mode_edit);
    EXPECT_TRUE(editor.visible());
    ASSERT_NE(gui::current_editor_dialog(), nullptr);
    EXPECT_TRUE(gui::current_editor_dialog()->visible());
    EXPECT_EQ(editor.places().size(), marked);
    EXPECT_EQ(editor.renderer_count(), marked);

    driver->key(SDL_SCANCODE_F4);
    driver->step();
    ASSERT_EQ(desktop.game().mode(), logic::Game::mode_play);
    EXPECT_EQ(desktop.game().level_marking().places().size(), marked);
    EXPECT_TRUE(driver->app().boxes.empty()) << "the level still fills";
    EXPECT_TRUE(level_play::win_level_by_clicks(*driver, *game));
}

// Without the editor (debug/@cheating off at the next start) a level saved
// in edit mode comes back in play.
TEST(LevelEditorSaves, WithoutTheEditorALevelSavedInEditModeComesBackInPlay) {
    std::optional<GameDriver> driver;
    GameDriver::Options options = editor_saves_options();
    // The configuration is the driver's, kept over the restart: the switch
    // goes off in the file itself.
    gui::GameScreen* game = play_field_test::start_level(driver, options, "0_0", "level1");
    ASSERT_NE(game, nullptr);
    driver->steps(2);
    const std::size_t marked = game->desktop().game().level_marking().places().size();
    driver->key(SDL_SCANCODE_F4);
    driver->step();
    driver->key(SDL_SCANCODE_F2);
    driver->step();
    play_field_test::edit_text_file(driver->app_config_file(), "cheating=\"true\"", "cheating=\"false\"");

    game = editor_saves_restart_into(*driver, "0_0", "level1");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->desktop().editor(), nullptr);
    ASSERT_TRUE(editor_saves_resume(*driver));
    EXPECT_EQ(game->desktop().game().mode(), logic::Game::mode_play);
    EXPECT_EQ(game->desktop().game().level_marking().places().size(), marked);
    EXPECT_TRUE(level_play::win_level_by_clicks(*driver, *game));
}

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
