/*
 * Loads, plays, fades and frees music by numeric id through either BASS or FMOD, each reached
 * through a table of functions obtained when its interface object is constructed. Both classes
 * keep a map from id to an entry with the library's handle, the current volume, its cap and the
 * fade state; playing or adjusting an id that is not loaded does nothing. Starting a fade only
 * stores a step: update() must then be called regularly to move the volume, stop what has gone
 * silent and pass the new volume to the library. FMOD entries may also be samples, which are
 * decoded once and kept on disk as WAVE files for later loads.
 */
#include "framework/app/music_interface.h"

#include <vector>

#include "framework/app/sound_cache.h"
#include "framework/foundation/path_utils.h"
#include "framework/app/sound_source.h"
#include "platform/audio_device.h"
#include "platform/text.h"

namespace Kiln {

namespace {

// The entry of an id, or null when it is not loaded.
template <typename Map>
auto* entry_of(Map& entries, int id) {
    // The result points into the map itself, so it is invalid once that id is erased. A const map
    // yields a pointer to const, which lets both find() and entry() use this.
    auto it = entries.find(id);
    return it == entries.end() ? nullptr : &it->second;
}

}  // namespace

// Moves the volume by one step and returns true when the caller should stop the music. The bounds
// are strict: from 0.5 with step 0.25 and cap 1.0 it goes 0.75, 1.0, and only the third call, at
// 1.25, clamps to 1.0 and ends the fade.
bool advance_fade(MusicFade& fade) {
    fade.volume += fade.fade_step;
    if (fade.volume > fade.volume_cap) {
        fade.volume = fade.volume_cap;
        fade.fade_step = 0.0;
    } else if (fade.volume < 0.0) {
        fade.volume = 0.0;
        fade.fade_step = 0.0;
        // Reported once per fade, since the step is now zero and update() skips the entry from
        // here on.
        return fade.stop_when_silent;
    }
    return false;
}

// --- BASS ---

namespace {

// Values that ChannelSetAttributes takes as "leave as it is". Real pans run from -100 to 100, so
// -101 cannot be mistaken for one.
constexpr int kBassKeepFrequency = -1;
constexpr int kBassKeepPan = -101;
constexpr std::uint32_t kBassActivePlaying = 1;
constexpr std::uint32_t kBassActivePaused = 3;

// Truncates rather than rounds: 0.555 gives 55, and 0.29 gives 28 because the product falls just
// under 29.
int percent(double volume) { return static_cast<int>(volume * 100.0); }

}  // namespace

BassMusicInterface::BassMusicInterface(void* window) : m_bass(load_bass_library()) {
    // Starting the library must leave the system's wave-out volume as it was.
    const std::uint32_t saved_wave_out = platform::wave_out_volume();
    // The two generations of the library differ in the signature of Init, so each has its own
    // function pointer and only the matching one may be called.
    if (m_bass.newer_interface) {
        m_bass.Init(1, 44100, 0, window, nullptr);
        m_bass.SetConfig(0, 2000);
    } else {
        m_bass.InitOlder(-1, 44100, 0, window);
    }
    platform::set_wave_out_volume(saved_wave_out);
    m_bass.Start();
    m_module_load_flags = m_bass.newer_interface ? 0x204 : 4;
    m_older_volume_scale = 40;
}

// Stop and Free are calls into the library, so they come before it is released. The entries are
// then dropped without touching their handles.
BassMusicInterface::~BassMusicInterface() {
    m_bass.Stop();
    m_bass.Free();
    release_bass_library();
    m_entries.clear();
}

BassMusicInterface::Entry* BassMusicInterface::find(int id) { return entry_of(m_entries, id); }

const BassMusicInterface::Entry* BassMusicInterface::entry(int id) const { return entry_of(m_entries, id); }

// Sends the entry's own volume only; frequency and pan keep their values. Changing an entry's
// volume has no audible effect until this is called.
void BassMusicInterface::apply_volume(const Entry& entry) {
    m_bass.ChannelSetAttributes(entry.handle(), kBassKeepFrequency, percent(entry.volume), kBassKeepPan);
}

// An entry holds either a stream or a music, each with its own free function; a nonzero stream
// handle decides.
void BassMusicInterface::free_handles(const Entry& entry) {
    if (entry.stream != 0) m_bass.StreamFree(entry.stream);
    else m_bass.MusicFree(entry.music);
}

// Files ending in wav, ogg or mp3 become streams; any other extension, or none, is handed over as
// a tracker module. Returns false if the file cannot be read or the library gives no handle, and
// true if the id was already loaded.
bool BassMusicInterface::load_music(int id, const std::string& path) {
    std::size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : platform::ascii_lower_copy(path.substr(dot + 1));
    std::vector<std::uint8_t> memory;
    if (!read_whole_file(path, memory)) return false;
    Entry entry;
    const auto size = static_cast<std::uint32_t>(memory.size());
    if (extension == "wav" || extension == "ogg" || extension == "mp3") {
        // Our library decodes the stream at once and keeps no reference to
        // the file's bytes, so they are released here.
        entry.stream = m_bass.StreamCreateFile(true, memory.data(), 0, size, 0);
    } else if (m_bass.newer_interface) {
        entry.music = m_bass.MusicLoad(true, memory.data(), 0, size, m_module_load_flags, 0);
    } else {
        entry.music = m_bass.MusicLoadOlder(true, memory.data(), 0, size, m_module_load_flags);
    }
    if (entry.handle() == 0) return false;
    if (m_entries.count(id) != 0) {
        // The id keeps its first music; the new one is freed, not leaked.
        free_handles(entry);
        return true;
    }
    m_entries.emplace(id, entry);
    return true;
}

// Starts a stopped or running entry. For a module the offset is an order number, for a stream a
// position in the stream. A module faded in with offset -1 is simply restarted, with its flags
// left as they are.
void BassMusicInterface::start(Entry& entry, int offset, bool no_loop, bool fading) {
    if (entry.music != 0) {
        if (fading && offset == -1) {
            m_bass.ChannelPlay(entry.music, true);
            return;
        }
        // Keeps the low 16 bits and sets the top one: order 3 gives 0x80000003 and -1 gives
        // 0x8000FFFF. Working in unsigned keeps the widening to 64 bits from filling the upper
        // half with ones.
        const std::uint64_t position = (static_cast<std::uint32_t>(offset) & 0xFFFFu) | 0x80000000u;
        std::uint32_t flags;
        // The 4 is the loop flag, present only when the music should repeat: a looping play on the
        // newer interface sends 0x8204, a looping fade-in 0x204.
        if (m_bass.newer_interface) flags = (fading ? 0x200u : 0x8200u) | (no_loop ? 0u : 4u);
        else flags = no_loop ? 0u : 4u;
        m_bass.ChannelStop(entry.music);
        m_bass.ChannelSetPosition(entry.music, position);
        m_bass.ChannelSetFlags(entry.music, flags);
        // Started without a restart, which would throw away the position just set.
        m_bass.ChannelPlay(entry.music, false);
    } else {
        m_bass.ChannelSetFlags(entry.stream, no_loop ? 0 : 4);
        // Offset -1 continues from where the stream stands; any other value restarts it. The
        // position is set after this call because the restart would undo it.
        m_bass.ChannelPlay(entry.stream, offset != -1);
        if (offset > 0) m_bass.ChannelSetPosition(entry.stream, static_cast<std::uint64_t>(offset));
    }
}

// Jumps to the full allowed volume and cancels any fade in progress. The volume is sent before the
// start, so the first sound is already at the right level.
void BassMusicInterface::play_music(int id, int offset, bool no_loop) {
    Entry* e = find(id);
    if (!e) return;
    e->volume = e->volume_cap;
    e->fade_step = 0.0;
    e->stop_when_silent = no_loop;
    apply_volume(*e);
    m_bass.ChannelStop(e->handle());
    start(*e, offset, no_loop, false);
}

void BassMusicInterface::stop_music(int id) {
    Entry* e = find(id);
    if (!e) return;
    // A later fade_in starts from the stored volume, so zero makes it rise from silence.
    e->volume = 0.0;
    m_bass.ChannelStop(e->handle());
}

void BassMusicInterface::pause_music(int id) {
    if (Entry* e = find(id)) m_bass.ChannelPause(e->handle());
}

// Continues without a restart; pausing left the volume and fade state alone.
void BassMusicInterface::resume_music(int id) {
    if (Entry* e = find(id)) m_bass.ChannelPlay(e->handle(), false);
}

void BassMusicInterface::stop_all_music() {
    for (auto& [id, e] : m_entries) {
        e.volume = 0.0;
        m_bass.ChannelStop(e.handle());
    }
}

// The entry is erased last because e points into the map, and both the stop and the free still
// need its handle.
void BassMusicInterface::unload_music(int id) {
    Entry* e = find(id);
    if (!e) return;
    stop_music(id);
    free_handles(*e);
    m_entries.erase(id);
}

void BassMusicInterface::unload_all_music() {
    stop_all_music();
    for (auto& [id, e] : m_entries) free_handles(e);
    m_entries.clear();
}

void BassMusicInterface::pause_all_music() {
    for (auto& [id, e] : m_entries) {
        // Only playing music is paused, so stopped entries stay stopped when resume_all_music
        // looks for paused ones. That call also wakes music paused singly by pause_music.
        if (m_bass.ChannelIsActive(e.handle()) == kBassActivePlaying) m_bass.ChannelPause(e.handle());
    }
}

void BassMusicInterface::resume_all_music() {
    for (auto& [id, e] : m_entries) {
        if (m_bass.ChannelIsActive(e.handle()) == kBassActivePaused) m_bass.ChannelPlay(e.handle(), false);
    }
}

// Speed is the volume added per update() call: from silence to a cap of 1.0, 0.01 takes about a
// hundred calls. The fade begins at the entry's current volume, which is not reset here.
void BassMusicInterface::fade_in(int id, int offset, double speed, bool no_loop) {
    Entry* e = find(id);
    if (!e) return;
    e->fade_step = speed;
    e->stop_when_silent = no_loop;
    m_bass.ChannelStop(e->handle());
    apply_volume(*e);
    start(*e, offset, no_loop, true);
}

void BassMusicInterface::fade_out(int id, bool stop_when_silent, double speed) {
    Entry* e = find(id);
    if (!e) return;
    // A silent entry gets no new step, as there is nothing to fade.
    if (e->volume != 0.0) e->fade_step = -speed;
    e->stop_when_silent = stop_when_silent;
}

// Has no check for silence, unlike fade_out: an entry at zero drops below it on the next update(),
// is set back to zero, and is stopped if that was asked for.
void BassMusicInterface::fade_out_all(bool stop_when_silent, double speed) {
    for (auto& [id, e] : m_entries) {
        e.fade_step = -speed;
        e.stop_when_silent = stop_when_silent;
    }
}

// Takes effect at once and leaves a running fade going, which continues from the new value.
void BassMusicInterface::set_song_volume(int id, double volume) {
    Entry* e = find(id);
    if (!e) return;
    e->volume = volume;
    apply_volume(*e);
}

void BassMusicInterface::set_song_max_volume(int id, double cap) {
    Entry* e = find(id);
    if (!e) return;
    e->volume_cap = cap;
    // Lowering the cap pulls the volume down with it, 0.8 under a cap of 0.5 becoming 0.5; raising
    // it leaves the volume for a later play or fade to use.
    if (cap < e->volume) e->volume = cap;
    apply_volume(*e);
}

// False for paused music as well as for stopped.
bool BassMusicInterface::is_playing(int id) {
    Entry* e = find(id);
    return e && m_bass.ChannelIsActive(e->handle()) == kBassActivePlaying;
}

// Sets the library's overall level without touching the entries' own volumes. On the older
// interface the full level is m_older_volume_scale, 40, so 0.5 sends 20 for all three values.
void BassMusicInterface::set_volume(double volume) {
    if (m_bass.newer_interface) {
        m_bass.SetConfig(6, static_cast<std::uint32_t>(percent(volume)));
        m_bass.SetConfig(5, static_cast<std::uint32_t>(percent(volume)));
    } else {
        const int a = static_cast<int>(m_older_volume_scale * volume);
        m_bass.SetGlobalVolumes(a, a, a);
    }
}

void BassMusicInterface::set_music_amplify(int id, double amount) {
    if (Entry* e = find(id)) m_bass.MusicSetAttribute(e->handle(), 0, static_cast<std::uint32_t>(percent(amount)));
}

// One step per call, so the length of a fade depends on how often this runs. Entries with no fade
// cost no library call.
void BassMusicInterface::update() {
    for (auto& [id, e] : m_entries) {
        if (e.fade_step == 0.0) continue;
        if (advance_fade(e)) m_bass.ChannelStop(e.handle());
        apply_volume(e);
    }
}

// --- FMOD ---

FModMusicInterface::FModMusicInterface(void*) : m_fmod(load_fmod_library()) {}

FModMusicInterface::~FModMusicInterface() {
    release_fmod_library();
    m_entries.clear();
}

FModMusicInterface::Entry* FModMusicInterface::find(int id) { return entry_of(m_entries, id); }

const FModMusicInterface::Entry* FModMusicInterface::entry(int id) const { return entry_of(m_entries, id); }

// Takes over the entry's sample. If the id is taken, the earlier entry stays and the new sample is
// freed here, so callers must not use it afterwards.
void FModMusicInterface::insert(int id, const Entry& entry) {
    if (m_entries.count(id) != 0) {
        if (entry.sample) m_fmod.Sample_Free(entry.sample);
        return;
    }
    m_entries.emplace(id, entry);
}

// A module has its own master volume, while a sample is addressed by channel, for which the
// entry's id serves as the number. The global volume is multiplied in here, so it needs no
// separate library call.
void FModMusicInterface::apply_volume(int id, const Entry& entry) {
    if (entry.module) {
        m_fmod.Music_SetMasterVolume(entry.module, static_cast<int>(entry.volume * (m_global_volume * m_module_volume_scale)));
    } else {
        m_fmod.SetVolume(id, static_cast<int>(m_sample_volume_scale * m_global_volume * entry.volume));
    }
}

void FModMusicInterface::stop_entry(int id, const Entry& entry) {
    if (entry.module) m_fmod.Music_StopSong(entry.module);
    else m_fmod.StopSound(id);
}

bool FModMusicInterface::load_music(int id, const std::string& path) {
    FMusicModule* module = m_fmod.Music_LoadSong(path.c_str());
    if (!module) return false;
    Entry entry;
    entry.module = module;
    insert(id, entry);
    return true;
}

// Plays at full allowed volume from the given order. A sample ignores both offset and no_loop and
// repeats according to the flag it was loaded with.
void FModMusicInterface::play_music(int id, int offset, bool no_loop) {
    Entry* e = find(id);
    if (!e) return;
    e->volume = e->volume_cap;
    e->fade_step = 0.0;
    if (e->module) {
        apply_volume(id, *e);
        // Looping is a yes/no flag: a music played once must end, so that a
        // playlist moves on to its next track.
        m_fmod.Music_SetLooping(e->module, !no_loop);
        m_fmod.Music_PlaySong(e->module);
        // Must follow Music_PlaySong, which rewinds to the start. The program's own library
        // refuses order -1, so that offset leaves the song at its beginning.
        m_fmod.Music_SetOrder(e->module, offset);
    } else {
        // Playing puts a fresh buffer on the channel, so the loop mode and volume are set
        // afterwards or they would apply to the previous sound.
        m_fmod.PlaySound(id, e->sample);
        m_fmod.SetLoopMode(id, e->loop ? 2 : 1);
        apply_volume(id, *e);
    }
}

void FModMusicInterface::stop_music(int id) {
    Entry* e = find(id);
    if (!e) return;
    e->volume = 0.0;
    stop_entry(id, *e);
}

void FModMusicInterface::pause_music(int id) {
    Entry* e = find(id);
    if (!e) return;
    if (e->module) m_fmod.Music_SetPaused(e->module, true);
    else m_fmod.SetPaused(id, true);
}

void FModMusicInterface::resume_music(int id) {
    Entry* e = find(id);
    if (!e) return;
    if (e->module) m_fmod.Music_SetPaused(e->module, false);
    else m_fmod.SetPaused(id, false);
}

void FModMusicInterface::stop_all_music() {
    for (auto& [id, e] : m_entries) {
        e.volume = 0.0;
        stop_entry(id, e);
    }
}

// Music already playing is not restarted, only raised from its current volume; offset -1 also
// leaves its position alone. A sample's volume is sent last because its channel may just have been
// created.
void FModMusicInterface::fade_in(int id, int offset, double speed, bool no_loop) {
    Entry* e = find(id);
    if (!e) return;
    e->fade_step = speed;
    if (e->module) {
        apply_volume(id, *e);
        m_fmod.Music_SetLooping(e->module, !no_loop);
        if (!m_fmod.Music_IsPlaying(e->module)) m_fmod.Music_PlaySong(e->module);
        if (offset != -1) m_fmod.Music_SetOrder(e->module, offset);
    } else {
        if (!m_fmod.IsPlaying(id)) {
            m_fmod.PlaySound(id, e->sample);
            m_fmod.SetLoopMode(id, e->loop ? 2 : 1);
        }
        apply_volume(id, *e);
    }
}

void FModMusicInterface::fade_out(int id, bool stop_when_silent, double speed) {
    Entry* e = find(id);
    if (!e) return;
    e->stop_when_silent = stop_when_silent;
    e->fade_step = -speed;
}

void FModMusicInterface::fade_out_all(bool stop_when_silent, double speed) {
    if (m_entries.empty()) return;
    Entry& e = m_entries.begin()->second;
    e.stop_when_silent = stop_when_silent;
    e.fade_step = -speed;
}

void FModMusicInterface::set_song_volume(int id, double volume) {
    Entry* e = find(id);
    if (!e) return;
    e->volume = volume;
    apply_volume(id, *e);
}

bool FModMusicInterface::is_playing(int id) {
    Entry* e = find(id);
    if (!e) return false;
    // In the program's own library a paused sample still counts as playing, but a paused module
    // does not.
    return e->module ? m_fmod.Music_IsPlaying(e->module) : m_fmod.IsPlaying(id);
}

// The global volume is a factor in what each entry sends, so all of them are sent again.
void FModMusicInterface::set_volume(double volume) {
    m_global_volume = volume;
    for (auto& [id, e] : m_entries) apply_volume(id, e);
}

void FModMusicInterface::update() {
    for (auto& [id, e] : m_entries) {
        if (e.fade_step == 0.0) continue;
        if (advance_fade(e)) stop_entry(id, e);
        apply_volume(id, e);
    }
}

// Tries the cached WAVE file first. On a miss it decodes path + ".ogg" and writes the cache file
// for next time. The path is given without extension, and the caller owns the returned sample.
FSoundSample* FModMusicInterface::load_sample_cached(const std::string& path) {
    const std::string cache_path = music_cache_path(path);
    // Only the cache file's folder is made: the file itself must stay free
    // to be written.
    make_directories(directory_of_path(cache_path));
    if (FSoundSample* cached = m_fmod.Sample_Load(-1, cache_path.c_str(), 0, 0)) return cached;

    FSoundSample* sample = m_fmod.Sample_Load(-1, (path + ".ogg").c_str(), 0, 0);
    if (!sample) return nullptr;
    const std::uint32_t mode = m_fmod.Sample_GetMode(sample);
    int frequency = 0;
    m_fmod.Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr);
    platform::PcmFormat format{(mode & FSOUND_MONO) ? 1 : 2, static_cast<std::uint32_t>(frequency),
                               (mode & FSOUND_8BITS) ? 8 : 16};
    // The library counts in sample frames, so the length is multiplied by the frame size, in 64
    // bits because Sample_Lock takes an int. A sample too large for that is still returned, just
    // not cached.
    const std::uint64_t size = static_cast<std::uint64_t>(m_fmod.Sample_GetLength(sample)) *
                               static_cast<std::uint64_t>(format.block_align());
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t first_length = 0, second_length = 0;
    if (size <= 0x7FFFFFFF &&
        m_fmod.Sample_Lock(sample, 0, static_cast<int>(size), &first, &second, &first_length, &second_length)) {
        write_plain_wave_file(cache_path, format, static_cast<const std::uint8_t*>(first), first_length);
        m_fmod.Sample_Unlock(sample, first, second, first_length, second_length);
    }
    return sample;
}

bool FModMusicInterface::load_sample(int id, const std::string& path, bool loop) {
    FSoundSample* sample = load_sample_cached(path);
    if (!sample) return false;
    Entry entry;
    entry.sample = sample;
    entry.loop = loop;
    insert(id, entry);
    return true;
}

// Builds one sample holding the first sound followed by the second. Both parts are temporary and
// are freed on every way out; on success only the joined sample remains.
bool FModMusicInterface::load_joined_sample(int id, const std::string& first_path, const std::string& second_path,
                                            bool loop) {
    FSoundSample* first = load_sample_cached(first_path);
    FSoundSample* second = load_sample_cached(second_path);
    // Either part may have failed to load, so each is checked before it is freed.
    auto give_up = [&] {
        if (first) m_fmod.Sample_Free(first);
        if (second) m_fmod.Sample_Free(second);
        return false;
    };
    if (!first || !second) return give_up();
    int first_rate = 0, second_rate = 0;
    m_fmod.Sample_GetDefaults(first, &first_rate, nullptr, nullptr, nullptr);
    m_fmod.Sample_GetDefaults(second, &second_rate, nullptr, nullptr, nullptr);
    const std::uint32_t mode = m_fmod.Sample_GetMode(first);
    // The bytes are appended without conversion, so rate, channels and width must agree. The modes
    // are compared whole, loop flags included.
    if (first_rate != second_rate || mode != m_fmod.Sample_GetMode(second)) return give_up();

    const std::uint32_t first_length = m_fmod.Sample_GetLength(first);
    const std::uint32_t second_length = m_fmod.Sample_GetLength(second);
    const std::uint64_t total = static_cast<std::uint64_t>(first_length) + second_length;
    const int bytes_per_sample = ((mode & FSOUND_MONO) ? 1 : 2) * ((mode & FSOUND_8BITS) ? 1 : 2);
    // Keeps the byte count within an int for the lock below. For 16-bit stereo, 4 bytes a frame,
    // the limit is 536870911 frames.
    if (total > 0x7FFFFFFF / static_cast<std::uint64_t>(bytes_per_sample)) return give_up();
    FSoundSample* joined = m_fmod.Sample_Alloc(-1, static_cast<int>(total), mode | FSOUND_LOOP_NORMAL, first_rate, 255, 128, 0);
    if (!joined) return give_up();

    void* target = nullptr;
    void* target_second = nullptr;
    std::uint32_t target_length = 0, target_second_length = 0;
    if (m_fmod.Sample_Lock(joined, 0, static_cast<int>(total) * bytes_per_sample, &target, &target_second,
                           &target_length, &target_second_length)) {
        // Counts bytes already filled, so the second part lands behind the first: 1000 and 500
        // frames of 16-bit stereo go to bytes 0 to 3999 and 4000 to 5999.
        std::uint32_t written = 0;
        for (FSoundSample* part : {first, second}) {
            void* p = nullptr;
            void* p2 = nullptr;
            std::uint32_t n = 0, n2 = 0;
            const int length = static_cast<int>(m_fmod.Sample_GetLength(part)) * bytes_per_sample;
            if (m_fmod.Sample_Lock(part, 0, length, &p, &p2, &n, &n2)) {
                // Limits the copy to the room left. As written never passes target_length, the
                // unsigned subtraction cannot wrap.
                n = std::min(n, target_length - written);
                std::copy_n(static_cast<const std::uint8_t*>(p), n, static_cast<std::uint8_t*>(target) + written);
                written += n;
                m_fmod.Sample_Unlock(part, p, p2, n, n2);
            }
        }
        m_fmod.Sample_Unlock(joined, target, target_second, target_length, target_second_length);
    }
    // Their bytes have been copied by now, so the parts are no longer needed.
    m_fmod.Sample_Free(first);
    m_fmod.Sample_Free(second);
    m_fmod.Sample_SetLoopPoints(joined, static_cast<int>(first_length), static_cast<int>(second_length));
    Entry entry;
    entry.sample = joined;
    entry.loop = loop;
    // If the id is already in use, the joined sample is freed in there and the call still returns
    // true.
    insert(id, entry);
    return true;
}

}  // namespace Kiln
