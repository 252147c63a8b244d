// The game killed inside each kind of save it makes on the way through the
// bundled game: a child process (this test program, run again on a test of
// its own) plays a session of the whole game on the test driver with the
// save-fault hook armed (platform/save_fault.h), and is killed by SIGKILL
// just before the new file of the chosen save takes the old one's place.
// Then every file of the user's folders is there and whole (the old version
// of the one being saved), and a new start on them reads everything: the
// player's state is what the last completed saves held, nothing damaged.
//
// The way is cut into two sessions, each a start of the game on the
// folders the last one left: the first start (new player "Tester", a
// stroke on the colouring canvas, Play, the comics, the map, the first
// level begun and left through the break menu, the exit), and the second
// (the level taken up again from its save and won, its records, the end).
// Each kill replays only its session, up to the save it targets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/profile.h"
#include "Core/results.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/painter.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/purchase_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "platform/paths.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/whole_game_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

extern char** environ;

namespace kill_mid_save_test {

namespace fs = std::filesystem;
using namespace tovik::game;
using namespace whole_game;

// --- installations ------------------------------------------------------------------

// The configuration files beside the test program of the installation in
// `folder` (the program's and the template of the user's), with the
// temporary files a killed save of them leaves.
std::vector<fs::path> config_files_of(const std::string& folder) {
    const std::string name = GameDriver::installation_config_name(folder);
    std::vector<fs::path> files;
    const fs::path config = platform::os_path(platform::program_folder() + "config/");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(config, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(name + ".", 0) == 0 || file.rfind(name + "_", 0) == 0 || file.rfind("." + name, 0) == 0)
            files.push_back(entry.path());
    }
    return files;
}

void remove_installation(const std::string& folder) {
    std::error_code ec;
    for (const fs::path& file : config_files_of(folder)) fs::remove(file, ec);
    fs::remove_all(folder, ec);
}

// The installation as it is, under another folder: its user folders and the
// configuration files beside the program.
void copy_installation(const std::string& from, const std::string& to) {
    remove_installation(to);
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive);
    const std::string from_name = GameDriver::installation_config_name(from);
    const std::string to_name = GameDriver::installation_config_name(to);
    const auto renamed = [&](const fs::path& file) {
        std::string name = file.filename().string();
        const std::size_t at = name.find(from_name);
        if (at != std::string::npos) name.replace(at, from_name.size(), to_name);
        return file.parent_path() / name;
    };
    for (const fs::path& file : config_files_of(from))
        fs::copy_file(file, renamed(file), fs::copy_options::overwrite_existing);
    // The user's configuration is named after the installation too.
    std::vector<fs::path> own;
    for (const auto& entry : fs::recursive_directory_iterator(to))
        if (entry.path().filename().string().find(from_name) != std::string::npos) own.push_back(entry.path());
    for (const fs::path& file : own) fs::rename(file, renamed(file));
}

// Every file of the installation: its user folders' by their paths in the
// folder, the configuration files beside the program as "beside the
// program/<name>"; the installation's own part of a name is "@".
std::map<std::string, std::string> files_of(const std::string& folder) {
    const std::string name = GameDriver::installation_config_name(folder);
    const auto key_of = [&](std::string key) {
        const std::size_t at = key.find(name);
        if (at != std::string::npos) key.replace(at, name.size(), "@");
        return key;
    };
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (fs::exists(folder, ec))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[key_of(fs::relative(entry.path(), folder).string())] = kiln_test::read_file(entry.path().string());
    for (const fs::path& file : config_files_of(folder))
        files["beside the program/" + key_of(file.filename().string())] = kiln_test::read_file(file.string());
    return files;
}

// Whether the file is one a save leaves behind when it is killed (its
// temporary file), not one the game reads.
bool temporary_file(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    return name == "temp" || name.find(".tmp") != std::string::npos || name.find(".writing") != std::string::npos ||
           (name.size() > 7 && name[0] == '.' && name[name.size() - 7] == '.');
}

// --- the child ---------------------------------------------------------------------

// What a child is asked to do, from its environment.
struct ChildOrder {
    std::string installation;  // KILN_KILL_INSTALLATION
    std::string session;       // KILN_KILL_SESSION: "first" or "second"
    std::string arm;           // KILN_KILL_ARM: where the fault is armed
    std::string fault;         // KILN_KILL_FAULT: KILN_SAVE_FAULT's value from there
    bool snapshots = false;    // KILN_KILL_SNAPSHOTS: the installation copied at every arming point
    std::string after_step;    // KILN_KILL_AFTER_STEP: "<level>:<action index>", killed right after it
};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The points of a session where a fault can be armed, in their order.
// start: before the game starts; menu: at the main menu with the player;
// level: the first level in play; exit: the session's end begins.
void arming_point(const ChildOrder& order, const std::string& point) {
    if (order.snapshots) copy_installation(order.installation, order.installation + "." + point);
    if (order.arm != point) return;
    copy_installation(order.installation, order.installation + ".armed");
    ::setenv("KILN_SAVE_FAULT", order.fault.c_str(), 1);
}

std::string top_name(GameDriver& driver) {
    std::string names;
    for (auto* screen : driver.screens().stack()) names += std::string(typeid(*screen).name()) + " ";
    return names;
}

bool level_in_play(GameDriver& driver) {
    auto* game = kiln_test::top_as<gui::GameScreen>(driver);
    if (!game || !game->started() || !game->desktop().enabled()) return false;
    const logic::Mission* mission = game->desktop().game().mission().get();
    return mission && mission->state() == logic::Mission::in_play;
}

// The session ends as a player ends it: the window's close button, the
// question confirmed.
void exit_game(GameDriver& driver) {
    driver.close_window();
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::ConfirmCloseGameScreen>(driver) != nullptr; }, 20))
        << "the question; the screens " << top_name(driver);
    gui::ConfirmCloseGameScreen* question = shown<gui::ConfirmCloseGameScreen>(driver);
    ASSERT_NE(question, nullptr);
    kiln_test::click_control(driver, *question->button("ok"));
    ASSERT_TRUE(driver.step_until([&] { return driver.quit(); }, 20)) << "the game ends";
}

// The first session: a new installation to the first level, left in play.
void play_first_session(GameDriver& driver, const ChildOrder& order) {
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    play_field_test::silence_tutor(driver, pipes_lesson);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(kiln_test::name_first_player(driver, "Tester")) << "the new player";
    gui::MainMenuScreen* menu = kiln_test::top_as<gui::MainMenuScreen>(driver);
    ASSERT_TRUE(kiln_test::paint_stroke(driver, menu->painter())) << "a stroke on the canvas";
    arming_point(order, "menu");
    ASSERT_TRUE(kiln_test::play_to_first_level(driver)) << "Play, the comics, the map's first level";
    Played played;
    ASSERT_NO_FATAL_FAILURE(play_the_campaign(driver, played, [&] { return level_in_play(driver); }));
    ASSERT_TRUE(level_in_play(driver));
    arming_point(order, "level");
    // Left through the break menu: the level is saved, and the level and
    // the map below it give way to the main menu.
    gui::GameScreen* game = kiln_test::top_as<gui::GameScreen>(driver);
    const core::LevelId level = game->desktop().level_info().id();
    game->desktop().on_menu()();
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::GameBreakScreen>(driver) != nullptr; }, 10));
    kiln_test::top_as<gui::GameBreakScreen>(driver)->on_button(gui::GameBreakScreen::exit);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 20))
        << "the main menu; the screens " << top_name(driver);
    ASSERT_TRUE(session_of(driver).level_save_exists(level)) << "the level is saved";
}

// The second session: the level taken up from its save and won.
void play_second_session(GameDriver& driver, const ChildOrder& order) {
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    play_field_test::silence_tutor(driver, pipes_lesson);
    driver.click(10, 10);
    ASSERT_TRUE(driver.step_until(
        [&] { return kiln_test::main_menu_on_top(driver) && session_of(driver).has_current_profile(); }, 400));
    arming_point(order, "menu");
    kiln_test::click_control(driver, kiln_test::top_as<gui::MainMenuScreen>(driver)->play_button());
    ASSERT_TRUE(driver.step_until(
        [&] { return kiln_test::top_as<gui::ContinueSavedGameScreen>(driver) != nullptr; }, 20))
        << "the saved level is offered";
    kiln_test::top_as<gui::ContinueSavedGameScreen>(driver)->on_button(gui::ContinueSavedGameScreen::load_saved_game);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::GamePauseScreen>(driver) != nullptr; }, 400))
        << "the level restored paused";
    kiln_test::top_as<gui::GamePauseScreen>(driver)->on_any_key();
    ASSERT_TRUE(driver.step_until([&] { return level_in_play(driver); }, 100));
    arming_point(order, "level");
    Played played;
    ASSERT_NO_FATAL_FAILURE(play_the_campaign(driver, played, [&] {
        return played.records_seen == 1 && !kiln_test::top_as<gui::LevelCompleteScreen>(driver);
    }));
    ASSERT_EQ(played.levels_won, 1);
}

// From the main menu on the way a player takes into the campaign: Play,
// the map as the way in, the saved game continued (or, without play time
// counted yet, the intro comics paged through), the map's first level.
void play_on_from_the_menu(GameDriver& driver) {
    kiln_test::click_control(driver, kiln_test::top_as<gui::MainMenuScreen>(driver)->play_button());
    ASSERT_TRUE(driver.step_until(
        [&] {
            if (auto* way = kiln_test::top_as<gui::SelectGameModeScreen>(driver))
                way->on_button(gui::SelectGameModeScreen::campaign);
            if (auto* question = kiln_test::top_as<gui::ContinueSavedGameScreen>(driver))
                question->on_button(gui::ContinueSavedGameScreen::load_saved_game);
            if (auto* comics = kiln_test::top_as<gui::ComicsScreen>(driver); comics && !comics->push_effect())
                kiln_test::click_control(driver, comics->next_button());
            auto* map = kiln_test::top_as<gui::CampaignScreen>(driver);
            return map && !map->level_buttons().empty();
        },
        200))
        << "the map; the screens " << top_name(driver);
    gui::CampaignScreen& map = *kiln_test::top_as<gui::CampaignScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(map));
    driver.step();
    kiln_test::click_control(driver, *map.level_buttons().front());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::CampaignScreen>(driver) == nullptr; }, 20));
}

// The level score a bought tip leaves.
constexpr std::int32_t tip_level_score = 7;
// The level score earned before a level is left.
constexpr std::int32_t left_level_score = 35;

// The level in play buys a full tip charge through its tip button, leaving
// `left` of its level score.
void buy_a_tip(GameDriver& driver, std::int32_t left) {
    gui::GameScreen& game = *kiln_test::top_as<gui::GameScreen>(driver);
    logic::Game& rules = game.desktop().game();
    rules.set_tip_charge(0.25f);
    core::CampaignProgressBase& progress =
        *session_of(driver).current_profile()->find_property<core::CampaignPlayer>()->progress();
    progress.level_record(progress.level_id_curr()).score = rules.buy_tip_cost() + left;
    kiln_test::click_control(driver, *game.desktop().interface().tip_button());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::TipBuyScreen>(driver) != nullptr; }, 10));
    gui::TipBuyScreen& offer = *kiln_test::top_as<gui::TipBuyScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(offer));
    kiln_test::click_control(driver, offer.ok_button());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::TipBuyScreen>(driver) == nullptr; }, 10));
    ASSERT_EQ(rules.tip_charge(), 1.0f);
}

// A new installation whose player has the levels before the step's level
// behind them plays on from the map to the step (its level's action index
// past it), and is killed right then, by SIGKILL, as a power cut would.
// A step "<level>:tip" is a tip bought in the level's game instead, and
// "<level>:left" the level played to a score and left through the break menu.
void play_to_step_and_die(GameDriver& driver, const ChildOrder& order) {
    const std::size_t colon = order.after_step.find(':');
    ASSERT_NE(colon, std::string::npos) << order.after_step;
    const core::LevelId level(order.after_step.substr(0, colon));
    const bool tip = order.after_step.substr(colon + 1) == "tip";
    const bool left = order.after_step.substr(colon + 1) == "left";
    const std::int32_t index = tip || left ? -1 : std::stoi(order.after_step.substr(colon + 1));
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    play_field_test::silence_tutor(driver, pipes_lesson);
    driver.click(10, 10);
    ASSERT_TRUE(kiln_test::name_first_player(driver, "Tester"));
    core::CampaignProgressBase& progress =
        *session_of(driver).current_profile()->find_property<core::CampaignPlayer>()->progress();
    for (int guard = 0; guard < 10 && progress.open_levels().front() != level; ++guard) {
        const core::LevelId done = progress.open_levels().front();
        progress.set_level_curr(done);
        const auto count = std::int32_t(progress.campaign().level(done).actions.size());
        for (std::int32_t i = progress.level_action_index(done); i < count; ++i) progress.action_done(done, i);
    }
    ASSERT_EQ(progress.open_levels().front(), level);
    ASSERT_NO_FATAL_FAILURE(play_on_from_the_menu(driver));
    Played played;
    if (tip) {
        ASSERT_NO_FATAL_FAILURE(play_the_campaign(driver, played, [&] { return level_in_play(driver); }));
        ASSERT_NO_FATAL_FAILURE(buy_a_tip(driver, tip_level_score));
    } else if (left) {
        ASSERT_NO_FATAL_FAILURE(play_the_campaign(driver, played, [&] { return level_in_play(driver); }));
        gui::GameScreen* game = kiln_test::top_as<gui::GameScreen>(driver);
        progress.level_record(progress.level_id_curr()).score = left_level_score;
        game->desktop().on_menu()();
        ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::GameBreakScreen>(driver) != nullptr; }, 10));
        kiln_test::top_as<gui::GameBreakScreen>(driver)->on_button(gui::GameBreakScreen::exit);
        ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 20))
            << "the main menu; the screens " << top_name(driver);
    } else {
        ASSERT_NO_FATAL_FAILURE(
            play_the_campaign(driver, played, [&] { return progress.level_action_index(level) > index; }));
        ASSERT_GT(progress.level_action_index(level), index) << "the step is done";
    }
    ::raise(SIGKILL);
}

// Run by the test below in a process of its own; skipped when run by hand.
TEST(KillMidSaveChild, DISABLED_PlaysOneSession) {
    ChildOrder order;
    order.installation = environment("KILN_KILL_INSTALLATION");
    order.session = environment("KILN_KILL_SESSION");
    order.arm = environment("KILN_KILL_ARM");
    order.fault = environment("KILN_KILL_FAULT");
    order.snapshots = !environment("KILN_KILL_SNAPSHOTS").empty();
    order.after_step = environment("KILN_KILL_AFTER_STEP");
    if (order.installation.empty()) GTEST_SKIP() << "run by KillMidSave";
    if (!order.after_step.empty()) {
        kiln_test::fresh_campaign();
        GameDriver::Options options = whole_game_options();
        options.installation = order.installation;
        GameDriver driver(options);
        ASSERT_NO_FATAL_FAILURE(play_to_step_and_die(driver, order));
        FAIL() << "not killed";
    }
    {
        kiln_test::fresh_campaign();
        GameDriver::Options options = whole_game_options();
        options.installation = order.installation;
        arming_point(order, "start");
        GameDriver driver(options);
        if (order.session == "first")
            ASSERT_NO_FATAL_FAILURE(play_first_session(driver, order));
        else
            ASSERT_NO_FATAL_FAILURE(play_second_session(driver, order));
        arming_point(order, "exit");
        ASSERT_NO_FATAL_FAILURE(exit_game(driver));
    }
    if (!order.arm.empty()) FAIL() << "the session ended without the save " << order.fault;
}

// --- the test ----------------------------------------------------------------------

struct ChildEnd {
    bool killed = false;  // by SIGKILL
    int exit_code = -1;
    std::string output;
};

// Runs this program again on the child test with the order in its
// environment; its temporary files go under `scratch`.
ChildEnd run_child(const ChildOrder& order, const std::string& scratch) {
    fs::create_directories(scratch);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("KILN_KILL_", 0) == 0 || entry.rfind("KILN_SAVE_FAULT=", 0) == 0 ||
            entry.rfind("TMPDIR=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("TMPDIR=" + scratch);
    env.push_back("KILN_KILL_INSTALLATION=" + order.installation);
    env.push_back("KILN_KILL_SESSION=" + order.session);
    if (!order.arm.empty()) env.push_back("KILN_KILL_ARM=" + order.arm);
    if (!order.fault.empty()) env.push_back("KILN_KILL_FAULT=" + order.fault);
    if (order.snapshots) env.push_back("KILN_KILL_SNAPSHOTS=1");
    if (!order.after_step.empty()) env.push_back("KILN_KILL_AFTER_STEP=" + order.after_step);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=KillMidSaveChild.DISABLED_PlaysOneSession";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    const std::string output = scratch + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    ChildEnd end;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        end.output = "cannot start the child: " + std::to_string(spawned);
        return end;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    end.output = kiln_test::read_file(output);
    return end;
}

// What a start of the game reads from an installation, by the file that
// holds it.
using State = std::map<std::string, std::string>;

// Starts the game on the installation (in this process) and reads what it
// found: no notice of a damaged file, no error line. The start's own
// saves change the installation.
State start_and_read(const std::string& installation) {
    kiln_test::fresh_campaign();
    GameDriver::Options options = whole_game_options();
    options.installation = installation;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    GameDriver driver(options);
    driver.start();
    State state;
    if (!driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3)) {
        ADD_FAILURE() << "no first screen";
        return state;
    }
    driver.click(10, 10);
    gui::MainMenuScreen* menu = nullptr;
    const bool started = driver.step_until(
        [&] {
            for (auto* screen : driver.screens().stack())
                if (auto* found = dynamic_cast<gui::MainMenuScreen*>(screen)) menu = found;
            return menu != nullptr;
        },
        400);
    driver.steps(5);
    EXPECT_TRUE(started) << "the main menu; the screens " << top_name(driver);
    for (const auto& [title, text] : driver.app().boxes) ADD_FAILURE() << "told: " << text;
    core::Session& session = session_of(driver);
    // Who played last is kept with the settings, which an ordinary end of
    // the game writes; else the player picks their name from the list.
    state["@_user.cfg.xml"] = session.has_current_profile() ? "the last player current" : "no player current";
    if (!session.has_current_profile() && session.profiles().contains("Tester")) {
        session.set_current_profile(session.profiles().find("Tester"));
        driver.steps(2);
    }
    if (session.has_current_profile() && menu) {
        const Kept kept = kept_state(driver, &menu->painter());
        std::ostringstream profile, results, painting, levels;
        profile << kept.current << "; done";
        for (const auto& [level, value] : kept.done_actions) profile << " " << level.c_str() << "=" << value;
        profile << "; records";
        for (const auto& [level, record] : kept.level_records)
            profile << " " << level << "=" << record.first << "/" << record.second;
        profile << "; lessons ";
        for (const bool taught : kept.lessons) profile << taught;
        profile << "; money " << kept.money;
        for (const auto& [level, scores] : kept.best_results) {
            results << level << ":";
            for (const std::int32_t score : scores) results << " " << score;
            results << "; ";
        }
        std::size_t painted = 0;
        for (const std::uint32_t pixel : kept.painting) painted = painted * 31 + pixel;
        painting << kept.painting.size() << " pixels, " << painted;
        for (const core::LevelId& level : session.campaign()->level_list())
            if (session.level_save_exists(level)) levels << level.c_str() << " ";
        state["profiles.dat"] = profile.str();
        state["results.bin"] = results.str();
        state["image.png"] = painting.str();
        state["temp"] = levels.str();
    } else {
        state["profiles.dat"] = "no player";
    }
    const std::string error_lines = errors.text();
    EXPECT_EQ(error_lines.find("damaged"), std::string::npos) << error_lines;
    EXPECT_EQ(error_lines.find("annot"), std::string::npos) << error_lines;
    // Nor was a file put aside as damaged (the registry, the settings).
    for (const auto& [path, bytes] : files_of(installation)) {
        const std::string name = fs::path(path).filename().string();
        EXPECT_FALSE(name.size() > 4 && (name.substr(name.size() - 4) == ".bad" || name.find(".damaged") != std::string::npos))
            << path;
    }
    return state;
}

std::string part_of(const State& state, const std::string& part) {
    const auto found = state.find(part);
    return found == state.end() ? std::string("(none)") : found->second;
}

// A save the game makes on the way, and where in which session the fault
// is armed so that it is the first of its file from there.
struct Kill {
    const char* session;
    const char* arm;
    std::string file;  // the name the fault names
    const char* bytes;
};

// The two sessions played whole once for the suite, with a copy of the
// installation at each arming point: what the kills start from, and what a
// start reads there and at each session's end.
class KillMidSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new kiln_test::TempDir;
        fs::create_directories(first());
        ChildEnd end = run_child({first(), "first", "", "", true}, root->file("scratch_first"));
        if (end.exit_code != 0) {
            trouble = "the first session: " + end.output;
            return;
        }
        copy_installation(first(), second());
        end = run_child({second(), "second", "", "", true}, root->file("scratch_second"));
        if (end.exit_code != 0) trouble = "the second session: " + end.output;
    }
    static void TearDownTestSuite() {
        for (const std::string& folder : {first(), second()})
            for (const char* copy : {"", ".start", ".menu", ".level", ".exit"}) remove_installation(folder + copy);
        read_at.clear();
        delete root;
        root = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(trouble.empty()) << trouble; }

    static std::string first() { return root->file("first"); }
    static std::string second() { return root->file("second"); }

    // What a start reads at a point ("<session>.<point>") or at a session's
    // end ("<session>.end"), on a copy.
    static const State& read(const std::string& key) {
        if (!read_at.count(key)) {
            const std::size_t dot = key.find('.');
            const std::string session = key.substr(0, dot), point = key.substr(dot + 1);
            const std::string from = (session == "first" ? first() : second()) + (point == "end" ? "" : "." + point);
            const std::string copy = root->file("read");
            copy_installation(from, copy);
            SCOPED_TRACE("a start on " + key);
            read_at[key] = start_and_read(copy);
            remove_installation(copy);
        }
        return read_at[key];
    }

    static kiln_test::TempDir* root;
    static std::string trouble;
    static std::map<std::string, State> read_at;
};

kiln_test::TempDir* KillMidSave::root = nullptr;
std::string KillMidSave::trouble;
std::map<std::string, State> KillMidSave::read_at;

TEST_F(KillMidSave, KilledInsideEachSaveOfTheGameItKeepsEveryFileWholeAndLosesNothing) {
    ASSERT_EQ(part_of(read("first.end"), "profiles.dat").rfind("Tester;", 0), 0u)
        << part_of(read("first.end"), "profiles.dat");
    ASSERT_EQ(part_of(read("first.end"), "@_user.cfg.xml"), "the last player current");
    ASSERT_NE(part_of(read("first.end"), "temp"), "") << "the level left in play is saved";
    ASSERT_NE(part_of(read("first.end"), "image.png"), part_of(read("first.exit"), "image.png"))
        << "the painting is saved at the exit";
    ASSERT_NE(part_of(read("second.end"), "results.bin"), part_of(read("first.end"), "results.bin"))
        << "the won level's result";

    // Each kind of save once, where it matters most: the settings and the
    // registry as the exit writes them, the profiles and the results as the
    // won level changes them; the new file cut short or written whole.
    const Kill kills[] = {
        {"first", "start", "@.cfg.xml", "5"},
        {"first", "menu", "player_data.dat", "5"},
        {"first", "level", "temp", "5"},
        {"first", "exit", "image.png", "5"},
        {"first", "exit", "stats.dat", "5"},
        {"first", "exit", "@_user.cfg.xml", "999999999"},
        {"first", "exit", "registry.dat", "999999999"},
        {"second", "level", "profiles.dat", "5"},
        {"second", "level", "results.bin", "999999999"},
    };
    for (const Kill& kill : kills) {
        const std::string key = std::string(kill.session) + "." + kill.arm;
        SCOPED_TRACE(key + ", " + kill.file + ":" + kill.bytes);
        const std::string folder = root->file("kill");
        if (std::string(kill.session) == "first")
            fs::create_directories(folder);
        else
            copy_installation(first(), folder);
        std::string file = kill.file;
        if (file[0] == '@') file.replace(0, 1, GameDriver::installation_config_name(folder));
        const ChildEnd end = run_child({folder, kill.session, kill.arm, file + ":" + kill.bytes}, root->file("scratch_kill"));
        EXPECT_TRUE(end.killed) << "killed inside the save; exit " << end.exit_code << "\n" << end.output;
        if (!end.killed) {
            remove_installation(folder);
            remove_installation(folder + ".armed");
            continue;
        }

        // The file being saved is its old version; every other file is
        // there, whole (read below), unless the way itself removes it.
        const auto armed = files_of(folder + ".armed");
        const auto after = files_of(folder);
        const auto session_end = files_of(std::string(kill.session) == "first" ? first() : second());
        // (The restart copies hold copies of the saves: they are not saved
        // themselves, but for the player's data.)
        const auto is_target = [&](const std::string& path) {
            return fs::path(path).filename() == kill.file &&
                   (kill.file == "player_data.dat" || path.find("/restart_for_") == std::string::npos);
        };
        for (const auto& [path, bytes] : armed) {
            if (temporary_file(path)) continue;
            if (is_target(path)) {
                EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << path << ": the old version, whole";
            } else if (!after.count(path)) {
                EXPECT_EQ(session_end.count(path), 0u) << path << " is lost";
            }
        }
        for (const auto& [path, bytes] : after)
            if (is_target(path)) { EXPECT_TRUE(armed.count(path)) << path << ": a new version in place"; }

        // A new start reads everything: the file being saved as it was at
        // the arming; the others as they were then, as the session's end
        // left them, or as a save between left them, but never less than at
        // the arming.
        const State state = start_and_read(folder);
        const State& before = read(key);
        const State& later = read(std::string(kill.session) + ".end");
        for (const auto& [part, text] : state) {
            SCOPED_TRACE(part);
            const std::string old_text = part_of(before, part);
            if (part == kill.file) {
                EXPECT_EQ(text, old_text);
            } else if (text != old_text && text != part_of(later, part)) {
                EXPECT_NE(text, "(none)") << "at the arming: " << old_text;
                if (old_text.rfind("Tester;", 0) == 0) { EXPECT_EQ(text.rfind("Tester;", 0), 0u) << text; }
            }
        }
        remove_installation(folder);
        remove_installation(folder + ".armed");
        fs::remove_all(root->file("scratch_kill"));
    }
}

// The game killed right after each kind of campaign step (the second
// level's story dialog, its pipes, the last level's comics): a new start
// has the step done, and going on from the map's level button resumes with
// the action after it (the comics were the campaign's last).
TEST(KillAfterAStep, EachKindOfCampaignStepIsKeptAndTheNextStartResumesAfterIt) {
    struct Step {
        const char* what;
        const char* after_step;  // level:index
        const char* done;        // in the profile's done list
        const char* next;        // the mini-game then shown, or "" when the campaign is over
    };
    const Step steps[] = {
        {"the story dialog", "0;1:0", " 0;1=0", "pipe"},
        {"a mini-game", "0;1:1", " 0;1=1", "gears"},
        {"the comics", "1;0:3", " 1;0=3", ""},
    };
    kiln_test::TempDir root;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string folder = root.file("killed");
        fs::create_directories(folder);
        ChildOrder order;
        order.installation = folder;
        order.session = "step";
        order.after_step = step.after_step;
        const ChildEnd end = run_child(order, root.file("scratch"));
        ASSERT_TRUE(end.killed) << "killed right after the step; exit " << end.exit_code << "\n" << end.output;
        const State state = start_and_read(folder);
        const std::string profile = part_of(state, "profiles.dat");
        const std::string done = profile.substr(0, profile.find("; records"));
        EXPECT_NE(done.find(step.done), std::string::npos) << profile;
        if (*step.next) {
            // Play, continue, the level's button: the action after the step.
            kiln_test::fresh_campaign();
            GameDriver::Options options = whole_game_options();
            options.installation = folder;
            GameDriver driver(options);
            driver.start();
            ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
            play_field_test::silence_tutor(driver);
            driver.click(10, 10);
            ASSERT_TRUE(driver.step_until(
                [&] { return kiln_test::main_menu_on_top(driver) && session_of(driver).has_current_profile(); }, 400));
            ASSERT_NO_FATAL_FAILURE(play_on_from_the_menu(driver));
            ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::MiniGameScreen>(driver) != nullptr; }, 20))
                << "the screens " << top_name(driver);
            EXPECT_EQ(kiln_test::top_as<gui::MiniGameScreen>(driver)->mini_game_type(), step.next);
        }
        remove_installation(folder);
        fs::remove_all(root.file("scratch"));
    }
}

// Kills the game right after the first level's step `step` ("tip",
// "left") in a new installation in `folder` and starts it again: the
// players' file holds the level with `score`, and the level's save is there.
void kill_after_a_first_level_step(kiln_test::TempDir& root, const std::string& folder, const std::string& step,
                                   int score, const char* killed_where) {
    fs::create_directories(folder);
    ChildOrder order;
    order.installation = folder;
    order.session = "step";
    order.after_step = "0;0:" + step;
    const ChildEnd end = run_child(order, root.file("scratch"));
    ASSERT_TRUE(end.killed) << killed_where << "; exit " << end.exit_code << "\n" << end.output;
    const State state = start_and_read(folder);
    EXPECT_NE(part_of(state, "profiles.dat").find(" 0;0=0/" + std::to_string(score) + " "), std::string::npos)
        << part_of(state, "profiles.dat");
    EXPECT_EQ(part_of(state, "temp"), "0;0 ") << "the level's save";
}

// The game killed right after a tip was bought in the first level: a new
// start takes the level up from its save with the full charge and the
// level score paid.
TEST(KillAfterAStep, ABoughtTipIsKeptPaidAndChargedAfterAKill) {
    kiln_test::TempDir root;
    const std::string folder = root.file("killed");
    ASSERT_NO_FATAL_FAILURE(
        kill_after_a_first_level_step(root, folder, "tip", tip_level_score, "killed right after the purchase"));

    kiln_test::fresh_campaign();
    GameDriver::Options options = whole_game_options();
    options.installation = folder;
    GameDriver driver(options);
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    play_field_test::silence_tutor(driver);
    driver.click(10, 10);
    ASSERT_TRUE(driver.step_until(
        [&] { return kiln_test::main_menu_on_top(driver) && session_of(driver).has_current_profile(); }, 400));
    kiln_test::click_control(driver, kiln_test::top_as<gui::MainMenuScreen>(driver)->play_button());
    ASSERT_TRUE(driver.step_until(
        [&] { return kiln_test::top_as<gui::ContinueSavedGameScreen>(driver) != nullptr; }, 20));
    kiln_test::top_as<gui::ContinueSavedGameScreen>(driver)->on_button(gui::ContinueSavedGameScreen::load_saved_game);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::GamePauseScreen>(driver) != nullptr; }, 400))
        << "the level restored paused; the screens " << top_name(driver);
    gui::GameScreen* game = nullptr;
    for (auto* screen : driver.screens().stack())
        if (auto* found = dynamic_cast<gui::GameScreen*>(screen)) game = found;
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->desktop().game().tip_charge(), 1.0f) << "the bought charge";
    const auto player = session_of(driver).current_profile()->find_property<core::CampaignPlayer>();
    EXPECT_EQ(player->progress()->level_record(game->desktop().level_info().id()).score, tip_level_score) << "paid";
    remove_installation(folder);
}

// The game killed right after a level was left for the main menu: the
// score earned in it is kept with the level's save, so a new start takes
// the level up with what was found and what it paid.
TEST(KillAfterAStep, ALevelLeftKeepsItsScoreAfterAKill) {
    kiln_test::TempDir root;
    const std::string folder = root.file("killed");
    ASSERT_NO_FATAL_FAILURE(kill_after_a_first_level_step(root, folder, "left", left_level_score, "killed at the main menu"));
    remove_installation(folder);
}

// The profiles file of the played game with bytes flipped: the start tells
// the player that the list was damaged and where it was kept; the results
// and the settings are read as they were.
TEST_F(KillMidSave, AProfilesFileWithFlippedBytesIsToldAndKeepsResultsAndSettings) {
    const std::string folder = root->file("flipped");
    for (const bool at_the_count : {true, false}) {
        SCOPED_TRACE(at_the_count ? "the count of profiles" : "the progress's class name, mid-file");
        copy_installation(second(), folder);
        kiln_test::fresh_campaign();
        GameDriver::Options options = whole_game_options();
        options.installation = folder;
        GameDriver driver(options);
        const std::string saves = driver.user_folder() + "saves/";
        const std::string user_config = driver.user_folder() + "config/" +
                                        GameDriver::installation_config_name(folder) + "_user.cfg.xml";
        std::string bytes = kiln_test::read_file(saves + "profiles.dat");
        const std::string results = kiln_test::read_file(saves + "results.bin");
        const std::string settings = kiln_test::read_file(user_config);
        // The header is the signature and the mode; the list's own first
        // word, then its count follow. Mid-file, the name of the player's
        // progress class (four bytes of a number there, a play time say,
        // would be a number still).
        const std::size_t at = at_the_count ? 12 : bytes.find("CampaignGraphProgress");
        ASSERT_NE(at, std::string::npos);
        if (!at_the_count) { ASSERT_GT(at, bytes.size() / 4) << "inside the file"; }
        ASSERT_LT(at + 4, bytes.size());
        for (std::size_t i = at; i < at + 4; ++i) bytes[i] = static_cast<char>(~bytes[i]);
        kiln_test::write_file(saves + "profiles.dat", bytes);

        driver.start();
        ASSERT_EQ(driver.app().boxes.size(), 1u) << "told at once";
        EXPECT_NE(driver.app().boxes[0].second.find("list of players in " + saves + "profiles.dat was damaged"),
                  std::string::npos)
            << driver.app().boxes[0].second;
        EXPECT_NE(driver.app().boxes[0].second.find("profiles.dat.damaged"), std::string::npos)
            << driver.app().boxes[0].second;
        EXPECT_TRUE(kiln_test::read_file(saves + "profiles.dat.damaged") == bytes) << "kept as it was";
        // The results: the file as it was, Tester's result of the won level read.
        EXPECT_TRUE(kiln_test::read_file(saves + "results.bin") == results);
        bool testers = false;
        for (const auto& [level, list] : session_of(driver).results().level_results())
            for (const auto& result : list) testers = testers || std::string(result->player_name().c_str()) == "Tester";
        EXPECT_TRUE(testers) << "Tester's result is read";
        // The settings: read as they were (the start writes them again).
        EXPECT_EQ(kiln_test::read_file(user_config), settings);
        driver.steps(2);
        driver.click(10, 10);
        EXPECT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::NewPlayerScreen>(driver) != nullptr; }, 400))
            << "a new player is asked for";
    }
    remove_installation(folder);
}

}  // namespace kill_mid_save_test
