// The program's own "bass.dll": streams decoded from memory (WAVE, Ogg
// Vorbis, MP3) playing as channels of the shared mixer, with per-channel
// volume 0..100, global music and stream volumes 0..100, loop flags, pause
// and byte positions. Tracker modules (MOD, S3M, XM, IT and the other formats
// libopenmpt reads) are rendered once through when they load
// (render_tracker_module) and then play as channels like the streams; their
// positions are orders, mapped to the byte where each order first begins.
#include <algorithm>
#include <map>
#include <memory>

#include "framework/app/music_builtin_libraries.h"
#include "framework/app/music_library.h"
#include "framework/app/sound_decode.h"
#include "platform/audio_device.h"

namespace Kiln {

namespace {

constexpr std::uint32_t kLoopFlag = 4;
constexpr std::uint32_t kConfigBuffer = 0;
constexpr std::uint32_t kConfigStreamVolume = 5;
constexpr std::uint32_t kConfigMusicVolume = 6;

// A position with this bit set names an order (its low 16 bits), not a byte.
constexpr std::uint64_t kOrderPosition = 0x80000000u;

// One playing sound, either a stream or a rendered module. `paused` is kept beside the buffer
// because the buffer's status is only asked whether it is playing, which cannot tell a paused
// channel from a stopped one.
struct Channel {
    std::shared_ptr<platform::SoundBuffer> buffer;
    int volume = 100;
    bool looping = false;
    bool paused = false;
    bool module = false;
    // Modules: the byte at which each order is first played (-1: never).
    std::vector<std::int64_t> order_bytes;
};

// Everything the entry points share. Handles count up from 1, which leaves 0 free to mean failure
// in the load functions.
struct BassState {
    std::shared_ptr<platform::AudioDevice> device;
    std::map<BassHandle, Channel> channels;
    BassHandle next_handle = 1;
    std::uint32_t buffer_ms = 500;
    std::uint32_t stream_volume = 100;
    std::uint32_t music_volume = 100;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
BassState& state() {
    static BassState s;
    return s;
}

// Looks a handle up, giving null for an unknown or freed one. Map nodes do not move, so the
// pointer survives later loads, but not the erasing of its channel or bass_free.
Channel* channel(BassHandle handle) {
    auto it = state().channels.find(handle);
    return it == state().channels.end() ? nullptr : &it->second;
}

// Multiplies the channel's own volume by the global one for its kind: 50 under a global 80 gives a
// gain of 0.4. It must run again whenever either volume changes, since the buffer holds only the
// combined result.
void apply_volume(Channel& c) {
    const std::uint32_t global = c.module ? state().music_volume : state().stream_volume;
    const double gain = c.volume / 100.0 * std::min<std::uint32_t>(global, 100) / 100.0;
    c.buffer->set_volume(platform::hundredths_db_from_gain(gain));
}

bool bass_init(int, std::uint32_t, std::uint32_t, void*, void*) {
    // A repeated call keeps the device already held, so existing channels stay on the same mixer.
    if (!state().device) state().device = platform::acquire_audio_device();
    return state().device != nullptr;
}

// Everything goes, the settings included: the next start begins afresh.
bool bass_free() {
    // Replacing the whole state drops the channels and this library's hold on the device. Handles
    // start again from 1, so one kept from before may later name a different channel.
    state() = BassState{};
    return true;
}

bool bass_start() { return state().device != nullptr; }

bool bass_stop() {
    for (auto& [handle, c] : state().channels) c.buffer->stop();
    return true;
}

bool bass_set_global_volumes(int, int, int stream) {
    // Clamped while still signed: -5 becomes 0, whereas casting it first would give a huge number
    // that apply_volume caps to full volume.
    state().stream_volume = static_cast<std::uint32_t>(std::clamp(stream, 0, 100));
    for (auto& [handle, c] : state().channels) apply_volume(c);
    return true;
}

// Volumes are stored as given and capped at 100 only in apply_volume, so 150 reads back as 150 but
// sounds like 100. A volume change reaches existing channels at once. Returns 0 for an option it
// does not know.
std::uint32_t bass_set_config(std::uint32_t option, std::uint32_t value) {
    switch (option) {
    case kConfigBuffer: state().buffer_ms = value; break;
    case kConfigStreamVolume:
        state().stream_volume = value;
        for (auto& [handle, c] : state().channels) apply_volume(c);
        break;
    case kConfigMusicVolume:
        state().music_volume = value;
        for (auto& [handle, c] : state().channels) apply_volume(c);
        break;
    default: return 0;
    }
    return 1;
}

std::uint32_t bass_get_config(std::uint32_t option) {
    switch (option) {
    case kConfigBuffer: return state().buffer_ms;
    case kConfigStreamVolume: return state().stream_volume;
    case kConfigMusicVolume: return state().music_volume;
    // All bits set marks an unknown option, since 0 is a possible value of the known ones.
    default: return 0xFFFFFFFFu;
    }
}

bool channel_stop(BassHandle handle) {
    Channel* c = channel(handle);
    if (!c) return false;
    c->buffer->stop();
    c->paused = false;
    return true;
}

// Without `restart` the buffer plays on from its current position, which is how a paused channel
// resumes. The loop flag is handed over here, so a change made while the channel was silent takes
// effect now.
bool channel_play(BassHandle handle, bool restart) {
    Channel* c = channel(handle);
    if (!c) return false;
    if (restart) c->buffer->set_current_position(0);
    c->paused = false;
    return c->buffer->play(c->looping ? platform::DSBPLAY_LOOPING : 0) == platform::DS_OK;
}

bool channel_pause(BassHandle handle) {
    Channel* c = channel(handle);
    // Only a playing channel can be paused. A second pause returns false and leaves the paused
    // mark in place.
    if (!c || !(c->buffer->status() & platform::DSBSTATUS_PLAYING)) return false;
    c->buffer->stop();
    c->paused = true;
    return true;
}

bool channel_set_attributes(BassHandle handle, int, int volume, int) {
    Channel* c = channel(handle);
    if (!c) return false;
    // -1 means leave the volume as it is; other values are brought into 0..100.
    if (volume != -1) c->volume = std::clamp(volume, 0, 100);
    apply_volume(*c);
    return true;
}

bool channel_set_position(BassHandle handle, std::uint64_t position) {
    Channel* c = channel(handle);
    if (!c) return false;
    // For a module, 0x80000003 means order 3 and becomes the byte in order_bytes[3]. An order past
    // the end, or one never played (-1), is refused. On a stream the bit has no special meaning
    // and the number is taken as a byte offset.
    if (c->module && (position & kOrderPosition)) {
        const std::size_t order = position & 0xFFFFu;
        if (order >= c->order_bytes.size() || c->order_bytes[order] < 0) return false;
        position = static_cast<std::uint64_t>(c->order_bytes[order]);
    }
    // Checked before the value is narrowed to 32 bits; otherwise a large position could wrap round
    // to a small, valid one.
    if (position > c->buffer->size()) return false;
    return c->buffer->set_current_position(static_cast<std::uint32_t>(position)) == platform::DS_OK;
}

// The result is a byte offset for modules too, never an order. An unknown handle gives all bits
// set, because 0 is a real position.
std::uint64_t channel_get_position(BassHandle handle) {
    Channel* c = channel(handle);
    return c ? c->buffer->current_position() : ~std::uint64_t{0};
}

// Answers 0 for stopped or unknown, 1 for playing and 3 for paused. The buffer is asked first, so
// the paused mark matters only while it is silent.
std::uint32_t channel_is_active(BassHandle handle) {
    Channel* c = channel(handle);
    if (!c) return 0;
    if (c->buffer->status() & platform::DSBSTATUS_PLAYING) return 1;
    return c->paused ? 3 : 0;
}

bool channel_set_flags(BassHandle handle, std::uint32_t flags) {
    Channel* c = channel(handle);
    if (!c) return false;
    c->looping = (flags & kLoopFlag) != 0;
    // The buffer takes its loop mode from the play call, so a playing channel is given a new one.
    // A silent channel picks the flag up in channel_play.
    if (c->buffer->status() & platform::DSBSTATUS_PLAYING) c->buffer->play(c->looping ? platform::DSBPLAY_LOOPING : 0);
    return true;
}

// `file` is the data itself when `memory` is set, otherwise a path. The module is rendered to
// plain PCM before a channel exists, so a failure at any step returns 0 and uses up no handle.
BassHandle music_load(bool memory, const void* file, std::uint32_t offset, std::uint32_t length, std::uint32_t flags,
                      std::uint32_t) {
    if (!state().device || !file) return 0;
    // Declared at this level because `data` points into it for files; it must live until the
    // rendering is done.
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (memory) {
        data = static_cast<const std::uint8_t*>(file) + offset;
        size = length;
    } else {
        if (!read_whole_file(static_cast<const char*>(file), bytes) || offset > bytes.size()) return 0;
        data = bytes.data() + offset;
        // A length of 0 means up to the end of the file, and a longer one is cut: 1000 bytes with
        // offset 200 and length 900 leaves 800.
        size = length != 0 ? std::min<std::size_t>(length, bytes.size() - offset) : bytes.size() - offset;
    }
    PcmSound sound;
    std::vector<std::int64_t> orders;
    if (!render_tracker_module(data, size, sound, orders)) return 0;
    auto buffer = make_sound_buffer(state().device->mixer(), sound);
    if (!buffer) return 0;
    BassHandle handle = state().next_handle++;
    Channel& c = state().channels[handle];
    c.buffer = std::move(buffer);
    c.module = true;
    // Kept with the channel so that channel_set_position can turn orders into bytes later.
    c.order_bytes = std::move(orders);
    c.looping = (flags & kLoopFlag) != 0;
    apply_volume(c);
    return handle;
}

bool music_free(BassHandle handle) {
    Channel* c = channel(handle);
    // The module check comes before the erase, so a stream's handle is refused and its channel
    // survives.
    return c && c->module && state().channels.erase(handle) != 0;
}

// Amplification is not applied: the rendering is already at full level.
bool music_set_attribute(BassHandle handle, std::uint32_t, std::uint32_t) {
    Channel* c = channel(handle);
    return c && c->module;
}

// Works like music_load but decodes sampled audio, and leaves `module` false, so the channel
// follows the stream volume and takes positions as bytes only.
BassHandle stream_create_file(bool memory, const void* file, std::uint32_t offset, std::uint32_t length,
                              std::uint32_t flags) {
    if (!state().device || !file) return 0;
    PcmSound sound;
    if (memory) {
        if (!decode_sound_memory(static_cast<const std::uint8_t*>(file) + offset, length, sound)) return 0;
    } else {
        std::vector<std::uint8_t> bytes;
        if (!read_whole_file(static_cast<const char*>(file), bytes) || offset > bytes.size() ||
            !decode_sound_memory(bytes.data() + offset, bytes.size() - offset, sound)) {
            return 0;
        }
    }
    auto buffer = make_sound_buffer(state().device->mixer(), sound);
    if (!buffer) return 0;
    BassHandle handle = state().next_handle++;
    Channel& c = state().channels[handle];
    c.buffer = std::move(buffer);
    c.looping = (flags & kLoopFlag) != 0;
    apply_volume(c);
    return handle;
}

// Erasing the entry drops the channel's reference to its buffer; the handle is unknown from then
// on and is not given out again before bass_free.
bool stream_free(BassHandle handle) { return state().channels.erase(handle) != 0; }

// Entry points the program never calls answer "not supported".
int unsupported() { return 0; }

// Erases the function's type so that different signatures fit one table. The caller must cast back
// to the exact signature, so changing an entry point's parameters means changing its callers as
// well.
template <typename F>
void* entry(F f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

// Counts loaded channels, modules and streams alike, whether or not they are playing.
std::size_t bass_channel_count() { return state().channels.size(); }

const LibrarySymbols& bass_library_symbols() {
    // Filled once, on the first call; later calls return the same table, so the reference stays
    // good.
    static const LibrarySymbols symbols = [] {
        LibrarySymbols s = {
            {"BASS_Init", entry(&bass_init)},
            {"BASS_Free", entry(&bass_free)},
            {"BASS_Stop", entry(&bass_stop)},
            {"BASS_Start", entry(&bass_start)},
            {"BASS_SetGlobalVolumes", entry(&bass_set_global_volumes)},
            {"BASS_SetConfig", entry(&bass_set_config)},
            {"BASS_GetConfig", entry(&bass_get_config)},
            {"BASS_ChannelStop", entry(&channel_stop)},
            {"BASS_ChannelPlay", entry(&channel_play)},
            {"BASS_ChannelPause", entry(&channel_pause)},
            {"BASS_ChannelSetAttributes", entry(&channel_set_attributes)},
            {"BASS_ChannelSetPosition", entry(&channel_set_position)},
            {"BASS_ChannelGetPosition", entry(&channel_get_position)},
            {"BASS_ChannelIsActive", entry(&channel_is_active)},
            {"BASS_ChannelSetFlags", entry(&channel_set_flags)},
            {"BASS_MusicLoad", entry(&music_load)},
            {"BASS_MusicFree", entry(&music_free)},
            {"BASS_MusicSetAttribute", entry(&music_set_attribute)},
            {"BASS_StreamCreateFile", entry(&stream_create_file)},
            {"BASS_StreamFree", entry(&stream_free)},
        };
        // These names are present so that looking them up succeeds; they share one function that
        // returns 0.
        for (const char* name :
             {"BASS_SetVolume", "BASS_GetVolume", "BASS_GetInfo", "BASS_GetVersion", "BASS_ChannelGetAttributes",
              "BASS_ChannelSlideAttributes", "BASS_ChannelIsSliding", "BASS_ChannelGetLevel", "BASS_ChannelSetSync",
              "BASS_ChannelRemoveSync", "BASS_ChannelGetData", "BASS_FXSetParameters", "BASS_FXGetParameters",
              "BASS_ChannelSetFX", "BASS_ChannelRemoveFX", "BASS_MusicGetAttribute", "BASS_MusicGetOrders",
              "BASS_MusicGetOrderPosition", "BASS_SampleLoad", "BASS_SampleFree", "BASS_SampleSetInfo",
              "BASS_SampleGetInfo", "BASS_SampleGetChannel", "BASS_SampleStop", "BASS_ErrorGetCode",
              "BASS_PluginLoad", "BASS_ChannelGetLength", "BASS_ChannelPreBuf"}) {
            s.emplace(name, entry(&unsupported));
        }
        return s;
    }();
    return symbols;
}

}  // namespace Kiln
