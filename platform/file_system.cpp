/*
 * Emulates the Windows find, delete and folder calls on top of POSIX ones. A search does its work
 * up front: FindFirstFileA splits the pattern into folder and name part, reads the folder once,
 * filters and sorts the names, and stores the finished records in a heap object whose address is
 * the handle. FindNextFileA only steps through that snapshot, so later changes in the folder don't
 * show up, and FindClose must be called once to free it.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {

namespace {

struct FindSearch {
    std::vector<WIN32_FIND_DATAA> matches;
    std::size_t next = 0;
};

// Windows wildcard match without regard to ASCII case.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    // Greedy matching that remembers only the latest star: `star` is its position (npos before one
    // is met) and `resume` is where the name text after its run starts.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star swallows one more character and matching restarts behind
            // it. With "*ab" against "aab", 'b' fails on the second 'a', so `resume` goes from 0
            // to 1 and "ab" then matches the rest.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

FILETIME filetime_of(const struct timespec& ts) { return filetime_from_unix(ts.tv_sec, ts.tv_nsec); }

bool fill_find_data(const std::string& os_entry, const std::string& narrow_name, WIN32_FIND_DATAA& data) {
    struct stat st;
    // lstat describes a link itself; the stat below follows it just to learn whether it leads to a
    // folder, so a dangling link is still reported, without the directory bit.
    if (::lstat(os_entry.c_str(), &st) != 0) return false;
    data = WIN32_FIND_DATAA{};
    if (S_ISLNK(st.st_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target;
        if (::stat(os_entry.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            data.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISDIR(st.st_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        data.nFileSizeLow = static_cast<std::uint32_t>(size);
        data.nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
    }
    data.ftCreationTime = filetime_of(st.st_ctim);
    data.ftLastAccessTime = filetime_of(st.st_atim);
    data.ftLastWriteTime = filetime_of(st.st_mtim);
    // Names longer than 259 bytes are cut; the record was zeroed above, so the last byte stays as
    // the terminator.
    const std::size_t n = std::min(narrow_name.size(), sizeof data.cFileName - 1);
    std::memcpy(data.cFileName, narrow_name.data(), n);
    return true;
}

}  // namespace

FILETIME filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds) {
    // 11644473600 seconds lie between 1601 and 1970.
    constexpr std::int64_t kEpochGap = 11644473600LL;
    // Keeps the sum below from going negative before its cast to unsigned. Unix time 0 gives
    // 116444736000000000 ticks: high word 0x019DB1DE, low word 0xD53E8000.
    if (seconds < -kEpochGap) return FILETIME{};
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(seconds + kEpochGap) * 10000000ull + static_cast<std::uint64_t>(nanoseconds / 100);
    return FILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

HANDLE FindFirstFileA(std::string_view pattern, WIN32_FIND_DATAA* data) {
    const std::string normal = normalize_separators(pattern);
    const std::size_t slash = normal.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    std::string name_pattern = slash == std::string::npos ? normal : normal.substr(slash + 1);
    if (name_pattern.empty() || !data) return INVALID_HANDLE_VALUE;
    // wildcard_match would demand a dot in the name, so this pattern is rewritten to also find
    // names without one.
    if (name_pattern == "*.*") name_pattern = "*";

    std::string os_folder = folder.empty() ? std::string(".") : resolve_path(folder);
    if (os_folder.empty()) return INVALID_HANDLE_VALUE;
    if (os_folder.back() != '/') os_folder.push_back('/');

    DIR* dir = ::opendir(os_folder.c_str());
    if (!dir) return INVALID_HANDLE_VALUE;
    std::vector<std::pair<std::string, std::string>> names;  // narrow, os
    while (dirent* e = ::readdir(dir)) {
        std::string narrow = narrow_path(e->d_name);
        if (wildcard_match(name_pattern, narrow)) names.emplace_back(std::move(narrow), e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    auto search = new FindSearch;
    for (const auto& [narrow, os_name] : names) {
        WIN32_FIND_DATAA found;
        // An entry that vanished since readdir fails here and is left out.
        if (fill_find_data(os_folder + os_name, narrow, found)) search->matches.push_back(found);
    }
    if (search->matches.empty()) {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    *data = search->matches[0];
    search->next = 1;
    return search;
}

bool FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    if (!handle || handle == INVALID_HANDLE_VALUE || !data) return false;
    auto* search = static_cast<FindSearch*>(handle);
    if (search->next >= search->matches.size()) return false;
    *data = search->matches[search->next++];
    return true;
}

bool FindClose(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    delete static_cast<FindSearch*>(handle);
    return true;
}

bool DeleteFileA(std::string_view path) {
    const std::string p = resolve_path(path);
    struct stat st;
    // Because lstat doesn't follow links, a link to a folder passes this test and can be unlinked.
    if (p.empty() || ::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(p.c_str()) == 0;
}

int _mkdir(std::string_view path) {
    const std::string p = resolve_path(path);
    return !p.empty() && ::mkdir(p.c_str(), 0777) == 0 ? 0 : -1;
}

int _rmdir(std::string_view path) {
    const std::string p = resolve_path(path);
    // rmdir refuses a folder that still has entries, which gives -1.
    return !p.empty() && ::rmdir(p.c_str()) == 0 ? 0 : -1;
}

}  // namespace platform
