// The process's sound output: one mixer and the place its output goes.
//
// Everything that makes sound (the sound-effect manager and the music back
// ends) shares one device while any of them holds it, so that all of it is
// summed by one mixer. By default the device is SDL's audio output, whose
// audio thread pulls the mixer; tests swap in the null device, which has no
// thread and renders only when asked, so its output can be checked exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"

namespace platform {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    AudioMixer& mixer() { return *m_mixer; }

protected:
    explicit AudioDevice(std::shared_ptr<AudioMixer> mixer) : m_mixer(std::move(mixer)) {}

private:
    std::shared_ptr<AudioMixer> m_mixer;
};

// A device without output: the mixer runs only through render().
class NullAudioDevice final : public AudioDevice {
public:
    explicit NullAudioDevice(std::uint32_t output_rate = 44100) : AudioDevice(AudioMixer::create(output_rate)) {}
    // `frames` stereo frames of what plays now, left and right interleaved.
    std::vector<std::int16_t> render(std::size_t frames);
};

// SDL's audio output at 44100 Hz, 16-bit stereo; null when SDL cannot open
// an audio device.
std::shared_ptr<AudioDevice> open_sdl_audio_device();
// What the last opening of SDL's audio output gave, for a person to read:
// "started on the default output of the <driver> driver (device: <name>)",
// or "not started: <SDL's reason>"; empty before any opening.
std::string audio_device_report();

// The shared device: the one already open, else a new one from the current
// factory (SDL's by default); null when none can be opened.
std::shared_ptr<AudioDevice> acquire_audio_device();

using AudioDeviceFactory = std::function<std::shared_ptr<AudioDevice>()>;
// Replaces the factory (an empty one goes back to SDL's) and forgets the
// shared device, so the next acquire opens a new one.
void set_audio_device_factory(AudioDeviceFactory factory);

// Installs a factory for the lifetime of the object.
class ScopedAudioDeviceFactory {
public:
    explicit ScopedAudioDeviceFactory(AudioDeviceFactory factory);
    ~ScopedAudioDeviceFactory();
    ScopedAudioDeviceFactory(const ScopedAudioDeviceFactory&) = delete;
    ScopedAudioDeviceFactory& operator=(const ScopedAudioDeviceFactory&) = delete;
};

// The system's wave-output volume, 0 to 65535 (65535 at start), applied to
// the output of every mixer.
std::uint32_t wave_out_volume();
void set_wave_out_volume(std::uint32_t volume);

}  // namespace platform
