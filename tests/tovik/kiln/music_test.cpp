/*
 * Checks how a playlist file becomes a list of tracks and how the playlist walks through them.
 * Most tests run on a fixture that installs a sound front with a recording music interface, writes
 * a list file into a temporary working folder, then loads and plays it. Nothing sounds there: a
 * test ends a track by clearing its playing flag, and the next update is expected to notice and
 * move on. The sound front is a global pointer, so whoever sets it also puts the earlier one back.
 * The last tests use the plain music interface and the program's own music files.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "framework/app/sound_decode.h"
#include "framework/app/sound_front.h"
#include "framework/foundation/pak_archive.h"
#include "framework/foundation/pak_interface.h"
#include "platform/crt_rand.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/music.h"
#include "tovik/kiln/sound.h"

namespace {

using namespace tovik::kiln;

// Records what the playlist asks of the music interface; a test ends a
// track by marking it silent.
class RecordingMusic final : public Kiln::MusicInterface {
public:
    struct Music {
        std::string path;
        bool loaded = false;
        bool playing = false;
        bool unloaded = false;
        double fade_in = 0.0;
        double fade_out = 0.0;
    };

    bool load_music(int id, const std::string& path) override {
        music[id].path = path;
        // An empty path counts as a failed load, which lets a blank line in a list stand for a
        // track that cannot be played.
        music[id].loaded = !path.empty();
        return music[id].loaded;
    }
    void fade_in(int id, int offset, double speed, bool no_loop) override {
        EXPECT_EQ(offset, 0);
        EXPECT_TRUE(no_loop);
        music[id].fade_in = speed;
        // A track that did not load never starts, so it looks ended at the next update. Its path
        // is still recorded as started.
        music[id].playing = music[id].loaded;
        started.push_back(music[id].path);
    }
    void fade_out(int id, bool stop_when_silent, double speed) override {
        EXPECT_TRUE(stop_when_silent);
        music[id].fade_out = speed;
    }
    void unload_music(int id) override { music[id].unloaded = true; }
    // The count check comes first because operator[] would add an entry for an id that was never
    // loaded.
    bool is_playing(int id) override { return music.count(id) != 0 && music[id].playing; }

    std::map<int, Music> music;
    std::vector<std::string> started;
};

class PlaylistTest : public ::testing::Test {
protected:
    PlaylistTest() : cwd(dir.path()) {
        auto owned = std::make_unique<RecordingMusic>();
        // The front takes ownership below, so this plain pointer is only valid while the front
        // keeps its sound objects.
        music = owned.get();
        // A sound manager without a device: the sound output exists.
        front.set_sound_objects(std::make_unique<Kiln::DSoundManager>(nullptr, false), std::move(owned));
        previous = set_sound_front(&front);
    }
    // Runs before the members are destroyed, so the global pointer never refers to a front that is
    // gone.
    ~PlaylistTest() override { set_sound_front(previous); }

    void write(const std::string& relative, const std::string& bytes) { kiln_test::write_file(dir.file(relative), bytes); }

    // Must stay above cwd, which is built from its path. Members are destroyed in reverse order,
    // so cwd also ends while the folder object still exists.
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd;
    Kiln::SoundFront front;
    Kiln::SoundFront* previous = nullptr;
    RecordingMusic* music = nullptr;
};

TEST_F(PlaylistTest, LinesBecomeTracksWhateverTheirEnds) {
    const struct {
        const char* text;
        std::vector<std::string> tracks;
    } cases[] = {
        {"a.ogg\nb.ogg\n", {"a.ogg", "b.ogg"}},
        {"a.ogg\r\nb.ogg\r\n", {"a.ogg", "b.ogg"}},
        {"a.ogg\nb.ogg", {"a.ogg", "b.ogg"}},
        {"a.ogg\n\n", {"a.ogg", ""}},
        {"a.ogg\n\nb", {"a.ogg", "", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        write("list.txt", c.text);
        MusicPlaylist playlist;
        // A line break ends an entry and does not separate two. So "a.ogg\n\n" gives a second,
        // empty track, a last line without a break still counts, and an empty file loads
        // successfully with no tracks.
        ASSERT_TRUE(playlist.load("list.txt"));
        EXPECT_EQ(playlist.tracks(), c.tracks) << c.text;
        EXPECT_EQ(playlist.file(), "list.txt");
    }
}

TEST_F(PlaylistTest, LongLinesAreCutInto1023ByteEntries) {
    write("list.txt", std::string(2500, 'x') + "\n");
    MusicPlaylist playlist;
    ASSERT_TRUE(playlist.load("list.txt"));
    ASSERT_EQ(playlist.tracks().size(), 3u);
    EXPECT_EQ(playlist.tracks()[0].size(), 1023u);
    EXPECT_EQ(playlist.tracks()[1].size(), 1023u);
    // 2500 = 1023 + 1023 + 454. The line break adds neither a byte to the last piece nor an entry
    // of its own.
    EXPECT_EQ(playlist.tracks()[2].size(), 454u);
}

TEST_F(PlaylistTest, MissingFileKeepsTheTracksAndThePlayback) {
    write("list.txt", "a\nb\n");
    MusicPlaylist playlist;
    ASSERT_TRUE(playlist.load("list.txt"));
    playlist.play();
    // A failed load must leave everything as it was: the tracks, the remembered file name, the
    // position and the track that is playing.
    EXPECT_FALSE(playlist.load("missing.txt"));
    EXPECT_EQ(playlist.tracks(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(playlist.file(), "list.txt");
    EXPECT_EQ(playlist.current_index(), 0);
    EXPECT_TRUE(music->is_playing(playlist.current_music()));
}

TEST_F(PlaylistTest, SequentialOrderWrapsAndRestartsAfterStop) {
    write("list.txt", "a\nb\nc\n");
    MusicPlaylist playlist;
    playlist.set_fade_in_speed(0.01);
    playlist.set_fade_out_speed(0.02);
    ASSERT_TRUE(playlist.load("list.txt"));
    playlist.play();
    std::vector<int> order{playlist.current_index()};
    // Each pass silences the current track and lets update follow it: 0 to 1, 1 to 2, and 2 back
    // to 0.
    for (int i = 0; i < 3; ++i) {
        const int ended = playlist.current_music();
        music->music[ended].playing = false;
        playlist.update();
        order.push_back(playlist.current_index());
        // A track that ended is followed with a fade-in only.
        EXPECT_DOUBLE_EQ(music->music[playlist.current_music()].fade_in, 0.01);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));

    playlist.stop();
    EXPECT_EQ(playlist.current_index(), -1);
    playlist.update();
    EXPECT_EQ(playlist.current_index(), -1) << "no track while stopped";
    playlist.play();
    // The list stood at index 0 when it was stopped. Playing again gives 0 and not 1, so a stop
    // forgets the position.
    EXPECT_EQ(playlist.current_index(), 0);
}

TEST_F(PlaylistTest, SwitchingListsFadesTheOldTrackWhileTheNewOneFadesIn) {
    write("one.txt", "old\n");
    write("two.txt", "new\n");
    MusicPlaylist playlist;
    playlist.set_fade_out_speed(0.05);
    ASSERT_TRUE(playlist.load("one.txt"));
    playlist.play();
    // Taken before the stop, because afterwards the playlist no longer names this track as its
    // current one.
    const int old_track = playlist.current_music();

    playlist.stop();
    // Loading a new list must not disturb the track of the old one, which is still fading and is
    // tracked by its id alone.
    ASSERT_TRUE(playlist.load("two.txt"));
    playlist.play();
    EXPECT_DOUBLE_EQ(music->music[old_track].fade_out, 0.05);
    EXPECT_TRUE(music->is_playing(old_track)) << "still fading";
    EXPECT_EQ(music->music[playlist.current_music()].path, "new");
    EXPECT_EQ(playlist.fading(), (std::list<int>{old_track}));

    // With the old track still sounding, this update must leave it loaded. Only the update after
    // it falls silent may unload it and drop it from the fading list.
    playlist.update();
    EXPECT_FALSE(music->music[old_track].unloaded);
    music->music[old_track].playing = false;
    playlist.update();
    EXPECT_TRUE(music->music[old_track].unloaded) << "unloaded once silent";
    EXPECT_TRUE(playlist.fading().empty());
}

TEST_F(PlaylistTest, EmptyEntryFailsToLoadAndTheNextOneFollows) {
    write("list.txt", "a\n\n");
    MusicPlaylist playlist;
    ASSERT_TRUE(playlist.load("list.txt"));
    playlist.play();
    music->music[playlist.current_music()].playing = false;
    // Index 1 is the blank line. It becomes current although its load fails, and since it never
    // plays, the next update takes it as ended and wraps to 0.
    playlist.update();
    EXPECT_EQ(playlist.current_index(), 1);
    playlist.update();
    EXPECT_EQ(playlist.current_index(), 0);
}

TEST_F(PlaylistTest, RandomOrderUsesTheCrtRand) {
    write("list.txt", "a\nb\nc\nd\ne\n");
    MusicPlaylist playlist;
    playlist.set_random(MusicPlaylist::random_order);
    ASSERT_TRUE(playlist.load("list.txt"));
    platform::crt_srand(7);
    std::vector<int> expected;
    // One number is drawn for each track started, by play as well as by update, so one play and
    // five updates use six. Any extra draw in the playlist would shift the rest of the order.
    for (int i = 0; i < 6; ++i) expected.push_back(platform::crt_rand() % 5);
    platform::crt_srand(7);
    std::vector<int> order;
    playlist.play();
    order.push_back(playlist.current_index());
    for (int i = 0; i < 5; ++i) {
        music->music[playlist.current_music()].playing = false;
        playlist.update();
        order.push_back(playlist.current_index());
    }
    EXPECT_EQ(order, expected);
}

// A demo decides when a track ended: a recorded end moves on although the
// device still plays, a track that ended on the device plays on while the
// demo says it has not, and the game's random numbers are drawn only then.
TEST_F(PlaylistTest, TheEndOfATrackCanBeDecidedByTheCaller) {
    write("list.txt", "a\nb\nc\n");
    MusicPlaylist playlist;
    playlist.set_random(MusicPlaylist::random_order);
    ASSERT_TRUE(playlist.load("list.txt"));
    platform::crt_srand(3);
    playlist.play();
    const int first = playlist.current_music();
    // Taken after play, which has already drawn a number for the first track.
    const std::uint32_t state = platform::crt_rand_state();

    music->music[first].playing = false;
    // The callback receives the device's answer by reference and may overwrite it; the playlist
    // acts on the value it leaves.
    playlist.update([](bool& ended) { ended = false; });
    EXPECT_EQ(playlist.current_music(), first) << "the demo says it plays on";
    EXPECT_EQ(platform::crt_rand_state(), state) << "no random number drawn";

    music->music[first].playing = true;
    bool asked = false;
    playlist.update([&](bool& ended) {
        EXPECT_FALSE(ended) << "the device's answer is handed over";
        asked = true;
        ended = true;
    });
    EXPECT_TRUE(asked);
    // The ids are compared and not the indexes, because a random pick may land on the same index
    // again.
    EXPECT_NE(playlist.current_music(), first) << "the demo's end moves on";
    EXPECT_NE(platform::crt_rand_state(), state);
}

TEST_F(PlaylistTest, PlaylistIsReadFromTheArchive) {
    const std::string archive = "music.pak";
    std::string bytes;
    // The entry is stored with backslashes and asked for with forward slashes below, so the lookup
    // has to accept either form.
    ASSERT_TRUE(build_pak_archive({{"Data\\Music\\inside.txt", "x.ogg\r\ny.ogg\r\n", {}}}, bytes));
    write(archive, bytes);
    PakInterface pak;
    PakInterface* before = set_shared_pak_interface(&pak);
    ASSERT_TRUE(pak.add_archive(archive));
    MusicPlaylist playlist;
    EXPECT_TRUE(playlist.load("Data/Music/inside.txt"));
    // Put back before the local archive object goes out of scope. The tracks are compared
    // afterwards, as the playlist holds its own list.
    set_shared_pak_interface(before);
    EXPECT_EQ(playlist.tracks(), (std::vector<std::string>{"x.ogg", "y.ogg"}));
}

TEST(PlaylistSilent, NothingPlaysOnTheSilentMusicInterface) {
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd(dir.path());
    kiln_test::write_file(dir.file("list.txt"), "a\nb\n");
    Kiln::SoundFront front;
    front.set_sound_objects(std::make_unique<Kiln::DSoundManager>(nullptr, false),
                            std::make_unique<Kiln::MusicInterface>());
    Kiln::SoundFront* previous = set_sound_front(&front);
    MusicPlaylist playlist;
    ASSERT_TRUE(playlist.load("list.txt"));
    playlist.play();
    // No track ever counts as playing here, so the playlist may move on at every update. The test
    // only asks that the index stays valid.
    for (int i = 0; i < 4; ++i) playlist.update();
    EXPECT_GE(playlist.current_index(), 0);
    EXPECT_FALSE(is_music_playing(playlist.current_music()));
    playlist.stop();
    set_sound_front(previous);
    EXPECT_EQ(load_music("a"), -1) << "no music interface without a sound front";
}

TEST(GameMusic, ThePlaylistBesideTheProgramNamesTracksThatDecode) {
    kiln_test::ScopedCwd cwd(KILN_PROGRAM_DIR);
    MusicPlaylist playlist;
    ASSERT_TRUE(playlist.load("Data/Music/playlist.txt"));
    ASSERT_EQ(playlist.tracks().size(), 2u);
    for (const std::string& track : playlist.tracks()) {
        const std::string bytes = kiln_test::read_file(std::string(KILN_PROGRAM_DIR) + "/" + track);
        Kiln::PcmSound sound;
        ASSERT_TRUE(Kiln::decode_sound_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), sound))
            << track;
        EXPECT_EQ(sound.format.channels, 1) << track;
        // 22050 two-byte samples are 44100 bytes, taken as one second of the single channel
        // checked above.
        EXPECT_GT(sound.bytes.size(), 22050u * 2u) << track << " plays over a second";
    }
}

}  // namespace
