// Decoders of the sound file formats into PCM held in memory: RIFF WAVE
// (with the decoded-sound cache's "dep " and "xor " chunks), Ogg Vorbis
// (Tremor), Sun audio (.au) and MP3 (libmpg123).
//
// Each decoder fails as a whole: on any error `out` is left empty, so no
// half-decoded sound reaches a caller. Only 1 or 2 channels of 8 or 16 bits
// at 100 to 100000 Hz are accepted, and no size read from a file makes the
// decoder allocate more than the file can still supply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/sound_source.h"
#include "platform/audio_mixer.h"

namespace Kiln {

struct PcmSound {
    platform::PcmFormat format;
    std::vector<std::uint8_t> bytes;
};

// RIFF WAVE: a missing "fmt " chunk means 16-bit mono at 22050 Hz; chunks
// follow each other without pad bytes; a "dep " chunk whose source time no
// longer matches rejects the file; an "xor " chunk before "data" unscrambles
// the samples.
bool read_wave(ByteSource& source, PcmSound& out);
bool decode_ogg(ByteSource& source, PcmSound& out);
// Sun audio: 8-bit mu-law (decoded to 16 bits) or 8-bit linear.
bool decode_au(ByteSource& source, PcmSound& out);
// A tracker module (MOD, S3M, XM, IT and the other formats libopenmpt reads)
// played once through, without its own repeats, as 16-bit stereo at 44100 Hz
// (at most ten minutes of it), and the byte at which each order is first
// played (-1 for orders the song never reaches). False when the bytes are no
// module libopenmpt can read.
bool render_tracker_module(const std::uint8_t* bytes, std::size_t size, PcmSound& out,
                           std::vector<std::int64_t>& order_bytes);
bool decode_mp3(ByteSource& source, PcmSound& out);

// A whole file in memory, by its content: RIFF WAVE, Ogg Vorbis, else MP3.
bool decode_sound_memory(const std::uint8_t* data, std::size_t size, PcmSound& out);

// A stopped mixer buffer holding the sound; null when the mixer refuses it.
std::shared_ptr<platform::SoundBuffer> make_sound_buffer(platform::AudioMixer& mixer, const PcmSound& sound);

// One 8-bit mu-law byte as a 16-bit sample.
std::int16_t mu_law_sample(std::uint8_t byte);

}  // namespace Kiln
