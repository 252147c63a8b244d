/*
 * Builds the paths of cached sounds and writes their WAVE files. Each writer assembles the whole
 * file in one string, starting with the shared header, and hands it to write_bytes in one go. The
 * effect writer also stores the source's path and time, which read_wave compares with a fresh
 * file_last_write_time.
 */
#include "framework/app/sound_cache.h"

#include <sys/stat.h>

#include <cstdio>

#include "framework/foundation/path_utils.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace Kiln {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Compares whole steps between separators, so "a\..\b" is caught while "a..b" passes.
bool has_parent_step(std::string_view name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Writes the low byte first whatever the machine's byte order, as WAVE files need.
void put_u16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

void put_header(std::string& out, const platform::PcmFormat& format, std::uint32_t size) {
    const std::uint32_t block_align = static_cast<std::uint32_t>(format.block_align());
    out += "RIFF";
    put_u32(out, size + 36);
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, static_cast<std::uint32_t>(format.channels));
    put_u32(out, format.rate);
    put_u32(out, format.rate * block_align);
    put_u16(out, block_align);
    put_u16(out, static_cast<std::uint32_t>(format.bits));
}

bool write_bytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = platform::open_file(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result counts because buffered bytes may only reach the disk then.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

std::uint64_t file_last_write_time(std::string_view path) {
    if (path.empty()) return 0;
    struct stat info {};
    // Folders and other non-regular files count as missing and give 0.
    if (::stat(platform::resolve_path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    platform::FILETIME t = platform::filetime_from_unix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::string effect_cache_path(std::string_view name) {
    // The length test comes first, so reading name[0] and name[1] stays in range. The empty result
    // makes write_effect_cache_file return false.
    if (name.size() <= 2 || is_separator(name[0]) || name[1] == ':' || has_parent_step(name)) return {};
    return data_folder() + "cached\\" + std::string(name) + ".wav";
}

std::string music_cache_path(std::string_view music_path) {
    return data_folder() + "cached\\" + file_name_of_path(music_path, true) + ".wav";
}

bool write_effect_cache_file(const std::string& cache_path, const platform::PcmFormat& format,
                             const std::uint8_t* samples, std::uint32_t size, std::string_view source_path) {
    if (cache_path.empty()) return false;
    std::string out;
    out.reserve(71 + source_path.size() + size);
    put_header(out, format, size);
    const std::uint64_t time = file_last_write_time(source_path);
    out += "dep ";
    // The chunk holds a 2-byte length, the path and an 8-byte time, hence path size + 10.
    put_u32(out, static_cast<std::uint32_t>(source_path.size()) + 10);
    put_u16(out, static_cast<std::uint32_t>(source_path.size()));
    out += source_path;
    put_u32(out, static_cast<std::uint32_t>(time));
    put_u32(out, static_cast<std::uint32_t>(time >> 32));
    // Must come before "data", since read_wave returns as soon as it has read the samples.
    out += "xor ";
    put_u32(out, 1);
    out.push_back(static_cast<char>(kCacheScrambleByte));
    out += "data";
    put_u32(out, size);
    // XOR is its own inverse: 0x80 is stored as 0x25, and the same byte turns it back into 0x80.
    for (std::uint32_t i = 0; i < size; ++i) out.push_back(static_cast<char>(samples[i] ^ kCacheScrambleByte));
    return write_bytes(cache_path, out);
}

bool write_plain_wave_file(const std::string& path, const platform::PcmFormat& format,
                           const std::uint8_t* samples, std::uint32_t size) {
    std::string out;
    out.reserve(44 + size);
    put_header(out, format, size);
    out += "data";
    put_u32(out, size);
    out.append(reinterpret_cast<const char*>(samples), size);
    return write_bytes(path, out);
}

}  // namespace Kiln
