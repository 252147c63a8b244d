// A stand-in for the external property window library: every entry point
// appends a line to a log the tests read through property_wnd_stub_log.
// Built twice: with all five entry points, and without inited_property_wnd.
#include <cstdio>
#include <string>

// The entry points take the manager's own type, as the program calls them.
namespace tovik::kiln {
class KilnPropertyManager;
}
using tovik::kiln::KilnPropertyManager;

namespace {

std::string g_log;

std::string pointer_text(const void* p) { return p ? "manager" : "null"; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* property_wnd_stub_log() { return g_log.c_str(); }
__attribute__((visibility("default"))) void property_wnd_stub_clear() { g_log.clear(); }

__attribute__((visibility("default"))) void set_common_property_manager(KilnPropertyManager* manager) {
    g_log += "common " + pointer_text(manager) + "\n";
}

__attribute__((visibility("default"))) void set_language_property_manager(KilnPropertyManager* manager, const char* language) {
    g_log += "language " + pointer_text(manager) + " " + (language ? language : "<null>") + "\n";
}

__attribute__((visibility("default"))) void show_property_wnd() { g_log += "show\n"; }
__attribute__((visibility("default"))) void hide_property_wnd() { g_log += "hide\n"; }

#ifndef PROPERTY_WND_WITHOUT_INITED
__attribute__((visibility("default"))) bool inited_property_wnd() {
    g_log += "inited\n";
    return true;
}
#endif
}
