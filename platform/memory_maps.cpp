/*
 * Copies the kernel's text table of this process's mappings into a caller's buffer and parses it
 * one line at a time. Text from read_memory_maps goes to next_memory_region, which steps a
 * caller-held position along it, or to find_memory_region, which runs the same steps from the
 * start. No memory is allocated, and each region's path points into that text, so the buffer must
 * outlive the regions.
 */
#include "platform/memory_maps.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Stops at the first character that is not a hex digit and leaves pos there, so "1f-" gives 31
// with pos on the dash. False means no digit was found.
bool hex_field(const char* text, std::size_t end, std::size_t& pos, std::uint64_t& value) {
    value = 0;
    const std::size_t first = pos;
    while (pos < end) {
        const char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        ++pos;
    }
    return pos > first;
}

void skip_blanks(const char* text, std::size_t end, std::size_t& pos) {
    while (pos < end && text[pos] == ' ') ++pos;
}

void skip_field(const char* text, std::size_t end, std::size_t& pos) {
    while (pos < end && text[pos] != ' ') ++pos;
    skip_blanks(text, end, pos);
}

}  // namespace

std::size_t read_memory_maps(char* buffer, std::size_t capacity) {
    if (capacity == 0) return 0;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t used = 0;
    while (used < capacity) {
        const ssize_t n = ::read(fd, buffer + used, capacity - used);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A table that fits exactly already ends in a newline and loses nothing; a buffer without a
    // newline gives 0.
    if (used == capacity) {  // cut: keep whole lines only
        while (used > 0 && buffer[used - 1] != '\n') --used;
    }
    return used;
}

bool next_memory_region(const char* text, std::size_t length, std::size_t& pos, MemoryRegion& region) {
    while (pos < length) {
        std::size_t end = pos;
        while (end < length && text[end] != '\n') ++end;
        std::size_t p = pos;
        // Moved before parsing, so each continue below skips a malformed line without looping on
        // it again.
        pos = end < length ? end + 1 : end;
        std::uint64_t start = 0, stop = 0, offset = 0;
        if (!hex_field(text, end, p, start) || p >= end || text[p] != '-') continue;
        ++p;
        if (!hex_field(text, end, p, stop)) continue;
        skip_blanks(text, end, p);
        // The permission field has four characters, as in "r-xp"; this check keeps the three reads
        // below inside the line.
        if (end - p < 4) continue;
        region.readable = text[p] == 'r';
        region.writable = text[p + 1] == 'w';
        region.executable = text[p + 2] == 'x';
        skip_field(text, end, p);
        if (!hex_field(text, end, p, offset)) continue;
        skip_blanks(text, end, p);
        skip_field(text, end, p);  // device
        skip_field(text, end, p);  // inode
        region.start = static_cast<std::uintptr_t>(start);
        region.end = static_cast<std::uintptr_t>(stop);
        region.offset = offset;
        region.path = text + p;
        // Zero for a mapping without a name.
        region.path_length = end - p;
        return true;
    }
    return false;
}

bool find_memory_region(const char* text, std::size_t length, std::uintptr_t address, MemoryRegion& region) {
    std::size_t pos = 0;
    while (next_memory_region(text, length, pos, region))
        if (address >= region.start && address < region.end) return true;
    return false;
}

}  // namespace platform
