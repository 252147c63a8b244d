/*
 * Plays and stops sounds by path and id, and sets volumes, through whichever sound front is
 * currently installed. The fixture installs a front with its own sound manager, and the tests
 * write small wave files, play them and look at the returned ids, the number of remembered sounds
 * or the files on disk. The installed front and the remembered sounds are shared by the whole
 * process. For that reason the earlier front is put back at the end, and a test compares counts
 * with one taken at its start or empties the list first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "framework/app/sound_front.h"
#include "platform/paths.h"
#include "tests/framework/app/sound_test_helpers.h"
#include "tovik/kiln/sound.h"

namespace {

using namespace tovik::kiln;
using namespace sound_test;

// Any non-null pointer will do as the window here; nothing in these tests reads through it.
void* const kWindow = reinterpret_cast<void*>(1);

// The parts add up to 12 bytes of header, 8 + 18 for the format and 12 for the data, 50 in all.
// The format is mono, 16 bits at 22050 Hz, hence 22050 * 2 = 44100 bytes per second, and the four
// data bytes are two silent samples. Files are compared with this byte for byte.
const std::string kPlaceholder = "RIFF" + u32(50) + "WAVE" + "fmt " + u32(18) + u16(1) + u16(1) + u32(22050) +
                                 u32(44100) + u16(2) + u16(16) + u16(18) + "data" + u32(4) + u32(0);

// A sound front with the sound manager on the null audio device, installed
// for the helpers.
class SoundHelperTest : public SoundFixture {
protected:
    SoundHelperTest() {
        front.set_sound_objects(std::make_unique<Kiln::DSoundManager>(kWindow, false),
                                std::make_unique<Kiln::MusicInterface>());
        previous = set_sound_front(&front);
    }
    // The sounds are stopped while this front is still installed and alive; the members are
    // destroyed only after this body has run.
    ~SoundHelperTest() override {
        for (int id : ids) stop_sound(id);
        set_sound_front(previous);
    }

    // Records the id so that the destructor can stop the sound. An id of 0 means that nothing was
    // started and is not kept. Sounds started with play_sound directly are not recorded.
    int play(std::string_view path, bool looping) {
        const int id = play_sound(path, looping);
        if (id != 0) ids.push_back(id);
        return id;
    }

    Kiln::SoundFront front;
    Kiln::SoundFront* previous = nullptr;
    std::vector<int> ids;
};

TEST_F(SoundHelperTest, PlaceholderHasItsFiftyBytesAndIsNeverWrittenOver) {
    ASSERT_EQ(kPlaceholder.size(), 50u);
    write_empty_wave_file("data/sound/new.wav");
    EXPECT_EQ(read("data/sound/new.wav"), kPlaceholder);

    // The content is not a wave file at all: that a file exists is enough to keep it from being
    // replaced.
    write("data/sound/kept.wav", "mine");
    write_empty_wave_file("data/sound/kept.wav");
    EXPECT_EQ(read("data/sound/kept.wav"), "mine");
}

TEST_F(SoundHelperTest, MissingSoundLeavesAPlaceholderThatPlaysNextTime) {
    // The first request finds no file, returns 0 and leaves a placeholder with the extension .wav,
    // although .ogg was asked for. The same request then finds that file and gets a real id.
    EXPECT_EQ(play_sound("data/sound/x.ogg", false), 0);
    EXPECT_EQ(read("data/sound/x.wav"), kPlaceholder);
    EXPECT_FALSE(std::filesystem::exists(dir.file("data\\sound\\x.wav"))) << "no name with a backslash";

    EXPECT_NE(play("data/sound/x.ogg", false), 0);
}

TEST_F(SoundHelperTest, PlaceholdersStayInsideTheDataFolder) {
    // What counts is where the path ends up once its dots are resolved: "data/x/../../a.wav"
    // climbs back out of "data" and is outside. Letter case and the kind of slash do not matter,
    // and the folder itself is not inside itself.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"data/sound/a.wav", true},   {"Data\\Sound\\a.wav", true}, {"data/../a.wav", false},
        {"../data/a.wav", false},     {"data/x/../../a.wav", false}, {"sound/a.wav", false},
        {"data", false},              {"/tmp/data/a.wav", false},   {"./data/./a.wav", true},
    };
    for (const auto& c : cases) EXPECT_EQ(lies_inside_data_folder(c.path), c.inside) << c.path;
    EXPECT_TRUE(lies_inside_data_folder(platform::current_folder() + "data/a.wav"));

    // Both sounds are missing and would resolve outside the data folder, so the calls return 0 and
    // no placeholder may appear in the test folder or above it.
    EXPECT_EQ(play_sound("data/../../x.ogg", false), 0);
    EXPECT_EQ(play_sound("../x", false), 0);
    EXPECT_FALSE(platform::path_exists(dir.file("../x.wav")));
    EXPECT_FALSE(platform::path_exists(dir.file("x.wav")));
}

TEST_F(SoundHelperTest, PlayIdsCountUpAndStopForgetsThem) {
    // Only a .wav exists; the requests below name it with .ogg, with no extension and with
    // backslashes, and all must find it. They loop so that no sound ends by itself while the
    // counts are compared.
    write("data/sound/beep.wav", wave({fmt(1, 22050, 16), chunk("data", samples16({1, 2, 3, 4}))}));
    const std::size_t before = playing_sound_count();
    const int first = play("data/sound/beep.ogg", true);
    ASSERT_GT(first, 0);
    EXPECT_EQ(play("data/sound/beep", true), first + 1);
    EXPECT_EQ(play("data\\sound\\beep.wav", true), first + 2);
    EXPECT_EQ(playing_sound_count(), before + 3);

    stop_sound(-5);
    stop_sound(first + 1000);
    EXPECT_EQ(playing_sound_count(), before + 3) << "unknown ids change nothing";
    stop_sound(first + 1);
    EXPECT_EQ(playing_sound_count(), before + 2);
    // The id was forgotten by the first stop, so a second one must not lower the count again.
    stop_sound(first + 1);
    EXPECT_EQ(playing_sound_count(), before + 2);
}

// Before an application's sound manager goes, nothing started through the
// helpers is remembered: a later play does not reach the old instances.
TEST_F(SoundHelperTest, ReleasingForgetsEveryInstance) {
    write("data/sound/beep.wav", wave({fmt(1, 22050, 16), chunk("data", samples16({1, 2, 3, 4}))}));
    ASSERT_GT(play("data/sound/beep", true), 0);
    ASSERT_GT(play("data/sound/beep", true), 0);
    // The ids are about to be forgotten by the release, so the destructor has nothing left to
    // stop.
    ids.clear();
    release_playing_sounds();
    EXPECT_EQ(playing_sound_count(), 0u);
    release_playing_sounds();
    EXPECT_EQ(playing_sound_count(), 0u);
}

// Play ids outlive the sound manager that started them (an application
// with sound closes, another one starts): what they remember is forgotten
// with the manager, and neither the next play nor a stop touches it.
TEST_F(SoundHelperTest, PlayIdsOfAManagerThatIsGoneAreForgotten) {
    write("data/sound/beep.wav", wave({fmt(1, 22050, 16), chunk("data", samples16({1, 2, 3, 4}))}));
    const std::size_t before = playing_sound_count();
    int looping = 0, once = 0;
    {
        Kiln::SoundFront old_front;
        old_front.set_sound_objects(std::make_unique<Kiln::DSoundManager>(kWindow, false),
                                    std::make_unique<Kiln::MusicInterface>());
        set_sound_front(&old_front);
        // Started without the fixture's play(), because these ids are to be stopped by hand after
        // their manager is gone.
        looping = play_sound("data/sound/beep.ogg", true);
        once = play_sound("data/sound/beep.ogg", false);
        ASSERT_GT(looping, 0);
        ASSERT_GT(once, 0);
        // The living front is installed again before the closing brace destroys the old one, so
        // the helpers are not left pointing at a destroyed front.
        set_sound_front(&front);
    }
    EXPECT_NE(play("data/sound/beep.ogg", true), 0);
    stop_sound(looping);
    stop_sound(once);
    EXPECT_EQ(playing_sound_count(), before + 1) << "only the sound of the living manager is remembered";

    // A manager replaced inside a front that stays.
    const int replaced = play_sound("data/sound/beep.ogg", true);
    ASSERT_GT(replaced, 0);
    // Replacing the manager drops both sounds started on the previous one, the looping one played
    // above and this one. The next play is then the only addition, hence before + 1.
    front.set_sound_objects(std::make_unique<Kiln::DSoundManager>(kWindow, false),
                            std::make_unique<Kiln::MusicInterface>());
    stop_sound(replaced);
    EXPECT_NE(play("data/sound/beep.ogg", true), 0);
    EXPECT_EQ(playing_sound_count(), before + 1);
}

TEST_F(SoundHelperTest, VolumesArePercent) {
    set_sound_volume_percent(40);
    set_music_volume_percent(75);
    EXPECT_DOUBLE_EQ(front.sfx_volume(), 0.40);
    EXPECT_DOUBLE_EQ(front.music_volume(), 0.75);
}

TEST(SoundHelperWithoutSound, NothingPlaysWithoutASoundFront) {
    // With a null front, a play must return 0 and a stop must simply return; the earlier front is
    // then put back for other tests.
    Kiln::SoundFront* previous = set_sound_front(nullptr);
    EXPECT_EQ(play_sound("data/sound/x.ogg", false), 0);
    stop_sound(1);
    set_sound_front(previous);
}

}  // namespace
