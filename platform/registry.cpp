/*
 * Keeps registry keys and typed values in one binary file, with no copy in memory between calls.
 * Each operation takes g_lock, loads the whole file into a Store, looks up or changes an entry by
 * its lower-case path, and, for a change, saves the whole store again. Handles carry only a path,
 * so they stay usable across these reloads. Reading calls use load directly, while creating a key
 * or setting a value goes through load_for_change, which moves a damaged file aside first.
 */
#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/paths.h"
#include "platform/save_fault.h"
#include "platform/text.h"

namespace platform {

// A handle names a key but does not point into a Store, since each Store lives only for one call.
struct RegistryKey {
    std::string path;  // root prefix + "\" + key path, lower case
};

namespace {

// The roots are static objects, not heap ones, which is why RegCloseKey must not delete them.
RegistryKey g_current_user{"hkcu"};
RegistryKey g_local_machine{"hklm"};

// The map key beside each value is its lower-case name; this spelling is kept only for the file.
struct Value {
    std::string name;  // as first written
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    std::string path;  // as first written
    std::map<std::string, Value> values;  // by lower-case name
};

// Every key by its lower-case full path.
using Store = std::map<std::string, Key>;

// The file starts with these eight bytes and a key count. Each key follows as its path, a value
// count, and the values as name, type and data. Numbers take four bytes, and texts and data are
// preceded by their length.
constexpr char kMagic[8] = {'K', 'I', 'L', 'N', 'R', 'E', 'G', '1'};

// Held over the whole load, change and save, so two threads cannot overwrite each other's changes.
// It also guards g_file. It does not reach other processes.
std::mutex g_lock;
std::string g_file;

// The caller must hold g_lock; registry_file is the locked way in.
std::string file_path() {
    if (!g_file.empty()) return g_file;
    return os_path(user_config_folder()) + "kiln/registry.dat";
}

// "a\\b/c\" becomes "a\b\c".
std::string clean_path(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            // Separators at the start are dropped as well, so a path cannot begin with an empty
            // component.
            if (!out.empty() && out.back() != '\\') out.push_back('\\');
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// The root may be any open key, not just one of the two roots: "Video" below a handle for
// "hkcu\kiln" gives "hkcu\kiln\Video".
std::string full_path(HKEY root, std::string_view path) {
    const std::string cleaned = clean_path(path);
    return cleaned.empty() ? root->path : root->path + "\\" + cleaned;
}

// Reads items from the file bytes, checking each length against what is left.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool u32(std::uint32_t& v) {
        // m_pos never passes the size, so this subtraction cannot wrap around.
        if (m_bytes.size() - m_pos < 4) return false;
        v = 0;
        // Lowest byte first, whatever the machine's own order: 2C 01 00 00 reads as 300. put_u32
        // writes the same order.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool text(std::string& s) {
        std::uint32_t n;
        // Comparing with what is left, rather than adding n to m_pos, avoids overflow and stops a
        // damaged length before anything is allocated for it.
        if (!u32(n) || n > m_bytes.size() - m_pos) return false;
        s.assign(m_bytes, m_pos, n);
        m_pos += n;
        return true;
    }
    bool magic() {
        if (m_bytes.size() < sizeof kMagic || m_bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) return false;
        m_pos = sizeof kMagic;
        return true;
    }
    bool done() const { return m_pos == m_bytes.size(); }

private:
    // A reference, so the bytes must outlive the reader.
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_text(std::string& out, const std::string& s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

enum class LoadResult { ok, missing, corrupt };

// After corrupt, the store may still hold the keys read before the damage; load_for_change clears
// them.
LoadResult load(Store& store) {
    store.clear();
    std::FILE* f = std::fopen(file_path().c_str(), "rb");
    if (!f) return LoadResult::missing;
    std::string bytes;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);

    Reader r(bytes);
    std::uint32_t key_count;
    if (!r.magic() || !r.u32(key_count)) return LoadResult::corrupt;
    for (std::uint32_t k = 0; k < key_count; ++k) {
        Key key;
        std::uint32_t value_count;
        if (!r.text(key.path) || !r.u32(value_count)) return LoadResult::corrupt;
        for (std::uint32_t v = 0; v < value_count; ++v) {
            Value value;
            if (!r.text(value.name) || !r.u32(value.type) || !r.text(value.data)) return LoadResult::corrupt;
            // The lower-case name is computed before the assignment moves the value's contents
            // out. A repeated name replaces the earlier value.
            key.values[ascii_lower_copy(value.name)] = std::move(value);
        }
        store[ascii_lower_copy(key.path)] = std::move(key);
    }
    // Bytes left over after the last key also count as damage.
    if (!r.done()) return LoadResult::corrupt;
    return LoadResult::ok;
}

void make_parent_folders(const std::string& file) {
    // The search starts at 1 to skip the leading slash, and the part after the last slash is the
    // file itself. Results are ignored because most folders usually exist already; a folder that
    // could not be made shows up when the temporary file fails to open.
    for (std::size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1))
        ::mkdir(file.substr(0, pos).c_str(), 0755);
}

bool save(const Store& store) {
    std::string bytes(kMagic, sizeof kMagic);
    put_u32(bytes, static_cast<std::uint32_t>(store.size()));
    for (const auto& [lower, key] : store) {
        put_text(bytes, key.path);
        put_u32(bytes, static_cast<std::uint32_t>(key.values.size()));
        for (const auto& [lname, value] : key.values) {
            put_text(bytes, value.name);
            put_u32(bytes, value.type);
            put_text(bytes, value.data);
        }
    }
    const std::string path = file_path();
    make_parent_folders(path);
    // The process id keeps two running copies from writing the same temporary file. Staying in the
    // target's folder keeps the rename within one file system.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The call stands before "&& ok" in these lines, so flush, sync and close all run after an
    // earlier failure and the file is always closed.
    ok = std::fflush(f) == 0 && ok;
    // The contents must reach the disk before the rename, or a power loss could leave the new name
    // on incomplete data.
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) save_fault_point(temp, path);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Loads the store for a change. A damaged file is kept beside the new one
// (".bad") rather than silently overwritten.
bool load_for_change(Store& store) {
    // A missing file is not an error: the change then starts from an empty store. If a damaged
    // file cannot be moved aside, the change is refused so that it is not overwritten.
    if (load(store) == LoadResult::corrupt) {
        const std::string path = file_path();
        if (std::rename(path.c_str(), (path + ".bad").c_str()) != 0) return false;
        store.clear();
    }
    return true;
}

bool valid_handle(HKEY key) { return key != nullptr; }

// The caller owns the handle until RegCloseKey.
HKEY new_handle(const std::string& lower_path) { return new RegistryKey{lower_path}; }

}  // namespace

HKEY const HKEY_CURRENT_USER = &g_current_user;
HKEY const HKEY_LOCAL_MACHINE = &g_local_machine;

LONG RegOpenKeyExA(HKEY root, const char* path, DWORD, DWORD, HKEY* result) {
    if (!valid_handle(root) || !result) return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(g_lock);
    const std::string lower = ascii_lower_copy(full_path(root, path ? path : ""));
    Store store;
    load(store);
    // A root always opens, even when the file has no entry for it.
    if (lower != root->path && !store.count(lower)) return ERROR_FILE_NOT_FOUND;
    *result = new_handle(lower);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY root, const char* path, DWORD, const char*, DWORD, DWORD, void*, HKEY* result,
                     DWORD* disposition) {
    if (!valid_handle(root) || !result) return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(g_lock);
    const std::string full = full_path(root, path ? path : "");
    const std::string lower = ascii_lower_copy(full);
    Store store;
    if (!load_for_change(store)) return ERROR_ACCESS_DENIED;
    const bool existed = lower == root->path || store.count(lower);
    if (!existed) {
        // The key and every missing parent below the root.
        for (std::size_t pos = full.find('\\'); ; pos = full.find('\\', pos + 1)) {
            // For "hkcu\Kiln\Video" the prefixes are "hkcu", which is the root and is skipped,
            // then "hkcu\Kiln", then the full path, where the loop ends. Existing entries keep
            // their first spelling.
            const std::string prefix = pos == std::string::npos ? full : full.substr(0, pos);
            const std::string lprefix = ascii_lower_copy(prefix);
            if (lprefix != root->path && !store.count(lprefix)) store[lprefix].path = prefix;
            if (pos == std::string::npos) break;
        }
        if (!save(store)) return ERROR_ACCESS_DENIED;
    }
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = new_handle(lower);
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const std::uint8_t* data, DWORD length) {
    if (!valid_handle(key) || (length > 0 && !data)) return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(g_lock);
    Store store;
    if (!load_for_change(store)) return ERROR_ACCESS_DENIED;
    // A key opened as a root has no entry yet; it gets one with its first value.
    Key& k = store[key->path];
    // The handle holds only the lower-case path, so that spelling is what gets stored.
    if (k.path.empty()) k.path = key->path;
    const std::string value_name = name ? name : "";
    Value& v = k.values[ascii_lower_copy(value_name)];
    // A later write with other letter case changes the data but not the stored name. A null or
    // empty name addresses the key's unnamed value.
    if (v.name.empty()) v.name = value_name;
    v.type = type;
    v.data.assign(reinterpret_cast<const char*>(data), length);
    return save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, std::uint8_t* data, DWORD* length) {
    // Both data and length may be null, which just tests that the value exists.
    if (!valid_handle(key) || (data && !length)) return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(g_lock);
    Store store;
    load(store);
    auto k = store.find(key->path);
    if (k == store.end()) return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(ascii_lower_copy(name ? name : ""));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    const auto size = static_cast<DWORD>(v->second.data.size());
    if (type) *type = v->second.type;
    if (data) {
        // Nothing is copied when the buffer is too small, but the type has already been given. A
        // 4-byte value with a capacity of 2 sets the length to 4.
        if (*length < size) {
            *length = size;
            return ERROR_MORE_DATA;
        }
        std::copy(v->second.data.begin(), v->second.data.end(), data);
    }
    if (length) *length = size;
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* name) {
    if (!valid_handle(key)) return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(g_lock);
    Store store;
    // Without a readable store there is nothing to delete, and a damaged file stays where it is.
    if (load(store) != LoadResult::ok) return ERROR_FILE_NOT_FOUND;
    auto k = store.find(key->path);
    // erase returns 0 for an absent name, so the file is not rewritten when nothing changed.
    if (k == store.end() || k->second.values.erase(ascii_lower_copy(name ? name : "")) == 0) return ERROR_FILE_NOT_FOUND;
    return save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key) {
    if (!valid_handle(key)) return ERROR_INVALID_HANDLE;
    // Other handles came from new_handle and must be closed once only, and not used afterwards.
    if (key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE) delete key;
    return ERROR_SUCCESS;
}

// Takes effect with the next call, because nothing from the old file is cached.
void set_registry_file(std::string os_path) {
    std::lock_guard guard(g_lock);
    g_file = std::move(os_path);
}

std::string registry_file() {
    std::lock_guard guard(g_lock);
    return file_path();
}

}  // namespace platform
