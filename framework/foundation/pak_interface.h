// The framework's file road: every file the framework reads is opened through
// one process-wide PakInterface, which serves files out of read-only archives
// mapped into memory and falls back to the disk for everything else.
//
// Read-mode opens ("r", "rb", "rt", any case) look the path up in one merged
// table of the entries of all archives added so far; a name that is not there,
// and every other mode, goes to the disk through the platform's path resolver.
// A later archive replaces entries of the same name.
//
// Lookup keys come from pak_normalize_path: the working folder removed from an
// absolute path that lies inside it, "/" and "\" both turned into a single
// "\", "folder\.." steps resolved, everything upper-cased (ASCII). Names are
// stored in archives relative to the program's folder with "\" separators.
//
// Entries are read byte for byte as stored, except that get_char,
// get_wide_char and get_line drop every carriage return (also for "rb").
//
// The table is filled on the main thread during start-up (add_archive) and
// only read afterwards, so lookups need no lock. A handle belongs to one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// One archive file, mapped read-only for as long as its interface lives.
struct ArchiveMapping {
    std::string path;
    const std::uint8_t* base = nullptr;
    std::uint64_t size = 0;
};

// One file of an archive (or the archive file itself, under its own path).
struct ArchiveEntry {
    const ArchiveMapping* owner = nullptr;
    std::string name;  // as stored, stored case
    platform::FILETIME file_time;
    std::uint64_t offset = 0;  // of the data, from the start of the archive file
    std::uint32_t size = 0;
};

// An open file. For an archive entry `file` is null and `entry` is a copy of
// the table's entry; for a disk file `entry.owner` is null and `file` is the
// C runtime's stream. Owned by the caller until it is closed.
struct ArchiveFileHandle {
    ArchiveEntry entry;
    std::uint32_t position = 0;  // from the entry's start, 0 to entry.size
    std::FILE* file = nullptr;

    bool in_archive() const { return entry.owner != nullptr; }
};

class PakInterfaceBase {
public:
    virtual ~PakInterfaceBase() = default;

    // Not supported: always null.
    virtual ArchiveFileHandle* open_wide(std::wstring_view name, std::wstring_view mode) = 0;
    virtual ArchiveFileHandle* open(std::string_view name, std::string_view mode) = 0;
    // Frees the handle (closing its stream); 0.
    virtual int close(ArchiveFileHandle* handle) = 0;
    // Entries: origin 0 start, 1 current, 2 end (position = size - offset);
    // the result is clamped to 0..size and 0 is returned.
    virtual int seek(ArchiveFileHandle* handle, long offset, int origin) = 0;
    virtual long tell(ArchiveFileHandle* handle) = 0;
    // Whole elements read; a trailing partial element is copied, not counted.
    virtual std::size_t read(void* buffer, std::size_t element_size, std::size_t count,
                             ArchiveFileHandle* handle) = 0;
    // Next byte 0..255, carriage returns skipped; -1 at the end.
    virtual int get_char(ArchiveFileHandle* handle) = 0;
    // Next little-endian 16-bit unit, 0x000D skipped; 0xFFFF at the end.
    virtual std::uint16_t get_wide_char(ArchiveFileHandle* handle) = 0;
    // Entries: steps back one byte (not below 0); returns `character`.
    virtual int unget_char(int character, ArchiveFileHandle* handle) = 0;
    // Not supported: reads nothing, returns `buffer`.
    virtual wchar_t* get_wide_line(wchar_t* buffer, int count, ArchiveFileHandle* handle) = 0;
    // Like fgets with carriage returns dropped: at most count - 1 bytes, up to
    // and including a line feed, then a terminator. Null when nothing was read
    // or count is below 1.
    virtual char* get_line(char* buffer, int count, ArchiveFileHandle* handle) = 0;
    virtual int at_end(ArchiveFileHandle* handle) = 0;
    // Reports the archive entries whose keys match the normalised pattern
    // (prefix before the first "*", then "", ".*" or a suffix), in key order,
    // then the disk's matches. INVALID_HANDLE_VALUE when there are none.
    virtual platform::HANDLE find_first(std::string_view pattern, platform::WIN32_FIND_DATAA* data) = 0;
    virtual bool find_next(platform::HANDLE search, platform::WIN32_FIND_DATAA* data) = 0;
    virtual bool find_close(platform::HANDLE search) = 0;
};

class PakInterface : public PakInterfaceBase {
public:
    // Publishes itself as the shared interface when none is published.
    PakInterface();
    // Unpublishes itself when it is the shared interface and unmaps its
    // archives; handles on its entries must be closed first. The process-wide
    // interface is never destroyed.
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Maps the archive and enters its files in the table. False, with no file
    // of it entered, when it cannot be opened or mapped, when its signature or
    // version is wrong, or when its records are cut short or describe data
    // that does not lie inside the file.
    bool add_archive(std::string_view path);

    ArchiveFileHandle* open_wide(std::wstring_view name, std::wstring_view mode) override;
    ArchiveFileHandle* open(std::string_view name, std::string_view mode) override;
    int close(ArchiveFileHandle* handle) override;
    int seek(ArchiveFileHandle* handle, long offset, int origin) override;
    long tell(ArchiveFileHandle* handle) override;
    std::size_t read(void* buffer, std::size_t element_size, std::size_t count,
                     ArchiveFileHandle* handle) override;
    int get_char(ArchiveFileHandle* handle) override;
    std::uint16_t get_wide_char(ArchiveFileHandle* handle) override;
    int unget_char(int character, ArchiveFileHandle* handle) override;
    wchar_t* get_wide_line(wchar_t* buffer, int count, ArchiveFileHandle* handle) override;
    char* get_line(char* buffer, int count, ArchiveFileHandle* handle) override;
    int at_end(ArchiveFileHandle* handle) override;
    platform::HANDLE find_first(std::string_view pattern, platform::WIN32_FIND_DATAA* data) override;
    bool find_next(platform::HANDLE search, platform::WIN32_FIND_DATAA* data) override;
    bool find_close(platform::HANDLE search) override;

    // The table entry for a path (normalised first), or null.
    const ArchiveEntry* find_entry(std::string_view path) const;

private:
    struct FindState;
    bool match_next_entry(FindState& state, platform::WIN32_FIND_DATAA* data) const;

    std::vector<std::unique_ptr<ArchiveMapping>> m_mappings;
    std::map<std::string, ArchiveEntry> m_table;
};

// The longest key a lookup can use; archive names are at most 255 bytes.
constexpr std::size_t kPakMaxKeyLength = 255;

// The key form of a path (see above), or nothing when it would be longer than
// kPakMaxKeyLength: such a path is never in an archive.
std::optional<std::string> pak_normalize_path(std::string_view path);
// The key of a stored name: every character upper-cased, nothing else.
std::string pak_key_upper(std::string_view name);

// The published interface, or null when there is none. One is created at
// static initialisation and lives for the whole run.
PakInterface* shared_pak_interface();
// Replaces the published interface (null: none) and returns the previous
// one. For tests and start-up code only.
PakInterface* set_shared_pak_interface(PakInterface* pak);

// File calls through the published interface, or straight to the C runtime
// on the handle's stream when there is none. A null handle fails.
ArchiveFileHandle* pak_open_file(std::string_view name, std::string_view mode);
int pak_close_file(ArchiveFileHandle* handle);
int pak_seek(ArchiveFileHandle* handle, long offset, int origin);
long pak_tell(ArchiveFileHandle* handle);
std::size_t pak_read(void* buffer, std::size_t element_size, std::size_t count, ArchiveFileHandle* handle);
int pak_get_char(ArchiveFileHandle* handle);
int pak_unget_char(ArchiveFileHandle* handle, int character);
std::uint16_t pak_get_wide_char(ArchiveFileHandle* handle);
char* pak_get_line(char* buffer, int count, ArchiveFileHandle* handle);
int pak_at_end(ArchiveFileHandle* handle);

// The whole of a file read through the file road in mode "rb", or nothing
// when it cannot be opened.
std::optional<std::string> pak_read_whole_file(std::string_view name);
