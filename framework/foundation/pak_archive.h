// The archive format read by PakInterface, and the writer used by the data
// build (tools/make_pak) and by tests.
//
// Layout, all integers little-endian, every byte of the file exclusive-or'ed
// with kPakScrambleByte:
//   uint32 signature (kPakSignature), uint32 version (kPakVersion),
//   records: uint8 flags (bit 7 clear), uint8 name length, name bytes
//            (path relative to the program's folder, "\" between folders),
//            uint32 size, uint32 file time low, uint32 file time high;
//   uint8 flags with bit 7 set: end of the records;
//   the files' data, whole and uncompressed, in the order of their records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

constexpr std::uint32_t kPakSignature = 0xBAC04AC0u;
constexpr std::uint32_t kPakVersion = 0;
constexpr std::uint8_t kPakScrambleByte = 0xF7;
constexpr std::uint8_t kPakEndOfRecords = 0x80;

// Applies (or removes: it is its own inverse) the scramble.
void pak_scramble(std::string& bytes);

struct PakArchiveFile {
    std::string name;  // narrow, at most 255 bytes
    std::string data;
    platform::FILETIME file_time;
};

// The bytes of an archive holding `files`, in the order given, scrambled.
// False with a message when a name is empty or longer than 255 bytes, or a
// file does not fit the format's 32-bit sizes.
bool build_pak_archive(const std::vector<PakArchiveFile>& files, std::string& archive, std::string* error = nullptr);

// Every regular file under `folder` (an operating-system path), named
// relative to it with "\" separators, in byte order of those names; symbolic
// links are not followed. `skip` (an operating-system path, may be empty) is
// left out, so the archive can be written inside the folder it packs.
bool collect_pak_files(const std::string& folder, std::vector<PakArchiveFile>& files, std::string* error = nullptr,
                       const std::string& skip = {});

// Packs `folder` into the archive file `archive_path` (operating-system
// paths), written to a temporary file and renamed over the old one.
bool write_pak_archive_from_folder(const std::string& folder, const std::string& archive_path,
                                   std::string* error = nullptr);
