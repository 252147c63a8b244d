#include "tovik/error_box.h"

#include <cstdio>
#include <deque>
#include <typeinfo>

#include "platform/paths.h"
#include "tovik/error_box_window.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/log_file.h"

namespace tovik {

namespace {

// The box keeps the lines a 260-character buffer held, less the line feed
// and the terminator.
constexpr std::size_t line_room = 258;
// Of a ring of 10 buffers one always holds the read that met the end.
constexpr std::size_t shown_lines = 9;

BoxButtons box_buttons(int buttons) {
    if (buttons == t::error_box_retry_cancel) return BoxButtons::retry_cancel;
    if (buttons == t::error_box_abort_retry_ignore) return BoxButtons::abort_retry_ignore;
    return BoxButtons::ok;
}

int box_result(BoxAnswer answer) {
    switch (answer) {
    case BoxAnswer::abort:
    case BoxAnswer::cancel: return t::error_box_answer_abort_or_cancel;
    case BoxAnswer::retry: return t::error_box_answer_retry;
    case BoxAnswer::ignore: return t::error_box_answer_ignore;
    case BoxAnswer::ok: break;
    }
    return t::error_box_answer_ok;
}

// The name the log buffer holds, or nothing when the unnamed info channel
// has no stream yet.
bool log_file_name_for_box(std::string& name) {
    LogStream* stream = unnamed_info_channel().stream();
    if (!stream) return false;
    name.clear();
    if (LogFileBuf* buffer = stream->log_buffer()) {
        // The log clears the name under the stream's lock when its file fails
        // to open.
        LogStream::Sentry hold(*stream);
        name = buffer->file_name();
    }
    return true;
}

// Drops a UTF-8 character the end of the text holds only in part.
void cut_to_whole_characters(std::string& text) {
    std::size_t lead = text.size();
    int continuation = 0;
    while (lead > 0 && continuation < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead == 0) return;
    const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > 1 && continuation < length - 1) text.resize(lead - 1);
}

}  // namespace

std::string recent_log_lines(const std::string& path) {
    std::string out;
    if (path.empty()) return out;
    std::FILE* file = platform::open_file(path, "rb");
    if (!file) return out;

    // A long line is cut and reading goes on, so the box always shows the
    // end of the log.
    std::deque<std::string> lines;
    std::string line;
    bool in_line = false;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                lines.push_back(std::move(line));
                if (lines.size() > shown_lines) lines.pop_front();
                line.clear();
                in_line = false;
                continue;
            }
            in_line = true;
            if (line.size() < line_room) line += c;
        }
    }
    std::fclose(file);
    if (in_line) {
        lines.push_back(std::move(line));
        if (lines.size() > shown_lines) lines.pop_front();
    }
    for (std::string& l : lines) {
        if (l.empty()) continue;
        // The log is UTF-8 for its readers; the box's text is narrow, as
        // every other text of the program (a line cut in the middle of a
        // character loses that character).
        cut_to_whole_characters(l);
        out += platform::narrow_path(std::string_view(l));
        out += '\n';
    }
    return out;
}

std::string error_box_text(const char* text, const char* extra) {
    std::string out;
    if (text) {
        out += text;
        out += "\n\n";
    }
    std::string log_name;
    if (log_file_name_for_box(log_name)) {
        out += "Recent log entries (\"";
        out += log_name;
        out += "\"):\n";
        out += recent_log_lines(log_name);
        out += '\n';
    }
    if (extra) out += extra;
    return out;
}

int report_error_for_exception(const std::exception& e, int buttons, void* owner, const char* extra) {
    std::string caption;
    try {
        caption = type_name_of(typeid(e));
    } catch (...) {
    }
    return t::report_error(e.what(), caption.c_str(), buttons, owner, extra);
}

}  // namespace tovik

namespace t {

int report_error(const char* text, const char* caption, int buttons, void* owner, const char* extra) {
    try {
        tovik::MessageBoxRequest request;
        request.text = tovik::error_box_text(text, extra);
        request.caption = caption ? caption : "";
        request.buttons = tovik::box_buttons(buttons);
        request.owner = owner;
        return tovik::box_result(tovik::show_message_box(request));
    } catch (const std::exception& e) {
        try {
            tovik::begin_log_message(tovik::unnamed_error_channel(), "t::report_error() failed with std::exception: ")
                << e.what() << std::endl;
        } catch (...) {
        }
    } catch (...) {
        try {
            tovik::begin_log_message(tovik::unnamed_error_channel(), "t::report_error() failed") << std::endl;
        } catch (...) {
        }
    }
    return error_box_answer_abort_or_cancel;
}

}  // namespace t
