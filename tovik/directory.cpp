/*
 * Lists folders by wildcard pattern, and creates or deletes folder trees, with POSIX calls.
 * Directory and remove_directory_tree both get their entries from list, which reads the whole
 * folder into a vector first, so deleting files does not disturb a listing in progress. Names are
 * kept in narrow form and resolved to system paths just before a direct system call.
 */
#include "tovik/directory.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "tovik/path.h"

namespace tovik {

namespace {

bool make_folder(const std::string& narrow) {
    const std::string os = platform::resolve_path(std::string_view(narrow));
    // mkdir fails when the folder already exists, perhaps made by another process since the
    // caller's check; that still counts as success.
    return ::mkdir(os.c_str(), 0777) == 0 || platform::is_directory(narrow);
}

// The entries of `folder` (narrow; empty is the current folder) whose names
// match the Windows-style `name_pattern`.
std::vector<DirectoryEntry> list(const std::string& folder, std::string name_pattern) {
    std::vector<DirectoryEntry> entries;
    // In Windows patterns "*.*" also matches names without a dot, while fnmatch would demand one.
    if (name_pattern == "*.*") name_pattern = "*";
    const std::string os_folder = platform::resolve_path(std::string_view(folder.empty() ? "." : folder));
    DIR* dir = ::opendir(os_folder.c_str());
    if (!dir) return entries;
    const std::string os_pattern = platform::os_path(name_pattern);
    while (dirent* e = ::readdir(dir)) {
        // Without FNM_PERIOD, "*" also matches names that begin with a dot, including "." and
        // "..", so callers have to expect those two.
        if (::fnmatch(os_pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        DirectoryEntry entry;
        entry.folder = folder;
        entry.name = platform::narrow_path(e->d_name);
        struct stat st;
        const std::string os_entry = os_folder + "/" + e->d_name;
        // stat follows symbolic links, so a link to a folder is listed as a directory. When it
        // fails, as for a dangling link, the entry is still listed but gains none of these
        // attributes.
        if (::stat(os_entry.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) entry.attributes |= DirectoryEntry::directory;
            else entry.attributes |= DirectoryEntry::archive;
            if (!(st.st_mode & S_IWUSR)) entry.attributes |= DirectoryEntry::read_only;
        }
        const std::string_view name = e->d_name;
        if (name.size() > 1 && name[0] == '.' && name != "..") entry.attributes |= DirectoryEntry::hidden;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

}  // namespace

bool create_directories_for_file(std::string_view path) {
    const std::string_view folder = split_path(path).folder;
    std::string built;
    std::size_t pos = 0;
    if (folder.size() > 2 && is_path_separator(folder[0]) && is_path_separator(folder[1])) {
        // A network path: the server is not created.
        const std::size_t sep = folder.find_first_of("\\/", 2);
        if (sep == std::string_view::npos) return true;
        // For the folder "//server/share/logs" built starts as "//server", and the loop then
        // checks "//server/share" and "//server/share/logs".
        built.assign(folder.substr(0, sep));
        pos = sep;
    } else if (!folder.empty() && is_path_separator(folder[0])) {
        built = "/";  // the root of an absolute path
    } else if (folder.empty() && !path.empty() && is_path_separator(path[0])) {
        return true;  // a file in the root
    }
    while (pos <= folder.size()) {
        std::size_t end = folder.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = folder.size();
        const std::string_view component = folder.substr(pos, end - pos);
        pos = end + 1;
        // Doubled or trailing separators give empty components, so "a//b" creates "a" and then
        // "a/b".
        if (component.empty()) continue;
        if (!built.empty() && !is_path_separator(built.back())) built += '/';
        built.append(component);
        // Dot components stay in the path but are never created: "a/../b" makes "a" first, so that
        // "a/../b" can then be resolved.
        if (component == "." || component == "..") continue;
        if (!platform::path_exists(built) && !make_folder(built)) return false;
    }
    return true;
}

bool remove_directory_tree(std::string_view folder_in) {
    std::string folder(folder_in);
    if (!folder.empty() && is_path_separator(folder.back())) folder.pop_back();
    // The path "/" is empty after the cut above and is refused.
    if (folder.empty()) return false;
    const std::vector<DirectoryEntry> entries = list(folder, "*");
    // A folder that can be read normally yields at least "." and "..", so an empty list means it
    // could not be opened.
    if (entries.empty()) return false;
    bool files_removed = true;
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string path = entry.path();
        const std::string os = platform::resolve_path(std::string_view(path));
        struct stat st;
        // lstat does not follow links: a link to a folder is unlinked below, and the tree it
        // points to is left alone.
        if (::lstat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The result can be ignored, because a subfolder that remains makes the final rmdir
            // fail and so this call return false.
            remove_directory_tree(path);
            continue;
        }
        if (::lstat(os.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) ::chmod(os.c_str(), st.st_mode | S_IWUSR);
        // A failure does not stop the loop; the remaining entries are still removed, but the
        // folder itself is kept.
        if (::unlink(os.c_str()) != 0) files_removed = false;
    }
    if (!files_removed) return false;
    return ::rmdir(platform::resolve_path(std::string_view(folder)).c_str()) == 0;
}

std::string DirectoryEntry::path() const { return join_path(folder, name).str(); }

Directory::Directory(std::string_view pattern, unsigned filter) : m_pattern(pattern), m_filter(filter) {
    const std::size_t sep = pattern.find_last_of("\\/");
    const std::string folder = sep == std::string_view::npos ? std::string() : std::string(pattern.substr(0, sep));
    const std::string name = std::string(sep == std::string_view::npos ? pattern : pattern.substr(sep + 1));
    for (DirectoryEntry& entry : list(folder.empty() && sep != std::string_view::npos ? std::string("/") : folder, name)) {
        const bool is_dir = entry.attributes & DirectoryEntry::directory;
        if ((is_dir && (filter & directories)) || (!is_dir && (filter & files))) {
            m_entries.push_back(std::move(entry));
        }
    }
}

Directory::iterator Directory::begin() const {
    iterator it;
    // The iterator points into this Directory's own vector, so it must not outlive the object.
    if (!m_entries.empty()) it.m_entries = &m_entries;
    return it;
}

}  // namespace tovik
