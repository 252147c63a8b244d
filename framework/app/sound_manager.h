// Sound effects: up to 256 loaded sounds (ids 0 to 255), each decoded once,
// completely, into a mixer buffer at load time, and up to 32 instances that
// play them: duplicates of a loaded buffer with their own volume, pan, pitch
// and play state. The manager owns its instances and reuses their slots once
// they are released.
//
// All of it runs on the main thread; the mixer plays the buffers on the
// audio thread. Without a sound device the manager works silently: loads
// answer true without loading and instances never play.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_mixer.h"

namespace platform {
class AudioDevice;
}

namespace Kiln {

struct FMOD_INSTANCE;
struct PcmSound;

class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    virtual void release() = 0;
    virtual void set_base_volume(double volume) = 0;
    virtual void set_base_pan(int pan) = 0;
    virtual void adjust_pitch(double steps) = 0;
    virtual void set_volume(double volume) = 0;
    virtual void set_pan(int pan) = 0;
    virtual bool play(bool looping, bool auto_release) = 0;
    virtual void stop() = 0;
    virtual bool is_playing() = 0;
    virtual bool is_released() = 0;
    virtual double get_volume() = 0;
};

class SoundManager {
public:
    SoundManager() = default;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;
    virtual ~SoundManager() = default;

    // Expires when this manager is destroyed: whoever keeps one of its
    // instances beyond a call checks it before touching the instance again.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    virtual bool is_initialized() = 0;
    virtual int load_sound_by_name(const std::string& name) = 0;
    virtual bool load_sound(unsigned id, const std::string& name) = 0;
    virtual void release_sound(unsigned id) = 0;
    virtual void set_volume(double volume) = 0;
    virtual bool set_base_volume(unsigned id, double volume) = 0;
    virtual bool set_base_pan(unsigned id, int pan) = 0;
    virtual SoundInstance* get_sound_instance(unsigned id) = 0;
    virtual void release_sounds() = 0;
    virtual void release_instances() = 0;
    virtual double get_master_volume() = 0;
    virtual void set_master_volume(double volume) = 0;
    virtual void empty_hook() {}
    virtual void set_cooperative_window(void* window, bool windowed) = 0;
    virtual void stop_all_instances() = 0;
    virtual int get_free_sound_id() = 0;
    virtual int loaded_sound_count() = 0;

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);
};

class DSoundManager;

class DSoundInstance final : public SoundInstance {
public:
    DSoundInstance(DSoundManager* manager, const std::shared_ptr<platform::SoundBuffer>& source);
    ~DSoundInstance() override;

    void release() override;
    void set_base_volume(double volume) override;
    void set_base_pan(int pan) override;
    void adjust_pitch(double steps) override;
    void set_volume(double volume) override;
    void set_pan(int pan) override;
    bool play(bool looping, bool auto_release) override;
    void stop() override;
    bool is_playing() override;
    bool is_released() override;
    double get_volume() override { return m_volume; }

    void apply_volume();
    // The instance's own buffer (null without a device).
    platform::SoundBuffer* buffer() const { return m_own_buffer.get(); }

    // The platform level of a linear volume: (log10(9v + 1) - 1) x 2333,
    // truncated, and -10000 (silence) below -2000; no upper clamp.
    static std::int32_t volume_level(double volume);
    // The rate for a pitch change in semitones, within 100 to 100000 Hz.
    static std::uint32_t pitched_frequency(std::uint32_t base_frequency, double steps);

private:
    friend class DSoundManager;
    DSoundManager* m_manager;
    std::shared_ptr<platform::SoundBuffer> m_source_buffer;
    std::shared_ptr<platform::SoundBuffer> m_own_buffer;
    bool m_auto_release = false;
    bool m_has_played = false;
    bool m_released = false;
    int m_base_pan = 0;
    double m_base_volume = 1.0;
    int m_pan = 0;
    double m_volume = 1.0;
    std::uint32_t m_base_frequency = 44100;
};

class DSoundManager final : public SoundManager {
public:
    static constexpr unsigned kSoundIds = 256;
    static constexpr int kInstanceSlots = 32;

    // A null window is the no-sound setting: the manager exists without a
    // device. Otherwise the shared audio device is opened.
    DSoundManager(void* window, bool use_fmod);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool is_initialized() override { return m_device != nullptr; }
    int load_sound_by_name(const std::string& name) override;
    bool load_sound(unsigned id, const std::string& name) override;
    void release_sound(unsigned id) override;
    void set_volume(double volume) override;
    bool set_base_volume(unsigned id, double volume) override;
    bool set_base_pan(unsigned id, int pan) override;
    SoundInstance* get_sound_instance(unsigned id) override;
    void release_sounds() override;
    void release_instances() override;
    double get_master_volume() override;
    void set_master_volume(double volume) override;
    void set_cooperative_window(void* window, bool windowed) override;
    void stop_all_instances() override;
    int get_free_sound_id() override;
    int loaded_sound_count() override;

    double master_volume() const { return m_master_volume; }
    // The buffer and name of an id (null and empty when there are none).
    platform::SoundBuffer* sound_buffer(unsigned id) const;
    const std::string& sound_name(unsigned id) const;

    bool read_wave_file(unsigned id, const std::string& path);
    bool load_fmod_sample(unsigned id, const std::string& path);
    bool load_ogg_file(unsigned id, const std::string& path);
    bool load_au_file(unsigned id, const std::string& path);
    bool write_cached_wave(unsigned id, const std::string& cache_path, const std::string& source_path);

private:
    friend class DSoundInstance;
    int find_free_instance_slot();
    void purge_released_instances();
    // Makes the id's buffer from decoded samples; false (and no buffer) when
    // the mixer refuses it.
    bool store_sound(unsigned id, PcmSound& sound);

    std::array<std::shared_ptr<platform::SoundBuffer>, kSoundIds> m_buffers;
    std::array<std::string, kSoundIds> m_names;
    std::array<std::uint32_t, kSoundIds> m_sample_lengths{};
    std::array<double, kSoundIds> m_base_volumes;
    std::array<int, kSoundIds> m_base_pans{};
    std::array<std::unique_ptr<DSoundInstance>, kInstanceSlots> m_instances;
    double m_master_volume = 1.0;
    std::uint32_t m_last_purge_time = 0;
    std::shared_ptr<platform::AudioDevice> m_device;
    bool m_use_fmod;
    FMOD_INSTANCE* m_fmod = nullptr;
};

}  // namespace Kiln
