/*
 * Answers questions about the running process from the proc file system and sysconf, asking again
 * on each call. OutputDebugString relies on IsDebuggerPresent, so every non-null text it is given
 * costs a read of the status file, and output follows a debugger being attached or detached.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace platform {

std::string module_file_path() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // Failure gives an empty string here, where program_folder falls back to the working folder.
    if (n <= 0) return std::string();
    return narrow_path(std::string(buf.data(), static_cast<std::size_t>(n)));
}

bool IsDebuggerPresent() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            const char* p = line + 10;
            while (*p == ' ' || *p == '\t') ++p;
            // The field holds the tracer's process id, and "0" means none.
            traced = *p != '0' && *p != '\n' && *p != '\0';
            break;
        }
    }
    std::fclose(f);
    return traced;
}

void OutputDebugString(const char* text) {
    // Only a debugger shows this channel; a terminal the program was started
    // from stays quiet.
    if (text && IsDebuggerPresent()) std::fputs(text, stderr);
}

std::size_t page_size() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace platform
