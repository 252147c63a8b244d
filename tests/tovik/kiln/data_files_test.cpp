/*
 * Exercises how data file names are resolved and opened. A path is mapped to its counterpart in a
 * language folder, a name is looked up with or without its extension, and a file is read from disk
 * when no archive interface is set. Language, working folder and archive interface are shared
 * state, so the tests put them back.
 */
#include <gtest/gtest.h>

#include "framework/foundation/pak_interface.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/data_files.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::kiln;

// The result starts at the "data" folder, is lower-cased and has the language inserted after
// "data". A path with no such folder beyond the program's own gives an empty string.
TEST(LanguagePath, TheLanguageFolderTakesThePlaceOfData) {
    const struct {
        const char* path;
        const char* language;
        const char* program_folder;
        const char* expected;
    } cases[] = {
        {"Data/Gui/Menu/bg.jpg", "en", "/opt/game/", "data/en/gui/menu/bg.jpg"},
        {"data/gui/a", "ru", "/opt/game/", "data/ru/gui/a"},
        {"gui/menu/bg.jpg", "en", "/opt/game/", ""},
        {"/opt/game/Data/Gui/a.png", "en", "/opt/game/", "data/en/gui/a.png"},
        // The program's own folder holds "data": its "data" is skipped.
        {"/home/data/game/Data/Gui/a.png", "en", "/home/data/game/", "data/en/gui/a.png"},
        {"/home/data/game/gui/a.png", "en", "/home/data/game/", ""},
        {"/home/data", "en", "/home/data/game/", ""},
        {"Data/x.png", "en", "/home/data/game/", "data/en/x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(language_path(c.path, c.language, c.program_folder), c.expected) << c.path;
}

TEST(LanguagePath, UsesTheSkinLanguageAndTheProgramFolder) {
    const std::string previous = skin_language();
    set_skin_language("de");
    EXPECT_EQ(language_path("Data/Fonts/Main.ttf"), "data/de/fonts/main.ttf");
    // The language outlives this test, so the previous one is put back.
    set_skin_language(previous);
}

TEST(FileMatchingExists, NameWithoutExtensionMatchesAnyExtension) {
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd(dir.path());
    kiln_test::write_file(dir.file("data/en/gui/a.jpg"), "x");
    // A name without an extension matches a.jpg, while a given extension has to agree; letter case
    // is ignored in both.
    EXPECT_TRUE(file_matching_exists("data/en/gui/a"));
    EXPECT_TRUE(file_matching_exists("data/en/gui/a.jpg"));
    EXPECT_TRUE(file_matching_exists("Data/EN/Gui/A.JPG"));
    EXPECT_FALSE(file_matching_exists("data/en/gui/a.png"));
    EXPECT_FALSE(file_matching_exists("data/en/gui/b"));
    EXPECT_FALSE(file_matching_exists("data/en.x/gui/b"));
}

TEST(DataFiles, OpenThroughTheArchiveInterfaceOrTheDisk) {
    EXPECT_EQ(find_pak_interface(), shared_pak_interface());
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd(dir.path());
    kiln_test::write_file(dir.file("a.txt"), "one\r\ntwo");

    // The call hands back the interface it replaces, which is kept to be restored at the end. With
    // none set, the name is looked up in the working folder.
    PakInterface* before = set_shared_pak_interface(nullptr);
    EXPECT_EQ(find_pak_interface(), nullptr);
    ArchiveFileHandle* file = open_data_file("a.txt", "r");
    ASSERT_NE(file, nullptr);
    char line[16];
    ASSERT_NE(read_data_line(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "one\r\n") << "the disk keeps carriage returns";
    close_data_file(file);
    EXPECT_EQ(open_data_file("missing.txt", "r"), nullptr);
    set_shared_pak_interface(before);
}

}  // namespace
