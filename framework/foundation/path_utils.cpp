/*
 * Treats paths as plain text, creates and deletes folder trees through the platform layer, and
 * remembers two data folders for the whole process. The text helpers never touch the disk and
 * accept either separator. The remembered strings share one mutex; the user data folder is worked
 * out on demand, once its sub-folder is set, and then kept until it is forgotten.
 */
#include "framework/foundation/path_utils.h"

#include <algorithm>
#include <mutex>

#include "framework/foundation/app_hooks.h"
#include "framework/foundation/framework_utils.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t last_separator(std::string_view path) { return path.find_last_of("/\\"); }

// Guards the three strings below. It is not recursive, so nothing called while it is held may
// enter one of the folder functions.
std::mutex g_folders_mutex;
std::string g_data_folder;
std::string g_user_sub_folder;
std::string g_user_data_folder;

}  // namespace

std::string file_name_of_path(std::string_view path, bool without_extension) {
    const std::size_t sep = last_separator(path);
    std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    if (without_extension) {
        // The dot is sought after the last separator only: "maps.v2/readme" gives "readme",
        // "a.tar.gz" gives "a.tar" and ".cfg" gives an empty name.
        const std::size_t dot = name.rfind('.');
        if (dot != std::string_view::npos) name = name.substr(0, dot);
    }
    return std::string(name);
}

std::string directory_of_path(std::string_view path, bool keep_separator) {
    const std::size_t sep = last_separator(path);
    if (sep == std::string_view::npos) return {};
    return std::string(path.substr(0, keep_separator ? sep + 1 : sep));
}

std::string remove_trailing_slash(std::string_view path) {
    if (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string with_trailing_separator(std::string_view path, bool backslash) {
    std::string out(path);
    if (!out.empty() && !is_separator(out.back())) out.push_back(backslash ? '\\' : '/');
    return out;
}

// Parents come first because _mkdir makes one level at a time: "C:\a\b" tries "C:\a", then the
// whole path. The i > 0 test skips the empty name before a leading separator.
void make_directories(std::string_view path) {
    // A drive prefix ("C:") names no folder here; creating it would make a
    // folder of that name.
    for (std::size_t i = 0; i < path.size(); ++i)
        if (is_separator(path[i]) && i > 0 && !(i == 2 && path[1] == ':')) platform::_mkdir(path.substr(0, i));
    if (!path.empty()) platform::_mkdir(path);
}

// While it is not empty, the base keeps a trailing separator, which the step handling relies on.
// "..\img\a.png" on "C:\game\maps" sets "C:" aside, cuts "\game\maps\" to "\game\", appends "img\"
// and then the rest, giving "C:\game\img\a.png".
std::string resolve_relative_path(std::string_view relative_in, std::string_view base_in) {
    if (relative_in.size() >= 2 && relative_in[1] == ':') return std::string(relative_in);
    const char sep = relative_in.find('\\') != std::string_view::npos || base_in.find('\\') != std::string_view::npos
                         ? '\\'
                         : '/';
    std::string drive;
    std::string base(base_in);
    if (base.size() >= 2 && base[1] == ':') {
        drive = base.substr(0, 2);
        base.erase(0, 2);
    }
    if (!base.empty() && !is_separator(base.back())) base.push_back(sep);

    std::string relative(relative_in);
    // A base that has become empty ends the loop and leaves the remaining steps in the text:
    // "..\..\a" on "maps" gives "..\a".
    while (!base.empty()) {
        const std::size_t cut = relative.find_first_of("/\\");
        if (cut == std::string::npos) break;
        const std::string step = relative.substr(0, cut);
        relative.erase(0, cut + 1);
        if (step == "..") {
            // Drop the base's last folder, or climb further when that folder
            // is itself "..". A root ("\") has nothing to drop.
            const std::size_t end = base.size() - 1;  // the trailing separator
            const std::size_t start = end == 0 ? std::string::npos : base.find_last_of("/\\", end - 1);
            const std::string last = base.substr(start == std::string::npos ? 0 : start + 1,
                                                 end - (start == std::string::npos ? 0 : start + 1));
            if (last == "..")
                base += std::string("..") + sep;
            else if (end > 0)
                base.resize(start == std::string::npos ? 0 : start + 1);
        } else if (step == ".") {
            continue;
        } else if (step.empty()) {
            base.assign(1, sep);
            break;
        } else {
            base += step + sep;
            break;
        }
    }
    std::string result = drive + base + relative;
    std::replace(result.begin(), result.end(), sep == '\\' ? '/' : '\\', sep);
    return result;
}

// Works depth first, as _rmdir takes only an empty folder. The size check keeps an empty path or a
// lone "\" from starting the walk in the working folder or the root.
bool delete_folder_tree(std::string_view folder) {
    if (folder.size() < 2) return false;
    const std::string prefix = with_trailing_separator(folder, true);
    platform::WIN32_FIND_DATAA data;
    platform::HANDLE search = platform::FindFirstFileA(prefix + "*.*", &data);
    if (search == platform::INVALID_HANDLE_VALUE) return false;
    // A failure is remembered but the walk goes on: each deletion stands before "&& ok", so it
    // runs even when ok is already false.
    bool ok = true;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const bool link = data.dwFileAttributes & platform::FILE_ATTRIBUTE_REPARSE_POINT;
        const bool directory = data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY;
        // A link is removed itself, never followed out of the tree.
        if (directory && !link)
            ok = delete_folder_tree(prefix + name) && ok;
        else
            ok = platform::DeleteFileA(prefix + name) && ok;
    } while (platform::FindNextFileA(search, &data));
    platform::FindClose(search);
    if (platform::_rmdir(folder) != 0) ok = false;
    return ok;
}

void set_data_folder(std::string_view path) {
    if (!os_version_6_or_later()) return;
    std::lock_guard lock(g_folders_mutex);
    g_data_folder = std::string(path);
    if (!g_data_folder.empty() && !is_separator(g_data_folder.back())) g_data_folder.push_back('\\');
}

std::string data_folder() {
    std::lock_guard lock(g_folders_mutex);
    return g_data_folder;
}

// A folder already found stays in use until forget_user_data_folder is called; the new sub-folder
// counts from the next search on.
void set_user_data_folder(std::string_view sub_folder) {
    std::lock_guard lock(g_folders_mutex);
    g_user_sub_folder = std::string(sub_folder);
}

std::string user_data_folder() {
    std::lock_guard lock(g_folders_mutex);
    if (g_user_data_folder.empty() && Kiln::app_hooks() && !g_user_sub_folder.empty()) {
        // The per-user application-data folder, created when missing, as the
        // shell does when asked for it.
        const std::string app_data = remove_trailing_slash(platform::user_app_data_folder());
        make_directories(app_data);
        // make_directories reports no errors, so the folder is checked here; if it is missing, the
        // result stays empty and the next call tries again.
        if (platform::is_directory(app_data)) g_user_data_folder = app_data + g_user_sub_folder;
    }
    return g_user_data_folder;
}

void forget_user_data_folder() {
    std::lock_guard lock(g_folders_mutex);
    g_user_data_folder.clear();
}
