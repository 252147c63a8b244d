#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "framework/app/music_builtin_libraries.h"
#include "framework/app/music_interface.h"
#include "framework/app/sound_manager.h"
#include "tests/framework/app/sound_test_helpers.h"
#include "tests/framework/app/tracker_module.h"

using namespace Kiln;
using namespace sound_test;
namespace fs = std::filesystem;

namespace {

std::string tone_wave(std::int16_t value = 10000, int frames = 8) {
    std::string data;
    for (int i = 0; i < frames; ++i) data += samples16({value});
    return wave({fmt(1, 44100, 16), chunk("data", data)});
}

// Library loading that can hide libraries or entry points, and fatal errors
// that throw instead of ending the test run.
class MusicTest : public SoundFixture {
protected:
    MusicTest() {
        set_fatal_library_error_handler([](const std::string& text) { throw std::runtime_error(text); });
    }
    ~MusicTest() override {
        set_fatal_library_error_handler(nullptr);
        set_library_loader(nullptr);
    }

    // Entry points replaced by name (null hides one), or no library at all.
    void patch(std::map<std::string, void*> replaced, bool whole_library = false) {
        set_library_loader([replaced, whole_library](std::string_view file) -> std::unique_ptr<ProgramLibrary> {
            if (whole_library) return nullptr;
            struct Patched : ProgramLibrary {
                std::unique_ptr<ProgramLibrary> inner;
                std::map<std::string, void*> replaced;
                void* find(std::string_view name) const override {
                    auto it = replaced.find(std::string(name));
                    return it != replaced.end() ? it->second : inner->find(name);
                }
            };
            auto p = std::make_unique<Patched>();
            p->inner = builtin_program_library(file);
            p->replaced = replaced;
            return p;
        });
    }
    void hide(const std::set<std::string>& names, bool whole_library = false) {
        std::map<std::string, void*> hidden;
        for (const std::string& n : names) hidden[n] = nullptr;
        patch(hidden, whole_library);
    }

    static std::string fatal_text(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "<no error>";
    }
};

int updates_until_still(MusicInterface& music, const MusicFade* fade) {
    int n = 0;
    while (fade->fade_step != 0.0 && n < 10000) {
        music.update();
        ++n;
    }
    return n;
}

}  // namespace

TEST(MusicFadeStep, StopsAtTheCapOrAtSilence) {
    const struct {
        double volume, step, cap;
        bool stop;
        double volume_after;
        double step_after;
        bool stops;
    } cases[] = {
        {0.5, 0.25, 1.0, false, 0.75, 0.25, false},
        {0.9, 0.25, 1.0, false, 1.0, 0.0, false},   // past the cap: held there
        {1.0, 0.0, 1.0, false, 1.0, 0.0, false},    // at rest
        {0.1, -0.25, 1.0, true, 0.0, 0.0, true},    // below 0 with the stop flag
        {0.1, -0.25, 1.0, false, 0.0, 0.0, false},
        {0.25, -0.25, 1.0, true, 0.0, -0.25, false},  // exactly 0 is not below it yet
    };
    for (const auto& c : cases) {
        MusicFade f;
        f.volume = c.volume;
        f.fade_step = c.step;
        f.volume_cap = c.cap;
        f.stop_when_silent = c.stop;
        EXPECT_EQ(advance_fade(f), c.stops) << c.volume << " " << c.step;
        EXPECT_DOUBLE_EQ(f.volume, c.volume_after);
        EXPECT_DOUBLE_EQ(f.fade_step, c.step_after);
    }
}

TEST_F(MusicTest, BassStreamsFadeAndPlayThroughTheMixer) {
    write("music/track.wav", tone_wave());
    BassMusicInterface music(kWindow);
    ASSERT_TRUE(music.load_music(1, "music/track.wav"));
    const auto* e = music.entry(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->volume, 0.0);

    // A fade-in at 0.01 a step takes 100 updates from silence to the cap.
    music.fade_in(1, 0, 0.01, true);
    EXPECT_TRUE(music.is_playing(1));
    EXPECT_EQ(updates_until_still(music, e), 100);
    EXPECT_EQ(e->volume, 1.0);

    // The global volume scales what is heard: half of 10000.
    music.set_volume(0.5);
    std::vector<std::int16_t> out = device->render(1);
    EXPECT_EQ(out[0], 5000);

    // A lower cap lowers the volume at once; playing starts at the cap.
    music.set_song_max_volume(1, 0.25);
    EXPECT_EQ(e->volume, 0.25);
    music.set_song_volume(1, 0.1);
    music.play_music(1, 0, true);
    EXPECT_EQ(e->volume, 0.25);
    // A fade-in starts where the volume is.
    music.set_song_volume(1, 0.1);
    music.fade_in(1, 0, 0.01, true);
    EXPECT_EQ(e->volume, 0.1);

    // Played once, the stream ends by itself.
    device->render(100);
    EXPECT_FALSE(music.is_playing(1));
}

TEST_F(MusicTest, BassFadeOutAtSilenceKeepsPlayingAndStopWorks) {
    write("a.ogg", tone_wave());
    BassMusicInterface music(kWindow);
    ASSERT_TRUE(music.load_music(4, "a.ogg"));
    music.play_music(4, 0, false);
    music.set_song_volume(4, 0.0);  // playing, silent, not fading
    music.fade_out(4, true, 0.01);
    music.update();
    EXPECT_TRUE(music.is_playing(4));
    EXPECT_EQ(music.entry(4)->fade_step, 0.0);

    // From full volume a fade-out with stop ends in the stopped state.
    music.play_music(4, 0, false);
    music.fade_out(4, true, 0.5);
    for (int i = 0; i < 3; ++i) music.update();
    EXPECT_FALSE(music.is_playing(4));

    music.play_music(4, 0, false);
    music.pause_all_music();
    EXPECT_FALSE(music.is_playing(4));
    music.resume_all_music();
    EXPECT_TRUE(music.is_playing(4));
    music.stop_all_music();
    EXPECT_FALSE(music.is_playing(4));
    EXPECT_EQ(music.entry(4)->volume, 0.0);
}

TEST_F(MusicTest, BassStreamsAndModulesByExtension) {
    const std::string module = tracker_test::module_file();
    const struct {
        const char* path;
        std::string bytes;  // empty: no file
        bool loads;
    } cases[] = {
        {"t1.wav", tone_wave(), true},         {"t2.OGG", tone_wave(), true},  {"t3.Mp3", tone_wave(), true},
        {"t4.mod", module, true},              {"t5.XM", module, true},         {"t6.it", "not a module", false},
        {"t7.s3m", module.substr(0, 40), false}, {"t8", "", false},            {"missing.ogg", "", false},
    };
    BassMusicInterface music(kWindow);
    int id = 0;
    for (const auto& c : cases) {
        if (!c.bytes.empty()) write(c.path, c.bytes);
        EXPECT_EQ(music.load_music(id, c.path), c.loads) << c.path;
        EXPECT_EQ(music.entry(id) != nullptr, c.loads) << c.path;
        ++id;
    }
    // A real Ogg Vorbis track plays as a stream.
    write("real.ogg", kiln_test::read_file(kiln_test::test_data_dir() + "sound/tone_mono_22050.ogg"));
    ASSERT_TRUE(music.load_music(100, "real.ogg"));
    music.play_music(100, 0, true);
    EXPECT_TRUE(music.is_playing(100));
    device->render(4410);  // 0.1 s at the source rate is 4410 output frames
    EXPECT_FALSE(music.is_playing(100));
}

// A tracker module plays through the mixer, loops when asked, and starts
// from the order asked for.
TEST_F(MusicTest, BassModulesPlayFromAnOrderAndLoop) {
    write("song.mod", tracker_test::module_file(2));
    BassMusicInterface music(kWindow);
    ASSERT_TRUE(music.load_music(1, "song.mod"));
    music.play_music(1, 0, false);
    ASSERT_TRUE(music.is_playing(1));
    std::vector<std::int16_t> out = device->render(4410);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v > 1000 || v < -1000; }));
    // A pattern of 64 rows at speed 6 and 125 BPM lasts 7.68 s, the song
    // 15.36 s; a loop goes on playing past the end.
    device->render(44100 * 16);
    EXPECT_TRUE(music.is_playing(1));

    music.play_music(1, 1, true);
    device->render(44100 * 7);
    EXPECT_TRUE(music.is_playing(1));
    device->render(44100 * 1);
    EXPECT_FALSE(music.is_playing(1)) << "played once from the second order, it ends after one pattern";
}

TEST_F(MusicTest, BassSecondLoadUnderAnIdKeepsTheFirstAndLeaksNothing) {
    write("a.wav", tone_wave(1000));
    write("b.wav", tone_wave(2000));
    {
        BassMusicInterface music(kWindow);
        ASSERT_TRUE(music.load_music(1, "a.wav"));
        const BassHandle first = music.entry(1)->stream;
        EXPECT_TRUE(music.load_music(1, "b.wav"));
        EXPECT_EQ(music.entry(1)->stream, first);
        EXPECT_EQ(bass_channel_count(), 1u);
        music.play_music(1, 0, true);
        EXPECT_EQ(device->render(1)[0], 1000);
        music.unload_music(1);
        EXPECT_EQ(music.entry(1), nullptr);
        EXPECT_EQ(bass_channel_count(), 0u);
        EXPECT_FALSE(music.is_playing(1));
    }
    EXPECT_EQ(device->mixer().playing_count(), 0u);
}

TEST_F(MusicTest, FmodSamplesFadeAndOnlyTheLowestIdFadesOutWithAll) {
    write("cached/theme.wav", tone_wave());
    write("cached/other.wav", tone_wave());
    DSoundManager manager(kWindow, true);  // starts the library
    FModMusicInterface music(kWindow);
    ASSERT_TRUE(music.load_sample(7, "music/theme", false));
    ASSERT_TRUE(music.load_sample(3, "other", false));
    EXPECT_FALSE(music.load_music(9, "music/theme.mod"));  // no such module

    music.play_music(3, 0, true);
    music.play_music(7, 0, true);
    EXPECT_TRUE(music.is_playing(3));
    music.fade_out_all(true, 0.5);
    EXPECT_EQ(music.entry(7)->fade_step, 0.0);
    for (int i = 0; i < 3; ++i) music.update();
    EXPECT_FALSE(music.is_playing(3));
    EXPECT_TRUE(music.is_playing(7));

    // At volume 0 a fade-out with stop still stops at the next update.
    music.stop_music(7);
    music.fade_in(7, 0, 0.01, true);
    EXPECT_TRUE(music.is_playing(7));
    music.fade_out(7, true, 0.01);
    music.update();
    EXPECT_FALSE(music.is_playing(7));

    // The global volume is applied on top of each sample's volume.
    music.set_volume(0.5);
    music.play_music(7, 0, true);
    EXPECT_EQ(device->render(1)[0], 5000);
}

TEST_F(MusicTest, FmodSampleCacheMakesOnlyItsFolder) {
    DSoundManager manager(kWindow, true);
    FModMusicInterface music(kWindow);
    EXPECT_FALSE(music.load_sample(1, "music/absent", true));
    EXPECT_TRUE(fs::is_directory(dir.file("cached")));
    EXPECT_FALSE(fs::exists(dir.file("cached/absent.wav")));
    // Joining needs both parts; the one that loaded is freed again.
    write("cached/half.wav", tone_wave());
    EXPECT_FALSE(music.load_joined_sample(2, "half", "absent", true));
    EXPECT_EQ(fmod_sample_count(), 0u);
    write("cached/rest.wav", tone_wave(-5, 4));
    ASSERT_TRUE(music.load_joined_sample(2, "half", "rest", true));
    music.play_music(2, 0, false);
    std::vector<std::int16_t> out = device->render(13);
    EXPECT_EQ(out[2 * 7], 10000);
    EXPECT_EQ(out[2 * 8], -5);
    EXPECT_EQ(out[2 * 12], 10000);  // joined samples loop as one
}

TEST(MusicCacheFile, PlainWaveBytes) {
    kiln_test::TempDir dir;
    const std::string data = samples16({1, 2, 3});
    ASSERT_TRUE(write_plain_wave_file(dir.file("m.wav"), {1, 22050, 16},
                                      reinterpret_cast<const std::uint8_t*>(data.data()), 6));
    EXPECT_EQ(kiln_test::read_file(dir.file("m.wav")), wave({fmt(1, 22050, 16), chunk("data", data)}));
    EXPECT_EQ(kiln_test::read_file(dir.file("m.wav")).size(), 44u + 6u);
}

TEST_F(MusicTest, SilentInterfaceDoesNothing) {
    write("a.wav", tone_wave());
    MusicInterface music;
    EXPECT_FALSE(music.load_music(1, "a.wav"));
    music.play_music(1, 0, false);
    music.fade_in(1, 0, 0.1, false);
    music.update();
    EXPECT_FALSE(music.is_playing(1));
    EXPECT_EQ(device->mixer().playing_count(), 0u);
}

TEST_F(MusicTest, MissingLibrariesAndEntryPointsAreFatal) {
    hide({}, true);
    EXPECT_EQ(fatal_text([] { BassMusicInterface music(kWindow); }), "Can't find bass.dll.");
    EXPECT_EQ(fatal_text([] { FModMusicInterface music(kWindow); }), "Can't find fmod.dll.");

    hide({"BASS_ChannelPlay", "_FSOUND_Init@12"});
    EXPECT_EQ(fatal_text([] { BassMusicInterface music(kWindow); }), "BASS_ChannelPlay function not found in bass.dll");
    EXPECT_EQ(fatal_text([] { DSoundManager manager(kWindow, true); }),
              "\"_FSOUND_Init@12\" function not found in fmod.dll");

    hide({"BASS_SetGlobalVolumes", "BASS_SetVolume"});
    EXPECT_EQ(fatal_text([] { BassMusicInterface music(kWindow); }),
              "Neither BASS_SetGlobalVolumes or BASS_SetVolume found in bass.dll");

    // Optional entry points may be missing; the libraries load again after
    // the failures above.
    hide({"BASS_PluginLoad", "BASS_GetConfig"});
    EXPECT_EQ(fatal_text([] { BassMusicInterface music(kWindow); }), "<no error>");
    set_library_loader(nullptr);
    EXPECT_EQ(fatal_text([] { FModMusicInterface music(kWindow); }), "<no error>");
}

namespace {

std::vector<bool> g_looping_asked;
FMusicModule* fake_load_song(const char*) { return reinterpret_cast<FMusicModule*>(0x10); }
bool record_looping(FMusicModule*, bool looping) {
    g_looping_asked.push_back(looping);
    return true;
}

}  // namespace

TEST_F(MusicTest, FmodModulePlayedOnceDoesNotLoop) {
    // Modules are not decoded here; a stand-in library answers for one.
    patch({{"_FMUSIC_LoadSong@4", reinterpret_cast<void*>(&fake_load_song)},
           {"_FMUSIC_SetLooping@8", reinterpret_cast<void*>(&record_looping)}});
    g_looping_asked.clear();
    FModMusicInterface music(kWindow);
    ASSERT_TRUE(music.load_music(1, "song.xm"));
    music.play_music(1, 0, true);
    music.fade_in(1, -1, 0.1, false);
    EXPECT_EQ(g_looping_asked, (std::vector<bool>{false, true}));
}

namespace {

TEST_F(MusicTest, FmodModulesPlayThroughTheMixer) {
    write("song.it", tracker_test::module_file(2));
    write("junk.xm", "not a module");
    DSoundManager manager(kWindow, true);  // starts the library
    FModMusicInterface music(kWindow);
    EXPECT_FALSE(music.load_music(2, "junk.xm"));
    ASSERT_TRUE(music.load_music(1, "song.it"));
    music.play_music(1, 1, true);
    ASSERT_TRUE(music.is_playing(1));
    const std::vector<std::int16_t> out = device->render(4410);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v > 1000 || v < -1000; }));
    // Played once from the second order: one pattern of 7.68 s.
    device->render(44100 * 7);
    EXPECT_TRUE(music.is_playing(1));
    device->render(44100 * 1);
    EXPECT_FALSE(music.is_playing(1));
}

}  // namespace
