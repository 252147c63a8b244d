/*
 * Checks file handles, whole-file operations, path text, folder creation and listing, and the
 * openers that fall back to another name or folder. Tests that touch the disk plant files in a
 * temporary folder with the kiln_test helpers and mostly read them back the same way, apart from
 * the class under test. The scope of a File matters: while a handle is open, other writers,
 * removal and moves are refused, so several checks sit in inner blocks.
 */
#include "tovik/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tovik/directory.h"
#include "tovik/file_open.h"
#include "tovik/path.h"

namespace {

using std::ios_base;

// Stops at the first read that returns 0; a read shorter than the chunk is not taken as the end of
// the data.
std::string read_all(tovik::File& file, std::size_t chunk) {
    std::string out;
    std::vector<char> buffer(chunk);
    while (std::size_t n = file.read(buffer.data(), chunk)) out.append(buffer.data(), n);
    return out;
}

// Each row is tried on an existing file and on a missing one. Plain out keeps the old contents,
// unlike std::ofstream, which would empty the file.
TEST(FileTest, OpenModeTable) {
    struct Case {
        ios_base::openmode mode;
        bool opens;
        // Also the expected result of opening the missing file: in opens old.txt but cannot make
        // new.txt.
        bool creates;
        bool truncates;
    } cases[] = {
        {ios_base::in, true, false, false},
        {ios_base::out, true, true, false},
        {ios_base::out | ios_base::app, true, true, false},
        {ios_base::out | ios_base::trunc, true, true, true},
        {ios_base::in | ios_base::out, true, true, false},
        {ios_base::in | ios_base::out | ios_base::trunc, true, true, true},
        {ios_base::out | ios_base::trunc | ios_base::binary | ios_base::ate, true, true, true},
        {ios_base::in | ios_base::trunc, false, false, false},
        {ios_base::out | ios_base::app | ios_base::trunc, false, false, false},
        {ios_base::app, false, false, false},
    };
    for (const Case& c : cases) {
        kiln_test::TempDir dir;
        kiln_test::write_file(dir.file("old.txt"), "old");
        {
            tovik::File file;
            EXPECT_EQ(file.open(dir.file("old.txt"), c.mode), c.opens) << c.mode;
            EXPECT_EQ(file.is_open(), c.opens);
            if (c.opens) {
                EXPECT_FALSE(file.open(dir.file("old.txt"), c.mode)) << "second open of an open file";
            }
        }
        // A refused mode must leave the contents alone too: in | trunc fails and old.txt still
        // holds its three bytes.
        EXPECT_EQ(kiln_test::read_file(dir.file("old.txt")), c.truncates ? "" : "old") << c.mode;
        tovik::File fresh;
        EXPECT_EQ(fresh.open(dir.file("new.txt"), c.mode), c.creates) << c.mode;
        EXPECT_EQ(tovik::File::exists(dir.file("new.txt").c_str()), c.creates) << c.mode;
    }
}

TEST(FileTest, AppendAndAteWriteAtTheEnd) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("a.txt"), "abc");
    {
        tovik::File file;
        ASSERT_TRUE(file.open(dir.file("a.txt"), ios_base::out | ios_base::app | ios_base::binary));
        // The seek is accepted, yet app sends the write to the end, so 3 + 2 gives a size of 5.
        // Written at offset 0, the bytes would replace "ab" and the size would stay 3.
        EXPECT_EQ(file.seek(0, tovik::File::seek_begin), 0);
        EXPECT_EQ(file.write("de", 2), 2u);
        EXPECT_EQ(file.size(), 5u);
    }
    tovik::File file;
    ASSERT_TRUE(file.open(dir.file("a.txt"), ios_base::in | ios_base::out | ios_base::ate | ios_base::binary));
    EXPECT_EQ(file.seek(0, tovik::File::seek_current), 5);
    // The rows share one position and must run in this order. The first leaves it at 2 and the
    // refused seek to -1 does not move it, so one step forward gives 3. From the end, 5 - 5 is 0,
    // but 5 - 6 lies before the start and fails.
    struct SeekCase {
        std::int64_t offset;
        int origin;
        std::int64_t result;
    } seeks[] = {
        {2, tovik::File::seek_begin, 2}, {-1, tovik::File::seek_begin, -1}, {1, tovik::File::seek_current, 3},
        {-5, tovik::File::seek_end, 0},  {-6, tovik::File::seek_end, -1},   {0, 7, -1},
    };
    for (const SeekCase& s : seeks) EXPECT_EQ(file.seek(s.offset, s.origin), s.result) << s.offset << "/" << s.origin;
}

TEST(FileTest, TextModeReadTable) {
    struct Case {
        const char* label;
        // A hex escape takes in all hex digits that follow, so the Ctrl-Z literals are split
        // before "cd"; joined, \x1acd would be a single escape.
        std::string bytes;
        std::size_t chunk;
        std::string expected;
    } cases[] = {
        {"CR LF becomes LF", "a\r\nb", 64, "a\nb"},
        {"lone CR stays", "a\rb", 64, "a\rb"},
        {"CR at buffer end followed by LF", "ab\r\ncd", 3, "ab\ncd"},
        {"CR at buffer end followed by other", "ab\rcd", 3, "ab\rcd"},
        {"CR at end of file stays", "ab\r", 3, "ab\r"},
        {"Ctrl-Z ends the data", std::string("ab\x1a" "cd", 5), 64, "ab"},
        {"Ctrl-Z first", std::string("\x1a" "cd", 3), 2, ""},
    };
    for (const Case& c : cases) {
        kiln_test::TempDir dir;
        kiln_test::write_file(dir.file("t.txt"), c.bytes);
        tovik::File text;
        ASSERT_TRUE(text.open(dir.file("t.txt"), ios_base::in));
        EXPECT_EQ(read_all(text, c.chunk), c.expected) << c.label;
        EXPECT_EQ(text.read(nullptr, 0), 0u);
        char more[4];
        // In the Ctrl-Z rows "cd" still follows in the file, so this checks that the end, once
        // reported, is remembered.
        EXPECT_EQ(text.read(more, sizeof more), 0u) << c.label << ": later reads give nothing";

        tovik::File binary;
        ASSERT_TRUE(binary.open(dir.file("t.txt"), ios_base::in | ios_base::binary));
        EXPECT_EQ(read_all(binary, c.chunk), c.bytes) << c.label;
    }

    // The LF of a CR LF split by the buffer is delivered by the next read.
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("t.txt"), "ab\r\ncd");
    tovik::File file;
    ASSERT_TRUE(file.open(dir.file("t.txt"), ios_base::in));
    char buffer[3];
    // Two bytes for a request of three although the file goes on, which is why read_all waits for
    // 0 instead of a short count.
    ASSERT_EQ(file.read(buffer, 3), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    ASSERT_EQ(file.read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '\n');
}

TEST(FileTest, WholeFileOperations) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("a.txt"), "A");
    kiln_test::write_file(dir.file("b.txt"), "B");
    const std::string a = dir.file("a.txt"), b = dir.file("b.txt"), c = dir.file("sub/deeper/c.txt");

    EXPECT_FALSE(tovik::File::move(a.c_str(), b.c_str()));
    EXPECT_EQ(kiln_test::read_file(b), "B");
    // The last argument decides about an existing target: 0 refuses and leaves b as it was, 1
    // replaces it.
    EXPECT_FALSE(tovik::File::copy(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(kiln_test::read_file(b), "B");
    EXPECT_TRUE(tovik::File::copy(a.c_str(), b.c_str(), 1));
    EXPECT_EQ(kiln_test::read_file(b), "A");

    EXPECT_TRUE(tovik::File::move(a.c_str(), c.c_str()));
    EXPECT_FALSE(tovik::File::exists(a.c_str()));
    EXPECT_EQ(kiln_test::read_file(c), "A");
    // The lookup ignores case and takes a backslash as a separator. A folder counts as existing,
    // though remove turns it down.
    EXPECT_TRUE(tovik::File::exists(dir.file("SUB\\Deeper").c_str()));

    EXPECT_TRUE(tovik::File::remove(c.c_str()));
    EXPECT_FALSE(tovik::File::remove(c.c_str()));
    EXPECT_FALSE(tovik::File::remove(dir.file("sub").c_str())) << "folders are not files";
}

TEST(FileTest, WritersDoNotShareAFile) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("held.txt");
    tovik::File writer;
    ASSERT_TRUE(writer.open(path, ios_base::out | ios_base::trunc));
    // The reader below looks while writer is still open, so these bytes must be visible to other
    // handles without a close.
    ASSERT_EQ(writer.write("kept", 4), 4u);

    tovik::File second;
    // The refusal has to come before the truncation, or the failed open would already have emptied
    // the file.
    EXPECT_FALSE(second.open(path, ios_base::out | ios_base::trunc));
    tovik::File reader;
    EXPECT_TRUE(reader.open(path, ios_base::in | ios_base::binary));
    EXPECT_EQ(read_all(reader, 16), "kept") << "a refused writer never truncates";
    EXPECT_FALSE(tovik::File::remove(path.c_str()));
    EXPECT_FALSE(tovik::File::move(path.c_str(), dir.file("moved.txt").c_str()));
}

// The folder loses its closing separator and the extension keeps its dot. A dot inside the folder
// part does not count, as in "a.b\c", and ".prev" is all extension with an empty name.
TEST(PathTest, SplitAndJoin) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"a.b\\c", "a.b", "c", ""},
        {".prev", "", "", ".prev"},
        {"data/levels/level1.xml", "data/levels", "level1", ".xml"},
        {"game.prev.log", "", "game.prev", ".log"},
        {"C:\\x/", "C:\\x", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const tovik::PathParts parts = tovik::split_path(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
    // A slash is added when the folder is not empty and lacks a closing separator, so "data\"
    // keeps its own backslash.
    EXPECT_EQ(tovik::join_path("data", "a", ".xml").str(), "data/a.xml");
    EXPECT_EQ(tovik::join_path("data\\", "a", ".xml").str(), "data\\a.xml");
    EXPECT_EQ(tovik::join_path("", "a", ".xml").str(), "a.xml");
}

TEST(PathTest, PathStringNeverGrowsPastItsCapacity) {
    tovik::PathString path(std::string(250, 'a'));
    // 250 + 10 fills the capacity of 260 exactly; one character more is refused, leaves the size
    // alone and sets the overflow mark.
    EXPECT_TRUE(path.append("0123456789"));
    EXPECT_EQ(path.size(), 260u);
    EXPECT_FALSE(path.append("x"));
    EXPECT_EQ(path.size(), 260u);
    EXPECT_TRUE(path.overflowed());
    path.erase(0, 255);
    EXPECT_EQ(path.str(), "56789");
    path.resize(7, '_');
    EXPECT_EQ(path.str(), "56789__");
    EXPECT_EQ(path.find_last_of("7"), 2u);
}

TEST(PathTest, CodePagesAndCase) {
    std::string narrow = "unchanged";
    // Empty input returns -1 and leaves the target as it was, so it is not cleared.
    EXPECT_EQ(tovik::to_narrow(L"", 0, narrow), -1);
    EXPECT_EQ(narrow, "unchanged");
    // The result counts characters: three Cyrillic letters become one byte each, as in
    // Windows-1251, and to_wide restores them.
    EXPECT_EQ(tovik::to_narrow(L"\x41f\x440\x438", narrow), 3);
    EXPECT_EQ(narrow, "\xcf\xf0\xe8");
    std::wstring wide;
    EXPECT_EQ(tovik::to_wide(narrow.data(), narrow.size(), wide), 3);
    EXPECT_EQ(wide, L"\x41f\x440\x438");
}

TEST(DirectoryTest, CreateFoldersOfAPath) {
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd(dir.path());
    EXPECT_TRUE(tovik::create_directories_for_file("file.txt"));
    // The last component is taken as the file and not created; mixed and doubled separators and
    // the "." step reduce to a/b/c.
    EXPECT_TRUE(tovik::create_directories_for_file("a\\b//c/./file.txt"));
    EXPECT_TRUE(tovik::File::exists("a/b/c"));
    EXPECT_TRUE(tovik::create_directories_for_file(dir.file("x/y/file.txt")));
    EXPECT_TRUE(tovik::File::exists(dir.file("x/y").c_str()));
    kiln_test::write_file(dir.file("plain"), "");
    EXPECT_FALSE(tovik::create_directories_for_file("plain/sub/file.txt"));
}

TEST(DirectoryTest, RemoveTreeWithReadOnlyFile) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("tree/a/b.txt"), "b");
    kiln_test::write_file(dir.file("tree/ro.txt"), "r");
    ASSERT_EQ(::chmod(dir.file("tree/ro.txt").c_str(), 0444), 0);
    // The tree goes although ro.txt has no write permission. A second call fails because nothing
    // is left, and an empty path is refused.
    EXPECT_TRUE(tovik::remove_directory_tree(dir.file("tree/")));
    EXPECT_FALSE(tovik::File::exists(dir.file("tree").c_str()));
    EXPECT_FALSE(tovik::remove_directory_tree(dir.file("tree")));
    EXPECT_FALSE(tovik::remove_directory_tree(""));
}

TEST(DirectoryTest, ListingFiltersEntries) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("levels/one.xml"), "");
    kiln_test::write_file(dir.file("levels/Two.XML"), "");
    kiln_test::write_file(dir.file("levels/notes.txt"), "");
    kiln_test::write_file(dir.file("levels/sub/x.xml"), "");

    auto names = [](const tovik::Directory& listing) {
        std::vector<std::string> out;
        for (const tovik::DirectoryEntry& e : listing) out.push_back(e.name);
        std::sort(out.begin(), out.end());
        return out;
    };
    // The pattern ignores case, and x.xml is absent because the listing does not descend into sub.
    EXPECT_EQ(names(tovik::Directory(dir.file("levels/*.xml"), tovik::Directory::files)),
              (std::vector<std::string>{"Two.XML", "one.xml"}));
    // The pattern *.* also matches sub, which has no dot, and the . and .. entries count as
    // directories.
    EXPECT_EQ(names(tovik::Directory(dir.file("levels/*.*"), tovik::Directory::directories)),
              (std::vector<std::string>{".", "..", "sub"}));
    tovik::Directory none(dir.file("levels/*.png"));
    EXPECT_TRUE(none.begin() == none.end());

    tovik::Directory one(dir.file("levels/one.*"), tovik::Directory::files);
    auto it = one.begin();
    ASSERT_TRUE(it != one.end());
    EXPECT_EQ(it->path(), dir.file("levels/one.xml"));
    EXPECT_EQ(it->attributes & tovik::DirectoryEntry::directory, 0u);
}

// Digits run 0-9 then a-z, so 35 is z and 36 is 10; padding fills to six places. 2176782336 is 36
// to the sixth, which takes seven digits, and the expected name holds the first six.
TEST(OpenTest, UniqueNamesAreBase36) {
    struct Case {
        unsigned first;
        bool pad;
        const char* name;
    } cases[] = {{1, false, "log_1.txt"}, {35, false, "log_z.txt"}, {36, false, "log_10.txt"},
                 {35, true, "log_00000z.txt"}, {2176782336u, false, "log_100000.txt"}};
    for (const Case& c : cases) {
        kiln_test::TempDir dir;
        tovik::File file;
        EXPECT_TRUE(tovik::create_unique_file(file, dir.path(), "log_", "", c.pad, c.first, ".txt",
                                              ios_base::out | ios_base::trunc));
        EXPECT_TRUE(tovik::File::exists(dir.file(c.name).c_str())) << c.name;
    }
}

// The blocks build on each other: the first leaves "run 2" in game.log and "run 1" in
// game.prev.log, and the later ones check that these survive.
TEST(OpenTest, RotationKeepsPreviousAndFallsToNumberedNames) {
    kiln_test::TempDir dir;
    const std::string log = dir.file("game.log");
    const auto mode = ios_base::out | ios_base::trunc;
    {
        kiln_test::write_file(log, "run 1");
        tovik::File file;
        ASSERT_TRUE(tovik::open_rotating_file(file, log, mode));
        EXPECT_EQ(kiln_test::read_file(dir.file("game.prev.log")), "run 1");
        file.write("run 2", 5);
    }
    {
        // The previous log is held open: it is neither replaced nor emptied.
        tovik::File holder;
        ASSERT_TRUE(holder.open(dir.file("game.prev.log"), ios_base::out | ios_base::app));
        tovik::File file;
        // With game.prev.log held, game.log cannot take its place, so a numbered name is used and
        // "run 2" is not truncated.
        ASSERT_TRUE(tovik::open_rotating_file(file, log, mode));
        EXPECT_TRUE(tovik::File::exists(dir.file("game_1.log").c_str()));
        EXPECT_EQ(kiln_test::read_file(log), "run 2");
        EXPECT_EQ(kiln_test::read_file(dir.file("game.prev.log")), "run 1");
    }
    {
        // The log itself is held open by another writer.
        tovik::File holder;
        ASSERT_TRUE(holder.open(log, ios_base::out | ios_base::app));
        // Both stay open together and so need different names; game_2.log must exist once the
        // second is open.
        tovik::File first, second;
        ASSERT_TRUE(tovik::open_rotating_file(first, log, mode));
        ASSERT_TRUE(tovik::open_rotating_file(second, log, mode));
        EXPECT_TRUE(tovik::File::exists(dir.file("game_2.log").c_str()));
        EXPECT_EQ(kiln_test::read_file(log), "run 2");
    }
    tovik::File reader;
    EXPECT_FALSE(tovik::open_rotating_file(reader, dir.file("none.log.ini"), ios_base::in));
}

// Folders offered to refuse_and_record, in call order. The list outlives a call, so it is cleared
// before each search.
std::vector<std::string> g_tried;
// Refusing each attempt drives the search through its whole list without opening a file.
bool refuse_and_record(tovik::File&, std::string_view folder, std::string_view, std::string_view,
                       std::ios_base::openmode) {
    g_tried.emplace_back(folder);
    return false;
}

TEST(OpenTest, FallbackFoldersIncludeAnExistingApplicationDataFolder) {
    kiln_test::TempDir data;
    kiln_test::ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
    kiln_test::write_file(data.file("game/keep.txt"), "");  // the folder is there already

    tovik::PathString module, temp;
    ASSERT_TRUE(tovik::module_file_name(module));
    ASSERT_TRUE(tovik::temp_directory(temp));
    const std::string program = module.str().substr(0, module.find_last_of("\\/") + 1);

    tovik::File file;
    g_tried.clear();
    EXPECT_FALSE(tovik::open_file_with_fallbacks(file, "missing/game.log", ios_base::out | ios_base::trunc,
                                                 &refuse_and_record));
    // The closing separator of data.path() is dropped because the search joins "game" with a
    // backslash.
    const std::string appdata = data.path().substr(0, data.path().size() - 1) + "\\game";
    // A write tries the requested folder, then the program's, the application data folder, the
    // temporary one and the current one.
    EXPECT_EQ(g_tried, (std::vector<std::string>{"missing", program, appdata, temp.str(), ".\\"}));

    g_tried.clear();
    // A read is offered the requested folder and no fallback, even though the same folders are
    // available.
    EXPECT_FALSE(tovik::open_file_with_fallbacks(file, "missing/game.ini", ios_base::in, &refuse_and_record));
    EXPECT_EQ(g_tried, (std::vector<std::string>{"missing"}));
}

}  // namespace
