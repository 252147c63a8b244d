/*
 * Tests SoundFront against fake sound objects, then checks which real ones it creates. The Front
 * helper gives a FakeManager and a FakeMusic to a SoundFront; both write into one shared Handed
 * record, which the tests read to see what was passed on and compare with what the front itself
 * reports. This separates a stored volume from the volume in effect, which differ while muted. The
 * last test calls start on real objects, with the fixture's null audio device as the shared
 * device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/app/sound_front.h"
#include "tests/framework/app/sound_test_helpers.h"

using namespace Kiln;
using namespace sound_test;

namespace {

// Records what the front hands to the sound objects.
struct Handed {
    // The volumes are kept as lists so that a test can check the latest value and also that no
    // further one was handed over.
    std::vector<double> sfx;
    std::vector<double> music;
    int music_updates = 0;
    int music_stops = 0;
};

class FakeMusic final : public MusicInterface {
public:
    explicit FakeMusic(Handed& h) : m_h(h) {}
    void set_volume(double v) override { m_h.music.push_back(v); }
    void update() override { ++m_h.music_updates; }
    void stop_all_music() override { ++m_h.music_stops; }

private:
    Handed& m_h;
};

class FakeInstance final : public SoundInstance {
public:
    void release() override {}
    void set_base_volume(double) override {}
    void set_base_pan(int) override {}
    void adjust_pitch(double) override {}
    void set_volume(double) override {}
    void set_pan(int p) override { pan = p; }
    bool play(bool l, bool a) override {
        looping = l;
        auto_release = a;
        ++plays;
        return true;
    }
    void stop() override {}
    bool is_playing() override { return false; }
    bool is_released() override { return false; }
    double get_volume() override { return 1.0; }
    int pan = 0, plays = 0;
    // Both flags start as the opposite of what the play test expects, so the defaults alone cannot
    // satisfy it.
    bool looping = true, auto_release = false;
};

class FakeManager final : public SoundManager {
public:
    explicit FakeManager(Handed& h) : m_h(h) {}
    bool is_initialized() override { return true; }
    int load_sound_by_name(const std::string&) override { return -1; }
    bool load_sound(unsigned, const std::string&) override { return false; }
    void release_sound(unsigned) override {}
    void set_volume(double v) override { m_h.sfx.push_back(v); }
    bool set_base_volume(unsigned, double) override { return true; }
    bool set_base_pan(unsigned, int) override { return true; }
    SoundInstance* get_sound_instance(unsigned id) override {
        asked.push_back(id);
        // Id 7 is the one sound that has an instance; the null for other ids stands for no
        // instance being available. The pointer refers to a member, so it stays valid only as long
        // as this manager.
        return id == 7 ? &instance : nullptr;
    }
    void release_sounds() override {}
    void release_instances() override {}
    double get_master_volume() override { return master; }
    // Kept apart from set_volume, which writes to the sfx list, so a test can tell which of the
    // two calls the front made.
    void set_master_volume(double v) override { master = v; }
    void set_cooperative_window(void*, bool) override {}
    void stop_all_instances() override {}
    int get_free_sound_id() override { return 0; }
    int loaded_sound_count() override { return 0; }

    FakeInstance instance;
    std::vector<unsigned> asked;
    double master = 1.0;

private:
    Handed& m_h;
};

struct Front {
    // Declared before front so that it is destroyed after it: the fakes owned by front hold
    // references to this record.
    Handed handed;
    FakeManager* manager = nullptr;
    SoundFront front;
    Front() {
        auto m = std::make_unique<FakeManager>(handed);
        // The front takes ownership in the next call, so the plain pointer is saved first to let
        // tests inspect the fake.
        manager = m.get();
        front.set_sound_objects(std::move(m), std::make_unique<FakeMusic>(handed));
        // Drops whatever was handed over during setup, so the lists and counts cover only the
        // test's own calls.
        handed = {};
    }
};

}  // namespace

// Two mutes need two unmutes. The total goes 1, 2, 1, 0, and the automatic count rises only for
// mute(true). The 0.5 set while muted is stored at once, but 0.0 is what reaches the music object
// until the total is back at 0.
TEST(SoundFront, MutesNestAndVolumesSurviveThem) {
    Front f;
    EXPECT_EQ(f.front.music_volume(), 0.85);
    EXPECT_EQ(f.front.sfx_volume(), 0.85);

    f.front.mute(false);
    f.front.mute(true);
    EXPECT_EQ(f.front.mute_count(), 2);
    EXPECT_EQ(f.front.auto_mute_count(), 1);
    f.front.set_music_volume(0.5);
    EXPECT_EQ(f.front.music_volume(), 0.5);
    EXPECT_EQ(f.handed.music.back(), 0.0);
    f.front.unmute(true);
    EXPECT_TRUE(f.front.is_muted());
    EXPECT_EQ(f.handed.music.back(), 0.0);
    EXPECT_EQ(f.handed.sfx.back(), 0.0);
    f.front.unmute(false);
    EXPECT_FALSE(f.front.is_muted());
    EXPECT_EQ(f.handed.music.back(), 0.5);
    EXPECT_EQ(f.handed.sfx.back(), 0.85);
    // An unmute at count 0 changes nothing but re-applies the volumes.
    f.front.unmute(true);
    EXPECT_EQ(f.front.mute_count(), 0);
    EXPECT_EQ(f.front.auto_mute_count(), 0);
    EXPECT_EQ(f.handed.music.back(), 0.5);
}

TEST(SoundFront, DemoSoundToggleAndMasterVolume) {
    Front f;
    f.front.set_sfx_volume(0.4);
    f.front.toggle_demo_sound();
    EXPECT_EQ(f.front.music_volume(), 0.0);
    EXPECT_EQ(f.front.sfx_volume(), 0.0);
    f.front.toggle_demo_sound();
    EXPECT_EQ(f.front.music_volume(), 0.85);
    EXPECT_EQ(f.front.sfx_volume(), 0.4);
    EXPECT_EQ(f.handed.sfx.back(), 0.4);

    // The system volume is stored as the effect volume without being handed
    // to the manager as one.
    const std::size_t handed = f.handed.sfx.size();
    f.front.set_master_volume(0.3);
    EXPECT_EQ(f.manager->master, 0.3);
    EXPECT_EQ(f.front.master_volume(), 0.3);
    EXPECT_EQ(f.front.sfx_volume(), 0.3);
    EXPECT_EQ(f.handed.sfx.size(), handed);
}

TEST(SoundFront, PlaysSamplesOnceWithAutoRelease) {
    Front f;
    f.front.play_sample_pan(7, -300);
    EXPECT_EQ(f.manager->instance.plays, 1);
    EXPECT_FALSE(f.manager->instance.looping);
    EXPECT_TRUE(f.manager->instance.auto_release);
    EXPECT_EQ(f.manager->instance.pan, -300);
    f.front.play_sample(8);  // no instance free: nothing happens
    EXPECT_EQ(f.manager->asked, (std::vector<unsigned>{7, 8}));
    f.front.update();
    f.front.stop_all_music();
    EXPECT_EQ(f.handed.music_updates, 1);
    EXPECT_EQ(f.handed.music_stops, 1);

    // A front that was given no sound objects must accept calls without using them, and still
    // count its mutes.
    SoundFront empty;
    empty.play_sample(7);
    empty.mute(false);
    EXPECT_TRUE(empty.is_muted());
}

class SoundFrontStart : public SoundFixture {};

TEST_F(SoundFrontStart, ChoosesTheSoundObjects) {
    // No window is created; the value only has to be non-null.
    void* window = reinterpret_cast<void*>(1);
    {
        SoundFront front;
        front.start(window, window, true, false);
        ASSERT_NE(front.sound_manager(), nullptr);
        EXPECT_FALSE(front.sound_manager()->is_initialized());
        // typeid of the dereferenced pointer gives the object's actual class, so this fails for a
        // derived music class, which a dynamic_cast to the base would let through.
        EXPECT_EQ(typeid(*front.music()), typeid(MusicInterface));
        EXPECT_FALSE(front.music()->load_music(1, "x.wav"));
    }
    {
        SoundFront front;
        front.start(window, window, false, false);
        EXPECT_TRUE(front.sound_manager()->is_initialized());
        EXPECT_EQ(typeid(*front.music()), typeid(BassMusicInterface));
        // The cast is valid only because start makes a DSoundManager when its third argument is
        // false. The 0.85 shows that the front's default effect volume has reached the new
        // manager.
        auto* manager = static_cast<DSoundManager*>(front.sound_manager());
        EXPECT_EQ(manager->master_volume(), 0.85);
    }
    {
        SoundFront front;
        // Only the last argument differs from the block before, and it alone switches the music
        // class.
        front.start(window, window, false, true);
        EXPECT_EQ(typeid(*front.music()), typeid(FModMusicInterface));
    }
}
