/*
 * Checks how paths are split, joined and resolved as text, then how folders are created, deleted
 * and remembered on a real disk. The text tests run tables in which both kinds of slash separate.
 * The folder tests work in temporary directories, and the deletion tests build a tree first and
 * then look at what is left. The data folder and the user data folder are process-wide settings,
 * so a value set in one test stays in force after it.
 */
#include "framework/foundation/path_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "framework/foundation/app_hooks.h"
#include "platform/paths.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kiln_test::ScopedCwd;
using kiln_test::ScopedEnv;
using kiln_test::TempDir;
using kiln_test::write_file;

TEST(PathParts, FileAndDirectoryParts) {
    // The later of either slash ends the directory: "a\b/c" gives "a\b" and "c". The stem loses
    // just the last extension, so "file.tar.gz" becomes "file.tar", and the dot in "dir.d/file" is
    // not taken for one.
    const struct {
        const char* path;
        const char* name;
        const char* stem;
        const char* dir;
        const char* dir_kept;
    } cases[] = {
        {"dir/sub\\file.tar.gz", "file.tar.gz", "file.tar", "dir/sub", "dir/sub\\"},
        {"a\\b/c", "c", "c", "a\\b", "a\\b/"},
        {"file.txt", "file.txt", "file", "", ""},
        {"dir.d/file", "file", "file", "dir.d", "dir.d/"},
        {"dir/", "", "", "dir", "dir/"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_name_of_path(c.path), c.name) << c.path;
        EXPECT_EQ(file_name_of_path(c.path, true), c.stem) << c.path;
        EXPECT_EQ(directory_of_path(c.path), c.dir) << c.path;
        EXPECT_EQ(directory_of_path(c.path, true), c.dir_kept) << c.path;
    }
}

// At most one separator is removed. A missing one is added as a backslash when the flag is true,
// while an existing one of either kind is kept. Empty text stays empty, since a lone separator
// would mean the root.
TEST(PathParts, TrailingSeparators) {
    EXPECT_EQ(remove_trailing_slash("a/b/"), "a/b");
    EXPECT_EQ(remove_trailing_slash("a\\b\\\\"), "a\\b\\");
    EXPECT_EQ(remove_trailing_slash("a"), "a");
    EXPECT_EQ(with_trailing_separator("", true), "");
    EXPECT_EQ(with_trailing_separator("a", true), "a\\");
    EXPECT_EQ(with_trailing_separator("a", false), "a/");
    EXPECT_EQ(with_trailing_separator("a/", true), "a/");
    EXPECT_EQ(with_trailing_separator("a\\", false), "a\\");
}

TEST(ResolveRelativePath, Examples) {
    // Leading steps up remove folders from the base: "../../a.png" from "x/y/z" drops z and y and
    // leaves "x/a.png". A rooted path keeps the base's drive, a path with its own drive ignores
    // the base, and a base written with backslashes also turns the slashes of the relative part.
    const struct {
        const char* relative;
        const char* base;
        const char* result;
    } cases[] = {
        {"..\\images\\a.png", "fonts\\big", "fonts\\images\\a.png"},
        {"/x.png", "C:\\game", "C:\\x.png"},
        {"a.png", "fonts", "fonts/a.png"},
        {"./sub/a.png", "fonts/", "fonts/sub/a.png"},
        {"../../a.png", "x/y/z", "x/a.png"},
        {"../../a.png", "fonts", "../a.png"},        // climbing above the base stays
        {"../a.png", "x/..", "x/../../a.png"},       // the base's last folder is ".."
        {"sub/../a.png", "fonts", "fonts/sub/../a.png"},  // steps after a name are left
        {"D:\\x\\y.png", "fonts", "D:\\x\\y.png"},
        {"a/b.png", "c\\d", "c\\d\\a\\b.png"},
        {"x/a.png", "", "x/a.png"},
        {"../a.png", "/", "/a.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_relative_path(c.relative, c.base), c.result) << c.relative << " from " << c.base;
}

TEST(Folders, MakeDirectoriesCreatesEveryLevelAndRunsTwice) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    make_directories("a\\b/c");
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
    make_directories("a\\b\\c");
    make_directories("A\\B\\d");  // existing levels are found under any case
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/d")));
    // A drive path must not end up as a folder called "C:" under the working directory.
    make_directories("C:\\x");
    EXPECT_FALSE(fs::exists(dir.file("C:")));
}

TEST(Folders, DeleteFolderTreeRemovesEverythingButNeverFollowsALink) {
    TempDir dir, outside;
    write_file(outside.file("keep/precious.txt"), "p");
    write_file(dir.file("tree/a.txt"), "a");
    write_file(dir.file("tree/sub/deeper/b.txt"), "b");
    ASSERT_EQ(::symlink(outside.file("keep").c_str(), dir.file("tree/sub/link_dir").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("keep/precious.txt").c_str(), dir.file("tree/link_file").c_str()), 0);
    // This link has no target, so a check that follows links would miss it, and the folder holding
    // it could not be removed.
    ASSERT_EQ(::symlink(dir.file("missing").c_str(), dir.file("tree/dangling").c_str()), 0);

    EXPECT_TRUE(delete_folder_tree(dir.file("tree")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("tree"))));
    EXPECT_TRUE(fs::exists(outside.file("keep/precious.txt")));

    EXPECT_FALSE(delete_folder_tree(dir.file("tree")));  // nothing there
    EXPECT_FALSE(delete_folder_tree("/"));
    EXPECT_FALSE(delete_folder_tree(""));
}

TEST(Folders, DeleteFolderTreeReportsWhatItCouldNotDelete) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    // Mode 0500 lets the locked folder be listed but not changed, so x.txt stays and with it the
    // folders above.
    write_file(dir.file("tree/locked/x.txt"), "x");
    write_file(dir.file("tree/free.txt"), "f");
    ::chmod(dir.file("tree/locked").c_str(), 0500);
    EXPECT_FALSE(delete_folder_tree(dir.file("tree")));
    EXPECT_FALSE(fs::exists(dir.file("tree/free.txt")));  // the walk went on
    ::chmod(dir.file("tree/locked").c_str(), 0700);
}

TEST(Folders, DataFolderGetsATrailingSeparator) {
    set_data_folder("shared/data");
    EXPECT_EQ(data_folder(), "shared/data\\");
    set_data_folder("shared/data/");
    EXPECT_EQ(data_folder(), "shared/data/");
    set_data_folder("");
    EXPECT_EQ(data_folder(), "");
}

struct FakeApp : Kiln::AppHooks {};

// The order matters: a folder is found once both an application and a sub-folder are present, and
// that first one is kept. The empty results therefore have to be checked before the first success.
TEST(Folders, UserDataFolderWaitsForTheApplicationAndTheSubFolder) {
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", home.file("share").c_str());
    Kiln::AppHooks* previous = Kiln::set_app_hooks(nullptr);
    set_user_data_folder("\\Kavrosta17\\Game");
    EXPECT_EQ(user_data_folder(), "");  // no application yet
    FakeApp app;
    Kiln::set_app_hooks(&app);
    set_user_data_folder("");
    EXPECT_EQ(user_data_folder(), "");  // no sub-folder
    set_user_data_folder("\\Kavrosta17\\Game");
    const std::string folder = user_data_folder();
    EXPECT_EQ(folder, platform::narrow_path(home.file("share")) + "\\Kavrosta17\\Game");
    EXPECT_TRUE(fs::is_directory(home.file("share")));
    set_user_data_folder("\\Other");
    EXPECT_EQ(user_data_folder(), folder);  // found once, kept
    // The application is a local object, so the earlier hooks go back before it is destroyed.
    Kiln::set_app_hooks(previous);
}

}  // namespace
