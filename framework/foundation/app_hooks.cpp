/*
 * Keeps the process-wide application pointer and the fallbacks that work without an application:
 * reading a file from disk and printing a message to standard error. Installing and fetching the
 * pointer pair up as release and acquire, so a thread that sees the object also sees what was
 * written to it before it was installed.
 */
#include "framework/foundation/app_hooks.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "framework/foundation/bit_buffer.h"
#include "platform/paths.h"

namespace Kiln {

namespace {
std::atomic<AppHooks*> g_app{nullptr};
}

AppHooks* app_hooks() { return g_app.load(std::memory_order_acquire); }

AppHooks* set_app_hooks(AppHooks* app) { return g_app.exchange(app, std::memory_order_acq_rel); }

bool AppHooks::read_file_to_buffer(const std::string& path, Buffer& buffer, bool) {
    std::FILE* f = platform::open_file(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // fread answers 0 at the end and on an error alike; the flag must be read before the stream is
    // closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // The buffer counts its bits in 32 bits.
    if (failed || bytes.size() > 0x0FFFFFFF) return false;
    buffer.write_bytes(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

void show_app_message(const std::string& text, const std::string& title, AppHooks::MessageIcon icon) {
    if (AppHooks* app = app_hooks()) {
        app->show_message(text, title, icon);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace Kiln
