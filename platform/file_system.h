// Windows-shaped file-system calls of the platform layer: wildcard searches
// of a folder, file deletion and folder creation and removal.
//
// Paths are narrow program paths (Windows-1251, "\" or "/", any letter case)
// and go through resolve_path like every other file access.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// 100-nanosecond intervals since 1 January 1601 (UTC), split in two words.
struct FILETIME {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

// Seconds and nanoseconds since 1970 (UTC) as a FILETIME; times before 1601
// become 0.
FILETIME filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds = 0);

constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
// A symbolic link. A link to a folder carries FILE_ATTRIBUTE_DIRECTORY too,
// as on Windows, so a walk that must stay inside a tree tests this bit first.
constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

constexpr std::size_t MAX_PATH = 260;

struct WIN32_FIND_DATAA {
    std::uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
    std::uint32_t dwReserved0 = 0;
    std::uint32_t dwReserved1 = 0;
    char cFileName[MAX_PATH] = {};
    char cAlternateFileName[14] = {};
};

// Searches the folder part of `pattern` for names matching its last
// component: "*" any run of characters, "?" one character, letters compared
// without regard to ASCII case, "*.*" everything. "." and ".." are reported
// too, as on Windows. Matches come in byte order of their names. Returns
// INVALID_HANDLE_VALUE when the folder cannot be read or nothing matches.
HANDLE FindFirstFileA(std::string_view pattern, WIN32_FIND_DATAA* data);
bool FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
bool FindClose(HANDLE search);

// Removes a file or a symbolic link (never what a link points to).
bool DeleteFileA(std::string_view path);

// The C runtime's _mkdir and _rmdir: 0 on success, -1 on failure.
int _mkdir(std::string_view path);
int _rmdir(std::string_view path);

}  // namespace platform
