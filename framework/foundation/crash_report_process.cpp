// What the crash report does outside the signal handler: in a child process
// forked from the handler it adds the application's own lines and the symbol
// names of a map file, saves the demo being recorded, and shows the report's
// box with its optional upload. A fault or a deadlock there costs only the
// child; an alarm ends a child that hangs.
#include <cxxabi.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "framework/foundation/app_hooks.h"
#include "framework/foundation/bit_buffer.h"
#include "framework/foundation/crash_report.h"
#include "framework/foundation/http_transfer.h"
#include "platform/clock.h"
#include "platform/crash_window.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace Kiln {

namespace {

// The child gets this value as it stood at the fork, so the host must be set before a crash.
std::string g_report_host;

// Written with two more dashes in front of a part, while the Content-Type header names it without
// them.
const std::string form_boundary = "---------------------------7d3e1f30eec";

constexpr const char* crash_header_text = "An unexpected error has occured!";
constexpr const char* crash_connect_failed_text = "Failed to connect to server.";
// The end-of-demo command a crash writes into a demo being recorded.
constexpr int demo_end_command = 31;
// Seconds the child may take before its box shows.
constexpr unsigned report_time_limit = 30;
// The second alarm call replaces the first, so these seconds count from the moment before the box
// shows and are not added to the earlier limit.
constexpr unsigned window_time_limit = 600;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts a text made wholly of hex digits and refuses an empty one; value may be half built on
// failure. Callers pass at most eight digits, which just fit 32 bits.
bool read_hex(std::string_view text, std::uint32_t& value) {
    value = 0;
    if (text.empty()) return false;
    for (char c : text) {
        const int d = hex_value(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

// Reads a number padded with spaces on the left, so "    12" gives 12. A blank field, a sign or a
// trailing space makes it fail and leaves value untouched.
bool read_decimal(std::string_view text, int& value) {
    const std::string_view trimmed = text;
    std::size_t i = 0;
    while (i < trimmed.size() && trimmed[i] == ' ') ++i;
    if (i == trimmed.size()) return false;
    long long v = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < '0' || trimmed[i] > '9') return false;
        // Clamping at each digit keeps v small enough for the next multiplication, so a long run
        // of digits ends at the largest int instead of overflowing.
        v = std::min(v * 10 + (trimmed[i] - '0'), 0x7FFFFFFFll);
    }
    value = static_cast<int>(v);
    return true;
}

// A symbol name as people read it (C++ names demangled); the raw name when
// it is not a mangled one.
std::string undecorate(const std::string& name) {
    int status = 0;
    // The demangler returns a malloc'd buffer, hence the deleter is free and not delete.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                  std::free);
    return status == 0 && plain ? std::string(plain.get()) : name;
}

struct LineEntry {
    std::string file;
    int line = 0;
};

// The section fills the upper half, so a map sorts by section first and offset second: section 1,
// offset 0x20 gives 0x100000020.
std::uint64_t key(std::uint32_t section, std::uint32_t offset) { return (std::uint64_t(section) << 32) | offset; }

// The nearest entry at or below the address within its section.
template <class Map>
const typename Map::mapped_type* nearest(const Map& entries, std::uint32_t section, std::uint32_t offset,
                                         std::uint32_t& distance) {
    // upper_bound finds the first entry above the address, so the one before it is the nearest at
    // or below. With entries at 0001:00001000 and 0001:00002000, address 0001:00001010 yields the
    // first with distance 0x10.
    auto it = entries.upper_bound(key(section, offset));
    if (it == entries.begin()) return nullptr;
    --it;
    // Below the first entry of a section, the step back lands in a lower section, whose symbol has
    // nothing to do with this address.
    if ((it->first >> 32) != section) return nullptr;
    distance = offset - static_cast<std::uint32_t>(it->first);
    return &it->second;
}

// The header brings its own line break at both ends: the first ends the boundary line, the last
// together with the one added here makes the blank line before the value.
std::string form_part(const std::string& header, const std::string& value) {
    return "--" + form_boundary + header + "\r\n" + value + "\r\n";
}

// The report's bytes are taken as code page 1251 and turned to UTF-8 for the box; the upload sends
// them unconverted.
std::string crash_text(std::string_view text) { return platform::utf8_encode(platform::cp1251_decode(text)); }

// Polls the upload until it ends; true when it finished or was aborted.
// No progress box can be shown from here, so nobody could abort a server
// that never answers: the upload is given up after a minute.
bool upload_finished(HTTPTransfer& transfer) {
    // 3000 polls with 20 ms of sleep make 60 seconds, plus whatever the polls themselves take.
    constexpr int polls_per_minute = 3000;
    for (int polls = 0;; ++polls) {
        // The equality asks for the stop once; the loop then keeps polling until the transfer
        // reports an end.
        if (polls == polls_per_minute) transfer.request_stop();
        transfer.sync_with_demo();
        const int result = transfer.result();
        if (result == HTTPTransfer::result_finished || result == HTTPTransfer::result_aborted) return true;
        // Any other result is a failed connection or transfer, which the caller answers with the
        // retry box.
        if (result != HTTPTransfer::result_idle && result != HTTPTransfer::result_in_progress) return false;
        platform::Sleep(20);
    }
}

void show_crash_window(const std::string& report, CrashUpload& upload, bool have_app) {
    const std::vector<std::string> buttons = crash_window_buttons(upload.host, have_app);
    const std::string text = std::string(crash_header_text) + "\n\n" + crash_text(report);
    const int pressed = platform::show_crash_box("Fatal Error!", text, buttons, platform::CrashBoxKind::error);
    // A negative result means no button, so it is tested before indexing. The label is compared
    // because index 0 is "Close Now" when no upload is offered.
    if (pressed < 0 || buttons[static_cast<std::size_t>(pressed)] != "Send Report") return;
    HTTPTransfer transfer;
    for (;;) {
        submit_crash_report(transfer, upload);
        if (upload_finished(transfer)) return;
        // Ends the failed attempt before the same transfer object is used again for a retry.
        transfer.abort();
        if (platform::show_crash_box("Connection Failed", crash_connect_failed_text, {"Retry", "Cancel"},
                                     platform::CrashBoxKind::warning) != 0)
            return;
    }
}

}  // namespace

void set_crash_report_host(const std::string& host) { g_report_host = host; }
const std::string& crash_report_host() { return g_report_host; }

// Works in two passes: the map text is first gathered into symbols and source lines sorted by
// address, then the report is copied with its addresses replaced. The line rows belong to the last
// "Line numbers" heading above them.
void apply_map_file_symbols(std::string& report, std::string_view map_text) {
    std::map<std::uint64_t, std::string> symbols;
    std::map<std::uint64_t, LineEntry> lines;
    std::string source;
    std::size_t pos = 0;
    while (pos < map_text.size()) {
        std::size_t end = map_text.find('\n', pos);
        if (end == std::string_view::npos) end = map_text.size();
        // A line is cut at 4096 characters, but pos moves on from its real end, so the remainder
        // is not read as a new line.
        std::string_view line = map_text.substr(pos, std::min<std::size_t>(end - pos, 4096));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::uint32_t section = 0, offset = 0;
        // A symbol row has its section in columns 1 to 4, a colon at 5, the offset in 6 to 13 and
        // the name from 21. The length test comes first, making the fixed indexes valid.
        if (line.size() > 22 && line[5] == ':') {
            if (!read_hex(line.substr(1, 4), section) || !read_hex(line.substr(6, 8), offset)) continue;
            if (line[20] == ' ') {
                // The name counts only when a space follows it; a later symbol at the same address
                // replaces the earlier one.
                const std::size_t space = line.find(' ', 21);
                if (space != std::string_view::npos && space > 21)
                    symbols[key(section, offset)] = std::string(line.substr(21, space - 21));
            }
        } else if (line.substr(0, 12) == "Line numbers") {
            // The source path stands between the first opening and the last closing parenthesis.
            // Without such a pair source becomes empty, and the number rows that follow are
            // skipped.
            const std::size_t open = line.find('(');
            const std::size_t close = line.rfind(')');
            source = open != std::string_view::npos && close != std::string_view::npos && close > open
                         ? std::string(line.substr(open + 1, close - open - 1))
                         : std::string();
        } else if (!source.empty() && line.size() == 80) {
            for (std::size_t e = 0; e < 80; e += 20) {
                const std::string_view entry = line.substr(e, 20);
                int number = 0;
                if (!read_decimal(entry.substr(0, 6), number) || entry[11] != ':' ||
                    !read_hex(entry.substr(7, 4), section) || !read_hex(entry.substr(12, 8), offset))
                    continue;
                lines[key(section, offset)] = LineEntry{source, number};
            }
        }
    }
    // Source lines alone change nothing, since a replacement starts from a symbol.
    if (symbols.empty()) return;

    std::string out;
    std::size_t i = 0;
    while (i < report.size()) {
        std::uint32_t section = 0, offset = 0;
        // An address takes 13 characters, four digits, a colon and eight digits. The length test
        // guards the indexing after it, and a hex digit on either side rules out a piece of a
        // longer number.
        const bool at_address = i + 13 <= report.size() && report[i + 4] == ':' &&
                                (i == 0 || hex_value(report[i - 1]) < 0) &&
                                (i + 13 == report.size() || hex_value(report[i + 13]) < 0) &&
                                read_hex(std::string_view(report).substr(i, 4), section) &&
                                read_hex(std::string_view(report).substr(i + 5, 8), offset);
        std::uint32_t distance = 0;
        const std::string* symbol = at_address ? nearest(symbols, section, offset, distance) : nullptr;
        // With no address here or no symbol for it, one character is copied and the scan moves on,
        // so an unresolved address comes out unchanged.
        if (!symbol) {
            out += report[i++];
            continue;
        }
        out += undecorate(*symbol);
        char number[64];
        // An address exactly at the symbol's start gets the bare name; one 16 bytes further gets
        // "+0x10".
        if (distance != 0) {
            std::snprintf(number, sizeof number, "+0x%X", distance);
            out += number;
        }
        std::uint32_t line_distance = 0;
        if (const LineEntry* entry = nearest(lines, section, offset, line_distance)) {
            std::snprintf(number, sizeof number, " line %d +0x%X", entry->line, line_distance);
            out += "\r\n    " + entry->file + number;
        }
        i += 13;
    }
    report = std::move(out);
}

void read_map_file_symbols(std::string& report) {
    DIR* folder = ::opendir(".");
    if (!folder) return;
    std::string map_name;
    // readdir gives no sorted order, so with several map files the one listed first is used.
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && platform::ascii_lower_copy(name.substr(name.size() - 4)) == ".map") {
            map_name = name;
            break;
        }
    }
    ::closedir(folder);
    if (map_name.empty()) return;
    std::ifstream in(map_name, std::ios::binary);
    // If the file cannot be opened the text is empty, no symbols are found and the report stays as
    // it was.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    apply_map_file_symbols(report, text);
}

std::string build_crash_upload_request(const CrashUpload& upload) {
    AppHooks* app = app_hooks();
    // The body is finished before the headers because Content-Length needs its size.
    std::string body;
    std::map<std::string, std::string> fields;
    if (app) app->crash_report_fields(fields);
    for (const auto& [name, value] : fields)
        body += form_part("\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n", value);
    body += form_part("\r\nContent-Disposition: form-data; name=\"prod\"\r\n", app ? app->app_product_name() : "");
    body += form_part("\r\nContent-Disposition: form-data; name=\"version\"\r\n",
                      app ? app->app_product_version() : "");
    body += form_part("\r\nContent-Disposition: form-data; name=\"usertext\"\r\n", upload.user_text);
    body += form_part("\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n", upload.error_title);
    body += form_part("\r\nContent-Disposition: form-data; name=\"errortext\"\r\n", upload.report_text);
    if (upload.attach_demo) {
        Buffer demo;
        // Stands in for the application's hooks when there are none, so the demo can still be
        // read.
        AppHooks disk;
        (app ? app : &disk)->read_file_to_buffer(upload.demo_file, demo, true);
        const std::string bytes = demo.data() ? std::string(reinterpret_cast<const char*>(demo.data()),
                                                            static_cast<std::size_t>(demo.byte_size()))
                                              : std::string();
        body += form_part(
            "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"kiln.dmo\"\r\n"
            "Content-Type: application/octet-stream\r\n",
            bytes);
    }
    // The two dashes after the boundary mark the end of the form.
    body += "--" + form_boundary + "--\r\n";
    return "POST /crash_report.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + form_boundary +
           "\r\nUser-Agent: Mozilla/4.0 (compatible; kiln)\r\nHost: " + upload.host +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void submit_crash_report(HTTPTransfer& transfer, const CrashUpload& upload) {
    transfer.send_request(upload.host, build_crash_upload_request(upload));
}

std::vector<std::string> crash_window_buttons(const std::string& host, bool have_app) {
    // The upload needs a host, and the application's name and version.
    if (!host.empty() && have_app) return {"Send Report", "Close Now"};
    return {"Close Now"};
}

[[noreturn]] void run_crash_report_process(const char* report_text, std::size_t report_size, const char* title_text,
                                           std::size_t title_size) {
    // The handlers are inherited through the fork; with the default action a fault here ends the
    // child instead of entering the crash handler again.
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT}) ::signal(signal, SIG_DFL);
    ::alarm(report_time_limit);
    AppHooks* app = app_hooks();
    std::string report(report_text, report_size);
    // Kept for comparison: crash.txt is rewritten only if the application's section or the symbols
    // changed the text.
    const std::string core = report;
    if (app) {
        std::string section;
        app->crash_report_section(section);
        if (!section.empty()) report += "\r\n" + section;
    }
    read_map_file_symbols(report);
    if (report != core) write_crash_text_file(report);

    CrashUpload upload;
    upload.host = crash_report_host();
    upload.error_title.assign(title_text, title_size);
    upload.report_text = report;
    if (app) {
        if (app->demo_recording()) {
            if (Buffer* demo = app->demo_buffer()) {
                app->write_demo_update_marker();
                // A zero bit and the five-bit command go in after the update marker and before the
                // save, so the saved demo holds its end command.
                demo->write_bits(0, 1);
                demo->write_bits(demo_end_command, 5);
            }
            app->save_demo_file();
            upload.demo_file = app->demo_file_name();
            upload.attach_demo = true;
        }
        std::string attach;
        app->crash_demo_to_attach(attach);
        // A demo named by the application takes the place of the one just recorded, as the upload
        // carries a single file.
        if (!attach.empty()) {
            upload.demo_file = attach;
            upload.attach_demo = true;
        }
        app->stop_demo();
    }
    // A box left open (or one that cannot get through) ends with the
    // process after ten minutes.
    ::alarm(window_time_limit);
    show_crash_window(report, upload, app != nullptr);
    ::_exit(0);
}

}  // namespace Kiln
