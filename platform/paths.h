// File-system paths of the platform layer.
//
// Paths in the program are narrow Windows-1251 texts that may use "\" or "/",
// double their separators and differ in letter case from the names on disk.
// Every file the program opens goes through resolve_path, which turns such a
// path into the operating system's (UTF-8) path of the file that is there.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// "\" becomes "/" and every run of separators collapses to one "/".
// The text is not otherwise changed (no case folding, no "." or ".." removal).
std::string normalize_separators(std::string_view path);

// The operating system's path for a program path: separators normalised,
// converted to UTF-8, and, when the exact path does not exist, each component
// matched against the names on disk without regard to ASCII case. Components
// from the first one that matches nothing on are kept as given, so the result
// also names a file still to be created.
std::string resolve_path(std::string_view narrow_path);
std::string resolve_path(std::wstring_view wide_path);

// fopen through resolve_path.
std::FILE* open_file(std::string_view narrow_path, const char* mode);

bool path_exists(std::string_view narrow_path);
bool is_directory(std::string_view narrow_path);

// The folder of the running executable, as a narrow path ending in "/".
std::string program_folder();

// The working folder as a narrow path ending in "/", and changing it.
std::string current_folder();
bool set_current_folder(std::string_view narrow_path);

// $XDG_DATA_HOME, else $HOME/.local/share (the per-user application-data
// folder), and $XDG_CONFIG_HOME, else $HOME/.config. Narrow, ending in "/".
std::string user_app_data_folder();
std::string user_config_folder();

// Narrow path <-> operating-system path. What the system gives (home and
// XDG folders, the executable's and working folders, command-line arguments,
// names read from folders) is kept byte for byte: a character that
// Windows-1251 has becomes its byte, so names from the game's own data join
// and compare as usual; every other byte of the system's text (a character
// the code page lacks, invalid UTF-8) is kept as os_byte_escape followed by
// the byte itself. 0x98 is the one byte Windows-1251 leaves undefined, so no
// text of the game contains it. os_path(narrow_path(x)) == x for any bytes x.
inline constexpr char os_byte_escape = '\x98';
std::string os_path(std::string_view narrow_path);
std::string narrow_path(std::string_view os_path);
// A wide (Unicode) path as a narrow path, by the same rule: characters that
// Windows-1251 lacks keep their UTF-8 bytes escaped.
std::string narrow_path(std::wstring_view wide_path);
// A narrow path, or any narrow text naming such paths, as Unicode text to
// show to the user (message boxes): Windows-1251 bytes as the code page
// says, escaped bytes read as UTF-8, invalid ones shown as U+FFFD.
std::wstring wide_path(std::string_view narrow_path);

}  // namespace platform
