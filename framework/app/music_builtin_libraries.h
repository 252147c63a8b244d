// The entry points of the program's own music libraries, by exported name.
#pragma once

#include <map>
#include <string>

namespace Kiln {

using LibrarySymbols = std::map<std::string, void*, std::less<>>;

const LibrarySymbols& bass_library_symbols();
const LibrarySymbols& fmod_library_symbols();

}  // namespace Kiln
