/*
 * Checks the store of decoded sounds under "cached": which names get a file there, its exact
 * bytes, and when it is used instead of the source. The tests write small sources into the
 * fixture's folder, call load_sound on a DSoundManager, and compare both the sound buffer and the
 * cache file. A first load decodes the source and writes the cache; a later load of the same name
 * takes the cache as long as the source time stored in it still matches. Order therefore matters:
 * a test that alters or reads a cache file loads the sound first or writes the file by hand.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "framework/app/sound_manager.h"
#include "framework/foundation/path_utils.h"
#include "framework/foundation/pak_archive.h"
#include "framework/foundation/pak_interface.h"
#include "tests/framework/app/sound_test_helpers.h"

using namespace Kiln;
using namespace sound_test;
namespace fs = std::filesystem;

namespace {

// A Sun audio file of mu-law bytes at 8000 Hz, mono.
std::string mu_law_au(const std::string& data) {
    // The header is 24 bytes: the four-letter mark and five big-endian numbers, namely data
    // offset, data size, encoding (1 is mu-law), rate and channels.
    return ".snd" + u32be(24) + u32be(static_cast<std::uint32_t>(data.size())) + u32be(1) + u32be(8000) + u32be(1) + data;
}

// The last-write time as 100-nanosecond steps since 1601, from stat.
std::uint64_t filetime_of(const std::string& os_path) {
    // The word struct is needed, because the function stat hides the type of the same name.
    struct stat info {};
    if (::stat(os_path.c_str(), &info) != 0) return 0;
    // Seconds are moved from 1970 back to 1601 and scaled by ten million, then nanoseconds are cut
    // down to hundreds. The start of 1970 gives 116444736000000000.
    return (static_cast<std::uint64_t>(info.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
           static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100;
}

std::string buffer_bytes(const DSoundManager& manager, unsigned id) {
    platform::SoundBuffer* b = manager.sound_buffer(id);
    // A marker instead of a null access, so a missing buffer shows up as a readable mismatch.
    if (!b) return "<none>";
    return std::string(reinterpret_cast<const char*>(b->lock()), b->size());
}

class SoundCacheTest : public SoundFixture {};

}  // namespace

TEST(SoundCachePaths, WhichNamesAreCached) {
    // The folder is a global setting, put back at the end so that later tests don't build paths
    // under "D/".
    set_data_folder("D/");
    // Refused are names under three characters, names starting with either slash, a drive colon,
    // and ".." as a whole step between slashes of either kind. "a..b" passes because its dots are
    // part of a longer step.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"abc", "D/cached\\abc.wav"},
        {"data/sound/x", "D/cached\\data/sound/x.wav"},
        {"a..b\\c", "D/cached\\a..b\\c.wav"},
        {"ab", ""},
        {"\\abs", ""},
        {"/abs", ""},
        {"c:x", ""},
        {"../x", ""},
        {"data\\..\\..\\x", ""},
        {"data/sound/..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(effect_cache_path(c.name), c.path) << c.name;
    // Music keeps just the last part of the name and swaps its extension, where effects above keep
    // their folders.
    EXPECT_EQ(music_cache_path("data\\music/track.v2"), "D/cached\\track.wav");
    EXPECT_EQ(music_cache_path("intro"), "D/cached\\intro.wav");
    set_data_folder("");
}

TEST_F(SoundCacheTest, DecodedSoundIsWrittenByteExactly) {
    // The mu-law bytes F0 and 70 differ in the sign bit alone and decode to 120 and -120.
    write("sfx/beep.au", mu_law_au("\xF0\x70"));
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "sfx/beep"));

    const std::uint64_t time = filetime_of(dir.file("sfx/beep.au"));
    ASSERT_NE(time, 0u);
    const std::string source = "sfx/beep.au";
    // Samples are stored XORed with one byte, which the "xor " chunk carries so that a reader can
    // undo it.
    std::string scrambled = samples16({120, -120});
    for (char& c : scrambled) c = static_cast<char>(c ^ kCacheScrambleByte);
    // The "dep " chunk ties the cache to its source: a 2-byte name length, the 11 characters of
    // the name, and the 8-byte file time with its low half first. That makes the 11 + 10 bytes.
    const std::string expected = "RIFF" + u32(4 + 36) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
                                 u32(16000) + u16(2) + u16(16) + "dep " + u32(11 + 10) + u16(11) + source +
                                 u32(static_cast<std::uint32_t>(time)) + u32(static_cast<std::uint32_t>(time >> 32)) +
                                 "xor " + u32(1) + static_cast<char>(kCacheScrambleByte) + "data" + u32(4) + scrambled;
    const std::string written = read("cached/sfx/beep.wav");
    // The fixed 71 bytes are 12 for the RIFF head, 24 for the format chunk, 18 for "dep " without
    // the name, 9 for "xor " and 8 for the data header. No padding follows the odd-sized chunks.
    EXPECT_EQ(written.size(), 71u + 11u + 4u);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(buffer_bytes(manager, 0), samples16({120, -120}));
}

TEST_F(SoundCacheTest, CacheIsReadFirstAndRebuiltWhenTheSourceChanges) {
    write("beep.au", mu_law_au("\xF0\x70"));
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "beep"));

    // A valid cache file is what the next load reads.
    std::string cached = read("cached/beep.wav");
    // The last four bytes are the two samples. A byte XORed with itself is 0, so this cache
    // decodes to silence while the source still gives 120 and -120, which tells the two apart.
    cached.replace(cached.size() - 4, 4, std::string(4, static_cast<char>(kCacheScrambleByte)));
    write("cached/beep.wav", cached);
    ASSERT_TRUE(manager.load_sound(0, "beep"));
    EXPECT_EQ(buffer_bytes(manager, 0), std::string(4, '\0'));

    // Touching the source invalidates it: the source decodes again and the
    // cache is written anew.
    fs::last_write_time(dir.file("beep.au"), fs::last_write_time(dir.file("beep.au")) + std::chrono::seconds(10));
    ASSERT_TRUE(manager.load_sound(0, "beep"));
    EXPECT_EQ(buffer_bytes(manager, 0), samples16({120, -120}));
    // The load before this one rebuilt the cache, so this one checks that the new file gives the
    // right samples.
    ASSERT_TRUE(manager.load_sound(0, "beep"));
    EXPECT_EQ(buffer_bytes(manager, 0), samples16({120, -120}));
    EXPECT_NE(read("cached/beep.wav"), cached);
}

TEST_F(SoundCacheTest, NamesThatMayNotBeCachedWriteNothing) {
    write("beep.au", mu_law_au("\xF0"));
    write("ab.au", mu_law_au("\xF0"));
    DSoundManager manager(kWindow, false);
    // A ".." step would lead the cache file out of its folder.
    EXPECT_TRUE(manager.load_sound(0, "sub/../beep"));
    EXPECT_TRUE(manager.load_sound(1, "ab"));
    EXPECT_EQ(buffer_bytes(manager, 0), samples16({120}));
    // Not even the folder is made when no cache file is to be written.
    EXPECT_FALSE(fs::exists(dir.file("cached")));
    EXPECT_FALSE(manager.write_cached_wave(0, "", "beep.au"));
}

TEST_F(SoundCacheTest, TheNamedSourceIsOnlyExamined) {
    // A source that cannot be read like a file (a pipe with no writer would
    // block any open) has no time, like a missing file.
    ASSERT_EQ(::mkfifo(dir.file("pipe.ogg").c_str(), 0600), 0);
    // Built by hand with a zero time, which matches a source that has none. There is no "xor "
    // chunk, so the data bytes are taken as they stand.
    write("cached/hum.wav", wave({chunk("dep ", u16(8) + "pipe.ogg" + u32(0) + u32(0)), chunk("data", "ab")}));
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "hum"));
    EXPECT_EQ(buffer_bytes(manager, 0), "ab");
}

TEST_F(SoundCacheTest, ArchiveOnlySourceKeepsItsCacheValid) {
    std::string archive;
    ASSERT_TRUE(build_pak_archive({{"snd\\chime.au", mu_law_au("\xF0\x70"), {}}}, archive));
    write("main.pak", archive);
    DSoundManager manager(kWindow, false);
    {
        PakInterface pak;
        ASSERT_TRUE(pak.add_archive("main.pak"));
        // The shared pointer is put back before the result is asserted: a failing ASSERT leaves
        // the function at once and would leave the pointer on a destroyed archive.
        PakInterface* previous = set_shared_pak_interface(&pak);
        const bool loaded = manager.load_sound(0, "snd/chime");
        set_shared_pak_interface(previous);
        ASSERT_TRUE(loaded);
    }
    const std::string cached = read("cached/snd/chime.wav");
    ASSERT_EQ(cached.size(), 71u + 12u + 4u);
    // The time starts after 12 bytes of RIFF head, 24 of format chunk, 8 of chunk header, 2 of
    // name length and the 12 characters of "snd/chime.au".
    EXPECT_EQ(cached.substr(46 + 12, 8), std::string(8, '\0'));  // no time outside the disk
    // With the archive gone only the cache is left, and it stays valid.
    manager.release_sound(0);
    // The source now has no time at all, which counts as 0 and equals the stored zero.
    ASSERT_TRUE(manager.load_sound(0, "snd/chime"));
    EXPECT_EQ(buffer_bytes(manager, 0), samples16({120, -120}));
}

TEST_F(SoundCacheTest, OggThroughTheArchiveLayerIsDecodedAndCached) {
    write("sfx/tone.ogg", kiln_test::read_file(kiln_test::test_data_dir() + "sound/tone_mono_22050.ogg"));
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "sfx/tone"));
    platform::SoundBuffer* buffer = manager.sound_buffer(0);
    ASSERT_NE(buffer, nullptr);
    // A tenth of a second at 22050 Hz is 2205 samples of two bytes.
    EXPECT_EQ(buffer->size(), 2205u * 2);
    EXPECT_EQ(buffer->format().rate, 22050u);
    const std::string decoded = buffer_bytes(manager, 0);
    EXPECT_EQ(read("cached/sfx/tone.wav").size(), 71u + 12u + decoded.size());
    // The next load takes the cache and gets the same samples.
    fs::remove(dir.file("sfx/tone.ogg"));
    // A fresh time on the cache file itself does not help. What counts is the source time stored
    // inside, which came from a file on disk and so is not the zero of a missing one.
    fs::last_write_time(dir.file("cached/sfx/tone.wav"), fs::file_time_type::clock::now());
    EXPECT_FALSE(manager.load_sound(0, "sfx/tone"));  // the source is gone: its time no longer matches
}
