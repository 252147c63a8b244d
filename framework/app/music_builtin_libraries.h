// The entry points of the program's own music libraries, by exported name.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace Kiln {

using LibrarySymbols = std::map<std::string, void*, std::less<>>;

const LibrarySymbols& bass_library_symbols();
const LibrarySymbols& fmod_library_symbols();

// Channels the built-in libraries hold (streams of one, playing samples of
// the other), to check that nothing is left behind.
std::size_t bass_channel_count();
std::size_t fmod_sample_count();

}  // namespace Kiln
