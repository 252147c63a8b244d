/*
 * Runs the Windows-style search, delete and time calls against real files in a temporary folder.
 * The pattern tests go through one helper that walks a search from first match to close and
 * returns the names in the order they came, so they fix the order as well as the matches. A second
 * test walks the search itself to see attributes and sizes, then deletes what it made. The time
 * test needs no files.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using kiln_test::ScopedCwd;
using kiln_test::TempDir;
using kiln_test::write_file;

// An empty result stands both for a pattern with no match and for a folder that is not there. The
// first call already fills data, so its name is stored before the next one is asked for.
std::vector<std::string> find_names(const std::string& pattern) {
    std::vector<std::string> names;
    platform::WIN32_FIND_DATAA data;
    platform::HANDLE h = platform::FindFirstFileA(pattern, &data);
    if (h == platform::INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (platform::FindNextFileA(h, &data));
    platform::FindClose(h);
    return names;
}

TEST(FindFirstFile, WildcardsMatchWithoutCase) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    for (const char* f : {"Data/a.PNG", "Data/b.png", "Data/ab.txt", "Data/noext", "Data/Sub/c.png"}) write_file(dir.file(f), "x");
    const struct {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"data\\*.png", {"a.PNG", "b.png"}},
        {"DATA/*.*", {".", "..", "Sub", "a.PNG", "ab.txt", "b.png", "noext"}},
        {"data/?.png", {"a.PNG", "b.png"}},
        {"data/a*", {"a.PNG", "ab.txt"}},
        {"data/NOEXT", {"noext"}},
        {"data\\sub\\*.png", {"c.png"}},
        {"data/*.jpg", {}},
        {"missing/*", {}},
    };
    // The lists compare in order: "Sub" comes before "a.PNG" because 'S' (0x53) sorts below 'a'
    // (0x61). "*.*" also has to match "noext", which has no dot.
    for (const auto& c : cases) EXPECT_EQ(find_names(c.pattern), c.names) << c.pattern;
}

TEST(FindFirstFile, ReportsKindsSizesAndLinks) {
    TempDir dir;
    write_file(dir.file("f.bin"), "12345");
    ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(dir.file("d").c_str(), dir.file("link").c_str()), 0);
    platform::WIN32_FIND_DATAA data;
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    platform::HANDLE h = platform::FindFirstFileA(dir.path() + "*", &data);
    ASSERT_NE(h, platform::INVALID_HANDLE_VALUE);
    do {
        seen.emplace_back(data.cFileName, data.dwFileAttributes);
        if (std::string(data.cFileName) == "f.bin") {
            EXPECT_EQ(data.nFileSizeLow, 5u);
        }
    } while (platform::FindNextFileA(h, &data));
    EXPECT_TRUE(platform::FindClose(h));
    using P = std::pair<std::string, std::uint32_t>;
    // The link carries the directory bit of its target besides its own reparse bit.
    EXPECT_EQ(seen, (std::vector<P>{{".", platform::FILE_ATTRIBUTE_DIRECTORY},
                                    {"..", platform::FILE_ATTRIBUTE_DIRECTORY},
                                    {"d", platform::FILE_ATTRIBUTE_DIRECTORY},
                                    {"f.bin", platform::FILE_ATTRIBUTE_NORMAL},
                                    {"link", platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_REPARSE_POINT}}));
    // Deleting the link leaves its target, which _rmdir still finds two lines down.
    EXPECT_TRUE(platform::DeleteFileA(dir.file("link")));
    EXPECT_FALSE(platform::DeleteFileA(dir.file("d")));  // folders are not files
    EXPECT_EQ(platform::_rmdir(dir.file("d")), 0);
}

TEST(FileTime, UnixTimesConvert) {
    const platform::FILETIME epoch = platform::filetime_from_unix(0);
    // FILETIME counts 100 ns steps from 1601, and 1970 lies 11644473600 seconds later.
    EXPECT_EQ(std::uint64_t{epoch.dwHighDateTime} << 32 | epoch.dwLowDateTime, 116444736000000000ull);
    // This lies before 1601, so the result is held at zero instead of wrapping.
    const platform::FILETIME before = platform::filetime_from_unix(-20000000000LL);
    EXPECT_EQ(before.dwLowDateTime | before.dwHighDateTime, 0u);
}

}  // namespace
