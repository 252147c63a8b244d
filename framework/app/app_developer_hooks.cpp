// The application's side of the foundation's crash report and developer
// tools: what it adds to a crash report, how it quiets itself before one, and
// its developer keys.
#include <cstdio>

#include "framework/app/app_base.h"
#include "platform/clock.h"

namespace Kiln {

namespace {
constexpr int arrow_cursor = 0;
}  // namespace

void AppBase::prepare_for_crash() {
    set_music_volume(0.0);
    hide_main_window();
    m_hidden = true;  // nothing is painted any more
    m_cursor_kind = arrow_cursor;
    update_cursor();
}

void AppBase::crash_report_section(std::string& text) {
    const std::uint32_t seconds = (platform::GetTickCount() - m_start_tick) / 1000;
    char line[160];
    std::snprintf(line, sizeof line, "Time Loaded: %02u:%02u:%02u\r\nFullscreen: %s\r\nPrimary ThreadId: %X\r\n",
                  seconds / 3600, seconds / 60 % 60, seconds % 60, m_is_windowed ? "No" : "Yes",
                  m_main_thread.load());
    text = "Product: " + m_product_name + "\r\nVersion: " + m_product_version + "\r\n" + line;
}

void AppBase::show_message(const std::string& text, const std::string& title, MessageIcon) {
    // Until the window layer shows boxes, developer messages go to the
    // standard error stream, titled as the box would be.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}


}  // namespace Kiln
