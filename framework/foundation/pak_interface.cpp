/*
 * Serves files out of memory-mapped archives and turns to the disk for names they do not hold and
 * for modes other than plain reading. Adding an archive maps it, reads its header through the same
 * open and read calls as any file, and enters its files in m_table under upper-case keys with "\"
 * separators; lookups bring the requested path into that form. A handle stands for either an
 * archive entry with a position or a C stream, and the reading methods branch on that. Entries
 * point into mappings the interface owns, so archive handles must not be read after it is
 * destroyed.
 */
#include "framework/foundation/pak_interface.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "framework/foundation/pak_archive.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Constant-initialised, so it is already null before any dynamic initialiser runs and the
// constructor of g_process_pak can register itself in it.
std::atomic<PakInterface*> g_shared_pak{nullptr};

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Read modes look in the archives; every other mode goes to the disk.
bool is_read_mode(std::string_view mode) {
    // The whole mode must match, so "r+", which also allows writing, goes to the disk.
    return platform::ascii_iequals(mode, "r") || platform::ascii_iequals(mode, "rb") ||
           platform::ascii_iequals(mode, "rt");
}

std::uint8_t unscramble(std::uint8_t b) { return b ^ kPakScrambleByte; }

// Key form of a path without the working folder step and without a length
// limit.
std::string normalize_key(std::string_view path) {
    // Example: "a/b/../c.txt" has built "A\B\" when it meets the "..", is cut back to "A\" and
    // ends as "A\C.TXT". A ".." at the very start follows no separator and is kept, so "../x"
    // becomes "..\X"; a single "." step is kept as well.
    std::string out;
    out.reserve(path.size());
    // The last step consumed was a separator (or a "..", whose own
    // separator is dropped).
    bool after_separator = false;
    std::size_t i = 0;
    while (i < path.size()) {
        const char c = path[i];
        if (is_separator(c)) {
            // A run of separators of either kind becomes one "\", so "a//b" and "a\b" share a key.
            out.push_back('\\');
            while (i < path.size() && is_separator(path[i])) ++i;
            after_separator = true;
            continue;
        }
        // "..", as a whole step right after a separator, removes the folder
        // written before that separator, and its own separator is not
        // written; with nothing left to remove it removes nothing.
        if (c == '.' && after_separator && i + 1 < path.size() && path[i + 1] == '.' &&
            (i + 2 == path.size() || is_separator(path[i + 2]))) {
            if (!out.empty()) {
                // The search starts before the trailing separator, to find the one in front of the
                // folder being removed. With fewer than two characters the subtraction would wrap
                // around, hence the size test. If no earlier separator exists, everything goes:
                // "A\" becomes empty.
                const std::size_t before = out.size() >= 2 ? out.rfind('\\', out.size() - 2) : std::string::npos;
                out.resize(before == std::string::npos ? 0 : before + 1);
            }
            // after_separator stays true across this step, so several ".." in a row each remove a
            // folder: "a/b/../../c" gives "C".
            i += 2;
            while (i < path.size() && is_separator(path[i])) ++i;
            continue;
        }
        out.push_back(platform::ascii_upper(c));
        after_separator = false;
        ++i;
    }
    return out;
}

// The working folder in key form, ending in "\".
std::string working_folder_key() {
    std::string key = normalize_key(platform::current_folder());
    // The closing separator keeps a folder such as /data/game from matching as a prefix of
    // /data/games. A root folder already ends in one.
    if (key.empty() || key.back() != '\\') key.push_back('\\');
    return key;
}

// Each byte is widened to unsigned 32 bits before its shift, so a high top byte does not shift
// into the sign bit of an int.
std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Reports just the last step of the stored name, so "images\a.png" gives "a.png". A name too long
// for the field is cut to leave room for the terminator.
void copy_file_name(const std::string& stored, platform::WIN32_FIND_DATAA* data) {
    const std::size_t slash = stored.rfind('\\');
    const std::string_view name = slash == std::string::npos ? std::string_view(stored)
                                                             : std::string_view(stored).substr(slash + 1);
    const std::size_t n = std::min(name.size(), sizeof data->cFileName - 1);
    std::memcpy(data->cFileName, name.data(), n);
    data->cFileName[n] = '\0';
}

// The C runtime's side of the layer, for disk files.
ArchiveFileHandle* disk_open(std::string_view name, std::string_view mode) {
    // The mode is copied into a string because a string_view need not end in a zero byte, which
    // the C interface requires.
    std::FILE* file = platform::open_file(name, std::string(mode).c_str());
    return file ? new ArchiveFileHandle{ArchiveEntry{}, 0, file} : nullptr;
}

int disk_close(ArchiveFileHandle* handle) {
    // Closes both kinds of handle: one for an archive entry has a null file and is just deleted. A
    // null handle is accepted and does nothing.
    if (!handle) return 0;
    if (handle->file) std::fclose(handle->file);
    delete handle;
    return 0;
}

// Two bytes, the low one first, as the 16-bit units of the files.
std::uint16_t disk_get_wide_char(std::FILE* file) {
    // The reads are separate statements because their order matters and operands of one expression
    // have no fixed order. A lone last byte counts as the end and gives 0xFFFF, which a stored
    // unit of that value cannot be told from.
    const int lo = std::fgetc(file);
    const int hi = lo == EOF ? EOF : std::fgetc(file);
    return hi == EOF ? 0xFFFF : static_cast<std::uint16_t>(lo | hi << 8);
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

std::string pak_key_upper(std::string_view name) { return platform::ascii_upper_copy(name); }

// With /opt/game as the working folder, "/opt/game/data/a.png" becomes "DATA\A.PNG", the same key
// as the relative "data/a.png". Absolute paths elsewhere keep their full form.
std::optional<std::string> pak_normalize_path(std::string_view path) {
    std::string key = normalize_key(path);
    if (!path.empty() && is_separator(path[0])) {
        // An absolute path inside the working folder is looked up relative to it.
        const std::string cwd = working_folder_key();
        // Strictly longer, so that the working folder itself does not turn into an empty key.
        if (key.size() > cwd.size() && key.compare(0, cwd.size(), cwd) == 0) key.erase(0, cwd.size());
    }
    // The limit applies to what is left after the folder is removed, so a long absolute path can
    // still give a valid key.
    if (key.size() > kPakMaxKeyLength) return std::nullopt;
    return key;
}

// ---------------------------------------------------------------------------
// The shared interface

PakInterface* shared_pak_interface() { return g_shared_pak.load(std::memory_order_acquire); }

// Returns the interface that was set before and does not delete it; the caller decides what
// becomes of it.
PakInterface* set_shared_pak_interface(PakInterface* pak) {
    return g_shared_pak.exchange(pak, std::memory_order_acq_rel);
}

namespace {
// The process's interface, created before main and never destroyed, so that
// files opened from other static initialisers and exit handlers still work.
[[maybe_unused]] PakInterface* const g_process_pak = new PakInterface;
}  // namespace

// Becomes the shared interface only if none is set, so constructing a further one does not
// displace it.
PakInterface::PakInterface() {
    PakInterface* expected = nullptr;
    g_shared_pak.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

// Withdraws itself only if it is still the shared interface, leaving another one in place. This
// comes before the unmapping, so that later calls to the free functions do not find an object
// whose archives are gone.
PakInterface::~PakInterface() {
    PakInterface* expected = this;
    g_shared_pak.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    for (const auto& m : m_mappings) ::munmap(const_cast<std::uint8_t*>(m->base), static_cast<std::size_t>(m->size));
}

// ---------------------------------------------------------------------------
// Adding an archive

bool PakInterface::add_archive(std::string_view path) {
    const std::string os = platform::resolve_path(path);
    if (os.empty()) return false;
    const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    void* view = MAP_FAILED;
    // mmap refuses a length of zero, so an empty file fails here, as do folders and devices.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        view = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (view == MAP_FAILED) return false;

    auto mapping = std::make_unique<ArchiveMapping>();
    mapping->path = std::string(path);
    mapping->base = static_cast<const std::uint8_t*>(view);
    mapping->size = static_cast<std::uint64_t>(st.st_size);
    // Taken before the move: moving a unique_ptr leaves the mapping itself where it is, so this
    // pointer stays valid for the entries.
    const ArchiveMapping* owner = mapping.get();
    m_mappings.push_back(std::move(mapping));

    // The archive file itself is an entry under its path exactly as given,
    // so the header is read (and unscrambled) through the layer like any file.
    // A path given in another spelling is not found that way: its header is
    // then read from the disk unscrambled and the signature does not match.
    ArchiveEntry& self = m_table[pak_key_upper(path)];
    // Entry sizes have 32 bits, so the entry for a larger file covers just its first UINT32_MAX
    // bytes.
    self = ArchiveEntry{owner, std::string(path), platform::FILETIME{}, 0,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(owner->size, UINT32_MAX))};

    ArchiveFileHandle* header = open(path, "rb");
    if (!header) return false;
    struct Record {
        std::string name;
        std::uint32_t size;
        platform::FILETIME time;
    };
    std::vector<Record> records;
    bool ok = true;
    std::uint8_t word[4];
    // Asking for one element of four bytes makes a result of 1 mean that all four were there. The
    // order follows the file: signature, then version.
    if (read(word, 4, 1, header) != 1 || get_u32(word) != kPakSignature || read(word, 4, 1, header) != 1 ||
        get_u32(word) != kPakVersion) {
        ok = false;
    } else {
        std::uint8_t flags = 0;
        // A header that ends early ends the records at the first flags byte
        // that cannot be read; a record cut short makes the archive corrupt.
        while (read(&flags, 1, 1, header) == 1 && !(flags & kPakEndOfRecords)) {
            std::uint8_t length = 0;
            char name[256];
            std::uint8_t fields[12];
            // A length byte is at most 255, so the name fits the buffer. A length of 0 reads
            // nothing, returns 0 and passes as a record with an empty name.
            if (read(&length, 1, 1, header) != 1 || read(name, 1, length, header) != length ||
                read(fields, 1, 12, header) != 12) {
                ok = false;
                break;
            }
            records.push_back(Record{std::string(name, length), get_u32(fields),
                                     platform::FILETIME{get_u32(fields + 4), get_u32(fields + 8)}});
        }
    }
    // The data starts right after the header; every entry must lie inside the
    // file, or nothing of the archive is entered.
    const long header_end = tell(header);
    close(header);
    // tell gives -1 on failure, which must not be turned into a huge unsigned length.
    const std::uint64_t header_length = header_end > 0 ? static_cast<std::uint64_t>(header_end) : 0;
    // The first pass only checks, the second enters. With a header of 100 bytes and files of 30
    // and 50, they start at 100 and 130, and the mapping must hold at least 180 bytes. The sum has
    // 64 bits so that adding 32-bit sizes does not wrap.
    std::uint64_t offset = header_length;
    for (const Record& r : records) {
        offset += r.size;
        if (offset > owner->size) ok = false;
    }
    // After a failure the mapping and the entry for the archive file itself remain, but none of
    // its records are in the table.
    if (!ok) return false;

    offset = header_length;
    for (Record& r : records) {
        // A name already present is overwritten, so the archive added last wins, and within one
        // archive the last record. Names are only put in upper case here, so they must already use
        // "\" to be found.
        ArchiveEntry& e = m_table[pak_key_upper(r.name)];
        e = ArchiveEntry{owner, std::move(r.name), r.time, offset, r.size};
        offset += r.size;
    }
    return true;
}

// The result points into m_table, so adding an archive with the same name changes the entry behind
// it. A path too long for a key counts as not found.
const ArchiveEntry* PakInterface::find_entry(std::string_view path) const {
    const std::optional<std::string> key = pak_normalize_path(path);
    if (!key) return nullptr;
    const auto it = m_table.find(*key);
    return it == m_table.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Opening and closing

ArchiveFileHandle* PakInterface::open_wide(std::wstring_view, std::wstring_view) { return nullptr; }

// An archive entry takes precedence over a disk file of the same name. The handle is allocated
// here and must be given back through close.
ArchiveFileHandle* PakInterface::open(std::string_view name, std::string_view mode) {
    if (is_read_mode(mode)) {
        if (const ArchiveEntry* entry = find_entry(name)) return new ArchiveFileHandle{*entry, 0, nullptr};
    }
    return disk_open(name, mode);
}

int PakInterface::close(ArchiveFileHandle* handle) { return disk_close(handle); }

// ---------------------------------------------------------------------------
// Reading

int PakInterface::seek(ArchiveFileHandle* handle, long offset, int origin) {
    if (!handle) return -1;
    if (!handle->in_archive()) return std::fseek(handle->file, offset, origin);
    // Offsets far beyond any entry are cut first so the sums cannot overflow.
    const std::int64_t step = std::clamp<std::int64_t>(offset, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
    // Signed 64-bit arithmetic lets the position go below zero or past the end for a moment, until
    // it is clamped.
    const std::int64_t size = handle->entry.size;
    std::int64_t position = handle->position;
    switch (origin) {
        case SEEK_SET: position = step; break;
        case SEEK_CUR: position += step; break;
        case SEEK_END: position = size - step; break;
        default: break;
    }
    // Keeps the position within 0 to size, which the pointer arithmetic in read depends on.
    // Seeking outside the entry therefore succeeds and stops at the nearer end.
    handle->position = static_cast<std::uint32_t>(std::clamp<std::int64_t>(position, 0, size));
    return 0;
}

long PakInterface::tell(ArchiveFileHandle* handle) {
    if (!handle) return -1;
    if (!handle->in_archive()) return std::ftell(handle->file);
    return static_cast<long>(handle->position);
}

std::size_t PakInterface::read(void* buffer, std::size_t element_size, std::size_t count, ArchiveFileHandle* handle) {
    if (!handle || !buffer) return 0;
    if (!handle->in_archive()) return std::fread(buffer, element_size, count, handle->file);
    // Also guards the divisions by element_size below.
    if (element_size == 0 || count == 0) return 0;
    const std::size_t left = handle->entry.size - std::min(handle->position, handle->entry.size);
    // Compares by dividing, as element_size * count could overflow. With 10 bytes left and
    // elements of 4, a count of 3 exceeds 2, so all 10 bytes are copied and the position reaches
    // the end, yet the result is 2 whole elements.
    const std::size_t wanted = count > left / element_size ? left : element_size * count;
    const std::uint8_t* src = handle->entry.owner->base + handle->entry.offset + handle->position;
    auto* dst = static_cast<std::uint8_t*>(buffer);
    // The mapping is read-only and stays scrambled; bytes are decoded on their way into the
    // caller's buffer.
    for (std::size_t i = 0; i < wanted; ++i) dst[i] = unscramble(src[i]);
    handle->position += static_cast<std::uint32_t>(wanted);
    return wanted / element_size;
}

// For archive entries every carriage return is dropped, whatever the mode, so "\r\n" reads as "\n"
// and the position can advance by more than one. read, by contrast, passes such bytes on.
int PakInterface::get_char(ArchiveFileHandle* handle) {
    if (!handle) return EOF;
    if (!handle->in_archive()) return std::fgetc(handle->file);
    const std::uint8_t* data = handle->entry.owner->base + handle->entry.offset;
    while (handle->position < handle->entry.size) {
        const std::uint8_t c = unscramble(data[handle->position++]);
        if (c != '\r') return c;
    }
    return EOF;
}

std::uint16_t PakInterface::get_wide_char(ArchiveFileHandle* handle) {
    if (!handle) return 0xFFFF;
    if (!handle->in_archive()) return disk_get_wide_char(handle->file);
    const std::uint8_t* data = handle->entry.owner->base + handle->entry.offset;
    // The size is tested first because size - 2 would wrap around for an entry of 0 or 1 bytes. An
    // odd last byte is not consumed and the result is 0xFFFF.
    while (handle->entry.size >= 2 && handle->position <= handle->entry.size - 2) {
        const std::uint16_t unit = static_cast<std::uint16_t>(unscramble(data[handle->position]) |
                                                              unscramble(data[handle->position + 1]) << 8);
        handle->position += 2;
        if (unit != 0x000D) return unit;
    }
    return 0xFFFF;
}

int PakInterface::unget_char(int character, ArchiveFileHandle* handle) {
    if (!handle) return EOF;
    if (!handle->in_archive()) return std::ungetc(character, handle->file);
    // Steps back without storing the character: the next read gives the byte that is in the
    // archive, whatever was passed in. After "\r\n" was read as "\n", one step back lands on the
    // "\n" again. At position 0 nothing moves.
    if (handle->position > 0) --handle->position;
    return character;
}

wchar_t* PakInterface::get_wide_line(wchar_t* buffer, int, ArchiveFileHandle*) { return buffer; }

// Works like fgets, keeping the "\n", but leaves out carriage returns. From "ab\r\n" a count of 10
// gives "ab\n"; a count of 3 has room for "ab", and the next call gives "\n".
char* PakInterface::get_line(char* buffer, int count, ArchiveFileHandle* handle) {
    if (!handle || !buffer || count < 1) return nullptr;
    if (!handle->in_archive()) return std::fgets(buffer, count, handle->file);
    const std::uint8_t* data = handle->entry.owner->base + handle->entry.offset;
    int stored = 0;
    bool reached_end = true;
    while (stored < count - 1 && handle->position < handle->entry.size) {
        const std::uint8_t c = unscramble(data[handle->position++]);
        if (c == '\r') continue;
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') {
            reached_end = false;
            break;
        }
    }
    // Null means that the entry ended before anything was stored; a last line without "\n" is
    // still returned. A count of 1 has room for the terminator alone and gives an empty string.
    if (stored == 0 && reached_end && count > 1) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

// An archive entry is at its end as soon as its last byte is consumed, while feof turns true only
// after a read has run into the end. Loops that serve both kinds must not depend on either timing.
int PakInterface::at_end(ArchiveFileHandle* handle) {
    if (!handle) return 1;
    if (!handle->in_archive()) return std::feof(handle->file);
    return handle->position >= handle->entry.size ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Searching

struct PakInterface::FindState {
    // Invalid while the search is still among the archive entries. Once it is set, find_next asks
    // it alone.
    platform::HANDLE disk = platform::INVALID_HANDLE_VALUE;
    // Key of the entry reported last. The search resumes at the next greater key, so no iterator
    // is kept between calls.
    std::string last_key;
    bool started = false;        // an archive entry has been reported
    bool has_key = false;        // the pattern fits a key and may match entries
    std::string pattern;         // normalised, or as given when too long
};

bool PakInterface::match_next_entry(FindState& state, platform::WIN32_FIND_DATAA* data) const {
    if (!state.has_key) return false;
    // Only the first "*" is a wildcard; a later one is compared literally. A pattern without any
    // matches no entry here, even if it names one exactly, and the search goes on to the disk.
    const std::size_t star = state.pattern.find('*');
    if (star == std::string::npos) return false;
    const std::string_view pattern(state.pattern);
    const std::string_view prefix = pattern.substr(0, star);
    const std::string_view rest = pattern.substr(star + 1);
    auto it = state.started ? m_table.upper_bound(state.last_key) : m_table.begin();
    for (; it != m_table.end(); ++it) {
        const std::string_view key(it->first);
        // "IMAGES\*.PNG" splits into the prefix "IMAGES\" and the rest ".PNG". Only the start and
        // the end of a key are compared, so "IMAGES\SUB\A.PNG" matches too and is reported as its
        // last step.
        if (key.substr(0, prefix.size()) != prefix) continue;
        // A rest of ".*" accepts every ending, so "*.*" also finds names without a dot.
        if (!rest.empty() && rest != ".*" &&
            (key.size() < rest.size() || key.substr(key.size() - rest.size()) != rest))
            continue;
        data->dwFileAttributes = 0;
        copy_file_name(it->second.name, data);
        data->nFileSizeLow = it->second.size;
        data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = it->second.file_time;
        state.last_key = it->first;
        state.started = true;
        return true;
    }
    return false;
}

// The returned handle is the FindState itself and must be released with find_close. If neither the
// archives nor the disk match, the state is freed here and there is nothing to close.
platform::HANDLE PakInterface::find_first(std::string_view pattern, platform::WIN32_FIND_DATAA* data) {
    if (!data) return platform::INVALID_HANDLE_VALUE;
    auto* state = new FindState;
    if (std::optional<std::string> key = pak_normalize_path(pattern)) {
        state->pattern = std::move(*key);
        state->has_key = true;
    } else {
        state->pattern = std::string(pattern);
    }
    if (match_next_entry(*state, data)) return state;
    state->disk = platform::FindFirstFileA(state->pattern, data);
    if (state->disk == platform::INVALID_HANDLE_VALUE) {
        delete state;
        return platform::INVALID_HANDLE_VALUE;
    }
    return state;
}

bool PakInterface::find_next(platform::HANDLE search, platform::WIN32_FIND_DATAA* data) {
    if (!search || search == platform::INVALID_HANDLE_VALUE || !data) return false;
    auto* state = static_cast<FindState*>(search);
    if (state->disk != platform::INVALID_HANDLE_VALUE) return platform::FindNextFileA(state->disk, data);
    if (match_next_entry(*state, data)) return true;
    // The archive entries are used up, so the search starts on the disk. Its results are not
    // compared with those already reported, so a file present in both places can appear twice.
    // When this returns false the state still exists and find_close is still due.
    state->disk = platform::FindFirstFileA(state->pattern, data);
    return state->disk != platform::INVALID_HANDLE_VALUE;
}

// Takes null and the invalid handle, so the result of a failed find_first can be passed in. The
// disk search is closed only if one was started.
bool PakInterface::find_close(platform::HANDLE search) {
    if (!search || search == platform::INVALID_HANDLE_VALUE) return true;
    auto* state = static_cast<FindState*>(search);
    if (state->disk != platform::INVALID_HANDLE_VALUE) platform::FindClose(state->disk);
    delete state;
    return true;
}

// ---------------------------------------------------------------------------
// Free functions over the shared interface, or the C runtime without one

ArchiveFileHandle* pak_open_file(std::string_view name, std::string_view mode) {
    // The shared interface is looked up anew on every call. Disk handles come from disk_open
    // either way, so they stay usable if it is set or withdrawn in between.
    if (PakInterface* pak = shared_pak_interface()) return pak->open(name, mode);
    return disk_open(name, mode);
}

int pak_close_file(ArchiveFileHandle* handle) {
    if (PakInterface* pak = shared_pak_interface()) return pak->close(handle);
    return disk_close(handle);
}

int pak_seek(ArchiveFileHandle* handle, long offset, int origin) {
    if (PakInterface* pak = shared_pak_interface()) return pak->seek(handle, offset, origin);
    // Without an interface, an archive handle, whose file is null, is treated like a missing
    // handle.
    return handle && handle->file ? std::fseek(handle->file, offset, origin) : -1;
}

long pak_tell(ArchiveFileHandle* handle) {
    if (PakInterface* pak = shared_pak_interface()) return pak->tell(handle);
    return handle && handle->file ? std::ftell(handle->file) : -1;
}

std::size_t pak_read(void* buffer, std::size_t element_size, std::size_t count, ArchiveFileHandle* handle) {
    if (PakInterface* pak = shared_pak_interface()) return pak->read(buffer, element_size, count, handle);
    return handle && handle->file && buffer ? std::fread(buffer, element_size, count, handle->file) : 0;
}

int pak_get_char(ArchiveFileHandle* handle) {
    if (PakInterface* pak = shared_pak_interface()) return pak->get_char(handle);
    return handle && handle->file ? std::fgetc(handle->file) : EOF;
}

// Takes its arguments in the opposite order to the method it calls.
int pak_unget_char(ArchiveFileHandle* handle, int character) {
    if (PakInterface* pak = shared_pak_interface()) return pak->unget_char(character, handle);
    return handle && handle->file ? std::ungetc(character, handle->file) : EOF;
}

std::uint16_t pak_get_wide_char(ArchiveFileHandle* handle) {
    if (PakInterface* pak = shared_pak_interface()) return pak->get_wide_char(handle);
    return handle && handle->file ? disk_get_wide_char(handle->file) : 0xFFFF;
}

char* pak_get_line(char* buffer, int count, ArchiveFileHandle* handle) {
    if (PakInterface* pak = shared_pak_interface()) return pak->get_line(buffer, count, handle);
    // Makes the same checks as get_line, so bad arguments give null on both routes.
    return handle && handle->file && buffer && count >= 1 ? std::fgets(buffer, count, handle->file) : nullptr;
}

int pak_at_end(ArchiveFileHandle* handle) {
    if (PakInterface* pak = shared_pak_interface()) return pak->at_end(handle);
    // No handle counts as being at the end, so a loop that reads until the end stops.
    return handle && handle->file ? std::feof(handle->file) : 1;
}

// An empty file gives an empty string; nullopt means that it could not be opened. Reading goes
// through pak_read, so carriage returns are kept. A read error on disk ends the loop like the end
// of the file, and what was read up to then is returned.
std::optional<std::string> pak_read_whole_file(std::string_view name) {
    ArchiveFileHandle* handle = pak_open_file(name, "rb");
    if (!handle) return std::nullopt;
    std::string out;
    char chunk[65536];
    std::size_t n;
    while ((n = pak_read(chunk, 1, sizeof chunk, handle)) > 0) out.append(chunk, n);
    pak_close_file(handle);
    return out;
}
