// Opening files that must not fail silently (the log, the crash dump): the
// previous file is kept as "<name>.prev<ext>", numbered names are tried when
// the file cannot be made, and then other folders.
#pragma once

#include <ios>
#include <string_view>

#include "tovik/file.h"

namespace tovik {

using OpeningStep = bool (*)(File& file, std::string_view folder, std::string_view name,
                             std::string_view extension, std::ios_base::openmode mode);

// open_file_with_fallbacks with keep_previous_file.
bool open_rotating_file(File& file, std::string_view path, std::ios_base::openmode mode);

// Tries `step` in the path's own folder, then the executable's folder (for
// reading, only these), then "<application data>/<name>", the temporary
// folder and the current folder. An open file gives false.
bool open_file_with_fallbacks(File& file, std::string_view path, std::ios_base::openmode mode, OpeningStep step);

// Opens folder/name+extension; for writing, an existing file is first moved
// to name.prev+extension. When the file cannot be made (or the existing one
// could not be kept), name_1, name_2, ... are tried.
bool keep_previous_file(File& file, std::string_view folder, std::string_view name, std::string_view extension,
                        std::ios_base::openmode mode);

// Tries folder/prefix+middle+N+extension for 101 numbers from `first`, N in
// base 36 (0-9, a-z), zero-padded to six digits when asked.
bool create_unique_file(File& file, std::string_view folder, std::string_view prefix, std::string_view middle,
                        bool zero_pad, unsigned first, std::string_view extension, std::ios_base::openmode mode);

}  // namespace tovik
