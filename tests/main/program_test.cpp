// The game program itself, started as a separate process on the headless
// drivers in a folder of its own (the program, its data and configuration
// beside it) with private user folders.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exit_code = -1;
    bool signalled = false;
    int signal = 0;
    std::string error_output;
};

class ProgramRunTest : public ::testing::Test {
protected:
    // The program, a copy of its data and configuration, and the folder that
    // stands for the user's home.
    void SetUp() override {
        fs::copy_file(KILN_PROGRAM_FILE, dir.file("amber_vale"));
        fs::create_directories(dir.file("home"));
    }

    void copy_data() {
        fs::copy(std::string(KILN_PROGRAM_DIR) + "/data", dir.file("data"), fs::copy_options::recursive);
        fs::copy_file(std::string(KILN_PROGRAM_DIR) + "/amber_vale.log.ini", dir.file("amber_vale.log.ini"),
                      fs::copy_options::overwrite_existing);
        fs::create_directories(dir.file("config"));
        // The loading screen waits for its continue button, so that it is
        // still on top when the window is closed; no logos, so that it
        // comes at the first steps.
        kiln_test::write_file(dir.file("config/config.cfg.xml"),
                              "<root><loading_screen close_auto=\"false\"/><debug skip_logo=\"true\"/></root>");
    }

    // Starts the program; `close_when` is polled, and when it holds the
    // window is closed as the system closes it (a terminate request).
    ProgramRun run(const std::function<bool()>& close_when, int close_signal = SIGTERM) {
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string home = dir.file("home");
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!save_fault.empty()) ::setenv("KILN_SAVE_FAULT", save_fault.c_str(), 1);
            const std::string errors = dir.file("stderr.txt");
            if (!std::freopen(errors.c_str(), "w", stderr)) ::_exit(90);
            const std::string program = dir.file("amber_vale");
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(91);
        }
        ProgramRun result;
        int status = 0;
        bool closed = false;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) break;
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited > std::chrono::seconds(90)) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            if (!closed && close_when && close_when()) {
                ::kill(child, close_signal);
                closed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        result.signalled = WIFSIGNALED(status);
        if (result.signalled) result.signal = WTERMSIG(status);
        if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
        result.error_output = kiln_test::read_file(dir.file("stderr.txt"));
        return result;
    }

    std::string user_folder() { return dir.file("home/data/Kavrosta17/Amber Vale/Standard/"); }

    kiln_test::TempDir dir;
    // KILN_SAVE_FAULT for the next runs ("<file name>:<bytes>"), or empty.
    std::string save_fault;
};

// Every file of the user's folders and the program's configuration, by path.
std::map<std::string, std::string> saved_files(const std::string& home, const std::string& config) {
    std::map<std::string, std::string> files;
    for (const std::string& root : {home, config})
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) files[entry.path().string()] = kiln_test::read_file(entry.path().string());
    return files;
}

TEST_F(ProgramRunTest, ClosedWhileLoadingItEndsAndWritesTheUsersFiles) {
    copy_data();
    const std::string log = dir.file("amber_vale.log");
    const ProgramRun result = run([&] {
        return kiln_test::read_file(log).find("LoadingScreen::resources_num") != std::string::npos;
    });
    EXPECT_FALSE(result.signalled) << result.error_output;
    EXPECT_EQ(result.exit_code, 0) << result.error_output;
    EXPECT_TRUE(fs::exists(user_folder() + "config/config_user.cfg.xml"));
    EXPECT_TRUE(fs::exists(user_folder() + "saves/stats.dat"));
    EXPECT_TRUE(fs::exists(user_folder() + "saves/profiles.dat"));
    EXPECT_NE(kiln_test::read_file(user_folder() + "config/config_user.cfg.xml").find("custom_cursors"),
              std::string::npos);
}

// A home it cannot write: the player is told where the saves go, and they
// go there.
TEST_F(ProgramRunTest, AHomeItCannotWriteIsToldWhereTheSavesGo) {
    copy_data();
    kiln_test::write_file(dir.file("home/data"), "a file where the user's data folder would be");
    const std::string log = dir.file("amber_vale.log");
    const ProgramRun result = run([&] {
        return kiln_test::read_file(log).find("LoadingScreen::resources_num") != std::string::npos;
    });
    EXPECT_EQ(result.exit_code, 0) << result.error_output;
    const std::string text = kiln_test::read_file(log);
    EXPECT_NE(text.find("Told the player: Your own folder cannot be written, so the players, their progress and the "
                        "settings are saved in " + dir.file("saves/")),
              std::string::npos)
        << text;
    EXPECT_TRUE(fs::exists(dir.file("saves/profiles.dat")));
    EXPECT_TRUE(fs::exists(dir.file("saves/stats.dat")));
}

// SIGTERM (a logout, kill) and SIGINT (Ctrl+C in a terminal) end the game
// as its Exit does, without a question, and the user's files are written.
TEST_F(ProgramRunTest, TerminateAndInterruptSignalsEndItAsExitDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        copy_data();
        const std::string log = dir.file("amber_vale.log");
        const ProgramRun result = run(
            [&] { return kiln_test::read_file(log).find("LoadingScreen::resources_num") != std::string::npos; },
            signal);
        EXPECT_FALSE(result.signalled) << result.error_output;
        EXPECT_EQ(result.exit_code, 0) << result.error_output;
        const std::string text = kiln_test::read_file(log);
        EXPECT_NE(text.find("The session ends: the game ends without asking"), std::string::npos) << text;
        EXPECT_NE(text.find("GameApp::do_exit()"), std::string::npos);
        // One line tells whether sound and music started.
        EXPECT_NE(text.find("Sound and music: "), std::string::npos);
        EXPECT_TRUE(fs::exists(user_folder() + "saves/profiles.dat"));
        EXPECT_TRUE(fs::exists(user_folder() + "config/config_user.cfg.xml"));
        fs::remove_all(dir.file("data"));
        fs::remove_all(dir.file("home/data"));
        fs::remove(log);
    }
}

// The log as a player gets it: no debug lines, and the folders near its top
// with one kind of separator; the line its configuration offers for debug
// lines lets them in.
TEST_F(ProgramRunTest, ItsLogHasDebugLinesOnlyWhenAskedFor) {
    copy_data();
    const std::string log = dir.file("amber_vale.log");
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug lines asked for" : "as shipped");
        if (debug) {
            std::string config = kiln_test::read_file(dir.file("amber_vale.log.ini"));
            const std::size_t offered = config.find("; [*] +*");
            ASSERT_NE(offered, std::string::npos) << config;
            config.erase(offered, 2);
            kiln_test::write_file(dir.file("amber_vale.log.ini"), config);
            fs::remove(log);  // the first run's log would end the run at once
        }
        const ProgramRun result = run(
            [&] { return kiln_test::read_file(log).find("LoadingScreen::resources_num") != std::string::npos; });
        EXPECT_EQ(result.exit_code, 0) << result.error_output;
        const std::string text = kiln_test::read_file(log);
        EXPECT_NE(text.find("[KilnWrapper.PathManager] System's product path: " + user_folder() + "\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find('\\'), std::string::npos) << text;
        EXPECT_EQ(text.find("saves/profiles.dat.tmp' file opened.") != std::string::npos, debug) << text;
        EXPECT_EQ(text.find("' file opened.") != std::string::npos, debug) << text;
    }
}

// Killed inside a save of each kind (the stream's truncating save, the
// configuration's replacing write, the registry's own) with the new file
// half or wholly written: the old file stays whole, and the next start
// reads everything.
TEST_F(ProgramRunTest, KilledInsideASaveItKeepsEveryFileWholeAndStartsAgain) {
    copy_data();
    const std::string log = dir.file("amber_vale.log");
    const auto loaded = [&] {
        return kiln_test::read_file(log).find("LoadingScreen::resources_num") != std::string::npos;
    };
    ASSERT_EQ(run(loaded).exit_code, 0);
    const std::string registry = dir.file("home/config/kiln/registry.dat");
    const std::string targets[] = {user_folder() + "saves/profiles.dat", user_folder() + "saves/stats.dat",
                                   user_folder() + "config/config_user.cfg.xml", dir.file("config/config.cfg.xml"),
                                   registry};
    for (const std::string& target : targets) ASSERT_TRUE(fs::exists(target)) << target;
    for (const std::string& target : targets) {
        for (const char* bytes : {"5", "999999999"}) {
            const std::string name = fs::path(target).filename().string();
            SCOPED_TRACE(name + ":" + bytes);
            // The program's configuration is written when it lacks keys.
            if (target == dir.file("config/config.cfg.xml"))
                kiln_test::write_file(target, "<root><loading_screen close_auto=\"false\"/><debug skip_logo=\"true\"/></root>");
            const auto before = saved_files(dir.file("home"), dir.file("config"));
            save_fault = name + ":" + bytes;
            fs::remove(log);
            const ProgramRun killed = run(loaded);
            EXPECT_TRUE(killed.signalled && killed.signal == SIGKILL) << killed.exit_code << killed.error_output;
            EXPECT_EQ(kiln_test::read_file(target), before.at(target)) << "the old file, whole";
            for (const auto& [path, old_bytes] : before)
                if (fs::exists(path) && kiln_test::read_file(path).size() < old_bytes.size() / 2)
                    ADD_FAILURE() << path << " lost its contents";
            save_fault.clear();
            fs::remove(log);
            const ProgramRun again = run(loaded);
            EXPECT_FALSE(again.signalled) << again.error_output;
            EXPECT_EQ(again.exit_code, 0) << again.error_output;
            const std::string text = kiln_test::read_file(log);
            EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
            EXPECT_EQ(text.find("corrupt"), std::string::npos) << text;
        }
    }
}

TEST_F(ProgramRunTest, WithoutItsPropertiesItSaysSoAndFails) {
    const ProgramRun result = run(nullptr);
    EXPECT_FALSE(result.signalled);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.error_output.find("Cannot open data/properties.xml"), std::string::npos) << result.error_output;
}


// The switches and tuning numbers the program declares, each with its
// default as a first start writes it.
struct DeclaredValue {
    const char* key;
    char type;  // b bool, i int, u unsigned, f float, s string
    const char* value;
};

constexpr DeclaredValue declared_values[] = {
    {"bad_clicks/@click_error", 'f', "2.0"},
    {"bad_clicks/@error_for_foul", 'f', "5.0"},
    {"shifter/@time_for_hint", 'f', "30.0"},
    {"data/@objects_images_folder", 's', "data\\Gui\\Objects"},
    {"debug/@BrushPushScreenEffect_disable", 'b', "false"},
    {"debug/@buttons_for_all_levels", 'b', "false"},
    {"debug/@cheating", 'b', "false"},
    {"debug/@disable_auto_mission_complete", 'b', "false"},
    {"debug/@draw_control_rect", 'b', "false"},
    {"debug/@fast_game_loading", 'b', "false"},
    {"debug/@log_much", 'b', "false"},
    {"debug/@open_all_levels", 'b', "false"},
    {"debug/@open_single_mode", 'b', "false"},
    {"debug/@show_all_trophys", 'b', "false"},
    {"debug/@skip_comics", 'b', "false"},
    {"debug/@skip_logo", 'b', "false"},
    {"debug/@brush_effect_editing", 'b', "false"},
    {"debug/@create_task_list_contours", 'b', "false"},
    {"campaign_screen/@draw_level_dynamic_shine", 'b', "false"},
    {"editor/@place_radius", 'f', "3.0"},
    {"levels/@dir", 's', "data/logic/levels"},
    {"Lighting/@software_lighting_color_threshold", 'i', "30"},
    {"loading_screen/@close_auto", 'b', "true"},
    {"loading_screen/@loading_tick", 'u', "10"},
    {"new_player_screen/@name_max_width", 'i', "100"},
    {"screen/@lx", 'i', "1024"},
    {"screen/@ly", 'i', "768"},
    {"tutor/@remind_interval", 'f', "3.0"},
    {"tutor/@teach_time_interval_min", 'f', "10.0"},
    {"tutor_lesson_dyn_obj/@time_to_teach", 'f', "15.0"},
    {"tutor_lesson_ghosts/@time_to_teach", 'f', "90.0"},
    {"tutor_lesson_time/@time_to_teach", 'f', "30.0"},
    {"tutor_lesson_tip/@remind_interval", 'f', "180.0"},
    {"tutor_lesson_tip/@teach_times", 'u', "3"},
    {"tutor_lesson_tip/@time_to_teach", 'f', "10.0"},
};

// The stored text of the key ("section/@name") in the configuration file's
// text, or nullopt when it is not there; how often the attribute occurs.
std::optional<std::string> stored_value(const std::string& text, const std::string& key, int* count = nullptr) {
    const std::size_t at = key.find("/@");
    const std::string section = "<" + key.substr(0, at), attribute = key.substr(at + 2) + "=\"";
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    std::optional<std::string> found;
    int seen = 0;
    for (std::size_t from = text.find(section); from != std::string::npos; from = text.find(section, from + 1)) {
        if (from + section.size() >= text.size() || !blank(text[from + section.size()])) continue;
        const std::size_t end = text.find('>', from);
        const std::string element = text.substr(from, end - from);
        for (std::size_t a = element.find(attribute); a != std::string::npos; a = element.find(attribute, a + 1)) {
            if (!blank(element[a - 1])) continue;
            ++seen;
            const std::size_t v = a + attribute.size();
            found = element.substr(v, element.find('"', v) - v);
        }
    }
    if (count) *count = seen;
    return found;
}

bool same_value(const DeclaredValue& d, const std::string& stored) {
    switch (d.type) {
        case 'f':
            return std::stof(stored) == std::stof(d.value);
        case 'i':
        case 'u':
            return std::stol(stored) == std::stol(d.value);
        default:
            return stored == d.value;
    }
}

// The shipped configuration leaves the player room to play: a lesson shown
// but not learnt comes back after 30 to 60 s of play, and one lesson
// follows another after 20 s at least.
TEST(ShippedConfiguration, TheTutorRemindsEveryHalfMinuteToMinuteAndSpacesItsLessons) {
    const std::string text = kiln_test::read_file(std::string(KILN_PROGRAM_DIR) + "/config/config.cfg.xml");
    const auto seconds = [&](const char* key) {
        const std::optional<std::string> stored = stored_value(text, key);
        return stored ? std::stof(*stored) : -1.0f;
    };
    EXPECT_GE(seconds("tutor/@remind_interval"), 30.0f);
    EXPECT_LE(seconds("tutor/@remind_interval"), 60.0f);
    EXPECT_GE(seconds("tutor/@teach_time_interval_min"), 20.0f);
}

TEST_F(ProgramRunTest, AFirstStartWritesEveryDeclaredValueWithItsDefault) {
    copy_data();
    const std::string config = dir.file("config/config.cfg.xml");
    fs::remove(config);
    const auto written = [&] { return fs::exists(config); };
    ProgramRun result = run(written);
    EXPECT_FALSE(result.signalled) << result.error_output;
    std::string text = kiln_test::read_file(config);
    for (const DeclaredValue& d : declared_values) {
        SCOPED_TRACE(d.key);
        int count = 0;
        const std::optional<std::string> stored = stored_value(text, d.key, &count);
        ASSERT_TRUE(stored.has_value()) << text;
        EXPECT_TRUE(same_value(d, *stored)) << *stored;
        EXPECT_EQ(count, 1) << "declared in several places, written once";
    }

    // One key removed and another changed: the next start writes the
    // removed one back and keeps the changed one.
    const std::size_t removed = text.find("open_all_levels=\"false\"");
    ASSERT_NE(removed, std::string::npos);
    text.erase(removed, std::string("open_all_levels=\"false\"").size());
    // The tutor's own remind_interval (the tip lesson has one too).
    std::size_t tutor = text.find("<tutor");
    while (tutor != std::string::npos && text[tutor + 6] == '_') tutor = text.find("<tutor", tutor + 1);
    ASSERT_NE(tutor, std::string::npos);
    const std::size_t changed = text.find("remind_interval=\"", tutor);
    ASSERT_NE(changed, std::string::npos);
    const std::size_t value_at = changed + std::string("remind_interval=\"").size();
    text.replace(value_at, text.find('"', value_at) - value_at, "4.5");
    // No logos: the loading screen comes at the first steps.
    const std::size_t logo = text.find("skip_logo=\"false\"");
    ASSERT_NE(logo, std::string::npos);
    text.replace(logo, std::string("skip_logo=\"false\"").size(), "skip_logo=\"true\"");
    kiln_test::write_file(config, text);
    const std::string log = dir.file("amber_vale.log");
    fs::remove(log);
    result = run([&] { return kiln_test::read_file(log).find("LoadingScreen::resources_num") != std::string::npos; });
    EXPECT_FALSE(result.signalled) << result.error_output;
    const std::string again = kiln_test::read_file(config);
    EXPECT_EQ(stored_value(again, "debug/@open_all_levels"), std::optional<std::string>("false")) << again;
    EXPECT_EQ(stored_value(again, "tutor/@remind_interval"), std::optional<std::string>("4.5")) << again;
    EXPECT_EQ(stored_value(again, "debug/@skip_logo"), std::optional<std::string>("true")) << again;
    for (const DeclaredValue& d : declared_values) {
        int count = 0;
        EXPECT_TRUE(stored_value(again, d.key, &count).has_value()) << d.key;
        EXPECT_EQ(count, 1) << d.key;
    }
}

}  // namespace
