/*
 * Splits and joins paths, looks up system folders and converts text between narrow and wide forms.
 * The folder functions pass their result through give, so they share one contract: the length on
 * success, or 0 and an empty output. The narrow and wide conversions report failure as -1 instead
 * and then leave the output untouched.
 */
#include "tovik/path.h"

#include <cstdlib>
#include <cwchar>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tovik {

namespace {

std::size_t give(PathString& out, std::string_view text) {
    out.clear();
    // A refused append also ends in an empty output, so a caller does not see part of a path.
    if (text.empty() || !out.append(text)) {
        out.clear();
        return 0;
    }
    return out.size();
}

// One character is kept, so the root "/" survives, while "/home//" becomes "/home".
std::string_view without_trailing_separator(std::string_view s) {
    while (s.size() > 1 && is_path_separator(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

PathParts split_path(std::string_view path) {
    PathParts parts;
    std::string_view rest = path;
    const std::size_t sep = path.find_last_of("\\/");
    if (sep != std::string_view::npos) {
        parts.folder = path.substr(0, sep);
        rest = path.substr(sep + 1);
    }
    // The dot is searched only after the last separator, so "a.d/file" has no extension. The
    // extension keeps its dot and only the last one counts: "a/b.tar.gz" gives "a", "b.tar" and
    // ".gz".
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = rest;
    } else {
        parts.name = rest.substr(0, dot);
        parts.extension = rest.substr(dot);
    }
    return parts;
}

PathString join_path(std::string_view folder, std::string_view name, std::string_view extension) {
    PathString out(folder);
    // An empty folder gets no separator, which would turn a relative name into one at the root.
    // The extension is added as given and has to bring its own dot.
    if (!folder.empty() && !is_path_separator(folder.back())) out.push_back('/');
    out.append(name);
    out.append(extension);
    return out;
}

std::size_t current_directory(PathString& out) {
    return give(out, without_trailing_separator(platform::current_folder()));
}

std::size_t temp_directory(PathString& out) {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path. The result is made to end in a separator,
    // which current_directory strips.
    std::string folder = (tmp && *tmp == '/') ? platform::narrow_path(tmp) : std::string("/tmp");
    if (!is_path_separator(folder.back())) folder.push_back('/');
    return give(out, folder);
}

std::size_t module_file_name(PathString& out) { return give(out, platform::module_file_path()); }

std::size_t special_folder(int folder_id, PathString& out) {
    std::string folder;
    switch (folder_id) {
    case special_folder_appdata:
    case special_folder_local_appdata:
        folder = platform::user_app_data_folder();
        break;
    case special_folder_personal:
        // An unset or relative HOME leaves the folder empty, as an unknown id does, and give turns
        // that into 0.
        if (const char* home = std::getenv("HOME"); home && *home == '/') folder = platform::narrow_path(home);
        break;
    default:
        break;
    }
    return give(out, without_trailing_separator(folder));
}

std::size_t appdata_folder(PathString& out) { return special_folder(special_folder_appdata, out); }

PathString short_path_name(std::wstring_view wide_path) {
    // There are no short names here: the narrow form of the name itself.
    return PathString(std::string_view(platform::cp1251_encode(wide_path)));
}

int to_narrow(const wchar_t* wide, std::size_t length, std::string& out, unsigned code_page) {
    if (!wide || length == 0) return -1;
    std::string made;
    const std::wstring_view text(wide, length);
    if (code_page == code_page_ansi || code_page == code_page_1251) made = platform::cp1251_encode(text);
    else if (code_page == code_page_utf8) made = platform::utf8_encode(text);
    else return -1;
    if (made.empty()) return -1;
    out = std::move(made);
    return static_cast<int>(out.size());
}

int to_narrow(const wchar_t* wide, std::string& out, unsigned code_page) {
    return wide ? to_narrow(wide, std::wcslen(wide), out, code_page) : -1;
}

int to_wide(const char* narrow, std::size_t length, std::wstring& out) {
    if (!narrow || length == 0) return -1;
    out = platform::cp1251_decode(std::string_view(narrow, length));
    return static_cast<int>(out.size());
}

void to_lower(char* first, char* last) {
    // Works in place, one char for one char, so the length does not change and an empty range is
    // left alone.
    for (; first != last; ++first) *first = platform::ascii_lower(*first);
}
void to_lower(std::string& text) { to_lower(text.data(), text.data() + text.size()); }

}  // namespace tovik
