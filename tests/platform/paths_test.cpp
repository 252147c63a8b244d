/*
 * Checks how game paths, written in any case, with either slash and in Windows-1251 bytes, turn
 * into the real paths on disk and back. Narrow text is the form the game joins and compares;
 * os_path gives the system's bytes and wide_path the Unicode text. The tests go from single
 * conversions to whole folders taken from the environment, and end by creating files under homes
 * with awkward names.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

using namespace platform;
using kiln_test::ScopedCwd;
using kiln_test::ScopedEnv;
using kiln_test::TempDir;

TEST(Paths, NormalizeSeparators) {
    EXPECT_EQ(normalize_separators("a\\b//c\\\\/d"), "a/b/c/d");
    // A leading pair collapses like any other run, so no double slash survives at the front.
    EXPECT_EQ(normalize_separators("\\\\x"), "/x");
    EXPECT_EQ(normalize_separators(""), "");
}

TEST(Paths, ResolveFindsFilesUnderAnySpelling) {
    TempDir dir;
    kiln_test::write_file(dir.file("Data/Levels/Level1.xml"), "x");
    kiln_test::write_file(dir.file("data2/\xd0\x9c\xd0\xb8\xd1\x80.txt"), "y");  // "Мир.txt" in UTF-8
    ScopedCwd cwd(dir.path());
    struct Case { const char* spelling; const char* expected; };
    // Parts that exist take their spelling from the disk. In the last row the folders are
    // corrected while "missing.xml" stays as typed, so a file about to be created lands in the
    // right folder.
    const Case cases[] = {
        {"Data/Levels/Level1.xml", "Data/Levels/Level1.xml"},
        {"data\\levels\\LEVEL1.XML", "Data/Levels/Level1.xml"},
        {"DATA//Levels\\\\level1.xml", "Data/Levels/Level1.xml"},
        {"data/x/../levels/level1.xml", "Data/Levels/Level1.xml"},  // "x" is not there
        {"./data/./levels/../Levels/level1.xml", "Data/Levels/Level1.xml"},
        {"data2/\xcc\xe8\xf0.txt", "data2/\xd0\x9c\xd0\xb8\xd1\x80.txt"},  // Windows-1251 name
        {"data/levels/missing.xml", "Data/Levels/missing.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_path(c.spelling), c.expected) << c.spelling;

    const std::string absolute = dir.path() + "DATA/LEVELS/level1.xml";
    EXPECT_EQ(resolve_path(absolute), dir.path() + "Data/Levels/Level1.xml");

    // The open and the checks below take game spellings directly, with no resolve_path call first.
    std::FILE* f = open_file("data\\LEVELS\\level1.XML", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);
    EXPECT_TRUE(is_directory("DATA\\levels"));
    EXPECT_FALSE(path_exists("data/levels/missing.xml"));
}

TEST(Paths, UserFoldersFollowXdg) {
    ScopedEnv data("XDG_DATA_HOME", "/srv/d");
    ScopedEnv conf("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(user_app_data_folder(), "/srv/d/");
    EXPECT_EQ(user_config_folder(), "/home/u/.config/");
    ScopedEnv relative("XDG_DATA_HOME", "relative");  // not absolute: ignored
    EXPECT_EQ(user_app_data_folder(), "/home/u/.local/share/");
}

TEST(Paths, ProgramAndCurrentFolder) {
    const std::string prog = program_folder();
    ASSERT_FALSE(prog.empty());
    EXPECT_EQ(prog.back(), '/');
    TempDir dir;
    ScopedCwd cwd(dir.path());
    EXPECT_TRUE(set_current_folder(dir.path()));
    // canonical() follows symbolic links, so the comparison holds even where the temporary folder
    // is reached through one.
    EXPECT_EQ(platform::os_path(current_folder()), std::filesystem::canonical(dir.path()).string() + "/");
}

// Whatever bytes the system's paths hold come back unchanged; characters of
// Windows-1251 become its bytes, so game names join and compare as narrow text.
TEST(Paths, SystemPathsKeepTheirBytes) {
    struct Case {
        const char* os;
        const char* narrow;
        bool utf8;  // whether the Unicode text for the user says all of it
    };
    // A byte with no Windows-1251 character behind it is written as 0x98 followed by the byte
    // itself: é is C3 A9 and becomes 98 C3 98 A9. Windows-1251 assigns no character to 0x98, which
    // leaves it free as the mark. A 0x98 byte inside a sequence is escaped too, so the third byte
    // of the emoji becomes 98 98.
    const Case cases[] = {
        {"/home/anna", "/home/anna", true},
        {"/home/h\xc3\xa9", "/home/h\x98\xc3\x98\xa9", true},                        // é: not in the code page
        {"/home/\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "/home/\xc8\xe2\xe0\xed", true},  // Иван
        {"/home/\xe5\xb1\xb1", "/home/\x98\xe5\x98\xb1\x98\xb1", true},              // 山
        {"/home/\xc2\x98", "/home/\x98\xc2\x98\x98", true},                           // U+0098, the escape's own
        {"/home/\xe2\x80\x94\xf0\x9f\x98\x80", "/home/\x97\x98\xf0\x98\x9f\x98\x98\x98\x80", true},  // — 😀
        {"/home/x\xff", "/home/x\x98\xff", false},                                     // not UTF-8
        {"/home/\xc3", "/home/\x98\xc3", false},                                       // cut-off sequence
        {"/home/\xc0\xaf", "/home/\x98\xc0\x98\xaf", false},                           // overlong "/"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(narrow_path(std::string_view(c.os)), c.narrow) << c.os;
        EXPECT_EQ(os_path(c.narrow), c.os) << c.os;
        // Rows that are not UTF-8 skip the trip through wide text, since a bad byte becomes U+FFFD
        // there and cannot be turned back.
        if (c.utf8) {
            EXPECT_EQ(narrow_path(wide_path(c.narrow)), c.narrow) << c.os;
        }
    }
    EXPECT_EQ(wide_path("/home/h\x98\xc3\x98\xa9"), L"/home/h\u00e9");
    EXPECT_EQ(wide_path("/home/x\x98\xff"), L"/home/x\ufffd");
    // From wide text é is escaped as two pairs while U+0418 fits the code page as C8; resolve_path
    // turns the same text straight into UTF-8 for the system.
    EXPECT_EQ(narrow_path(std::wstring_view(L"/d/\u00e9\u0418")), "/d/\x98\xc3\x98\xa9\xc8");
    EXPECT_EQ(resolve_path(std::wstring_view(L"/d/\u00e9\u0418")), "/d/\xc3\xa9\xd0\x98");
}

// Settings and data folders stay under any home, and files made through them
// land there.
TEST(Paths, UserFoldersUnderAnyHome) {
    const char* names[] = {"plain", "h\xc3\xa9", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\xe5\xb1\xb1\xe7\x94\xb0",
                           "bad\xff\xfe"};
    for (const char* name : names) {
        TempDir dir;
        const std::string home = dir.path() + name;
        ASSERT_TRUE(std::filesystem::create_directory(home)) << name;
        for (bool xdg : {false, true}) {
            ScopedEnv h("HOME", home.c_str());
            // The joined string dies at the end of this declaration, so ScopedEnv must be done
            // with the pointer when its constructor returns.
            ScopedEnv data("XDG_DATA_HOME", xdg ? (home + "/d").c_str() : nullptr);
            ScopedEnv conf("XDG_CONFIG_HOME", xdg ? (home + "/c").c_str() : nullptr);
            // The folder comes back as narrow text, so it goes through os_path before it is
            // compared with the raw bytes of home.
            EXPECT_EQ(os_path(user_app_data_folder()), home + (xdg ? "/d/" : "/.local/share/")) << name;
            EXPECT_EQ(os_path(user_config_folder()), home + (xdg ? "/c/" : "/.config/")) << name;

            // A game name (Windows-1251 "Мир") joined to the folder.
            const std::string folder = user_app_data_folder() + "Kiln\\";
            // std::filesystem knows neither the backslash nor the 0x98 escapes, so the folder is
            // normalized and converted before it is created.
            std::filesystem::create_directories(os_path(normalize_separators(folder)));
            std::FILE* f = open_file(folder + "\xcc\xe8\xf0.txt", "wb");
            ASSERT_NE(f, nullptr) << name;
            std::fclose(f);
            EXPECT_TRUE(path_exists(folder + "\xcc\xe8\xf0.txt")) << name;
            // Looks for the file by its UTF-8 name without the platform calls, so a matching
            // mistake in open_file and path_exists would still show.
            EXPECT_TRUE(std::filesystem::exists(home + (xdg ? "/d" : "/.local/share") +
                                                "/Kiln/\xd0\x9c\xd0\xb8\xd1\x80.txt"))
                << name;
        }
        // The working folder comes back as the same bytes.
        ScopedCwd cwd(home);
        EXPECT_EQ(os_path(current_folder()), std::filesystem::canonical(home).string() + "/") << name;
    }
}
