// The program's own "fmod.dll": samples loaded from disk files (WAVE, Ogg
// Vorbis, MP3) or allocated empty, locked for reading and writing, and
// played on numbered channels of the shared mixer with volume 0..100, pause
// and loop modes; tracker modules rendered once through when they load
// (render_tracker_module), played like a sample and positioned by order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "framework/app/music_builtin_libraries.h"
#include "framework/app/music_library.h"
#include "framework/app/sound_decode.h"
#include "platform/audio_device.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace Kiln {

// A tracker song rendered once to plain sound. The module owns the buffer it plays from, so there
// is one playing position per module, and playing it again moves that same position.
struct FMusicModule {
    std::shared_ptr<platform::SoundBuffer> buffer;
    // Byte offset in the rendered sound at which each order begins, indexed by order number. A
    // negative entry marks an order with no position, which music_set_order refuses.
    std::vector<std::int64_t> order_bytes;
    // Read whenever the buffer is started, so a change made while stopped takes effect at the next
    // play or resume.
    bool looping = true;
};

struct FSoundSample {
    PcmSound sound;
    std::uint32_t mode = 0;
    int loop_start = 0;
    int loop_end = 0;
};

namespace {

// What plays on one number. Pausing is done by stopping the buffer, so the paused flag is what
// tells a paused channel from a stopped one.
struct FChannel {
    std::shared_ptr<platform::SoundBuffer> buffer;
    bool looping = false;
    bool paused = false;
};

// Everything between init and close. Samples and modules are keyed by the same raw pointer that
// callers hold, so a handle can be looked up without being dereferenced.
struct FmodState {
    std::shared_ptr<platform::AudioDevice> device;
    std::map<FSoundSample*, std::unique_ptr<FSoundSample>> samples;
    std::map<int, FChannel> channels;
    std::map<FMusicModule*, std::unique_ptr<FMusicModule>> modules;
};

// Built on first use and shared by all the entry points, which are plain functions with no object
// to carry state.
FmodState& state() {
    static FmodState s;
    return s;
}

// Null for a number nothing was played on. An entry survives stop_sound and goes away only in
// close, so a found channel may well be silent.
FChannel* channel(int number) {
    auto it = state().channels.find(number);
    return it == state().channels.end() ? nullptr : &it->second;
}

// Gives exactly one channel flag and one width flag: a mono 16-bit format becomes FSOUND_MONO |
// FSOUND_16BITS. Callers rebuild the format from these flags.
std::uint32_t mode_of(const platform::PcmFormat& format) {
    return (format.channels == 1 ? FSOUND_MONO : FSOUND_STEREO) | (format.bits == 8 ? FSOUND_8BITS : FSOUND_16BITS);
}

// Takes ownership and returns the handle. The raw pointer is read first because the unique_ptr is
// empty after the move.
FSoundSample* keep(std::unique_ptr<FSoundSample> sample) {
    FSoundSample* raw = sample.get();
    state().samples.emplace(raw, std::move(sample));
    return raw;
}

// Compares addresses only, so a null or already freed handle is refused without being read.
bool known(FSoundSample* sample) { return sample && state().samples.count(sample) != 0; }

// The library reads its files from the disk itself, not through the archive.
bool read_disk_file(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = platform::open_file(path, "rb");
    if (!file) return false;
    std::uint8_t chunk[65536];
    // The loop ends at the first read that yields nothing. An empty file therefore returns true
    // with no bytes added; only a file that cannot be opened returns false.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return true;
}

// Nothing in this library depends on a buffer size or a window, so both calls just report success.
bool set_buffer_size(int) { return true; }
bool set_hwnd(void*) { return true; }

// A second call keeps the device already held. Playing a sample and loading a module both fail
// until this has succeeded.
bool init(int, int, std::uint32_t) {
    if (!state().device) state().device = platform::acquire_audio_device();
    return state().device != nullptr;
}

// Buffers were made on the device's mixer, so the modules and channels holding them go before the
// device reference. Every handle given out earlier is unknown afterwards.
void close() {
    state().modules.clear();
    state().channels.clear();
    state().samples.clear();
    state().device.reset();
}

// The decoder is picked by the text after the last dot, in lower case, not by the file's content:
// "a/song.OGG" is read as Ogg Vorbis, while "a.b/song" gives "b/song", matches nothing and returns
// null.
FSoundSample* sample_load(int, const char* path, std::uint32_t, int) {
    std::vector<std::uint8_t> bytes;
    if (!path || !read_disk_file(path, bytes)) return nullptr;

    std::string_view name(path);
    std::size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string_view::npos ? "" : platform::ascii_lower_copy(name.substr(dot + 1));
    auto sample = std::make_unique<FSoundSample>();
    MemorySource source(bytes.data(), bytes.size());
    bool ok = false;
    if (extension == "wav") ok = read_wave(source, sample->sound);
    else if (extension == "ogg") ok = decode_ogg(source, sample->sound);
    else if (extension == "mp3") ok = decode_mp3(source, sample->sound);
    if (!ok) return nullptr;
    // A loaded sample plays once until set_loop_mode says otherwise.
    sample->mode = mode_of(sample->sound.format) | FSOUND_LOOP_OFF;
    return keep(std::move(sample));
}

// Length counts sample frames, not bytes: 1000 frames of 16-bit stereo reserve 4000 bytes. A mode
// with neither the mono nor the 8-bit flag means 16-bit stereo. The mode is kept as given, so a
// loop flag in it reaches play_sound.
FSoundSample* sample_alloc(int, int length, std::uint32_t mode, int frequency, int, int, int) {
    platform::PcmFormat format{(mode & FSOUND_MONO) ? 1 : 2, static_cast<std::uint32_t>(frequency),
                               (mode & FSOUND_8BITS) ? 8 : 16};
    // At most about ten minutes of stereo at the highest rate.
    if (frequency <= 0 || !format.valid() || length <= 0 || length > (1 << 26)) return nullptr;
    auto sample = std::make_unique<FSoundSample>();
    sample->sound.format = format;
    sample->sound.bytes.assign(static_cast<std::size_t>(length) * static_cast<std::size_t>(format.block_align()), 0);
    sample->mode = mode;
    return keep(std::move(sample));
}

// Erasing an unknown or null pointer does nothing. Channels hold no pointer to the sample they
// were started from.
void sample_free(FSoundSample* sample) { state().samples.erase(sample); }

// Hands out a pointer straight into the sample's bytes, so writes through it change the sample at
// once. The storage is one block, hence the second part is always empty.
bool sample_lock(FSoundSample* sample, int offset, int length, void** first, void** second,
                 std::uint32_t* first_length, std::uint32_t* second_length) {
    if (!known(sample) || offset < 0 || length < 0) return false;
    auto& bytes = sample->sound.bytes;
    if (static_cast<std::size_t>(offset) > bytes.size()) return false;
    if (first) *first = bytes.data() + offset;
    // Cut to what is left: 400 bytes asked at offset 900 of a 1000-byte sample give 100. An offset
    // equal to the size is allowed and gives 0.
    if (first_length) *first_length = static_cast<std::uint32_t>(std::min<std::size_t>(length, bytes.size() - offset));
    if (second) *second = nullptr;
    if (second_length) *second_length = 0;
    return true;
}

// The writes are already in place, so only the handle is checked.
bool sample_unlock(FSoundSample* sample, void*, void*, std::uint32_t, std::uint32_t) { return known(sample); }

bool sample_set_loop_points(FSoundSample* sample, int start, int end) {
    if (!known(sample)) return false;
    sample->loop_start = start;
    sample->loop_end = end;
    return true;
}

// In sample frames, the unit sample_alloc takes; multiply by the frame size to get a length for
// sample_lock.
std::uint32_t sample_get_length(FSoundSample* sample) {
    if (!known(sample)) return 0;
    return static_cast<std::uint32_t>(sample->sound.bytes.size() /
                                      static_cast<std::size_t>(sample->sound.format.block_align()));
}

// A null output is skipped, so callers may ask for the frequency alone. The other three values are
// fixed.
bool sample_get_defaults(FSoundSample* sample, int* frequency, int* volume, int* pan, int* priority) {
    if (!known(sample)) return false;
    if (frequency) *frequency = static_cast<int>(sample->sound.format.rate);
    if (volume) *volume = 255;
    if (pan) *pan = 128;
    if (priority) *priority = 0;
    return true;
}

std::uint32_t sample_get_mode(FSoundSample* sample) { return known(sample) ? sample->mode : 0; }

// Makes a new buffer for each play and returns the channel number, or -1. A negative number takes
// the first unused one from 1000 up: two such calls give 1000, then 1001, as stopped channels keep
// their number.
int play_sound(int number, FSoundSample* sample) {
    if (!state().device || !known(sample)) return -1;
    if (number < 0) {
        number = 1000;
        while (state().channels.count(number)) ++number;
    }
    auto buffer = make_sound_buffer(state().device->mixer(), sample->sound);
    if (!buffer) return -1;
    // Reached only once the new buffer exists, so a failure above leaves the channel's earlier
    // sound alone.
    FChannel& c = state().channels[number];
    c = FChannel{std::move(buffer), (sample->mode & FSOUND_LOOP_NORMAL) != 0, false};
    c.buffer->play(c.looping ? platform::DSBPLAY_LOOPING : 0);
    return number;
}

// Clearing the flag makes is_playing false and keeps a later unpause from starting the sound
// again.
bool stop_sound(int number) {
    FChannel* c = channel(number);
    if (!c) return false;
    c->buffer->stop();
    c->paused = false;
    return true;
}

bool set_volume(int number, int volume) {
    FChannel* c = channel(number);
    if (!c) return false;
    // Out-of-range volumes are clamped before conversion: 25 becomes a gain of 0.25, and 150 the
    // full gain of 1.0.
    c->buffer->set_volume(platform::hundredths_db_from_gain(std::clamp(volume, 0, 100) / 100.0));
    return true;
}

bool set_paused(int number, bool paused) {
    FChannel* c = channel(number);
    if (!c) return false;
    // Only a sounding channel becomes paused, and only a paused one is started again, so unpausing
    // a stopped or finished channel does nothing.
    if (paused && (c->buffer->status() & platform::DSBSTATUS_PLAYING)) {
        c->buffer->stop();
        c->paused = true;
    } else if (!paused && c->paused) {
        c->paused = false;
        c->buffer->play(c->looping ? platform::DSBPLAY_LOOPING : 0);
    }
    return true;
}

bool set_loop_mode(int number, std::uint32_t mode) {
    FChannel* c = channel(number);
    if (!c) return false;
    c->looping = (mode & FSOUND_LOOP_NORMAL) != 0;
    // A sounding buffer has to be told again with the new loop flag; otherwise the stored flag
    // waits for set_paused to resume.
    if (c->buffer->status() & platform::DSBSTATUS_PLAYING) c->buffer->play(c->looping ? platform::DSBPLAY_LOOPING : 0);
    return true;
}

// A paused channel counts as playing, although its buffer is stopped.
bool is_playing(int number) {
    FChannel* c = channel(number);
    return c && (c->paused || (c->buffer->status() & platform::DSBSTATUS_PLAYING));
}

FMusicModule* module_of(FMusicModule* module) {
    return module && state().modules.count(module) != 0 ? module : nullptr;
}

// All the rendering happens here, which makes loading slow but turns later positioning into a byte
// offset. The module is registered only after every step succeeds; until then the unique_ptr
// discards it.
FMusicModule* music_load_song(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (!state().device || !path || !read_disk_file(path, bytes)) return nullptr;
    PcmSound sound;
    auto module = std::make_unique<FMusicModule>();
    if (!render_tracker_module(bytes.data(), bytes.size(), sound, module->order_bytes)) return nullptr;
    module->buffer = make_sound_buffer(state().device->mixer(), sound);
    if (!module->buffer) return nullptr;
    FMusicModule* raw = module.get();
    state().modules.emplace(raw, std::move(module));
    return raw;
}

bool music_play_song(FMusicModule* module) {
    if (!module_of(module)) return false;
    module->buffer->set_current_position(0);
    return module->buffer->play(module->looping ? platform::DSBPLAY_LOOPING : 0) == platform::DS_OK;
}

bool music_stop_song(FMusicModule* module) {
    if (!module_of(module)) return false;
    module->buffer->stop();
    return true;
}

bool music_set_looping(FMusicModule* module, bool looping) {
    if (!module_of(module)) return false;
    module->looping = looping;
    if (module->buffer->status() & platform::DSBSTATUS_PLAYING)
        module->buffer->play(looping ? platform::DSBPLAY_LOOPING : 0);
    return true;
}

// With order_bytes {0, 44100, -1}, order 1 moves to byte 44100, while orders 2, 3 and -1 are
// refused and the position stays where it was.
bool music_set_order(FMusicModule* module, int order) {
    if (!module_of(module) || order < 0 || std::size_t(order) >= module->order_bytes.size() ||
        module->order_bytes[std::size_t(order)] < 0)
        return false;
    return module->buffer->set_current_position(std::uint32_t(module->order_bytes[std::size_t(order)])) ==
           platform::DS_OK;
}

// No paused flag is kept here, so unlike a channel a paused module reports as not playing, and
// unpausing starts the buffer whatever stopped it.
bool music_set_paused(FMusicModule* module, bool paused) {
    if (!module_of(module)) return false;
    if (paused) module->buffer->stop();
    else module->buffer->play(module->looping ? platform::DSBPLAY_LOOPING : 0);
    return true;
}

// 0 .. 256.
bool music_set_master_volume(FMusicModule* module, int volume) {
    if (!module_of(module)) return false;
    module->buffer->set_volume(platform::hundredths_db_from_gain(std::clamp(volume, 0, 256) / 256.0));
    return true;
}

bool music_is_playing(FMusicModule* module) {
    return module_of(module) && (module->buffer->status() & platform::DSBSTATUS_PLAYING);
}

// A stream caller gets 0, which reads as a null handle or a failure.
int unsupported() { return 0; }

// Erases the function's type for the table; whoever looks the symbol up must cast it back to the
// same signature before calling.
template <typename F>
void* entry(F f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

// Modules and channels are not counted.
std::size_t fmod_sample_count() { return state().samples.size(); }

// Built on the first call and then shared. The number after @ is the argument size in bytes of a
// 32-bit stdcall export: Sample_Lock has seven 4-byte arguments, hence 28.
const LibrarySymbols& fmod_library_symbols() {
    static const LibrarySymbols symbols = {
        {"_FSOUND_SetBufferSize@4", entry(&set_buffer_size)},
        {"_FSOUND_SetHWND@4", entry(&set_hwnd)},
        {"_FSOUND_Init@12", entry(&init)},
        {"_FSOUND_Close@0", entry(&close)},
        {"_FSOUND_Sample_Load@16", entry(&sample_load)},
        {"_FSOUND_Sample_Alloc@28", entry(&sample_alloc)},
        {"_FSOUND_Sample_Free@4", entry(&sample_free)},
        {"_FSOUND_Sample_Lock@28", entry(&sample_lock)},
        {"_FSOUND_Sample_Unlock@20", entry(&sample_unlock)},
        {"_FSOUND_Sample_SetLoopPoints@12", entry(&sample_set_loop_points)},
        {"_FSOUND_Sample_GetLength@4", entry(&sample_get_length)},
        {"_FSOUND_Sample_GetDefaults@20", entry(&sample_get_defaults)},
        {"_FSOUND_Sample_GetMode@4", entry(&sample_get_mode)},
        {"_FSOUND_PlaySound@8", entry(&play_sound)},
        {"_FSOUND_StopSound@4", entry(&stop_sound)},
        {"_FSOUND_SetVolume@8", entry(&set_volume)},
        {"_FSOUND_SetPaused@8", entry(&set_paused)},
        {"_FSOUND_SetLoopMode@8", entry(&set_loop_mode)},
        {"_FSOUND_IsPlaying@4", entry(&is_playing)},
        {"_FSOUND_Stream_OpenFile@12", entry(&unsupported)},
        {"_FSOUND_Stream_Close@4", entry(&unsupported)},
        {"_FSOUND_Stream_Play@8", entry(&unsupported)},
        {"_FMUSIC_LoadSong@4", entry(&music_load_song)},
        {"_FMUSIC_PlaySong@4", entry(&music_play_song)},
        {"_FMUSIC_StopSong@4", entry(&music_stop_song)},
        {"_FMUSIC_SetLooping@8", entry(&music_set_looping)},
        {"_FMUSIC_SetOrder@8", entry(&music_set_order)},
        {"_FMUSIC_SetPaused@8", entry(&music_set_paused)},
        {"_FMUSIC_SetMasterVolume@8", entry(&music_set_master_volume)},
        {"_FMUSIC_IsPlaying@4", entry(&music_is_playing)},
    };
    return symbols;
}

}  // namespace Kiln
