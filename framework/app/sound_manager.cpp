/*
 * Loads sound effects into mixer buffers and plays them through instances that hold duplicates of
 * those buffers. load_sound tries the effect cache and then the file formats in turn; the readers
 * decode into a PcmSound and meet in store_sound, which makes the buffer for the id.
 * get_sound_instance finds a free slot, builds an instance on the id's buffer and gives it the
 * id's base volume and pan. Instances read the master volume from their manager, so they must not
 * outlive it. Finished sounds are found by polling: is_released turns them into released ones when
 * a slot is searched for.
 */
#include "framework/app/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/app/music_library.h"
#include "framework/app/sound_cache.h"
#include "framework/foundation/path_utils.h"
#include "framework/app/sound_decode.h"
#include "platform/audio_device.h"
#include "platform/clock.h"

namespace Kiln {

// --- DSoundInstance ---

std::int32_t DSoundInstance::volume_level(double volume) {
    // Volume 1 gives 0. Volume 0.5 gives log10(5.5) - 1, about -0.26, and so -605. Volume 0 gives
    // -2333, which is below the limit and becomes silence.
    auto level = static_cast<std::int32_t>((std::log10(9.0 * volume + 1.0) - 1.0) * 2333.0);
    return level < -2000 ? platform::DSBVOLUME_MIN : level;
}

std::uint32_t DSoundInstance::pitched_frequency(std::uint32_t base_frequency, double steps) {
    // The factor is the twelfth root of 2: 12 steps turn 44100 into about 88200, while 24 steps
    // would give about 176400, which the clamp cuts to the maximum.
    double f = base_frequency * std::pow(1.0594630943592953, steps);
    f = std::clamp(f, static_cast<double>(platform::DSBFREQUENCY_MIN), static_cast<double>(platform::DSBFREQUENCY_MAX));
    return static_cast<std::uint32_t>(f);
}

DSoundInstance::DSoundInstance(DSoundManager* manager, const std::shared_ptr<platform::SoundBuffer>& source)
    : m_manager(manager), m_source_buffer(source) {
    // Without a source or a device there is no own buffer, and the instance only keeps its
    // settings. The source pointer is held too, so the loaded buffer lives on when its id is
    // released in the meantime.
    if (m_source_buffer && m_manager->m_device) {
        m_own_buffer = m_manager->m_device->mixer().duplicate(*m_source_buffer);
        m_base_frequency = m_own_buffer->frequency();
    }
    apply_volume();
}

DSoundInstance::~DSoundInstance() = default;

// Stops and marks the instance but does not destroy it: the object stays in its slot until the
// manager's next search or purge drops it.
void DSoundInstance::release() {
    stop();
    m_released = true;
}

void DSoundInstance::set_base_volume(double volume) {
    m_base_volume = volume;
    apply_volume();
}

void DSoundInstance::set_base_pan(int pan) {
    m_base_pan = pan;
    if (m_own_buffer) m_own_buffer->set_pan(pan + m_pan);
}

void DSoundInstance::adjust_pitch(double steps) {
    // Worked out from the base rate, not the current one, so calls do not add up: 2 steps followed
    // by 3 steps give 3.
    if (m_own_buffer) m_own_buffer->set_frequency(pitched_frequency(m_base_frequency, steps));
}

void DSoundInstance::set_volume(double volume) {
    m_volume = volume;
    apply_volume();
}

void DSoundInstance::set_pan(int pan) {
    m_pan = pan;
    if (m_own_buffer) m_own_buffer->set_pan(m_base_pan + pan);
}

bool DSoundInstance::play(bool looping, bool auto_release) {
    // stop() clears m_auto_release, so the new value has to be stored after it. m_has_played is
    // set even without a buffer, which lets a silent auto-release instance count as finished at
    // the next is_released().
    stop();
    m_has_played = true;
    m_auto_release = auto_release;
    if (!m_own_buffer) return false;
    return m_own_buffer->play(looping ? platform::DSBPLAY_LOOPING : 0) == platform::DS_OK;
}

void DSoundInstance::stop() {
    if (!m_own_buffer) return;
    m_own_buffer->stop();
    m_own_buffer->set_current_position(0);
    // An instance stopped by its user gives up auto-release, so it is not collected behind the
    // user's back; it stays until release() is called or it is played with auto-release again.
    m_auto_release = false;
}

bool DSoundInstance::is_playing() {
    return m_has_played && m_own_buffer && (m_own_buffer->status() & platform::DSBSTATUS_PLAYING) != 0;
}

bool DSoundInstance::is_released() {
    // This query changes state: an auto-release instance that has played and is no longer playing
    // is released here. One that was never played is left alone, so a caller can still set it up.
    if (!m_released && m_auto_release && m_has_played && !is_playing()) release();
    return m_released;
}

void DSoundInstance::apply_volume() {
    if (!m_own_buffer) return;
    // The three volumes multiply: master 0.5, own 0.5 and base 1.0 give 0.25 before the conversion
    // to a level.
    m_own_buffer->set_volume(volume_level(m_manager->m_master_volume * m_volume * m_base_volume));
}

// --- DSoundManager ---

DSoundManager::DSoundManager(void* window, bool use_fmod) : m_use_fmod(use_fmod) {
    m_base_volumes.fill(1.0);
    if (!window) return;
    m_device = platform::acquire_audio_device();
    if (!m_device) return;
    if (m_use_fmod) {
        m_fmod = &load_fmod_library();
        // The window and the buffer size have to be set before Init, which starts FMOD's output
        // with them.
        m_fmod->SetHWND(window);
        m_fmod->SetBufferSize(200);
        m_fmod->Init(44100, 64, 2);
    }
}

DSoundManager::~DSoundManager() {
    // Instances go first, as they point back to this manager and hold duplicates of its buffers.
    // The buffers follow, then FMOD, and the device that made the buffers is let go last.
    release_instances();
    for (auto& buffer : m_buffers) buffer.reset();
    if (m_device) {
        if (m_fmod) {
            m_fmod->Close();
            release_fmod_library();
        }
        m_device.reset();
    }
}

platform::SoundBuffer* DSoundManager::sound_buffer(unsigned id) const {
    return id < kSoundIds ? m_buffers[id].get() : nullptr;
}

const std::string& DSoundManager::sound_name(unsigned id) const {
    static const std::string none;
    return id < kSoundIds ? m_names[id] : none;
}

int DSoundManager::load_sound_by_name(const std::string& name) {
    for (unsigned id = 0; id < kSoundIds; ++id) {
        if (m_names[id] == name) return static_cast<int>(id);
    }
    // Free ids are taken from 255 downwards, while get_free_sound_id looks from 0 upwards, so
    // sounds loaded by name keep away from the low ids as long as they can.
    for (int id = kSoundIds - 1; id >= 0; --id) {
        if (!m_buffers[static_cast<unsigned>(id)]) return load_sound(static_cast<unsigned>(id), name) ? id : -1;
    }
    return -1;
}

bool DSoundManager::load_sound(unsigned id, const std::string& name) {
    if (id >= kSoundIds) return false;
    // The old sound goes before the new one is looked for, so a failed load leaves the id without
    // a buffer.
    release_sound(id);
    if (!m_device) return true;
    m_names[id] = name;

    // A cached wave wins over the source files. An empty cache path means that nothing is read
    // from or written to the cache; otherwise the folder is made now, ready for the write after
    // decoding.
    const std::string cache_path = effect_cache_path(name);
    if (!cache_path.empty()) {
        if (read_wave_file(id, cache_path)) return true;
        make_directories(directory_of_path(cache_path));
    }
    if (read_wave_file(id, name + ".wav")) return true;  // plain WAVE files are never cached

    for (const char* extension : {".mp3", ".ogg", ".au"}) {
        const std::string source = name + extension;
        bool loaded = false;
        // MP3 goes through FMOD and is skipped when that is not in use; the other two formats have
        // decoders of their own. The first file that loads ends the search.
        if (std::strcmp(extension, ".mp3") == 0) loaded = m_use_fmod && load_fmod_sample(id, source);
        else if (std::strcmp(extension, ".ogg") == 0) loaded = load_ogg_file(id, source);
        else loaded = load_au_file(id, source);
        if (loaded) {
            if (!cache_path.empty()) write_cached_wave(id, cache_path, source);
            return true;
        }
    }
    return false;
}

bool DSoundManager::store_sound(unsigned id, PcmSound& sound) {
    // The length is taken before the call below, which gets the sound by non-const reference and
    // is free to change it.
    m_sample_lengths[id] = static_cast<std::uint32_t>(sound.bytes.size());
    m_buffers[id] = make_sound_buffer(m_device->mixer(), sound);
    return m_buffers[id] != nullptr;
}

bool DSoundManager::read_wave_file(unsigned id, const std::string& path) {
    if (id >= kSoundIds || !m_device) return false;
    PakFileSource file(path);
    PcmSound sound;
    return file.is_open() && read_wave(file, sound) && store_sound(id, sound);
}

bool DSoundManager::load_ogg_file(unsigned id, const std::string& path) {
    if (id >= kSoundIds || !m_device) return false;
    PakFileSource file(path);
    PcmSound sound;
    return file.is_open() && decode_ogg(file, sound) && store_sound(id, sound);
}

bool DSoundManager::load_au_file(unsigned id, const std::string& path) {
    if (id >= kSoundIds || !m_device) return false;
    PakFileSource file(path);
    PcmSound sound;
    return file.is_open() && decode_au(file, sound) && store_sound(id, sound);
}

bool DSoundManager::load_fmod_sample(unsigned id, const std::string& path) {
    if (id >= kSoundIds || !m_device || !m_use_fmod || !m_fmod) return false;
    FSoundSample* sample = m_fmod->Sample_Load(-1, path.c_str(), 0, 0);
    if (!sample) return false;
    const std::uint32_t mode = m_fmod->Sample_GetMode(sample);
    int frequency = 0;
    m_fmod->Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr);
    PcmSound sound;
    sound.format = {(mode & FSOUND_MONO) ? 1 : 2, static_cast<std::uint32_t>(frequency), (mode & FSOUND_8BITS) ? 8 : 16};
    // The sample length counts frames, so it is multiplied by the bytes of one frame: 22050 frames
    // of 16-bit stereo make 22050 x 4 = 88200 bytes.
    const std::uint64_t size =
        static_cast<std::uint64_t>(m_fmod->Sample_GetLength(sample)) * static_cast<std::uint64_t>(sound.format.block_align());
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t first_length = 0, second_length = 0;
    // The lock comes last in the chain, so it is attempted only with a usable format and size. Its
    // length is an int, hence the cap; a size above the cap then fails the comparison with
    // first_length.
    bool ok = frequency > 0 && sound.format.valid() && size <= 0xFFFFFFFFu &&
              m_fmod->Sample_Lock(sample, 0, static_cast<int>(std::min<std::uint64_t>(size, 0x7FFFFFFF)), &first,
                                  &second, &first_length, &second_length);
    if (ok) {
        // Only a completely copied sample makes a sound.
        ok = first_length == size;
        if (ok) sound.bytes.assign(static_cast<std::uint8_t*>(first), static_cast<std::uint8_t*>(first) + first_length);
        m_fmod->Sample_Unlock(sample, first, second, first_length, second_length);
    }
    m_fmod->Sample_Free(sample);
    return ok && store_sound(id, sound);
}

bool DSoundManager::write_cached_wave(unsigned id, const std::string& cache_path, const std::string& source_path) {
    if (cache_path.empty() || id >= kSoundIds || !m_buffers[id]) return false;
    platform::SoundBuffer& buffer = *m_buffers[id];
    // The recorded length may differ from the buffer's size; the smaller one keeps the write
    // within both.
    const std::uint32_t size = std::min(m_sample_lengths[id], buffer.size());
    bool ok = write_effect_cache_file(cache_path, buffer.format(), buffer.lock(), size, source_path);
    buffer.unlock();
    return ok;
}

void DSoundManager::release_sound(unsigned id) {
    if (id >= kSoundIds || !m_buffers[id]) return;
    m_buffers[id].reset();
    m_names[id].clear();
}

void DSoundManager::release_sounds() {
    for (auto& buffer : m_buffers) buffer.reset();
}

void DSoundManager::set_volume(double volume) {
    m_master_volume = volume;
    // Instances already made take the new volume at once; later ones read it in their constructor.
    for (auto& instance : m_instances) {
        if (instance) instance->apply_volume();
    }
}

bool DSoundManager::set_base_volume(unsigned id, double volume) {
    if (id >= kSoundIds) return false;
    // Stored for instances made from now on; existing ones keep the base volume they were given.
    // The base pan works the same way.
    m_base_volumes[id] = volume;
    return true;
}

bool DSoundManager::set_base_pan(unsigned id, int pan) {
    if (id >= kSoundIds) return false;
    m_base_pans[id] = pan;
    return true;
}

int DSoundManager::find_free_instance_slot() {
    const std::uint32_t now = platform::GetTickCount();
    // The unsigned difference survives the wrap of the tick count: from 4294967040 to 100 it is
    // 356. The purge also reaches finished instances behind the first free slot, where the search
    // below would not get.
    if (now - m_last_purge_time > 1000) {
        purge_released_instances();
        m_last_purge_time = now;
    }
    for (int slot = 0; slot < kInstanceSlots; ++slot) {
        auto& instance = m_instances[static_cast<std::size_t>(slot)];
        if (!instance) return slot;
        if (instance->is_released()) {
            instance.reset();
            return slot;
        }
    }
    return -1;
}

void DSoundManager::purge_released_instances() {
    for (auto& instance : m_instances) {
        if (instance && instance->is_released()) instance.reset();
    }
}

SoundInstance* DSoundManager::get_sound_instance(unsigned id) {
    if (id >= kSoundIds) return nullptr;
    int slot = find_free_instance_slot();
    if (slot < 0) return nullptr;
    // With a device, an id without a sound has no instance. Without a device a silent instance is
    // returned instead, so callers need no special case for the no-sound setting.
    if (m_device && !m_buffers[id]) return nullptr;
    auto& instance = m_instances[static_cast<std::size_t>(slot)];
    // The manager keeps ownership. The returned pointer is good until the instance is released and
    // its slot is purged or reused.
    instance = std::make_unique<DSoundInstance>(this, m_device ? m_buffers[id] : nullptr);
    instance->set_base_pan(m_base_pans[id]);
    instance->set_base_volume(m_base_volumes[id]);
    return instance.get();
}

void DSoundManager::release_instances() {
    for (auto& instance : m_instances) instance.reset();
}

void DSoundManager::stop_all_instances() {
    for (auto& instance : m_instances) {
        if (!instance) continue;
        // A stopped auto-release instance must stay collectable.
        bool auto_release = instance->m_auto_release;
        instance->stop();
        instance->m_auto_release = auto_release;
    }
}

double DSoundManager::get_master_volume() { return platform::wave_out_volume() / 65535.0; }

void DSoundManager::set_master_volume(double volume) {
    // Clamped before scaling so that the result fits 0 to 65535; 0.5 becomes 32767.
    platform::set_wave_out_volume(static_cast<std::uint32_t>(std::clamp(volume, 0.0, 1.0) * 65535.0));
}

void DSoundManager::set_cooperative_window(void*, bool) {
    // The mixer's output does not belong to a window; nothing to hand over.
}

int DSoundManager::get_free_sound_id() {
    for (unsigned id = 0; id < kSoundIds; ++id) {
        if (!m_buffers[id]) return static_cast<int>(id);
    }
    return -1;
}

int DSoundManager::loaded_sound_count() {
    return static_cast<int>(std::count_if(m_buffers.begin(), m_buffers.end(), [](const auto& b) { return b != nullptr; }));
}

}  // namespace Kiln
