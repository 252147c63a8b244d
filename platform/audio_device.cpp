/*
 * Gives the process a shared sound output. acquire_audio_device hands out the live device or has
 * the factory make one, and keeps only a weak reference, so the output closes with its last
 * holder. SDL's audio thread calls back for samples, which the device's mixer fills in. The
 * outcome of an opening is stored apart from the device, because a device that failed to open is
 * gone before the report is read.
 */
#include "platform/audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace platform {

std::vector<std::int16_t> NullAudioDevice::render(std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2);
    mixer().render(out.data(), frames);
    return out;
}

namespace {

// The sound library under SDL's ALSA back end reports on standard error
// whatever it cannot find (no sound card, no configuration): a machine
// without sound plays silently, and its terminal stays quiet. SDL loads the
// library itself, so it is only reached here when it is there.
void quiet_alsa_handler(const char*, int, const char*, int, const char*, ...) {}

// Must run before SDL starts its audio, so that messages from the start are caught too. The static
// runs once per process, and a missing library is not looked for again.
void quiet_sound_library_messages() {
    static const bool done = [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
        auto set_handler = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
        if (set_handler) set_handler(&quiet_alsa_handler);
        return true;  // kept loaded: the handler lives in the library
    }();
    (void)done;
}

class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice() : AudioDevice(AudioMixer::create(44100)) {}
    // Closing comes first: it ends the callbacks while the mixer, held by the base class, still
    // exists. The flags let a half-opened device undo just what it had set up.
    ~SdlAudioDevice() override {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() {
        const bool opened = open_output();
        const char* driver = SDL_GetCurrentAudioDriver();
        std::lock_guard guard(report_lock());
        if (opened)
            report() = std::string("started on the default output of the ") + (driver ? driver : "unnamed") +
                       " driver" + (m_device_name.empty() ? std::string() : " (device: " + m_device_name + ")");
        else
            report() = std::string("not started: ") + SDL_GetError();
        return opened;
    }

    static std::mutex& report_lock() {
        static std::mutex lock;
        return lock;
    }
    static std::string& report() {
        static std::string text;
        return text;
    }

private:
    bool open_output() {
        quiet_sound_library_messages();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        m_subsystem = true;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlAudioDevice::callback;
        want.userdata = this;
        // The last 0 allows no change to the request: SDL converts for the hardware, so the
        // callback can count on 16-bit stereo at 44100 Hz.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (m_device == 0) return false;
        if (SDL_GetNumAudioDevices(0) > 0)
            if (const char* name = SDL_GetAudioDeviceName(0, 0)) m_device_name = name;
        // SDL opens a device paused; callbacks ask for sound from here on.
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    static void callback(void* self, Uint8* stream, int length) {
        auto* device = static_cast<SdlAudioDevice*>(self);
        // The length is in bytes and a frame is two samples of two bytes: 4096 bytes are 1024
        // frames.
        device->mixer().render(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / 4);
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    std::string m_device_name;
};

std::mutex g_device_lock;
std::weak_ptr<AudioDevice> g_device;
AudioDeviceFactory g_factory;
// Atomic because mixing reads it without taking g_device_lock.
std::atomic<std::uint32_t> g_wave_out_volume{65535};

}  // namespace

std::shared_ptr<AudioDevice> open_sdl_audio_device() {
    auto device = std::make_shared<SdlAudioDevice>();
    if (!device->open()) return nullptr;
    return device;
}

std::string audio_device_report() {
    std::lock_guard guard(SdlAudioDevice::report_lock());
    return SdlAudioDevice::report();
}

// The lock stays held while the factory runs, so two threads cannot open two devices; a factory
// must therefore not call this function or set_audio_device_factory. A null result is not
// remembered: the next call tries again.
std::shared_ptr<AudioDevice> acquire_audio_device() {
    std::lock_guard guard(g_device_lock);
    if (auto device = g_device.lock()) return device;
    auto device = g_factory ? g_factory() : open_sdl_audio_device();
    g_device = device;
    return device;
}

// Holders of the old device keep it, so old and new can be open together until they let go.
void set_audio_device_factory(AudioDeviceFactory factory) {
    std::lock_guard guard(g_device_lock);
    g_factory = std::move(factory);
    g_device.reset();
}

ScopedAudioDeviceFactory::ScopedAudioDeviceFactory(AudioDeviceFactory factory) {
    set_audio_device_factory(std::move(factory));
}

ScopedAudioDeviceFactory::~ScopedAudioDeviceFactory() { set_audio_device_factory(nullptr); }

std::uint32_t wave_out_volume() { return g_wave_out_volume.load(); }
void set_wave_out_volume(std::uint32_t volume) { g_wave_out_volume = volume > 65535 ? 65535 : volume; }

}  // namespace platform
