// The data step as a whole: the same sources give the same bytes, the build's
// data folder is what the sources make, and data/ holds no binary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/support/test_support.h"
#include "tools/make_game_data/game_data.h"

namespace fs = std::filesystem;

namespace {

// Every file below the folder, by relative path, with its bytes.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = kiln_test::read_file(e.path());
    return files;
}

void expect_same_tree(const std::string& a, const std::string& b) {
    const auto ta = tree(a), tb = tree(b);
    std::vector<std::string> na, nb;
    for (const auto& [k, v] : ta) na.push_back(k);
    for (const auto& [k, v] : tb) nb.push_back(k);
    ASSERT_EQ(na, nb);
    for (const auto& [name, bytes] : ta) EXPECT_TRUE(bytes == tb.at(name)) << name << " differs";
}

}  // namespace

TEST(GameData, TwoGenerationsGiveTheSameBytesAsTheBuildsDataFolder) {
    // The build's folder is the first generation, made by the tool's own run.
    kiln_test::TempDir one;
    game_data::generate(KILN_DATA_SOURCE_DIR, one.file("data"));
    expect_same_tree(one.file("data"), KILN_GAME_DATA_DIR);
    // A further run over its own folder replaces it cleanly, with the same bytes.
    kiln_test::write_file(one.file("data/stale.txt"), "old");
    game_data::generate(KILN_DATA_SOURCE_DIR, one.file("data"));
    EXPECT_FALSE(fs::exists(one.file("data/stale.txt")));
    expect_same_tree(one.file("data"), KILN_GAME_DATA_DIR);
}

// The program writes into its own data folder (the properties at exit): it
// gets a copy, and the tests read the tool's output, which nothing writes.
TEST(GameData, TheProgramGetsACopyOfItsOwnThatTheTestsNeverRead) {
    const fs::path program_data = fs::path(KILN_PROGRAM_FILE).parent_path() / "data";
    ASSERT_TRUE(fs::is_directory(program_data));
    EXPECT_NE(fs::canonical(program_data), fs::canonical(KILN_GAME_DATA_DIR));

    kiln_test::TempDir dir;
    game_data::copy_generated(KILN_GAME_DATA_DIR, dir.file("data"));
    expect_same_tree(dir.file("data"), KILN_GAME_DATA_DIR);
    // What the program wrote into its copy goes with the next copy.
    kiln_test::write_file(dir.file("data/properties_en.xml"), "<root/>");
    kiln_test::write_file(dir.file("data/properties.xml"), "<root/>");
    game_data::copy_generated(KILN_GAME_DATA_DIR, dir.file("data"));
    expect_same_tree(dir.file("data"), KILN_GAME_DATA_DIR);
    // Only a generated folder is copied, and only over one.
    kiln_test::write_file(dir.file("precious/notes.txt"), "keep me");
    EXPECT_THROW(game_data::copy_generated(dir.file("precious"), dir.file("other")), std::runtime_error);
    EXPECT_THROW(game_data::copy_generated(KILN_GAME_DATA_DIR, dir.file("precious")), std::runtime_error);
    EXPECT_EQ(kiln_test::read_file(dir.file("precious/notes.txt")), "keep me");
}

TEST(GameData, RefusesToEmptyAFolderItDidNotMake) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("precious/notes.txt"), "keep me");
    EXPECT_THROW(game_data::generate(KILN_DATA_SOURCE_DIR, dir.file("precious")), std::runtime_error);
    EXPECT_EQ(kiln_test::read_file(dir.file("precious/notes.txt")), "keep me");
}

TEST(GameData, TheSourceFolderHoldsNoBinaryFile) {
    for (const auto& e : fs::recursive_directory_iterator(KILN_DATA_SOURCE_DIR)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (const char* binary : {".png", ".jpg", ".jpeg", ".dat", ".wav", ".ogg", ".pak", ".tga", ".gif", ".bmp"})
            EXPECT_NE(ext, binary) << e.path();
    }
}
