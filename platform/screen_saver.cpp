/*
 * Answers how long the system waits before its screen saver starts and whether the saver is on
 * now, by asking the X server when SDL draws through X11. Each query picks its source afresh: an
 * installed override first, then the X11 source if SDL's current driver is "x11", else one that
 * answers false to everything. The X libraries are loaded by name on the first query that needs
 * them, and the outcome, good or bad, holds for the run.
 */
#include "platform/screen_saver.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

namespace platform {

namespace {

// A system without a screen saver.
class NoScreenSaver final : public ScreenSaverSource {
public:
    bool settings(int&, bool&) override { return false; }
    bool running() override { return false; }
};

// The X server's settings, through the client library loaded at run time
// (the program runs without it on other drivers). The connection is opened
// on first use and kept for the run.
class X11ScreenSaver final : public ScreenSaverSource {
public:
    // On false both outputs are left as they were. The server expresses a disabled saver as
    // timeout 0, so 600 gives 600 and true, and 0 gives 0 and false.
    bool settings(int& timeout_seconds, bool& active) override {
        if (!connect()) return false;
        int timeout = 0, interval = 0, prefer_blanking = 0, allow_exposures = 0;
        m_get_screen_saver(m_display, &timeout, &interval, &prefer_blanking, &allow_exposures);
        timeout_seconds = timeout;
        active = timeout > 0;
        return true;
    }
    bool running() override {
        // The extension library is optional, so its functions are checked apart from the
        // connection; settings() works without them.
        if (!connect() || !m_query_info || !m_alloc_info) return false;
        // One record is allocated and then refilled by each later query.
        if (!m_info) m_info = static_cast<SaverInfo*>(m_alloc_info());
        if (!m_info) return false;
        if (!m_query_info(m_display, m_default_root(m_display), m_info)) return false;
        return m_info->state == 1;  // ScreenSaverOn
    }

private:
    // The screen-saver extension's record (X11/extensions/scrnsaver.h).
    struct SaverInfo {
        // XScreenSaverQueryInfo writes straight into this memory, so the order and types of the
        // fields must stay those of the library's record.
        unsigned long window;
        int state;
        int kind;
        unsigned long til_or_since;
        unsigned long idle;
        unsigned long event_mask;
    };
    using OpenDisplayFn = void* (*)(const char*);
    using GetScreenSaverFn = int (*)(void*, int*, int*, int*, int*);
    using DefaultRootFn = unsigned long (*)(void*);
    using AllocInfoFn = void* (*)();
    using QueryInfoFn = int (*)(void*, unsigned long, SaverInfo*);

    bool connect() {
        // A failed attempt is not repeated: m_display stays null and later calls return false at
        // once.
        if (m_tried) return m_display != nullptr;
        m_tried = true;
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11) return false;
        auto open_display = reinterpret_cast<OpenDisplayFn>(::dlsym(x11, "XOpenDisplay"));
        m_get_screen_saver = reinterpret_cast<GetScreenSaverFn>(::dlsym(x11, "XGetScreenSaver"));
        m_default_root = reinterpret_cast<DefaultRootFn>(::dlsym(x11, "XDefaultRootWindow"));
        if (!open_display || !m_get_screen_saver || !m_default_root) return false;
        m_display = open_display(nullptr);
        if (void* xss = m_display ? ::dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr) {
            m_alloc_info = reinterpret_cast<AllocInfoFn>(::dlsym(xss, "XScreenSaverAllocInfo"));
            m_query_info = reinterpret_cast<QueryInfoFn>(::dlsym(xss, "XScreenSaverQueryInfo"));
        }
        return m_display != nullptr;
    }

    bool m_tried = false;
    void* m_display = nullptr;
    SaverInfo* m_info = nullptr;
    GetScreenSaverFn m_get_screen_saver = nullptr;
    DefaultRootFn m_default_root = nullptr;
    AllocInfoFn m_alloc_info = nullptr;
    QueryInfoFn m_query_info = nullptr;
};

ScreenSaverSource* g_override = nullptr;

}  // namespace

ScreenSaverSource& screen_saver_source() {
    if (g_override) return *g_override;
    static NoScreenSaver none;
    // Kept for the run once made: the X connection is opened once.
    static X11ScreenSaver* x11 = nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return none;
    if (!x11) x11 = new X11ScreenSaver;
    return *x11;
}

// Only the pointer is stored, so the object must live until another source or null is set.
void set_screen_saver_source(ScreenSaverSource* source) { g_override = source; }

bool screen_saver_settings(int& timeout_seconds, bool& active) {
    return screen_saver_source().settings(timeout_seconds, active);
}

bool screen_saver_running() { return screen_saver_source().running(); }

}  // namespace platform
