/*
 * Checks how a command line is split into options and how those options set the application's demo
 * and mode fields. Text goes straight into parse_command_line, or through read_command_line, which
 * takes the line stored in AppBase and skips the program name. SplitApp records the pairs of name
 * and value, while FakeApp lets the application handle them. The stored line is static, so the
 * tests that set it empty it again.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/paths.h"
#include "tests/framework/app/fake_app.h"
#include "tests/support/test_support.h"

using kiln_test::FakeApp;

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Records the options the splitter hands on instead of handling them.
struct SplitApp : FakeApp {
    Options options;
    // Does not call the base class, so a recorded option has no effect and an unknown name cannot
    // end the process.
    void parse_command_line_options(const std::string& name, const std::string& value) override {
        options.emplace_back(name, value);
    }
};

}  // namespace

TEST(CommandLine, SplitsIntoNamesAndValues) {
    struct Case {
        const char* text;
        Options expected;
    };
    // Quotes are dropped but keep blanks together. In the case with a b=c, the first = starts the
    // value, the blank stays because of the quotes, and the second = is swallowed, which leaves a
    // bc.
    const Case cases[] = {
        {"-recnum=3 -demofile=\"C:\\my demos\\a.dmo\"", {{"-recnum", "3"}, {"-demofile", "C:\\my demos\\a.dmo"}}},
        {"-play=whatever", {{"-play", "whatever"}}},
        {"=5 -play", {{"-play", ""}}},  // an empty name calls nothing
        {"-play\"\"-record", {{"-play", ""}, {"-record", ""}}},  // a closing quote ends the option
        {"  -play   -record  ", {{"-play", ""}, {"-record", ""}}},
        {"\"-demofile=a b=c\"", {{"-demofile", "a bc"}}},  // '=' switches to the value, also in quotes
        {"", {}},
    };
    for (const Case& c : cases) {
        SplitApp app;
        app.parse_command_line(c.text);
        EXPECT_EQ(app.options, c.expected) << c.text;
    }
}

TEST(CommandLine, ParametersStartAfterTheProgramName) {
    struct Case {
        const char* line;
        Options expected;
    };
    const Case cases[] = {
        {"game", {}},
        {"game -play", {{"-play", ""}}},
        {"\"/opt/my game/game\" -play", {{"-play", ""}}},
        {"\"/opt/my game/game -play", {}},  // no closing quote: nothing is parsed
        {"\"/opt/game\"", {}},
    };
    for (const Case& c : cases) {
        SplitApp app;
        Kiln::AppBase::set_process_command_line(c.line);
        app.read_command_line();
        // Set even when nothing could be parsed, as with the missing closing quote.
        EXPECT_TRUE(app.m_command_line_read) << c.line;
        EXPECT_EQ(app.options, c.expected) << c.line;
    }
    Kiln::AppBase::set_process_command_line("");
}

// The entry function builds the command line from its arguments; blanks in
// the program's path or in a value survive the round trip.
TEST(CommandLine, ArgumentsBecomeACommandLineThatSplitsBack) {
    // Arguments with blanks are quoted as a whole, and the empty one becomes a pair of quotes.
    // Split again, the program name is skipped and the empty argument calls nothing, so four
    // arguments give two options.
    const char* argv[] = {"/opt/my game/game", "-demofile=/tmp/my demo.dmo", "-play", ""};
    const std::string line = Kiln::AppBase::command_line_from_arguments(4, argv);
    EXPECT_EQ(line, "\"/opt/my game/game\" \"-demofile=/tmp/my demo.dmo\" -play \"\"");
    SplitApp app;
    Kiln::AppBase::set_process_command_line(line);
    app.read_command_line();
    Kiln::AppBase::set_process_command_line("");
    EXPECT_EQ(app.options, (Options{{"-demofile", "/tmp/my demo.dmo"}, {"-play", ""}}));
}

TEST(CommandLine, OptionsSetTheDemoAndModeFields) {
    kiln_test::TempDir cwd_dir, data_dir;
    kiln_test::ScopedCwd cwd(cwd_dir.path());
    for (int n : {3, 4, 9}) kiln_test::write_file(data_dir.file("kilnapp" + std::to_string(n) + ".dmo"), "demo");
    kiln_test::write_file(data_dir.file("KILNAPP5x.dmo"), "not numbered");
    kiln_test::write_file(cwd_dir.file("kilnapp2.dmo"), "in the working folder");
    const std::string data = data_dir.path();

    struct Case {
        const char* text;
        std::string data_folder;
        bool playing, recording;
        std::string demo_file;
    };
    // -playnum counts back from the highest number present: with 9 on disk, 1 gives 9 and 2 gives
    // 8, and a value that is no number acts like 1. Of -play and -record the later one wins.
    const Case cases[] = {
        {"-playnum=1", data, true, false, data + "kilnapp9.dmo"},
        {"-playnum=2", data, true, false, data + "kilnapp8.dmo"},  // one below the highest, present or not
        {"-playnum=junk", data, true, false, data + "kilnapp9.dmo"},
        {"-playnum=1", "", true, false, "kilnapp2.dmo"},  // no data folder: the working folder
        {"-record -play", "", true, false, "kilnapp.dmo"},
        {"-play -record", "", false, true, "kilnapp.dmo"},
        {"-demofile=\"my demo.dmo\"", "/data/", false, false, "/data/my demo.dmo"},
        {"-demofile=C:\\x.dmo", "/data/", false, false, "C:\\x.dmo"},
        {"-demofile=ab\\x.dmo", "/data/", false, false, "ab\\x.dmo"},
        {"-demofile=\\\\server\\x.dmo", "/data/", false, false, "/data/\\\\server\\x.dmo"},
        {"-demofile=/home/u/x.dmo", "/data/", false, false, "/home/u/x.dmo"},
    };
    for (const Case& c : cases) {
        FakeApp app;
        // Set before parsing, because the demo file's path is put together while the option is
        // handled.
        app.m_data_folder = c.data_folder;
        app.parse_command_line(c.text);
        EXPECT_EQ(app.m_demo_playing, c.playing) << c.text;
        EXPECT_EQ(app.m_demo_recording, c.recording) << c.text;
        EXPECT_EQ(app.m_demo_file, c.demo_file) << c.text;
        EXPECT_TRUE(app.errors.empty()) << c.text;
    }

    FakeApp app;
    app.m_data_folder = data;
    app.parse_command_line("-screensaver -changedir=/opt/game");
    EXPECT_TRUE(app.m_screen_saver_mode);
    EXPECT_EQ(app.m_program_folder, "/opt/game");

    // Keeping three: the oldest of the three present goes, the next is 10.
    app.parse_command_line("-recnum=3");
    EXPECT_TRUE(app.m_demo_recording);
    EXPECT_EQ(app.m_demo_file, data + "kilnapp10.dmo");
    EXPECT_FALSE(platform::path_exists(data_dir.file("kilnapp3.dmo")));
    EXPECT_TRUE(platform::path_exists(data_dir.file("kilnapp4.dmo")));
    // Keeping five (no number given) with two left deletes nothing.
    app.parse_command_line("-recnum");
    EXPECT_TRUE(platform::path_exists(data_dir.file("kilnapp4.dmo")));
    // Returns the highest number present, not the next free one. It is still 9, as -recnum chose
    // the name kilnapp10.dmo without creating the file. No match and no folder both give 0.
    EXPECT_EQ(app.find_numbered_demo(data + "kilnapp", 5, false), 9);
    EXPECT_EQ(app.find_numbered_demo("nothing", 5, true), 0);
    EXPECT_EQ(app.find_numbered_demo("/no/such/folder/kilnapp", 5, true), 0);
}

TEST(CommandLineDeathTest, UnknownOptionShowsTheFatalBoxAndFails) {
    // In this style the statement runs in a newly started process, so the exit ends that child and
    // not the test run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* text : {"-PLAY", "-play -bogus=1", "play"}) {
        FakeApp app;
        std::string name = text;
        // The message names the option that failed: from "-play -bogus=1" the part after the last
        // blank is taken and cut at the =, which gives -bogus.
        name = name.substr(name.rfind(' ') == std::string::npos ? 0 : name.rfind(' ') + 1);
        name = name.substr(0, name.find('='));
        EXPECT_EXIT(app.parse_command_line(text), ::testing::ExitedWithCode(Kiln::exit_bad_command_line),
                    "FATAL ERROR: Invalid command line parameter: " + name)
            << text;
    }
}

namespace {
// Writes to stderr because EXPECT_DEATH matches its pattern against the child's stderr.
void test_crash_handler() { std::fputs("crash handling ran\n", stderr); }
}  // namespace

TEST(CommandLineDeathTest, CrashRunsTheCrashHandlingAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeApp app;
    Kiln::set_crash_handler(test_crash_handler);
    EXPECT_DEATH(app.parse_command_line("-crash -play"), "crash handling ran");
    // The crash happens in the child process, so this process still has the handler installed and
    // has to remove it for later tests.
    Kiln::set_crash_handler(nullptr);
}
