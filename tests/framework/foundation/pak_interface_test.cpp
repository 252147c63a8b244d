/*
 * Exercises reading files through packed archives, with the disk as the fallback. Most tests pack
 * a temporary folder into an archive, add it to an interface and open names through it. A lookup
 * turns the name into an upper-case key with backslashes; a plain read mode gets the matching
 * entry, while other modes and unmatched names go to the disk. Archives come from the real writer
 * or are put together byte by byte, the latter to get unusual or damaged headers. Towards the end
 * come the free functions, which go through the one published interface, and the writer itself.
 */
#include "framework/foundation/pak_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/pak_archive.h"
#include "platform/paths.h"
#include "tests/support/test_support.h"

namespace {

using kiln_test::read_file;
using kiln_test::ScopedCwd;
using kiln_test::TempDir;
using kiln_test::write_file;

// Reads from the current position, not from the start. With an item size of 1 the result is a byte
// count, so a short last read is kept whole.
std::string read_all(PakInterface& pak, ArchiveFileHandle* h) {
    std::string out;
    char buf[7];  // small on purpose: several reads per entry
    std::size_t n;
    while ((n = pak.read(buf, 1, sizeof buf, h)) > 0) out.append(buf, n);
    return out;
}

std::string archive_bytes(const std::vector<PakArchiveFile>& files) {
    std::string bytes;
    EXPECT_TRUE(build_pak_archive(files, bytes));
    return bytes;
}

// A working folder holding "main.pak" packed from a source folder, and an
// interface of its own (the process's interface is left alone).
class PakTest : public ::testing::Test {
protected:
    PakTest() : cwd(dir.path()) {}

    // The source files are written outside the working folder, so a later read finds these names
    // in the archive alone unless a test also writes them to disk. A failed assertion leaves only
    // this helper, not the test that called it.
    void pack(const std::vector<std::pair<std::string, std::string>>& files, const std::string& archive = "main.pak") {
        TempDir src;
        for (const auto& [name, data] : files) write_file(src.file(name), data);
        std::string error;
        ASSERT_TRUE(write_pak_archive_from_folder(src.path(), dir.file(archive), &error)) << error;
    }

    std::string open_and_read(std::string_view name, std::string_view mode = "rb") {
        ArchiveFileHandle* h = pak.open(name, mode);
        if (!h) return "<null>";
        std::string data = read_all(pak, h);
        pak.close(h);
        return data;
    }

    // The order of these members matters: cwd is built from dir, and on the way out the interface
    // goes first, then cwd, then dir.
    TempDir dir;
    ScopedCwd cwd;
    PakInterface pak;
};

TEST_F(PakTest, EverySpellingOfAPathFindsTheSameEntry) {
    pack({{"data/images/Hero.png", "hero"}});
    ASSERT_TRUE(pak.add_archive("main.pak"));
    const std::string absolute = platform::current_folder() + "data/images/hero.png";
    const std::string found[] = {
        "data\\images\\Hero.png", "data/images/hero.png", "DATA\\IMAGES\\HERO.PNG", "data//images\\\\hero.png",
        "data\\x\\..\\images\\hero.png", "data/x/../images/hero.png", "x\\..\\data\\images\\hero.png", absolute,
        "/" + absolute.substr(1) /* doubled leading separator is not the working folder */,
    };
    for (std::size_t i = 0; i + 1 < std::size(found); ++i) {
        const ArchiveEntry* e = pak.find_entry(found[i]);
        ASSERT_NE(e, nullptr) << found[i];
        EXPECT_EQ(e->name, "data\\images\\Hero.png");
        EXPECT_EQ(open_and_read(found[i], "r"), "hero") << found[i];
    }
    // Spellings that are not the stored form: a kept ".\", a single dot step,
    // a ".." that climbs out of the folder, or a key beyond 255 bytes.
    const std::string not_found[] = {
        ".\\data\\images\\hero.png", "data\\.\\images\\hero.png", "data\\images\\..\\..\\hero.png",
        "data\\images\\hero.png.", std::string(300, 'x') + "\\data\\images\\hero.png",
    };
    for (const std::string& p : not_found) {
        EXPECT_EQ(pak.find_entry(p), nullptr) << p;
        EXPECT_EQ(pak.open(p, "rb"), nullptr) << p;
    }
}

TEST_F(PakTest, NormalisedKeys) {
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"a/b\\c.txt", "A\\B\\C.TXT"},       {"a///b", "A\\B"},      {"a\\..\\b", "B"},
        {"a\\b\\..\\..\\c", "C"},             {"..\\a", "..\\A"},     {".\\a", ".\\A"},
        {"a\\..b\\c", "A\\..B\\C"},           {"a\\b\\..", "A\\"},    {"", ""},
        // The second ".." finds nothing left to remove.
        {"a\\..\\..\\b", "B"},          {"a\\..\\..\\..\\b\\c", "B\\C"},
    };
    for (const auto& c : cases) EXPECT_EQ(pak_normalize_path(c.path).value_or("<none>"), c.key) << c.path;
    // The limit of 255 bytes is also the longest name that the one-byte length in an archive
    // record can give.
    EXPECT_FALSE(pak_normalize_path(std::string(256, 'a')).has_value());
    EXPECT_TRUE(pak_normalize_path(std::string(255, 'a')).has_value());
}

TEST_F(PakTest, ReadModesUseTheArchiveOtherModesTheDisk) {
    pack({{"level.xml", "packed"}});
    ASSERT_TRUE(pak.add_archive("main.pak"));
    // The two texts differ, so the content read tells which source it came from.
    write_file(dir.file("level.xml"), "on disk");
    for (const char* mode : {"r", "rb", "rt", "RB"}) EXPECT_EQ(open_and_read("level.xml", mode), "packed") << mode;
    EXPECT_EQ(open_and_read("level.xml", "r+"), "on disk");

    ArchiveFileHandle* w = pak.open("new.txt", "w");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->in_archive());
    std::fputs("written", w->file);
    pak.close(w);
    EXPECT_EQ(read_file(dir.file("new.txt")), "written");
    // A name that is not archived is read from the disk, through the resolver.
    EXPECT_EQ(open_and_read("NEW.TXT"), "written");
    EXPECT_EQ(pak.open("missing.txt", "rb"), nullptr);
}

TEST_F(PakTest, LaterArchiveWinsForTheSameName) {
    pack({{"data/a.txt", "first"}, {"data/only_first.txt", "1"}}, "one.pak");
    pack({{"data/A.TXT", "second"}}, "two.pak");
    ASSERT_TRUE(pak.add_archive("one.pak"));
    ASSERT_TRUE(pak.add_archive("two.pak"));
    // Both spellings have the key DATA\A.TXT, so the second archive takes over that one entry and
    // leaves the rest of the first in place.
    EXPECT_EQ(open_and_read("data/a.txt"), "second");
    EXPECT_EQ(pak.find_entry("data/a.txt")->name, "data\\A.TXT");
    EXPECT_EQ(open_and_read("data/only_first.txt"), "1");
}

TEST_F(PakTest, ArchiveFileTimeAndSizeAreKept) {
    // Built in memory instead of from a folder, so that the file time can be chosen; its low half
    // is given first.
    std::vector<PakArchiveFile> files = {{"x.bin", std::string(5, 'z'), {0x11223344u, 0x01D00000u}}};
    write_file(dir.file("main.pak"), archive_bytes(files));
    ASSERT_TRUE(pak.add_archive("main.pak"));
    const ArchiveEntry* e = pak.find_entry("x.bin");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size, 5u);
    EXPECT_EQ(e->file_time.dwLowDateTime, 0x11223344u);
    EXPECT_EQ(e->file_time.dwHighDateTime, 0x01D00000u);
}

// Builds raw header bytes (before scrambling).
struct RawArchive {
    // The layout is a signature, a version, then for each entry a zero byte, the name length, the
    // name, the size and two more 32-bit numbers, left at zero here. A byte of 0x80 ends the list,
    // and the data of the entries follows.
    std::string bytes;
    RawArchive& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    RawArchive& u8(std::uint8_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    RawArchive& record(const std::string& name, std::uint32_t size) {
        u8(0).u8(static_cast<std::uint8_t>(name.size()));
        bytes += name;
        return u32(size).u32(0).u32(0);
    }
    std::string scrambled() const {
        std::string s = bytes;
        pak_scramble(s);
        return s;
    }
};

TEST_F(PakTest, CorruptArchivesAreRefusedAndFilesComeFromTheDisk) {
    const std::string good = archive_bytes({{"data\\a.txt", "archived", {}}, {"data\\b.txt", "more", {}}});
    // The signature fills bytes 0 to 3 and the version bytes 4 to 7, so a bit flipped at index 0
    // or 4 is aimed at just one of them.
    std::string bad_signature = good;
    bad_signature[0] ^= 1;
    std::string bad_version = good;
    bad_version[4] ^= 1;
    // The cut to 14 bytes leaves the 8 leading bytes, the zero byte, a name length of 10 and the
    // first 4 letters of the name. In the overflow case 0xFFFFFFF0 + 0x20 is 0x100000010, which 32
    // bits would cut to 0x10, small enough to seem to fit in the 32 bytes behind the header.
    // Running pak_scramble() over a finished archive undoes the scrambling.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"bad signature", bad_signature},
        {"bad version", bad_version},
        {"not scrambled", [] { std::string s = archive_bytes({{"data\\a.txt", "x", {}}}); pak_scramble(s); return s; }()},
        {"last entry runs past the end", good.substr(0, good.size() - 1)},
        {"header cut inside a record", good.substr(0, 14)},
        {"sizes overflow 32 bits",
         RawArchive().u32(kPakSignature).u32(0).record("data\\a.txt", 0xFFFFFFF0u).record("data\\b.txt", 0x20).u8(0x80)
             .scrambled() + std::string(0x20, 'q')},
        {"size beyond the file", RawArchive().u32(kPakSignature).u32(0).record("data\\a.txt", 0xFFFFFFFFu).u8(0x80)
                                     .scrambled()},
    };
    write_file(dir.file("data/a.txt"), "from disk");
    for (const auto& c : cases) {
        PakInterface fresh;
        write_file(dir.file("main.pak"), c.bytes);
        EXPECT_FALSE(fresh.add_archive("main.pak")) << c.what;
        EXPECT_EQ(fresh.find_entry("data/b.txt"), nullptr) << c.what;
        ArchiveFileHandle* h = fresh.open("data/a.txt", "rb");
        ASSERT_NE(h, nullptr) << c.what;
        // Some of these archives hold a sound record for data/a.txt, so getting it from the disk
        // shows that a refused archive leaves no entries behind.
        EXPECT_FALSE(h->in_archive()) << c.what;
        fresh.close(h);
    }
    EXPECT_FALSE(pak.add_archive("no_such.pak"));
}

TEST_F(PakTest, HeaderWithoutEndMarkEndsTheRecordsAndKeepsEmptyEntries) {
    // Records that run to the end of the file with no end mark: entries of
    // size 0 lie inside the file and are kept.
    write_file(dir.file("main.pak"), RawArchive().u32(kPakSignature).u32(0).record("empty.txt", 0).scrambled());
    ASSERT_TRUE(pak.add_archive("main.pak"));
    EXPECT_EQ(open_and_read("empty.txt"), "");
}

TEST_F(PakTest, ArchivePathIsTakenAsGiven) {
    pack({{"a.txt", "x"}}, "sub/main.pak");
    EXPECT_FALSE(pak.add_archive("sub/main.pak"));   // the header lookup misses the archive's own entry
    EXPECT_FALSE(pak.add_archive("sub\\\\main.pak"));
    EXPECT_EQ(pak.find_entry("a.txt"), nullptr);
    // Of the three spellings this one works, with a single backslash. Case does not matter, since
    // SUB reaches the folder sub.
    EXPECT_TRUE(pak.add_archive("SUB\\main.pak"));
    EXPECT_EQ(open_and_read("a.txt"), "x");
}

TEST_F(PakTest, SeekTellAndReadOnAnEntry) {
    pack({{"ten.bin", "0123456789"}});
    ASSERT_TRUE(pak.add_archive("main.pak"));
    ArchiveFileHandle* h = pak.open("ten.bin", "rb");
    ASSERT_NE(h, nullptr);
    // Each step starts where the one before ended: 4, then 3 further is 7, then 20 back stops at
    // 0. Positions are held between 0 and 10. From SEEK_END the offset counts backwards, unlike
    // fseek(), so 3 gives 7 and -3 stops at 10. LONG_MAX and LONG_MIN check that adding the offset
    // does not overflow.
    const struct {
        long offset;
        int origin;
        long position;
    } seeks[] = {
        {0, SEEK_END, 10}, {-5, SEEK_SET, 0}, {50, SEEK_SET, 10}, {4, SEEK_SET, 4}, {3, SEEK_CUR, 7},
        {-20, SEEK_CUR, 0}, {3, SEEK_END, 7}, {-3, SEEK_END, 10}, {2, 9, 10}, {LONG_MAX, SEEK_CUR, 10},
        {LONG_MIN, SEEK_CUR, 0},
    };
    for (const auto& s : seeks) {
        EXPECT_EQ(pak.seek(h, s.offset, s.origin), 0);
        EXPECT_EQ(pak.tell(h), s.position) << s.offset << " from " << s.origin;
    }
    std::uint32_t words[3] = {};
    pak.seek(h, 0, SEEK_SET);
    EXPECT_EQ(pak.read(words, 4, 3, h), 2u);  // 10 bytes: two whole words and half of one
    EXPECT_EQ(pak.tell(h), 10);
    EXPECT_EQ(std::memcmp(words, "0123456789", 10), 0);
    EXPECT_NE(pak.at_end(h), 0);
    EXPECT_EQ(pak.read(words, 4, 3, h), 0u);
    pak.seek(h, 8, SEEK_SET);
    EXPECT_EQ(pak.at_end(h), 0);
    EXPECT_EQ(pak.read(words, 0, 3, h), 0u);
    // The product would wrap round to 1 in size_t. No whole item is read, so the count is 0, yet
    // the position still moves from 8 to the end.
    EXPECT_EQ(pak.read(words, SIZE_MAX, SIZE_MAX, h), 0u);  // no overflow in size * count
    EXPECT_EQ(pak.tell(h), 10);
    pak.close(h);
}

TEST_F(PakTest, CarriageReturnsAreDroppedByCharacterAndLineReads) {
    pack({{"crlf.txt", "a\r\nb"}, {"cr_end.txt", "x\r\r"}});
    ASSERT_TRUE(pak.add_archive("main.pak"));
    ArchiveFileHandle* h = pak.open("crlf.txt", "rb");
    std::vector<int> chars;
    for (int c; (c = pak.get_char(h)) != EOF;) chars.push_back(c);
    EXPECT_EQ(chars, (std::vector<int>{'a', '\n', 'b'}));
    EXPECT_EQ(pak.get_char(h), EOF);
    // read() keeps them.
    pak.seek(h, 0, SEEK_SET);
    EXPECT_EQ(read_all(pak, h), "a\r\nb");
    // unget steps back one stored byte, whatever character is passed.
    EXPECT_EQ(pak.unget_char('z', h), 'z');
    EXPECT_EQ(pak.get_char(h), 'b');

    pak.seek(h, 0, SEEK_SET);
    char line[16];
    ASSERT_EQ(pak.get_line(line, sizeof line, h), line);
    EXPECT_STREQ(line, "a\n");
    ASSERT_EQ(pak.get_line(line, sizeof line, h), line);
    EXPECT_STREQ(line, "b");
    EXPECT_EQ(pak.get_line(line, sizeof line, h), nullptr);
    pak.close(h);

    h = pak.open("cr_end.txt", "r");
    ASSERT_EQ(pak.get_line(line, sizeof line, h), line);
    // The carriage returns after x are used up by this call, so the next one finds the end and
    // returns null instead of an empty line.
    EXPECT_STREQ(line, "x");
    EXPECT_EQ(pak.get_line(line, sizeof line, h), nullptr);
    pak.close(h);
}

TEST_F(PakTest, GetLineNeverWritesPastItsCount) {
    pack({{"long.txt", "abcdef\nxy"}});
    ASSERT_TRUE(pak.add_archive("main.pak"));
    ArchiveFileHandle* h = pak.open("long.txt", "rb");
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(pak.get_line(buf, 0, h), nullptr);
    EXPECT_EQ(buf[0], '#');
    // A count of 1 has room for the terminator alone, so nothing is taken from the entry and the
    // position stays 0.
    EXPECT_EQ(pak.get_line(buf, 1, h), buf);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '#');
    EXPECT_EQ(pak.tell(h), 0);
    // Four bytes hold three characters and the terminator. The next call goes on at d and stops
    // after the newline, short of its 8.
    EXPECT_EQ(pak.get_line(buf, 4, h), buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '#');
    EXPECT_EQ(pak.get_line(buf, 8, h), buf);
    EXPECT_STREQ(buf, "def\n");
    pak.close(h);
}

TEST_F(PakTest, WideCharactersAreLittleEndianUnits) {
    // The length 7 is given because the text holds zero bytes. It makes three units and one odd
    // byte: 41 00, 0D 00, 10 04, 0A.
    pack({{"wide.txt", std::string("A\0\r\0\x10\x04\n", 7)}});
    ASSERT_TRUE(pak.add_archive("main.pak"));
    ArchiveFileHandle* h = pak.open("wide.txt", "rb");
    EXPECT_EQ(pak.get_wide_char(h), 0x0041);
    EXPECT_EQ(pak.get_wide_char(h), 0x0410);  // 0x000D skipped
    EXPECT_EQ(pak.get_wide_char(h), 0xFFFF);  // one byte left: the end
    EXPECT_EQ(pak.open_wide(L"wide.txt", L"rb"), nullptr);
    wchar_t wbuf[4] = {L'q'};
    EXPECT_EQ(pak.get_wide_line(wbuf, 4, h), wbuf);
    EXPECT_EQ(wbuf[0], L'q');
    pak.close(h);
}

std::vector<std::string> find_all(PakInterface& pak, const std::string& pattern) {
    std::vector<std::string> names;
    platform::WIN32_FIND_DATAA data;
    platform::HANDLE h = pak.find_first(pattern, &data);
    if (h == platform::INVALID_HANDLE_VALUE) return names;
    // find_first() has already filled in the first match, so its name is taken before find_next()
    // is asked for another.
    do names.push_back(data.cFileName);
    while (pak.find_next(h, &data));
    EXPECT_TRUE(pak.find_close(h));
    return names;
}

TEST_F(PakTest, FindReportsArchiveMatchesInKeyOrderThenDiskMatches) {
    pack({{"data/b.png", "bb"}, {"data/A.png", "a"}, {"data/sub/c.png", "c"}, {"data/d.jpg", "d"},
          {"other/e.png", "e"}});
    ASSERT_TRUE(pak.add_archive("main.pak"));
    write_file(dir.file("data/disk.png"), "x");
    write_file(dir.file("data/disk.txt"), "x");
    // In the archive a "*" also spans folders, so data\sub\c.png matches, and it is reported
    // without its folder.
    EXPECT_EQ(find_all(pak, "DATA\\*.PNG"), (std::vector<std::string>{"A.png", "b.png", "c.png", "disk.png"}));
    EXPECT_EQ(find_all(pak, "data/*.png"), find_all(pak, "DATA\\*.PNG"));
    // The order follows the whole upper-case key, so DATA\D.JPG comes before DATA\SUB\C.PNG. The
    // "." and ".." come from the disk search.
    EXPECT_EQ(find_all(pak, "data\\*.*"),
              (std::vector<std::string>{"A.png", "b.png", "d.jpg", "c.png", ".", "..", "disk.png", "disk.txt"}));
    // Without a "*" no archive entry matches; the disk is still searched.
    EXPECT_EQ(find_all(pak, "data\\b.png"), std::vector<std::string>{});
    EXPECT_EQ(find_all(pak, "data\\disk.png"), std::vector<std::string>{"disk.png"});
    EXPECT_EQ(find_all(pak, "nothing\\*.png"), std::vector<std::string>{});

    platform::WIN32_FIND_DATAA data;
    platform::HANDLE h = pak.find_first("data\\b*", &data);
    ASSERT_NE(h, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 2u);
    EXPECT_EQ(data.dwFileAttributes, 0u);
    pak.find_close(h);
}

TEST_F(PakTest, WithoutASharedInterfaceFilesGoThroughTheRuntime) {
    write_file(dir.file("plain.txt"), "ab\r\ncd");
    // This has to come before local is made further down, because an interface takes the published
    // place when that place is empty.
    PakInterface* previous = set_shared_pak_interface(nullptr);
    {
        ArchiveFileHandle* h = pak_open_file("PLAIN.TXT", "rb");
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(h->in_archive());
        EXPECT_EQ(pak_get_char(h), 'a');
        EXPECT_EQ(pak_unget_char(h, 'a'), 'a');
        char line[16];
        // The character put back is read again first. The carriage return stays in the line here,
        // while get_line() on an archive entry drops it.
        EXPECT_STREQ(pak_get_line(line, sizeof line, h), "ab\r\n");
        EXPECT_EQ(pak_seek(h, 1, SEEK_SET), 0);
        EXPECT_EQ(pak_tell(h), 1);
        char two[2];
        EXPECT_EQ(pak_read(two, 1, 2, h), 2u);
        EXPECT_EQ(pak_at_end(h), 0);
        EXPECT_EQ(pak_close_file(h), 0);
        EXPECT_EQ(pak_read_whole_file("plain.txt").value_or("<none>"), "ab\r\ncd");
        EXPECT_FALSE(pak_read_whole_file("missing.txt").has_value());
    }
    // An interface made while none is published becomes the published one,
    // until it goes.
    {
        PakInterface local;
        EXPECT_EQ(shared_pak_interface(), &local);
        pack({{"plain.txt", "packed"}});
        ASSERT_TRUE(local.add_archive("main.pak"));
        EXPECT_EQ(pak_read_whole_file("plain.txt").value_or("<none>"), "packed");
    }
    EXPECT_EQ(shared_pak_interface(), nullptr);
    // PakProcess below expects a published interface, so the earlier one is put back.
    set_shared_pak_interface(previous);
}

TEST(PakProcess, ProcessInterfaceExistsBeforeMain) { EXPECT_NE(shared_pak_interface(), nullptr); }

TEST(PakWriter, RejectsNamesTheFormatCannotHold) {
    std::string out;
    std::string error;
    // A length of 256 does not fit in the one-byte field of a record; 255 is the largest that
    // does.
    EXPECT_FALSE(build_pak_archive({{std::string(256, 'n'), "", {}}}, out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(build_pak_archive({{"", "", {}}}, out, &error));
    EXPECT_TRUE(build_pak_archive({{std::string(255, 'n'), "", {}}}, out, &error));
}

TEST(PakWriter, FolderNamesAreRelativeWithBackslashesAndLinksAreSkipped) {
    TempDir src, outside;
    write_file(src.file("b/c.txt"), "c");
    write_file(src.file("a.txt"), "a");
    write_file(outside.file("secret.txt"), "s");
    // Were the link followed, secret.txt would turn up among the names and the comparison below
    // would fail.
    ASSERT_EQ(::symlink(outside.path().c_str(), src.file("link").c_str()), 0);
    std::vector<PakArchiveFile> files;
    ASSERT_TRUE(collect_pak_files(src.path(), files));
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b\\c.txt"}));
    EXPECT_FALSE(collect_pak_files(src.file("none"), files));
}

}  // namespace
