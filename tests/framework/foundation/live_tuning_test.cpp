/*
 * Exercises the re-reading of marked constants from source files while a program runs. A site is a
 * run of bytes with a flag, a four-byte handle, a marker and a text giving file, number and line.
 * Scanning memory enters such sites in a registry, and a re-parse reads changed files and stores
 * the values found at their marks. The registry outlives a single test and keeps addresses into
 * the scanned bytes, so the fixture resets it before and after each one. Results are read from the
 * value records and from the messages that the test's application object catches.
 */
#include "framework/foundation/live_tuning.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/app_hooks.h"
#include "tests/support/test_support.h"

// A site placed in the program image the way marked code places one:
// "image.cpp", site 3, line 14, no value record yet.
unsigned char g_image_site[] = {1,   0,   0,   0,   0,   'K', 'I', 'L', 'N', 'M', 'O', 'D', 'V', 'A',
                                'L', 'i', 'm', 'a', 'g', 'e', '.', 'c', 'p', 'p', '3', ',', '1', '4', 0};

namespace {

using kiln_test::TempDir;
using kiln_test::write_file;

struct Message {
    std::string text, title;
};

// Catches the developer messages of the re-parse.
struct MessageApp : Kiln::AppHooks {
    std::vector<Message> messages;
    void show_message(const std::string& text, const std::string& title, MessageIcon) override {
        messages.push_back({text, title});
    }
};

class LiveTuning : public ::testing::Test {
protected:
    void SetUp() override {
        Kiln::modval_reset();
        previous = Kiln::set_app_hooks(&app);
    }
    // The registry may still hold addresses inside sites, which is freed with the fixture after
    // this, so it has to be emptied here.
    void TearDown() override {
        Kiln::set_app_hooks(previous);
        Kiln::modval_reset();
    }

    // Site records as marked code lays them out, one after another.
    void add_site(const std::string& file, int number, int line) {
        // Offsets are kept instead of pointers because a push may move the bytes. For the same
        // reason a test adds all its sites before modval_scan_block() takes their addresses.
        offsets.push_back(sites.size());
        sites.push_back(1);
        sites.insert(sites.end(), 4, 0);
        sites.insert(sites.end(), Kiln::modval_marker, Kiln::modval_marker + std::strlen(Kiln::modval_marker));
        const std::string text = file + std::to_string(number) + "," + std::to_string(line);
        sites.insert(sites.end(), text.begin(), text.end());
        sites.push_back(0);
    }
    std::uint8_t* site(int i) { return sites.data() + offsets[i]; }
    // Gives null while the flag is not 0, that is, while the site has no record. Otherwise the
    // four bytes after the flag are joined low byte first: 02 01 00 00 gives 0x0102 = 258.
    Kiln::ModvalValue* value_of(int i) {
        std::uint32_t handle = 0;
        for (int b = 0; b < 4; ++b) handle |= std::uint32_t(site(i)[1 + b]) << (8 * b);
        return site(i)[0] == 0 ? Kiln::modval_value(handle) : nullptr;
    }
    // A source file dated well after the test program, so it counts as changed.
    std::string source(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        write_file(path, text);
        struct stat program {};
        ::stat("/proc/self/exe", &program);
        timeval times[2] = {{program.st_mtime + 10, 0}, {program.st_mtime + 10, 0}};
        ::utimes(path.c_str(), times);
        return path;
    }

    TempDir dir;
    MessageApp app;
    Kiln::AppHooks* previous = nullptr;
    std::vector<std::uint8_t> sites;
    std::vector<std::size_t> offsets;
};

TEST(LiveTuningSiteText, FileNumberAndLine) {
    // The digits directly before the comma are the site number and those after it the line, so
    // game/tuned.cpp12,40 splits into game/tuned.cpp, 12 and 40. Text is refused when the comma,
    // the name or either number is absent.
    const struct {
        const char* text;
        bool ok;
        const char* file;
        int number, line;
    } cases[] = {
        {"game/tuned.cpp12,40", true, "game/tuned.cpp", 12, 40},
        {"a.h0,1", true, "a.h", 0, 1},
        {"tuned.cpp", false, "", 0, 0},
        {"tuned.cpp40", false, "", 0, 0},
        {"tuned.cpp,40", false, "", 0, 0},
        {"tuned.cpp12,", false, "", 0, 0},
        {"12,40", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        std::string file;
        int number = -1, line = -1;
        EXPECT_EQ(Kiln::modval_parse_site_text(c.text, file, number, line), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(file, c.file) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
}

TEST_F(LiveTuning, ValueKinds) {
    Kiln::modval_named_constants()["STEP"] = 5;
    // A number needs something after it to close it: 42); is read as 42, while a bare 12 fails. A
    // sign may stand before a named constant, so -STEP gives -5.
    const struct {
        const char* text;
        bool ok;
        int int_value;
        double float_value;
        const char* string_value;
    } cases[] = {
        {"0x1F)", true, 31, 0.0, ""},
        {"42);", true, 42, 0.0, ""},
        {"-7)", true, -7, 0.0, ""},
        {"-STEP)", true, -5, 0.0, ""},
        {"-2.5f)", true, 0, -2.5, ""},
        {"3.25)", true, 0, 3.25, ""},
        {"\"a\\tb\")", true, 0, 0.0, "a\tb"},
        {"\"say \\\"hi\\\"\\n\")", true, 0, 0.0, "say \"hi\"\n"},
        {"\"a\\qb\")", false, 0, 0.0, ""},
        {"\"open", false, 0, 0.0, ""},
        {"UNKNOWN)", false, 0, 0.0, ""},
        {"0x)", false, 0, 0.0, ""},
        {"12", false, 0, 0.0, ""},
        {"1.5x)", false, 0, 0.0, ""},
        {"-)", false, 0, 0.0, ""},
    };
    for (const auto& c : cases) {
        Kiln::ModvalValue value;
        // Left-over values go in first, so that a parse that fills one kind is seen to clear the
        // others: -2.5f must leave int_value at 0 and string_value empty.
        value.int_value = 99;
        value.string_value = "old";
        ASSERT_EQ(Kiln::modval_parse_value(c.text, value), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(value.int_value, c.int_value) << c.text;
        EXPECT_EQ(value.float_value, c.float_value) << c.text;
        EXPECT_EQ(value.string_value, c.string_value) << c.text;
    }
}

TEST_F(LiveTuning, WithoutSitesTheKeyWarnsThatNothingWasParsed) {
    EXPECT_FALSE(Kiln::modval_reparse());
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  none");
    EXPECT_EQ(app.messages[0].title, "MODVAL WARNING!");
}

TEST_F(LiveTuning, ScanFindsASiteInTheProgramImage) {
    ASSERT_TRUE(Kiln::modval_scan_memory());
    const Kiln::ModvalFile& file = Kiln::modval_file_entry("image.cpp");
    ASSERT_EQ(file.sites.count(3), 1u);
    EXPECT_EQ(file.sites.at(3).address, g_image_site);
    EXPECT_EQ(file.sites.at(3).line, 14);
    // Finding a site does not by itself mark its file for re-parsing.
    EXPECT_FALSE(file.parse);
}

TEST_F(LiveTuning, ReparseStoresTheMarkedValuesOfChangedFiles) {
    const std::string name = dir.file("tuned.cpp");
    add_site(name, 1, 1);
    add_site(name, 2, 4);
    add_site(name, 3, 7);
    add_site(name, 4, 9);
    add_site(name, 5, 10);
    ASSERT_TRUE(Kiln::modval_scan_block(sites.data(), sites.size()));
    // The first run of the first marked value gives it its record.
    ASSERT_NE(Kiln::modval_register_site(site(0)), nullptr);
    // Flag 0 means that the handle bytes now lead to a value record. The other sites have none
    // until the re-parse reaches their marks.
    EXPECT_EQ(site(0)[0], 0);

    // The lines of the accepted marks, 1, 4, 7 and 10, must agree with those given to add_site()
    // above. Marks inside comments and strings do not count, while the digit in M2( does not stop
    // it from being a mark.
    source("tuned.cpp",
           "int a = M(1);\n"                  // 1
           "/* M(99) in a comment\n"          // 2
           "   still */ const char* s = \"M(7) \\\" M(8)\";\n"  // 3
           "float f = M2(-2.5f);\n"           // 4
           "// comment \\\n"                  // 5
           "   continued M(5)\n"              // 6
           "x = M(\"a\\tb\");\n"              // 7
           "y = AM(3);\n"                     // 8: a letter before the M
           "M(4);\n"                          // 9: nothing before the M
           "z = M(0x10);\n");                 // 10
    EXPECT_TRUE(Kiln::modval_reparse());
    ASSERT_NE(value_of(0), nullptr);
    EXPECT_TRUE(value_of(0)->set);
    EXPECT_EQ(value_of(0)->int_value, 1);
    ASSERT_NE(value_of(1), nullptr);
    EXPECT_EQ(value_of(1)->float_value, -2.5);
    ASSERT_NE(value_of(2), nullptr);
    EXPECT_EQ(value_of(2)->string_value, "a\tb");
    EXPECT_EQ(value_of(3), nullptr);  // the mark at the start of line 9 is not one
    ASSERT_NE(value_of(4), nullptr);
    // 0x10 is 16. It lands in the fifth site although the mark for the fourth was passed over, so
    // marks are not paired with sites by counting the accepted ones.
    EXPECT_EQ(value_of(4)->int_value, 16);
    EXPECT_TRUE(app.messages.empty());

    // Unchanged since: the warning names the file parsed.
    EXPECT_FALSE(Kiln::modval_reparse());
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  " + name);
}

TEST_F(LiveTuning, BrokenSourcesAreReportedAndKeepStoredValues) {
    const struct {
        const char* text;
        int opened_line;
        const char* message;
    } cases[] = {
        {"int a = M(1);\nconst char* s = \"open\n", 2, ": Error parsing quotes"},
        {"int a = M(1);\n/* open\n\n", 2, ": Error parsing c comment"},
        {"int a = M(1);\n// continued \\\n", 2, ": Error parsing c++ comment"},
        {"int a = M(bogus);\n", 1, ".  Parsing Error."},
    };
    for (const auto& c : cases) {
        // The registry is emptied before the bytes it points into are replaced.
        Kiln::modval_reset();
        sites.clear();
        offsets.clear();
        app.messages.clear();
        const std::string name = source("broken.cpp", c.text);
        add_site(name, 1, 1);
        ASSERT_TRUE(Kiln::modval_scan_block(sites.data(), sites.size()));
        Kiln::ModvalValue* value = Kiln::modval_register_site(site(0));
        value->int_value = 77;
        EXPECT_FALSE(Kiln::modval_reparse()) << c.text;
        ASSERT_EQ(app.messages.size(), 1u) << c.text;
        EXPECT_EQ(app.messages[0].text,
                  "ERROR in " + name + " on line " + std::to_string(c.opened_line) + c.message);
        EXPECT_EQ(app.messages[0].title, "MODVAL ERROR");
        if (c.opened_line == 1) {
            EXPECT_EQ(value->int_value, 77) << c.text;  // the failed value is not stored
        }
    }

    Kiln::modval_reset();
    app.messages.clear();
    // The entry is made by name with no site behind it, and parse is switched on by hand, so that
    // the re-parse tries to open a file that does not exist.
    Kiln::modval_file_entry(dir.file("missing.cpp")).parse = true;
    EXPECT_FALSE(Kiln::modval_reparse());
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].text, "ERROR: Unable to open " + dir.file("missing.cpp") + " for reparsing.");
    EXPECT_EQ(app.messages[0].title, "MODVAL ERROR!");
}

}  // namespace
