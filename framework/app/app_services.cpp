// Message boxes, the error box, the clipboard, web pages, the product
// version and the screen saver's error file.
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <cstring>
#include <ctime>
#include <vector>

#include "framework/app/app_base.h"
#include "framework/app/product_version.h"
#include "framework/app/widget_manager.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shell_services.h"
#include "platform/text.h"

namespace Kiln {

int AppBase::message_box(const std::string& text, const std::string& title, std::uint32_t flags) {
    return message_box_wide(platform::wide_path(text), platform::cp1251_decode(title), flags);
}

int AppBase::message_box_wide(const std::wstring& text, const std::wstring& title, std::uint32_t flags) {
    if (m_screen_saver_mode) {
        log_screen_saver_error(platform::cp1251_encode(text));
        return platform::IDOK;
    }
    before_message_box();
    const int answer = platform::message_box(platform::utf8_encode(text), platform::utf8_encode(title), flags);
    after_message_box();
    return answer;
}

void AppBase::before_message_box() {
    if (m_is_windowed || !m_display) return;
    m_display->flip_to_gdi();
    m_gdi_mode = true;
}

void AppBase::after_message_box() {
    if (!m_is_windowed) m_gdi_mode = false;
    // The time the box was open is not made up for with a burst of updates.
    m_last_time = platform::GetTickCount();
    m_time_debt = 0;
    // What was held when the box came up was let go in the box.
    clear_key_states();
    WidgetManager* tree = widget_tree();
    if (tree && tree->m_down_buttons != 0) {
        tree->release_mouse();
        set_mouse_capture(false);
    }
}

void AppBase::show_error_wide(const std::wstring& text) {
    if (m_screen_saver_mode) {
        log_screen_saver_error(platform::cp1251_encode(text));
        return;
    }
    before_message_box();
    if (!m_shutdown) {
        const std::wstring title = get_string("FATAL_ERROR", L"FATAL ERROR");
        platform::message_box(platform::utf8_encode(text), platform::utf8_encode(title),
                              platform::MB_OK | platform::MB_ICONERROR);
    }
    after_message_box();
}

// The text may name files by the system's own paths.
void AppBase::show_error(const std::string& text) { show_error_wide(platform::wide_path(text)); }

void AppBase::log_screen_saver_error(const std::string& text) {
    // The first line of a run replaces the last run's file.
    static bool first = true;
    std::FILE* f = platform::open_file("ScrError.txt", first ? "w" : "a+");
    first = false;
    if (!f) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(f, "%s %02d:%02d:%02d %u\n", text.c_str(), local.tm_hour, local.tm_min, local.tm_sec,
                 platform::GetTickCount());
    std::fclose(f);
}

bool AppBase::open_url(const std::string& url, bool quit_after) {
    if (m_url_pending && url == m_pending_url) return true;
    m_quit_after_url = quit_after;
    m_url_pending = true;
    m_pending_url = url;
    m_url_open_tick = platform::GetTickCount();
    // Only web addresses go out, and never through a shell.
    if (platform::open_url(url)) return true;
    url_open_failed(url);
    return false;
}

void AppBase::url_open_failed(const std::string&) { m_url_pending = false; }

void AppBase::url_opened(const std::string&) {
    m_url_pending = false;
    if (m_quit_after_url) shutdown();
}

void AppBase::set_clipboard_text(const std::string& text) {
    if (m_demo_playing) return;
    // Our narrow text is Windows-1251; the desktop's is UTF-8.
    platform::set_clipboard_text(platform::cp1251_to_utf8(text));
}

std::string AppBase::get_clipboard_text() {
    if (m_demo_playing) return {};
    std::string utf8;
    if (!platform::get_clipboard_text(utf8)) return {};
    return platform::utf8_to_cp1251(utf8);
}

std::string read_product_version(const std::string& file) {
    // A program's file does not change while it runs: each is read once.
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(file);
    if (found != known.end()) return found->second;
    std::string& version = known[file];
    std::FILE* f = platform::open_file(file, "rb");
    if (!f) return version;
    // The file is searched a piece at a time: a program can be large, and its
    // record anywhere in it. What is kept between pieces is the tail a mark
    // could begin in, or a mark whose version has not ended yet.
    const std::string mark = KILN_VERSION_RECORD_MARK;
    std::string window;
    std::size_t from = 0;  // where the search in the window goes on
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        window.append(chunk, n);
        for (;;) {
            const std::size_t at = window.find(mark, from);
            if (at == std::string::npos) {
                // Keep only what could be the start of a mark cut by the piece's end.
                const std::size_t keep = std::min(window.size(), mark.size() - 1);
                window.erase(0, window.size() - keep);
                from = 0;
                break;
            }
            const std::size_t text = at + mark.size();
            const std::size_t end = window.find('\0', text);
            if (end == std::string::npos) {
                // The version may go on in the next piece.
                window.erase(0, at);
                from = 0;
                break;
            }
            // The mark also stands alone (in the reader's own text): a record
            // has a version after it.
            if (end != text) {
                std::fclose(f);
                return version = window.substr(text, end - text);
            }
            from = text;
        }
    }
    std::fclose(f);
    return version;
}

std::string AppBase::product_version(const std::string& program_path) { return read_product_version(program_path); }

}  // namespace Kiln
