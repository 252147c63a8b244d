/*
 * Opens, reads and closes data files by handing each call to the pak functions, and works out file
 * names: the language's copy of a resource path, and whether a file matches a path. The path work
 * is plain text handling; only the search looks at the disk.
 */
#include "tovik/kiln/data_files.h"

#include "framework/foundation/pak_interface.h"
#include "platform/text.h"
#include "tovik/directory.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

PakInterface* find_pak_interface() { return shared_pak_interface(); }

ArchiveFileHandle* open_data_file(std::string_view name, std::string_view mode) {
    // pak_open_file goes through the published archive interface, or to the
    // disk when there is none.
    return pak_open_file(name, mode);
}

char* read_data_line(char* buffer, int count, ArchiveFileHandle* file) { return pak_get_line(buffer, count, file); }

void close_data_file(ArchiveFileHandle* file) {
    // Accepts null, so the result of a failed open can be passed straight in.
    if (file) pak_close_file(file);
}

std::string language_path(std::string_view path, std::string_view language, std::string_view program_folder) {
    const std::string lowered = platform::ascii_lower_copy(path);
    std::size_t found = lowered.find("data");
    if (found != 0) {
        const std::size_t in_folder = program_folder.find("data");
        if (in_folder != std::string_view::npos) {
            // Looks past the folder's own "data": for C:/data/game/Data/a.png and folder
            // C:/data/game the search starts at 7 and finds 13. The size test asks for room for
            // both words, 4 + 4 characters.
            found = lowered.size() >= in_folder + 8 ? lowered.find("data", in_folder + 4) : std::string::npos;
        }
    }
    if (found == std::string::npos) return std::string();
    std::string result = "data/";
    result.append(language).append(std::string_view(lowered).substr(found + 4));
    return result;
}

std::string language_path(std::string_view path) {
    return language_path(path, skin_language(), PathManager::program_folder());
}

bool file_matching_exists(std::string_view path) {
    std::string pattern(path);
    const std::size_t separator = pattern.find_last_of("\\/");
    const std::size_t dot = pattern.rfind('.');
    // A dot before the last separator belongs to a folder, not an extension: res.v2/logo becomes
    // res.v2/logo.*
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) pattern += ".*";
    const Directory listing(pattern, Directory::files);
    return listing.begin() != listing.end();
}

}  // namespace tovik::kiln
