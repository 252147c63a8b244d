// Where data files are read from: the read-only archive when the framework
// has one, the language's own copies of resources, and file searches.
#pragma once

#include <string>
#include <string_view>

class PakInterface;
struct ArchiveFileHandle;

namespace tovik::kiln {

// The framework's archive interface, or null when there is none.
PakInterface* find_pak_interface();

// A data file through the archive interface when there is one, else from
// the disk. Close it with close_data_file; lines come from read_data_line
// (like fgets).
ArchiveFileHandle* open_data_file(std::string_view name, std::string_view mode);
char* read_data_line(char* buffer, int count, ArchiveFileHandle* file);
void close_data_file(ArchiveFileHandle* file);

// The language's copy of a resource path under "data": Data/Gui/Menu/bg.jpg
// with language en is data/en/gui/menu/bg.jpg. Empty when the path has no
// "data" in it. `program_folder` is the program's folder as written (an
// absolute path beginning with it skips the folder's own "data").
std::string language_path(std::string_view path, std::string_view language, std::string_view program_folder);
// The same for the skin's language and the path manager's program folder.
std::string language_path(std::string_view path);

// True when a file matches the path; a name without extension matches any.
bool file_matching_exists(std::string_view path);

}  // namespace tovik::kiln
