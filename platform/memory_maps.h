// The process's own memory mappings, read from /proc/self/maps.
//
// Reading and parsing use only open, read and close on a caller's buffer, so
// the crash handler may call them inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct MemoryRegion {
    std::uintptr_t start = 0, end = 0;  // [start, end)
    std::uint64_t offset = 0;           // file offset of start
    bool readable = false, writable = false, executable = false;
    const char* path = nullptr;         // into the text read; not 0-terminated
    std::size_t path_length = 0;
};

// Reads the mapping table into `buffer`; the number of bytes read (0 when it
// cannot be read). A table longer than the buffer is cut at its last whole line.
std::size_t read_memory_maps(char* buffer, std::size_t capacity);

// The region of the line at `pos` of the table text; moves `pos` to the next
// line. False at the end of the text.
bool next_memory_region(const char* text, std::size_t length, std::size_t& pos, MemoryRegion& region);

// The region holding `address`; false when none does.
bool find_memory_region(const char* text, std::size_t length, std::uintptr_t address, MemoryRegion& region);

}  // namespace platform
