/*
 * Translates between the program's narrow paths and the system's byte paths, and finds files whose
 * names differ only in letter case. A path from the program passes through normalize_separators
 * and os_path inside resolve_path before a system call uses it; a path from the system comes back
 * through narrow_path. Opening, testing and changing folders all build on resolve_path, so they
 * agree on which file a name means. No state is kept between calls: the disk and the environment
 * are consulted afresh.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/text.h"

namespace platform {

namespace {

// lstat does not follow a final symbolic link, so a link whose target is gone still counts as an
// existing name.
bool os_exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Finds an entry of `dir` whose name equals `name` without regard to ASCII case.
bool find_in_folder(const std::string& dir, const std::string& name, std::string& found) {
    // The folder is empty for the first component of a relative path, which means the working
    // folder.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        if (ascii_iequals(e->d_name, name)) {
            // Where several names differ only in case, the first one readdir returns wins; its
            // order is not sorted.
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

std::string with_trailing_slash(std::string s) {
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

// Only an absolute value of the variable is taken; a relative or empty one falls through to HOME,
// and a missing or empty HOME to /tmp. With HOME=/home/u and ".config" the result is
// "/home/u/.config/".
std::string env_folder(const char* var, const char* home_relative) {
    const char* v = std::getenv(var);
    if (v && *v == '/') return narrow_path(with_trailing_slash(v));
    const char* home = std::getenv("HOME");
    std::string base = (home && *home) ? home : "/tmp";
    return narrow_path(with_trailing_slash(with_trailing_slash(base) + home_relative));
}

}  // namespace

std::string normalize_separators(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\' || c == '/') {
            // Looking at the last character written, not the last one read, collapses mixed runs
            // too: "a\\/b" becomes "a/b".
            if (out.empty() || out.back() != '/') out.push_back('/');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// The Windows-1251 byte standing for a code point in a narrow path, or -1
// when the code point is kept escaped (0x98 is the escape itself).
int path_byte(char32_t code_point) {
    const int b = unicode_to_cp1251(code_point);
    return b == static_cast<unsigned char>(os_byte_escape) ? -1 : b;
}

// Bytes of a UTF-8 sequence by its first byte; 0 for a byte no sequence starts with.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Each byte gets its own escape, so a three-byte character takes six bytes in the narrow path.
void append_escaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        out.push_back(os_byte_escape);
        out.push_back(c);
    }
}

}  // namespace

std::string os_path(std::string_view narrow) {
    std::string out;
    out.reserve(narrow.size());
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        // The escape and the byte after it are used up together, and that byte is copied without
        // conversion. An escape at the very end has no partner and is converted like an ordinary
        // character.
        if (narrow[i] == os_byte_escape && i + 1 < narrow.size()) {
            out.push_back(narrow[++i]);
        } else {
            out += cp1251_to_utf8(narrow.substr(i, 1));
        }
    }
    return out;
}

std::string narrow_path(std::string_view os) {
    std::string out;
    out.reserve(os.size());
    std::size_t i = 0;
    while (i < os.size()) {
        const std::size_t length = utf8_length(static_cast<unsigned char>(os[i]));
        // substr shortens a sequence cut off by the end of the text, so the size check below
        // catches it.
        const std::string_view sequence = os.substr(i, length);
        // Only a well-formed, shortest-form sequence stands for a character.
        const std::wstring decoded = length != 0 && sequence.size() == length ? utf8_decode(sequence) : std::wstring();
        // Encoding the result again and comparing it with the input rejects byte sequences that
        // decode to one character but are not its exact encoding. This is what lets os_path
        // restore the same bytes later.
        if (decoded.size() != 1 || utf8_encode(decoded) != sequence) {
            append_escaped(out, os.substr(i, 1));  // not UTF-8: the byte alone
            ++i;
            continue;
        }
        const int b = path_byte(static_cast<char32_t>(decoded[0]));
        if (b >= 0) out.push_back(static_cast<char>(static_cast<unsigned char>(b)));
        else append_escaped(out, sequence);  // a character the code page lacks
        i += length;
    }
    return out;
}

std::string narrow_path(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        const int b = path_byte(static_cast<char32_t>(c));
        if (b >= 0) out.push_back(static_cast<char>(static_cast<unsigned char>(b)));
        else append_escaped(out, utf8_encode(std::wstring_view(&c, 1)));
    }
    return out;
}

std::wstring wide_path(std::string_view narrow) { return utf8_decode(os_path(narrow)); }

// Tries the exact path first and searches folders only when that fails. With "data/maps" on disk,
// "Data\Maps\new.dat" becomes "data/maps/new.dat" even if new.dat does not exist yet. Empty input
// gives an empty result, which the callers below treat as failure.
std::string resolve_path(std::string_view narrow) {
    const std::string exact = os_path(normalize_separators(narrow));
    if (exact.empty() || os_exists(exact)) return exact;

    // As on Windows, "." and ".." are taken lexically: "a/x/../b" is "a/b"
    // whether or not "x" exists.
    const bool absolute = exact[0] == '/';
    std::vector<std::string> parts;
    std::size_t pos = absolute ? 1 : 0;
    while (pos <= exact.size()) {
        std::size_t end = exact.find('/', pos);
        if (end == std::string::npos) end = exact.size();
        std::string comp = exact.substr(pos, end - pos);
        if (comp == "..") {
            // A ".." cancels the component before it. At the start of a relative path it is kept,
            // so "../../a" keeps both; at the root of an absolute path it is dropped.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(comp);
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(std::move(comp));
        }
        pos = end + 1;
    }
    const bool trailing_slash = exact.back() == '/';

    // Match each component without case where the exact name is not there.
    std::string result = absolute ? "/" : "";
    // At the start of each round, result is either empty or ends in "/", so a component can be
    // appended directly.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string candidate = result + parts[i];
        if (parts[i] != ".." && !os_exists(candidate)) {
            std::string found;
            // An unreadable folder counts as no match.
            if (!find_in_folder(result, parts[i], found)) {
                // Nothing on disk matches: keep the rest as it was given.
                for (std::size_t k = i + 1; k < parts.size(); ++k) candidate += "/" + parts[k];
                return trailing_slash ? candidate + "/" : candidate;
            }
            candidate = result + found;
        }
        result = candidate;
        if (i + 1 < parts.size() || trailing_slash) result.push_back('/');
    }
    // A relative path can cancel out completely, as "x/.." does when x is missing; that means the
    // working folder.
    return result.empty() ? std::string(".") : result;
}

std::string resolve_path(std::wstring_view wide) { return resolve_path(narrow_path(wide)); }

std::FILE* open_file(std::string_view narrow, const char* mode) {
    const std::string p = resolve_path(narrow);
    if (p.empty()) return nullptr;
    return std::fopen(p.c_str(), mode);
}

bool path_exists(std::string_view narrow) {
    const std::string p = resolve_path(narrow);
    struct stat st;
    // Unlike os_exists, stat follows links, so a link without a target resolves to a path but is
    // reported as absent.
    return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

bool is_directory(std::string_view narrow) {
    const std::string p = resolve_path(narrow);
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string program_folder() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return current_folder();
    // readlink writes no terminating zero, so the length must come from its return value.
    std::string exe(buf.data(), static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return narrow_path(slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1));
}

std::string current_folder() {
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) return "./";
    return narrow_path(with_trailing_slash(buf.data()));
}

bool set_current_folder(std::string_view narrow) {
    const std::string p = resolve_path(narrow);
    return !p.empty() && ::chdir(p.c_str()) == 0;
}

std::string user_app_data_folder() { return env_folder("XDG_DATA_HOME", ".local/share"); }
std::string user_config_folder() { return env_folder("XDG_CONFIG_HOME", ".config"); }

}  // namespace platform
