// The decoded-sound cache: sounds stored compressed (.mp3, .ogg) or as Sun
// audio are written back, once decoded, as WAVE files under the data
// folder's "cached\" folder, and read from there on later loads.
//
// Effect cache files carry a "dep " chunk naming the source file and its
// last-write time (the file is rejected when that time changed) and an
// "xor " chunk with the byte the samples are scrambled with. The music back
// end's cache files are plain WAVE files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_mixer.h"

namespace Kiln {

// The scramble byte the effect cache writer uses.
constexpr std::uint8_t kCacheScrambleByte = 0xA5;

// A file's last-write time in 100-nanosecond steps since 1601, or 0 when
// there is no such file on the disk. The file is only examined, not opened.
std::uint64_t file_last_write_time(std::string_view path);

// The effect cache path of a sound name (without extension): the framework's
// data folder (data_folder) + "cached\" + name + ".wav". Empty for names of 2 characters or fewer,
// names that begin with "\" or "/" or have ":" as their second character, and
// names with a ".." step, so that no cache file lands outside "cached\".
std::string effect_cache_path(std::string_view sound_name);

// The music cache path: the data folder + "cached\" + the file name of the
// path without folders and extension + ".wav".
std::string music_cache_path(std::string_view music_path);

// The effect cache file of decoded samples: RIFF, fmt, dep (source path and
// its time), xor, scrambled data; 71 + L + N bytes. Written straight to the
// disk; false when the file cannot be written.
bool write_effect_cache_file(const std::string& cache_path, const platform::PcmFormat& format,
                             const std::uint8_t* samples, std::uint32_t size, std::string_view source_path);
// A plain WAVE file: RIFF, fmt, data; 44 + N bytes.
bool write_plain_wave_file(const std::string& path, const platform::PcmFormat& format,
                           const std::uint8_t* samples, std::uint32_t size);

}  // namespace Kiln
