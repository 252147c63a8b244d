// The log file: the buffer under the program's log stream. It writes every
// message with its channel prefix ("[name] error: "), indents continuation
// lines by the prefix's length, keeps text in a one-page buffer until a line
// ends, and opens (and so rotates) the file only when the first text is
// written, so a run that logs nothing leaves the previous log untouched.
#pragma once

#include <ios>
#include <memory>
#include <streambuf>
#include <string>

#include "tovik/file.h"
#include "tovik/log.h"

namespace tovik {

class LogFileBuf : public std::streambuf {
public:
    LogFileBuf();
    ~LogFileBuf() override;
    LogFileBuf(const LogFileBuf&) = delete;
    LogFileBuf& operator=(const LogFileBuf&) = delete;

    // An empty name clears the file name and the mode (nothing may be
    // written); otherwise the mode gets write added.
    void set_file(const std::string& name, std::ios_base::openmode mode);
    // The name of the file written to; empty after it failed to open.
    const std::string& file_name() const { return m_file_name; }

    // A new message: pending text of another name or kind is written out
    // first, then the prefix is built for the new one. A null name gives no
    // brackets at all.
    void begin_message(const char* name, LogKind kind, int level);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool write_out(const char* extra, std::size_t extra_size);
    bool open_file();

    bool m_debugger_present;
    File m_file;
    std::ios_base::openmode m_open_mode{};
    std::string m_file_name;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_buffer_size = 0;
    bool m_has_name = false;
    std::string m_channel_name;
    LogKind m_kind = log_info;
    int m_level = 0;
    std::string m_prefix;
    bool m_at_message_start = true;
    bool m_at_line_start = false;
};

// "<module><suffix>": the executable's name without folder and extension,
// "_tovik" when it cannot be obtained.
std::string log_name_with_suffix(const char* suffix);
// "<module>.log" and "<module>.log.ini", computed once.
const std::string& log_file_path();
const std::string& log_ini_path();

}  // namespace tovik
