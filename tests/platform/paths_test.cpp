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
    EXPECT_EQ(normalize_separators("\\\\x"), "/x");
    EXPECT_EQ(normalize_separators(""), "");
}

TEST(Paths, ResolveFindsFilesUnderAnySpelling) {
    TempDir dir;
    kiln_test::write_file(dir.file("Data/Levels/Level1.xml"), "x");
    kiln_test::write_file(dir.file("data2/\xd0\x9c\xd0\xb8\xd1\x80.txt"), "y");  // "Мир.txt" in UTF-8
    ScopedCwd cwd(dir.path());
    struct Case { const char* spelling; const char* expected; };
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
    EXPECT_EQ(platform::os_path(current_folder()), std::filesystem::canonical(dir.path()).string() + "/");
}
