#include <gtest/gtest.h>

#include <vector>

#include "framework/app/sound_manager.h"
#include "platform/clock.h"
#include "tests/framework/app/sound_test_helpers.h"

using namespace Kiln;
using namespace sound_test;

namespace {

class SoundManagerTest : public SoundFixture {
protected:
    SoundManagerTest() : clock_scope(clock) {}

    // A mono 16-bit sound at the output rate, so that one sample is one
    // output frame.
    void write_wave(const std::string& name, std::initializer_list<std::int16_t> samples) {
        write(name + ".wav", wave({fmt(1, 44100, 16), chunk("data", samples16(samples))}));
    }

    platform::ManualClock clock{1'000'000'000ull * 3600};
    platform::ScopedClock clock_scope;
};

}  // namespace

TEST(SoundInstanceFormulas, VolumeLevels) {
    const struct {
        double volume;
        std::int32_t level;
    } cases[] = {
        {1.0, 0}, {0.85, -146}, {0.5, -605}, {0.1, -1682}, {0.0432, -2000}, {0.043, -10000}, {0.0, -10000}, {1.5, 376},
    };
    for (const auto& c : cases) EXPECT_EQ(DSoundInstance::volume_level(c.volume), c.level) << c.volume;
}

TEST(SoundInstanceFormulas, PitchedFrequencies) {
    const struct {
        std::uint32_t base;
        double steps;
        std::uint32_t frequency;
    } cases[] = {
        {22050, 0, 22050}, {22050, 12, 44100}, {22050, -12, 11024}, {22050, 60, 100000}, {22050, -120, 100},
        {44100, 0.5, 45392},
    };
    for (const auto& c : cases) EXPECT_EQ(DSoundInstance::pitched_frequency(c.base, c.steps), c.frequency) << c.steps;
}

TEST_F(SoundManagerTest, LoadsByNameFromTheTopIdDown) {
    write_wave("a", {1});
    write_wave("b", {2});
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.is_initialized());
    EXPECT_EQ(manager.load_sound_by_name("a"), 255);
    EXPECT_EQ(manager.load_sound_by_name("b"), 254);
    EXPECT_EQ(manager.load_sound_by_name("a"), 255);
    EXPECT_EQ(manager.loaded_sound_count(), 2);
    EXPECT_EQ(manager.get_free_sound_id(), 0);
    // Names are compared byte for byte: another spelling is another id,
    // even where it finds the same file.
    EXPECT_EQ(manager.load_sound_by_name("A"), 253);
    // A name found in no form fails once, and keeps its id without a new try.
    EXPECT_EQ(manager.load_sound_by_name("missing"), -1);
    EXPECT_EQ(manager.sound_name(252), "missing");
    EXPECT_EQ(manager.load_sound_by_name("missing"), 252);
    EXPECT_EQ(manager.sound_buffer(252), nullptr);
}

TEST_F(SoundManagerTest, AFailedLoadLeavesTheIdEmpty) {
    write_wave("good", {1, 2});
    write("bad.wav", wave({fmt(1, 44100, 16), chunk("data", "ab")}).substr(0, 40));  // data cut short
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(3, "good"));
    ASSERT_NE(manager.sound_buffer(3), nullptr);
    EXPECT_FALSE(manager.load_sound(3, "bad"));
    EXPECT_EQ(manager.sound_buffer(3), nullptr);
    EXPECT_EQ(manager.sound_name(3), "bad");
    EXPECT_FALSE(manager.load_sound(256, "good"));
    EXPECT_FALSE(manager.set_base_volume(256, 0.5));
    EXPECT_FALSE(manager.set_base_pan(256, 10));
    EXPECT_EQ(manager.get_sound_instance(256), nullptr);
    EXPECT_EQ(manager.get_sound_instance(4), nullptr);  // loaded nothing
}

TEST_F(SoundManagerTest, PlaysThroughTheMixerWithGainAndPan) {
    write_wave("tone", {10000, 10000, 10000});
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "tone"));
    ASSERT_TRUE(manager.set_base_pan(0, -1000));
    manager.set_volume(0.5);  // -605
    SoundInstance* instance = manager.get_sound_instance(0);
    ASSERT_NE(instance, nullptr);
    instance->set_pan(-1000);  // with the base pan: -2000, the right channel at a tenth
    ASSERT_TRUE(instance->play(false, false));
    EXPECT_TRUE(instance->is_playing());
    std::vector<std::int16_t> out = device->render(4);
    EXPECT_EQ(out, (std::vector<std::int16_t>{4983, 498, 4983, 498, 4983, 498, 0, 0}));
    EXPECT_FALSE(instance->is_playing());
}

TEST_F(SoundManagerTest, VolumeChangesReachInstances) {
    write_wave("tone", {1000});
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "tone"));
    auto* first = static_cast<DSoundInstance*>(manager.get_sound_instance(0));
    first->set_volume(0.85);
    EXPECT_EQ(first->buffer()->volume(), -146);
    manager.set_volume(0.0);
    EXPECT_EQ(first->buffer()->volume(), -10000);
    manager.set_volume(1.0);
    EXPECT_EQ(first->buffer()->volume(), -146);
    // A base volume reaches only the instances made after it.
    manager.set_base_volume(0, 0.5);
    EXPECT_EQ(first->buffer()->volume(), -146);
    auto* second = static_cast<DSoundInstance*>(manager.get_sound_instance(0));
    EXPECT_EQ(second->buffer()->volume(), -605);
    // Pitch changes start from the sound's own rate every time.
    second->adjust_pitch(12);
    second->adjust_pitch(12);
    EXPECT_EQ(second->buffer()->frequency(), 88200u);
    second->adjust_pitch(0);
    EXPECT_EQ(second->buffer()->frequency(), 44100u);
}

TEST_F(SoundManagerTest, ThirtyTwoInstancesAndSlotReuse) {
    write_wave("tone", {1, 2});
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "tone"));
    std::vector<SoundInstance*> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(manager.get_sound_instance(0));
        ASSERT_NE(held.back(), nullptr) << i;
    }
    EXPECT_EQ(manager.get_sound_instance(0), nullptr);
    clock.advance_ms(5000);  // a purge finds nothing to collect either
    EXPECT_EQ(manager.get_sound_instance(0), nullptr);

    // An explicit release frees a slot.
    held[7]->release();
    SoundInstance* reused = manager.get_sound_instance(0);
    EXPECT_NE(reused, nullptr);
    EXPECT_EQ(manager.get_sound_instance(0), nullptr);

    // So does an auto-release instance that has finished playing.
    held[3]->play(false, true);
    EXPECT_EQ(manager.get_sound_instance(0), nullptr);  // still playing
    device->render(2);
    EXPECT_NE(manager.get_sound_instance(0), nullptr);
}

TEST_F(SoundManagerTest, StoppedAutoReleaseInstancesAreCollectedOnlyWhenReleased) {
    write_wave("tone", {1, 2, 3, 4});
    DSoundManager manager(kWindow, false);
    ASSERT_TRUE(manager.load_sound(0, "tone"));
    std::vector<SoundInstance*> held;
    for (int i = 0; i < 32; ++i) held.push_back(manager.get_sound_instance(0));

    // A stop clears auto-release: the instance stays until it is released.
    held[0]->play(false, true);
    held[0]->stop();
    EXPECT_FALSE(held[0]->is_released());
    clock.advance_ms(5000);
    EXPECT_EQ(manager.get_sound_instance(0), nullptr);
    held[0]->release();
    EXPECT_NE(manager.get_sound_instance(0), nullptr);

    // Stopping everything keeps the flag, so a stopped auto-release instance
    // (here one that would have looped for ever) is collected.
    held[5]->play(true, true);
    manager.stop_all_instances();
    EXPECT_FALSE(held[5]->is_playing());
    EXPECT_NE(manager.get_sound_instance(0), nullptr);
    EXPECT_EQ(manager.get_sound_instance(0), nullptr);
}

TEST_F(SoundManagerTest, WithoutADeviceEverythingIsSilent) {
    write_wave("tone", {1});
    DSoundManager manager(nullptr, false);
    EXPECT_FALSE(manager.is_initialized());
    EXPECT_TRUE(manager.load_sound(5, "tone"));
    EXPECT_EQ(manager.sound_name(5), "");
    EXPECT_EQ(manager.loaded_sound_count(), 0);
    EXPECT_EQ(manager.get_free_sound_id(), 0);
    SoundInstance* instance = manager.get_sound_instance(5);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->play(false, true));
    EXPECT_FALSE(instance->is_playing());
    instance->set_volume(0.25);
    EXPECT_EQ(instance->get_volume(), 0.25);
    EXPECT_TRUE(instance->is_released());  // played once with auto-release: done
    EXPECT_EQ(device->mixer().playing_count(), 0u);
}

TEST_F(SoundManagerTest, SystemWaveOutVolume) {
    DSoundManager manager(kWindow, false);
    manager.set_master_volume(0.5);
    EXPECT_NEAR(manager.get_master_volume(), 0.5, 1.0 / 65535);
    manager.set_master_volume(1.0);
    EXPECT_EQ(manager.get_master_volume(), 1.0);
}

TEST_F(SoundManagerTest, Mp3DecodesOnlyThroughTheOptionalMusicLibrary) {
    // Silent MPEG-1 layer III frames: 128 kbit/s, 44100 Hz, stereo.
    std::string frame(417, '\0');
    frame.replace(0, 4, "\xFF\xFB\x90\x00", 4);
    std::string mp3;
    for (int i = 0; i < 12; ++i) mp3 += frame;
    write("boom.mp3", mp3);
    {
        DSoundManager manager(kWindow, false);
        EXPECT_FALSE(manager.load_sound(0, "boom"));
    }
    DSoundManager manager(kWindow, true);
    ASSERT_TRUE(manager.load_sound(0, "boom"));
    platform::SoundBuffer* buffer = manager.sound_buffer(0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->format().channels, 2);
    EXPECT_EQ(buffer->format().rate, 44100u);
    // The decoded samples went to the cache, naming their source.
    const std::string cached = read("cached/boom.wav");
    EXPECT_EQ(cached.size(), 71u + 8u + buffer->size());
    EXPECT_EQ(cached.substr(46, 8), "boom.mp3");
}
