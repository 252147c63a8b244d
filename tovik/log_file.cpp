/*
 * Lays out log messages and writes them to the file and, for errors and warnings, to an attached
 * debugger. begin_message sets the prefix, characters then collect in the put area, and a full
 * area, a flush or destruction sends them through write_out. set_file only records the name and
 * mode; write_out opens the file when it first has text. default_log_stream builds the one shared
 * buffer and stream under the log lock.
 */
#include "tovik/log_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/paths.h"
#include "platform/text.h"
#include "tovik/file_open.h"
#include "platform/process.h"

namespace tovik {

LogFileBuf::LogFileBuf() : m_debugger_present(platform::IsDebuggerPresent()) {}

LogFileBuf::~LogFileBuf() {
    // An exception leaving a destructor would end the program.
    try {
        write_out(nullptr, 0);
    } catch (...) {
    }
}

void LogFileBuf::set_file(const std::string& name, std::ios_base::openmode mode) {
    if (name.empty()) {
        m_file_name.clear();
        m_open_mode = std::ios_base::openmode{};
    } else {
        m_file_name = name;
        m_open_mode = mode | std::ios_base::out;
    }
}

void LogFileBuf::begin_message(const char* name, LogKind kind, int level) {
    const bool pending = m_buffer && pptr() != pbase();
    if (pending) {
        const bool same_name = (name != nullptr) == m_has_name && (!name || m_channel_name == name);
        // The old text has to go out before the fields below change, because write_out still uses
        // the old prefix and kind.
        if (kind != m_kind || !same_name) write_out(nullptr, 0);
    }
    m_has_name = name != nullptr;
    m_channel_name = name ? name : "";
    m_kind = kind;
    m_level = level;
    m_prefix.clear();
    if (name && *name) {
        m_prefix += '[';
        m_prefix += name;
        m_prefix += "] ";
    }
    if (kind == log_error) m_prefix += "error: ";
    else if (kind == log_warning) m_prefix += "warning: ";
    m_at_message_start = true;
    m_at_line_start = false;
}

LogFileBuf::int_type LogFileBuf::overflow(int_type c) {
    if (!(m_open_mode & std::ios_base::out)) return traits_type::eof();
    // The put area starts out null, so the very first character arrives here and the buffer is
    // made on demand.
    if (!m_buffer) {
        m_buffer_size = platform::page_size();
        m_buffer.reset(new char[m_buffer_size]);
        // Two places stay spare: the character that overflowed and a terminator.
        setp(m_buffer.get(), m_buffer.get() + m_buffer_size - 2);
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (pptr() < epptr()) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    const char ch = traits_type::to_char_type(c);
    return write_out(&ch, 1) ? c : traits_type::eof();
}

int LogFileBuf::sync() { return write_out(nullptr, 0) ? 0 : -1; }

bool LogFileBuf::open_file() {
    bool opened = false;
    try {
        LogSelfSilence silence;
        opened = open_rotating_file(m_file, m_file_name, m_open_mode | std::ios_base::binary);
    } catch (...) {
    }
    // Clearing the name stops write_out from trying to open the file again for each later piece of
    // text.
    if (!opened) m_file_name.clear();
    return opened;
}

bool LogFileBuf::write_out(const char* extra, std::size_t extra_size) {
    const std::size_t buffered = m_buffer ? static_cast<std::size_t>(pptr() - pbase()) : 0;
    if (buffered + extra_size == 0) return true;

    if (!m_file.is_open() && !m_file_name.empty()) open_file();

    const std::string indent(m_prefix.size(), ' ');
    std::string text;
    if (buffered) text.assign(pbase(), buffered);
    text.append(extra, extra_size);

    std::string out;
    out.reserve(text.size() + m_prefix.size() + 16);
    // The prefix goes before a message's first piece, and a later piece gets the indent only if
    // the one before it ended a line. With the prefix "[a] ", the lines "x" and "y" come out as
    // "[a] x" and "    y"; the indent after the last newline waits for the next piece.
    if (m_at_message_start) {
        out += m_prefix;
        m_at_message_start = false;
    } else if (m_at_line_start) {
        out += indent;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\n' && i + 1 < text.size()) out += indent;
    }
    m_at_line_start = text.back() == '\n';
    // The log is read by people, outside the game: its narrow text (Windows-1251,
    // with the system's own bytes of paths kept escaped) is written as UTF-8.
    if (std::any_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        out = platform::utf8_encode(platform::wide_path(out));

    if (m_debugger_present && m_kind != log_info) platform::OutputDebugString(out.c_str());
    bool written = false;
    if (m_file.is_open()) {
        // A failing write logs on "tovik.io", which would come back here.
        LogSelfSilence silence;
        written = m_file.write(out.data(), out.size()) == out.size();
    }
    // The put area is emptied even after a failed write, so that text is dropped rather than tried
    // again.
    setp(m_buffer.get(), m_buffer.get() + m_buffer_size - 2);
    // A debugger counts as success even without a file; otherwise false reaches the stream through
    // overflow or sync and sets its bad state.
    return m_debugger_present || written;
}

std::string log_name_with_suffix(const char* suffix) {
    std::string base = platform::module_file_path();
    const std::size_t slash = base.find_last_of("\\/");
    // The folder is removed first, so a dot in a folder name is not taken for the extension:
    // "/opt/game.d/play" with the suffix ".log" gives "play.log".
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    if (base.empty()) base = "_tovik";
    return base + suffix;
}

const std::string& log_file_path() {
    static const std::string* path = new std::string(log_name_with_suffix(".log"));
    return *path;
}

const std::string& log_ini_path() {
    static const std::string* path = new std::string(log_name_with_suffix(".log.ini"));
    return *path;
}

LogStream* default_log_stream() {
    // The lock covers both the check and the creation, so two threads cannot build two streams;
    // being recursive, it may already be held by the calling thread.
    std::lock_guard<std::recursive_mutex> guard(log_lock().mutex);
    static LogFileBuf* buffer = nullptr;
    static LogStream* stream = nullptr;
    if (!stream) {
        buffer = new LogFileBuf;
        buffer->set_file(log_file_path(), std::ios_base::out | std::ios_base::trunc);
        stream = new LogStream(buffer);
        // Never destroyed (channels may log from other globals' destructors);
        // every message ends with a flush, and this writes out what a message
        // left unfinished.
        static struct FlushAtExit {
            ~FlushAtExit() {
                if (stream) stream->flush();
            }
        } flush_at_exit;
    }
    return stream;
}

}  // namespace tovik
