// The software mixer behind every sound the program plays.
//
// A SoundBuffer holds PCM samples (8-bit unsigned or 16-bit signed, mono or
// stereo, any rate from 100 to 100000 Hz) and plays them once or looping,
// with a volume and a pan in hundredths of a decibel and a playback rate in
// Hz, the way the sound calls of the original platform expect. Duplicates
// share the samples of their source and play independently, so a sound may be
// heard several times at once without a copy.
//
// The mixer sums every playing buffer into 16-bit stereo at its output rate.
// It is pulled from the audio thread (or by hand, for the null device), while
// the game changes buffers from its own thread: every change of play state
// takes the mixer's lock. The sample bytes themselves are filled through
// lock()/unlock() before a buffer is played and are not guarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Result codes of the buffer calls: DS_OK, DSERR_INVALIDPARAM.
#include "platform/directx_results.h"

namespace platform {

constexpr std::int32_t DSBVOLUME_MIN = -10000;  // silence
constexpr std::int32_t DSBPAN_LEFT = -10000;
constexpr std::int32_t DSBPAN_RIGHT = 10000;
constexpr std::uint32_t DSBFREQUENCY_MIN = 100;
constexpr std::uint32_t DSBFREQUENCY_MAX = 100000;
constexpr std::uint32_t DSBPLAY_LOOPING = 0x1;
constexpr std::uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr std::uint32_t DSBSTATUS_LOOPING = 0x4;

struct PcmFormat {
    int channels = 1;       // 1 or 2
    std::uint32_t rate = 22050;  // Hz, 100 to 100000
    int bits = 16;          // 8 (unsigned) or 16 (signed)

    int block_align() const { return channels * bits / 8; }
    bool valid() const;
};

// The linear gain of a level in hundredths of a decibel: 0 is 1.0, -2000 is
// 0.1, -10000 and below is silence; levels above 0 amplify.
double gain_from_hundredths_db(std::int32_t level);
// The level of a linear gain, rounded: 1.0 is 0, 0 (or less) is -10000.
std::int32_t hundredths_db_from_gain(double gain);

class AudioMixer;

class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    const PcmFormat& format() const { return m_format; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_data->size()); }

    // The sample bytes, to be filled before the buffer plays.
    std::uint8_t* lock() { return m_data->data(); }
    int unlock() { return DS_OK; }

    // Plays from the current position; DSBPLAY_LOOPING repeats forever.
    int play(std::uint32_t flags);
    // Stops, keeping the position.
    int stop();
    int set_current_position(std::uint32_t byte_offset);
    std::uint32_t current_position() const;
    // DSBSTATUS_PLAYING and DSBSTATUS_LOOPING bits.
    std::uint32_t status() const;

    int set_volume(std::int32_t hundredths_db);
    std::int32_t volume() const;
    // Negative attenuates the right channel, positive the left.
    int set_pan(std::int32_t hundredths_db);
    std::int32_t pan() const;
    // DSERR_INVALIDPARAM outside 100 to 100000 Hz.
    int set_frequency(std::uint32_t hz);
    std::uint32_t frequency() const;

private:
    friend class AudioMixer;
    SoundBuffer(std::shared_ptr<AudioMixer> mixer, const PcmFormat& format,
                std::shared_ptr<std::vector<std::uint8_t>> data);

    // Mixes into `mix` (stereo float pairs); false when the sound ended.
    bool mix_into(float* mix, std::size_t frames);

    std::shared_ptr<AudioMixer> m_mixer;
    PcmFormat m_format;
    std::shared_ptr<std::vector<std::uint8_t>> m_data;
    std::uint64_t m_frames = 0;
    // Guarded by the mixer's lock.
    bool m_playing = false;
    bool m_looping = false;
    std::uint64_t m_position = 0;  // in frames, 32.32 fixed point
    std::int32_t m_volume = 0;
    std::int32_t m_pan = 0;
    std::uint32_t m_frequency = 0;
};

class AudioMixer : public std::enable_shared_from_this<AudioMixer> {
public:
    static std::shared_ptr<AudioMixer> create(std::uint32_t output_rate = 44100);
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    std::uint32_t output_rate() const { return m_output_rate; }

    // A silent, stopped buffer of `bytes` zero bytes; null for a format
    // outside the accepted range. A trailing part frame is never played.
    std::shared_ptr<SoundBuffer> create_buffer(const PcmFormat& format, std::uint32_t bytes);
    // A new buffer on the same samples, with the source's format and rate and
    // its own play state (stopped, full volume, centred).
    std::shared_ptr<SoundBuffer> duplicate(const SoundBuffer& source);

    // Renders `frames` stereo frames (left, right, 16-bit) of everything that
    // plays, advancing it. Takes the lock.
    void render(std::int16_t* out, std::size_t frames);
    std::size_t playing_count() const;

    std::recursive_mutex& lock() const { return m_lock; }

private:
    friend class SoundBuffer;
    explicit AudioMixer(std::uint32_t output_rate) : m_output_rate(output_rate) {}
    void start_voice(SoundBuffer* buffer);
    void remove_voice(SoundBuffer* buffer);

    std::uint32_t m_output_rate;
    mutable std::recursive_mutex m_lock;
    std::vector<SoundBuffer*> m_voices;  // playing buffers
    std::vector<float> m_mix;
};

}  // namespace platform
