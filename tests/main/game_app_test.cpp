// The game's application object: the product files, the start-up, close
// requests, quitting, the statistics file and the music playlist, on the
// real application (through the driver where it runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <typeinfo>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/foundation/path_utils.h"
#include "gui/screens/accessors.h"
#include "gui/screens/loading_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "gui/base/play_field_helpers.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/paths.h"
#include "platform/sdl_events.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/logo_fader_screen.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"

namespace {

namespace fs = std::filesystem;
using namespace tovik::game;
using kiln_test::GameDriver;

using kiln_test::top_as;
using kiln_test::fast_loading;

// Steps until the main menu is on top with the first player named (a click
// skips the logos).
void run_to_menu(GameDriver& driver) {
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::kiln::LogoFaderScreen>(driver) != nullptr; }, 3));
    driver.click(10, 10);
    ASSERT_TRUE(kiln_test::name_first_player(driver));
}

// --- Product files ----------------------------------------------------------------

TEST(ProductFiles, NamesVersionPublisherAndLanguage) {
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd(dir.path());
    forget_product_files();
    EXPECT_THROW(
        {
            try {
                product_name();
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Cannot open data/properties.xml");
                throw;
            }
        },
        std::exception);
    EXPECT_THROW(product_version(), std::exception);
    EXPECT_EQ(publisher_folder(), "") << "an optional file";
    EXPECT_EQ(language_id(), "");

    kiln_test::write_file(dir.file("data/properties.xml"), "<app ProdName=\"Vale\"/>");
    EXPECT_EQ(product_name(), "Vale");
    EXPECT_EQ(product_version(), "") << "a missing key gives the empty text";
    // A missing file is looked for again at the next call; once found, kept.
    kiln_test::write_file(dir.file("data/publisher.xml"), "<path folder=\"Pub\"/>");
    kiln_test::write_file(dir.file("data/language_id.xml"), "<language lang=\"ru\"/>");
    EXPECT_EQ(publisher_folder(), "Pub");
    EXPECT_EQ(language_id(), "ru");
    kiln_test::write_file(dir.file("data/language_id.xml"), "<language lang=\"de\"/>");
    EXPECT_EQ(language_id(), "ru");
    forget_product_files();
}

TEST(ProductFiles, WithoutPropertiesTheGameDoesNotStart) {
    GameDriver::Options options;
    options.edit_data = [](const std::string& data) { fs::remove(data + "properties.xml"); };
    GameDriver driver(options);
    try {
        driver.start();
        FAIL() << "started without data/properties.xml";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open data/properties.xml");
    }
}

// --- Start-up ---------------------------------------------------------------------

TEST(GameAppStart, StartsInOrderWithTheBundledData) {
    GameDriver::Options options;
    std::vector<std::string> states;
    options.before_start = [&](kiln_test::DrivenGame& app) {
        app.on_trace = [&](const std::string& step) {
            states.push_back(step + (tovik::kiln::has_language_skin() ? " language-skin" : "") +
                             (tovik::kiln::has_common_skin() ? " common-skin" : ""));
        };
    };
    GameDriver driver(options);
    driver.start();
    kiln_test::DrivenGame& app = driver.app();
    EXPECT_EQ(states, (std::vector<std::string>{"screen system", "screen mode windowed 3D",
                                                "custom cursors off language-skin common-skin"}));
    EXPECT_EQ(app.m_width, 1024);
    EXPECT_EQ(app.m_height, 768);
    EXPECT_EQ(app.m_product_name, "Amber Vale");
    EXPECT_EQ(app.m_company_name, "Kavrosta17");
    EXPECT_EQ(app.m_registry_key, "Kavrosta17\\Amber Vale");
    std::string folder = user_data_folder();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    EXPECT_EQ(folder, driver.user_folder());
    EXPECT_EQ(tovik::kiln::skin_language(), "en");
    EXPECT_TRUE(tovik::kiln::skin().text_exist("menu/window_name"));
    EXPECT_NE(tovik::kiln::skin().find_font("menu/loading/font"), nullptr) << "group Init";
    EXPECT_EQ(tovik::kiln::skin().find_image("menu/main/background"), nullptr) << "group Common waits";
    EXPECT_EQ(app.playlist().file(), "Data/Music/playlist.txt");
    EXPECT_EQ(app.playlist().tracks().size(), 2u);
    ASSERT_NE(tovik::kiln::common_property_manager(), nullptr);
    EXPECT_EQ(tovik::kiln::common_property_manager()->file_name(), with_data_root("properties.xml"));
    EXPECT_EQ(tovik::kiln::language_property_manager()->file_name(), with_data_root("properties_en.xml"));
    EXPECT_FALSE(driver.screens().started()) << "the controller starts at the first step";
}

TEST(GameAppStart, TheSkinRootFollowsTheDataPath) {
    GameDriver::Options options;
    options.app_config["data/@path"] = "./Data/";  // the same folder, named from the working folder
    GameDriver driver(options);
    driver.start();
    EXPECT_EQ(tovik::game::data_path().front(), '/');
    EXPECT_EQ(tovik::kiln::data_root(), tovik::game::data_path());
}

TEST(GameAppStart, TheWindowShowsTheTitleAndTheIcon) {
    GameDriver driver(fast_loading());
    driver.start();
    driver.app().set_window_title(tovik::kiln::skin().text("menu/window_name"));
    EXPECT_TRUE(driver.app().set_window_icon("Data/icon.png"));
    SDL_Window* window = SDL_GetWindowFromID(1);
    for (Uint32 id = 1; !window && id < 16; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Amber Vale");
    EXPECT_FALSE(driver.app().set_window_icon("Data/no_such_icon.png"));
}

// --- Close requests ---------------------------------------------------------------

TEST(CloseRequest, WithoutAScreenSystemTheWindowCloses) {
    GameDriver driver;
    driver.start();
    // Before the start the application has no screen system.
    kiln_test::DrivenGame bare;
    EXPECT_TRUE(bare.on_close_request());
}

TEST(CloseRequest, TheLoadingScreenClosesAtOnce) {
    GameDriver::Options options;
    options.app_config["loading_screen/@close_auto"] = "false";
    GameDriver driver(options);
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::kiln::LogoFaderScreen>(driver) != nullptr; }, 3));
    driver.click(10, 10);
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LoadingScreen>(driver) != nullptr; }, 5));
    driver.close_window();
    driver.step();
    EXPECT_TRUE(driver.quit()) << "no question while loading";
    auto* controller = driver.screens().session_controller();
    EXPECT_EQ(controller->screen(gui::SessionControllerBase::main_menu), nullptr) << "the menu never came";
}

// Records the stopping of the loading and the leaving (actions 36 and 42)
// that the game's exit sends.
void record_exit_actions(std::vector<int>& actions) {
    core::Session* current = session();
    ASSERT_NE(current, nullptr);
    for (int id : {36, 42})
        current->action_dispatcher().connect(id, [&actions](logic::GameAction& a) { actions.push_back(a.id()); });
}

TEST(CloseRequest, AsksOnceAndConfirmingSendsStopAndLeaveThenQuits) {
    GameDriver driver(fast_loading());
    driver.start();
    run_to_menu(driver);
    std::vector<int> actions;
    record_exit_actions(actions);

    // Two requests before the next step: the queued question is kept, not
    // made again (which would delete it under the queue).
    EXPECT_FALSE(driver.app().on_close_request());
    auto* queued = driver.screens().session_controller()->screen(gui::SessionControllerBase::confirm_close_game);
    ASSERT_NE(queued, nullptr);
    EXPECT_FALSE(driver.app().on_close_request());
    EXPECT_EQ(driver.screens().session_controller()->screen(gui::SessionControllerBase::confirm_close_game), queued);
    driver.step();
    auto* dialog = top_as<gui::ConfirmCloseGameScreen>(driver);
    ASSERT_EQ(dialog, queued) << typeid(*driver.screens().top_screen()).name() << " "
                              << driver.screens().stack().size() << " " << driver.screens().actions().size();
    driver.close_window();
    driver.step();
    EXPECT_EQ(top_as<gui::ConfirmCloseGameScreen>(driver), dialog) << "asked once";
    EXPECT_EQ(driver.screens().stack().size(), 2u);
    EXPECT_FALSE(driver.quit());

    // "No" keeps the game; Escape on a new question too; "Yes" ends it.
    dialog->on_back();
    driver.step();
    EXPECT_NE(top_as<gui::MainMenuScreen>(driver), nullptr);
    EXPECT_FALSE(driver.quit());
    EXPECT_TRUE(actions.empty());

    driver.close_window();
    driver.step();
    dialog = top_as<gui::ConfirmCloseGameScreen>(driver);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(driver.step_past_push_effect(*dialog));
    const auto* yes = dialog->button("ok");
    ASSERT_NE(yes, nullptr);
    const auto at = yes->absolute_position();
    driver.click(at.x + 10, at.y + 10);
    driver.step();
    EXPECT_EQ(actions, (std::vector<int>{36, 42}));
    EXPECT_TRUE(driver.app().exit_requested());
    EXPECT_TRUE(driver.quit()) << "at the end of that step";
}

// A terminate request (SIGTERM, or SIGINT from a terminal) ends the game as
// the menu's Exit does, also behind an open close question.
TEST(CloseRequest, ATerminateRequestEndsTheGameAsExitDoesWithoutAsking) {
    for (const bool question_open : {false, true}) {
        GameDriver driver(fast_loading());
        driver.start();
        run_to_menu(driver);
        std::vector<int> actions;
        record_exit_actions(actions);
        if (question_open) {
            driver.close_window();
            driver.step();
            ASSERT_NE(top_as<gui::ConfirmCloseGameScreen>(driver), nullptr);
        }
        platform::request_terminate();
        driver.step();
        EXPECT_EQ(top_as<gui::ConfirmCloseGameScreen>(driver) != nullptr, question_open) << "nothing new is asked";
        EXPECT_EQ(actions, (std::vector<int>{36, 42})) << question_open;
        EXPECT_TRUE(driver.app().exit_requested());
        EXPECT_TRUE(driver.quit()) << question_open;
    }
}

// --- Start notices ----------------------------------------------------------------

// The saves folder of the driver's user, as the game's files name it.
std::string saves_folder() {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Kavrosta17/Amber Vale/Standard/saves/";
}

// A damaged player list or results file is not started over in silence:
// before any screen one box says which file was damaged (by its real path),
// what was kept of it and where the damaged file was put aside.
TEST(StartNotices, DamagedSavesAreToldWithWhatWasKeptAndWhereTheyWentAside) {
    struct Case {
        const char* label;
        enum { whole, damaged, damaged_after_one } profiles;
        bool results_damaged;
        std::vector<std::string> said;    // by the box, with "@" for the saves folder
        std::vector<std::string> unsaid;
        std::size_t players;
    };
    const Case cases[] = {
        {"the list, from its start", Case::damaged, false,
         {"list of players in @profiles.dat was damaged and no player could be read from it",
          "kept aside as @profiles.dat.damaged"},
         {"are kept", "results"}, 0},
        {"the list, after its first player", Case::damaged_after_one, false,
         {"list of players in @profiles.dat was damaged: the players read before the damage (1) are kept",
          "kept aside as @profiles.dat.damaged"},
         {"new list", "results"}, 1},
        {"the results", Case::whole, true,
         {"best results and level records in @results.bin were damaged, so they start anew",
          "kept aside as @results.bin.damaged"},
         {"players"}, 0},
        {"both", Case::damaged, true, {"@profiles.dat.damaged", "@results.bin.damaged"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GameDriver::Options options = fast_loading();
        options.edit_data = [&c](const std::string&) {
            const std::string saves = saves_folder();
            if (c.profiles == Case::damaged_after_one) {
                {
                    core::ProfileList list;
                    list.open(saves + "profiles.dat");
                    list.add(boost::make_shared<core::Profile>("Ann"));
                }  // saved as it goes
                std::ofstream(saves + "profiles.dat", std::ios::binary | std::ios::app) << "trailing garbage";
            } else if (c.profiles == Case::damaged) {
                kiln_test::write_file(saves + "profiles.dat",
                                      std::string("\x01\x00\x00\x00\x05\x00\x00\x00garbage", 15));
            }
            if (c.results_damaged) kiln_test::write_file(saves + "results.bin", "garbage");
        };
        GameDriver driver(options);
        driver.start();
        ASSERT_EQ(driver.app().boxes.size(), 1u) << "told at once, in one box, before the first screen";
        const auto& [title, text] = driver.app().boxes[0];
        EXPECT_EQ(title, "Amber Vale");
        for (std::string said : c.said) {
            for (std::size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, saves_folder());
            EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
        }
        for (const std::string& unsaid : c.unsaid) EXPECT_EQ(text.find(unsaid), std::string::npos) << unsaid;
        EXPECT_EQ(text.find('\\'), std::string::npos) << "one kind of separator, as the system names the file";
        EXPECT_EQ(driver.app().profiles().size(), c.players);
        EXPECT_EQ(fs::exists(saves_folder() + "profiles.dat.damaged"), c.profiles != Case::whole);
        EXPECT_EQ(fs::exists(saves_folder() + "results.bin.damaged"), c.results_damaged);
        driver.steps(20);
        EXPECT_EQ(driver.app().boxes.size(), 1u) << "told once";
    }
}

// A saves folder that cannot be written (here a file stands where it would
// be: rights alone do not stop an administrator) is told once, before any
// screen, with its path; else a new player would be gone at the next start
// without a word. The game still plays.
TEST(StartNotices, ASavesFolderThatCannotBeWrittenIsToldBeforePlay) {
    GameDriver::Options options = fast_loading();
    options.edit_data = [](const std::string&) {
        const std::string saves = saves_folder();
        kiln_test::write_file(saves.substr(0, saves.size() - 1), "a file where the saves folder would be");
    };
    GameDriver driver(options);
    driver.start();
    ASSERT_EQ(driver.app().boxes.size(), 1u);
    const std::string& text = driver.app().boxes[0].second;
    EXPECT_NE(text.find("saves folder " + saves_folder() + " cannot be written"), std::string::npos) << text;
    EXPECT_NE(text.find("will not be kept"), std::string::npos) << text;
    run_to_menu(driver);
    EXPECT_EQ(driver.app().boxes.size(), 1u) << "told once";
}

// A whole list, or none at all, is not worth a word.
TEST(StartNotices, AFirstStartSaysNothing) {
    GameDriver driver(fast_loading());
    driver.start();
    EXPECT_TRUE(driver.app().boxes.empty());
}

// --- Screen mode ------------------------------------------------------------------

// Alt+Enter's choice is kept for the next start, as the options screen's is.
TEST(ScreenMode, AltEnterIsKeptForTheNextStart) {
    // The mode the start asked the framework for.
    const auto start_mode = [](GameDriver& driver) {
        const auto& trace = driver.app().trace;
        const auto mode =
            std::find_if(trace.begin(), trace.end(), [](const std::string& t) { return t.rfind("screen mode", 0) == 0; });
        return mode == trace.end() ? std::string() : *mode;
    };
    // The headless desktop is as large as the game, where the framework
    // keeps to full screen; a player's desktop is larger.
    const auto alt_enter = [](GameDriver& driver) {
        driver.app().m_force_full_screen = false;
        driver.app().trace.clear();
        driver.alt_key(SDL_SCANCODE_RETURN);
        driver.steps(3);
        return driver.app().trace.empty() ? std::string() : driver.app().trace.front();
    };
    GameDriver::Options options = fast_loading();
    options.user_config["screen/@full_screen"] = "true";
    GameDriver driver(options);
    driver.start();
    EXPECT_EQ(start_mode(driver).rfind("screen mode full screen", 0), 0u) << start_mode(driver);
    run_to_menu(driver);
    ASSERT_EQ(alt_enter(driver).rfind("screen mode windowed", 0), 0u);
    driver.restart();
    EXPECT_EQ(start_mode(driver).rfind("screen mode windowed", 0), 0u) << start_mode(driver);
}

// --- Quitting ---------------------------------------------------------------------

TEST(ShouldQuit, HoldsOnExitOrOnAnEmptiedStackAfterTheStart) {
    GameDriver driver(fast_loading());
    driver.start();
    EXPECT_FALSE(driver.app().should_quit()) << "not started, empty stack";
    driver.step();
    EXPECT_TRUE(driver.screens().started());
    EXPECT_FALSE(driver.app().should_quit()) << "the logos are queued";
    run_to_menu(driver);
    EXPECT_FALSE(driver.app().should_quit());
    driver.screens().queue_pop_screen();
    EXPECT_FALSE(driver.app().should_quit()) << "a queued action";
    driver.step();
    EXPECT_TRUE(driver.screens().stack_empty());
    EXPECT_TRUE(driver.quit()) << "the last screen went";
}

// --- Statistics -------------------------------------------------------------------

TEST(Statistics, WrittenAtExitReadAtStartAndADamagedFileIsIgnored) {
    std::string file;
    std::size_t header = 0;
    {
        GameDriver driver;
        driver.start();
        file = stats_file_path();
        EXPECT_FALSE(fs::exists(platform::resolve_path(file))) << "a first start has none";
        session()->current_statistics().set_points(1234);
        session()->statistics()["level1"].set_points(77);
        // The header of an empty object stream, to find the body.
        const std::string probe = driver.folder() + "probe.dat";
        {
            tovik::io::OFStream out(probe);
            out.close();
        }
        header = kiln_test::read_file_bytes(platform::os_path(probe)).size();
        driver.app().save_stats();
        const auto bytes = kiln_test::read_file_bytes(platform::resolve_path(file));
        ASSERT_GT(bytes.size(), header + 2);
        EXPECT_EQ(bytes[header], 0) << "the format's version byte";
        EXPECT_EQ(bytes[header + 1], 0) << "the session's statistics start with their own version";

        // Read back by a new session.
        core::SingleSession other(driver.app().profiles());
        ASSERT_TRUE(core::load_statistics_file(other, file));
        EXPECT_EQ(other.current_statistics().points(), 1234);
        EXPECT_EQ(other.statistics()["level1"].points(), 77);

        // A damaged file is ignored.
        kiln_test::write_file(platform::resolve_path(file), "damaged");
        driver.app().load_stats();
        EXPECT_EQ(session()->current_statistics().points(), 1234);
    }
    // The driver's end wrote it again (the exit), whole.
    const auto bytes = kiln_test::read_file_bytes(platform::resolve_path(file));
    ASSERT_GT(bytes.size(), header + 1);
    EXPECT_EQ(bytes[header], 0);
}

// --- Music ------------------------------------------------------------------------

TEST(Playlist, TheSameFileGoesOnAnotherRestartsNoneKeepsTheMusic) {
    GameDriver driver;
    driver.start();
    GameApp& app = driver.app();
    kiln_test::write_file(driver.data_folder() + "music/other.txt", "data/music/brook.wav\n");
    ASSERT_EQ(app.playlist().file(), "Data/Music/playlist.txt");
    const bool playing = app.playlist().playing();
    app.set_music_playlist("Data/Music/playlist.txt", false);
    EXPECT_EQ(app.playlist().tracks().size(), 2u) << "not loaded again";
    EXPECT_EQ(app.playlist().playing(), playing);
    app.set_music_playlist("Data/Music/other.txt", true);
    EXPECT_EQ(app.playlist().file(), "Data/Music/other.txt");
    EXPECT_EQ(app.playlist().tracks().size(), 1u);
    EXPECT_EQ(app.playlist().random(), tovik::kiln::MusicPlaylist::random_order);
    // A screen without a playlist leaves the music; one with the playing
    // file does not restart it.
    run_to_menu(driver);
    EXPECT_EQ(app.playlist().file(), "Data/Music/playlist.txt") << "the menu's playlist";
    app.set_music_playlist("Data/Music/missing.txt", false);
    EXPECT_FALSE(app.playlist().playing()) << "stopped; nothing loaded";
}

}  // namespace
