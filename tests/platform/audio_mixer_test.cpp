/*
 * Checks the mixer's output sample by sample through NullAudioDevice, and then how the audio
 * device itself is shared and opened. A test fills a buffer, starts it with play and calls
 * render(n), which returns n frames of interleaved left and right samples at 44100 Hz. Rendering
 * moves the playing buffers on, so the order of the calls decides which samples come next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio_device.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// A 16-bit buffer holding the given samples.
std::shared_ptr<SoundBuffer> pcm16(AudioMixer& mixer, int channels, std::uint32_t rate,
                                   const std::vector<std::int16_t>& samples) {
    // The size is in bytes: two for each 16-bit sample, counted over all channels.
    auto buffer = mixer.create_buffer({channels, rate, 16}, static_cast<std::uint32_t>(samples.size() * 2));
    std::memcpy(buffer->lock(), samples.data(), samples.size() * 2);
    buffer->unlock();
    return buffer;
}

}  // namespace

TEST(AudioMixer, GainAndPanOnAKnownSample) {
    // Volume and pan are in hundredths of a decibel, so the factor is 10 to the power of value /
    // 2000: -2000 gives 0.1, and -2000 twice on one channel gives 0.01, or 100 out of 10000.
    const struct {
        std::int32_t volume;
        std::int32_t pan;
        std::int16_t left;
        std::int16_t right;
    } cases[] = {
        {0, 0, 10000, 10000},          // untouched
        {-2000, 0, 1000, 1000},        // -20 dB is a tenth
        {-10000, 0, 0, 0},             // the floor is silence
        {0, -2000, 10000, 1000},       // to the left: the right channel drops
        {0, 2000, 1000, 10000},        // to the right: the left channel drops
        {0, DSBPAN_LEFT, 10000, 0},    // hard left
        {-2000, 2000, 100, 1000},      // both add up
        {2000, 0, 32767, 32767},       // amplified beyond full scale clips
    };
    NullAudioDevice device;
    for (const auto& c : cases) {
        // The buffer is still playing when the round ends, with two of its four frames left. Its
        // destruction takes it out of the mix, so the cases do not add up.
        auto buffer = pcm16(device.mixer(), 1, 44100, {10000, 10000, 10000, 10000});
        buffer->set_volume(c.volume);
        buffer->set_pan(c.pan);
        buffer->play(0);
        std::vector<std::int16_t> out = device.render(2);
        EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan;
    }
}

TEST(AudioMixer, PlaysOnceOrLoopingAndStopsAtTheEnd) {
    NullAudioDevice device;
    auto once = pcm16(device.mixer(), 1, 44100, {1, 2, 3});
    once->play(0);
    std::vector<std::int16_t> out = device.render(5);
    // Each mono sample goes to both channels; after the three frames the rest is filled with
    // silence.
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, 1, 2, 2, 3, 3, 0, 0, 0, 0}));
    EXPECT_EQ(once->status(), 0u);

    auto looping = pcm16(device.mixer(), 2, 44100, {1, -1, 2, -2});
    looping->play(DSBPLAY_LOOPING);
    EXPECT_EQ(looping->status(), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    out = device.render(3);
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, -1, 2, -2, 1, -1}));
    // Stopping keeps the position; playing on continues from there.
    looping->stop();
    EXPECT_EQ(device.render(1), (std::vector<std::int16_t>{0, 0}));
    // Three frames of a two-frame loop leave the position at frame 1, and the silent frame
    // rendered while stopped does not move it, so the next frame is 2, -2.
    looping->play(DSBPLAY_LOOPING);
    EXPECT_EQ(device.render(1), (std::vector<std::int16_t>{2, -2}));
}

TEST(AudioMixer, DuplicatesShareSamplesAndMixTogether) {
    NullAudioDevice device;
    auto source = pcm16(device.mixer(), 1, 44100, {100, 200});
    auto a = device.mixer().duplicate(*source);
    auto b = device.mixer().duplicate(*source);
    // The same address shows that a duplicate has no copy of the samples. Volume is its own,
    // though: below, b adds a tenth to a, 100 + 10 and 200 + 20.
    EXPECT_EQ(a->lock(), source->lock());
    a->play(0);
    b->set_volume(-2000);
    b->play(0);
    EXPECT_EQ(device.render(2), (std::vector<std::int16_t>{110, 110, 220, 220}));
    // A buffer that goes away while playing leaves the mix at once.
    b->set_current_position(0);
    b->play(DSBPLAY_LOOPING);
    b.reset();
    // By now a has run to its end, so a count of zero means that the mixer did not keep b alive or
    // playing.
    EXPECT_EQ(device.mixer().playing_count(), 0u);
}

TEST(AudioMixer, RateChangeAndEightBitSamples) {
    NullAudioDevice device;
    // Half the output rate: every source frame lasts two output frames, the
    // second halfway to the next sample.
    auto slow = pcm16(device.mixer(), 1, 22050, {0, 1000, 2000});
    slow->play(0);
    std::vector<std::int16_t> out = device.render(4);
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500}));
    // 99 is one below the lowest rate accepted; a refused change is reported by the return value.
    EXPECT_EQ(slow->set_frequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(slow->set_frequency(44100), DS_OK);

    // 8-bit samples are unsigned around 128.
    auto eight = device.mixer().create_buffer({1, 44100, 8}, 2);
    eight->lock()[0] = 128 + 10;
    eight->lock()[1] = 128 - 10;
    eight->play(0);
    // Rendering no frames must not use up any: the first sample is still expected below.
    device.render(0);
    // The slow buffer still has its last sample, 2000, to play, which would otherwise be mixed
    // into the values expected next.
    slow->stop();
    // The distance from 128 is scaled by 256 to 16 bits: 10 * 256 = 2560.
    EXPECT_EQ(device.render(2), (std::vector<std::int16_t>{2560, 2560, -2560, -2560}));
}

TEST(AudioMixer, RefusesFormatsOutsideTheRange) {
    // A refused format gives a null buffer, not an exception. The rates tried lie one outside the
    // limits of 100 and 100000; the upper limit itself is accepted.
    auto mixer = AudioMixer::create();
    EXPECT_EQ(mixer->create_buffer({3, 44100, 16}, 12), nullptr);
    EXPECT_EQ(mixer->create_buffer({1, 44100, 24}, 12), nullptr);
    EXPECT_EQ(mixer->create_buffer({1, 99, 16}, 12), nullptr);
    EXPECT_EQ(mixer->create_buffer({1, 100001, 16}, 12), nullptr);
    EXPECT_NE(mixer->create_buffer({2, 100000, 8}, 12), nullptr);
}

TEST(AudioMixer, WaveOutVolumeScalesTheOutput) {
    NullAudioDevice device;
    auto buffer = pcm16(device.mixer(), 1, 44100, {10000});
    // 65535 / 5 is exactly 13107, a fifth of full volume, so 10000 becomes 2000.
    set_wave_out_volume(65535 / 5);
    buffer->play(0);
    std::vector<std::int16_t> out = device.render(1);
    // This volume is set by a free function and not on the device, so it is put back to full for
    // the tests that follow.
    set_wave_out_volume(65535);
    EXPECT_EQ(out[0], 2000);
}

TEST(AudioDevice, SharedWhileHeldAndOpenedOnTheDummyDriver) {
    {
        int made = 0;
        ScopedAudioDeviceFactory factory([&] {
            ++made;
            return std::make_shared<NullAudioDevice>();
        });
        auto a = acquire_audio_device();
        auto b = acquire_audio_device();
        EXPECT_EQ(a, b);
        a.reset();
        b.reset();
        acquire_audio_device();
        // One device served a and b together. Once both had let go it was gone, and the third call
        // had to make another.
        EXPECT_EQ(made, 2);
    }
    // SDL's dummy driver opens like a real device.
    kiln_test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto sdl = acquire_audio_device();
    ASSERT_NE(sdl, nullptr);
    auto buffer = sdl->mixer().create_buffer({1, 44100, 16}, 4);
    EXPECT_EQ(buffer->play(DSBPLAY_LOOPING), DS_OK);
    // The status is masked because the looping bit is set as well.
    EXPECT_EQ(buffer->status() & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
}
