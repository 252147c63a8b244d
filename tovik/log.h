// Log channels. Every subsystem writes diagnostics through named channels of
// kind error, warning or info; a small configuration file ("<module>.log.ini")
// decides per name, kind and level what passes. All channels of the program
// write into one log stream (see log_file.h).
//
//   static tovik::LogChannel g_log("Core.Profiles", tovik::log_info);
//   g_log.begin() << "loaded " << n << " profiles" << std::endl;
//
// A message that does not pass has no stream: nothing is formatted.
#pragma once

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/critical_section.h"

namespace tovik {

enum LogKind : int { log_error = 0, log_warning = 1, log_info = 2 };

// What passes for one configured name.
struct LogLevelRecord {
    int suspend_depth = 0;                            // above 0 nothing passes
    int threshold[3] = {INT_MAX, INT_MAX, INT_MAX};  // by kind: highest level that passes

    bool passes(LogKind kind, int level) const {
        return suspend_depth <= 0 && threshold[kind] >= level;
    }
};

// The record of a name, created as a copy of "*" when missing. "!" is the
// gate every message must pass, "*" the default of names without a record.
LogLevelRecord& log_level_record(std::string_view name);

// While one lives, messages begun on this thread are dropped: the log's own
// file operations (which log on "tovik.io") never write into the log itself,
// and other threads go on logging meanwhile.
class LogSelfSilence {
public:
    LogSelfSilence();
    ~LogSelfSilence();
    LogSelfSilence(const LogSelfSilence&) = delete;
    LogSelfSilence& operator=(const LogSelfSilence&) = delete;
    static bool active();
};

// The lock shared by all channels (recursive).
platform::CRITICAL_SECTION& log_lock();

class LogFileBuf;

// An output text stream with its own lock, held by one message at a time.
// Over a LogFileBuf it tells the buffer where each message begins, so the
// buffer can write the channel prefix.
class LogStream : public std::ostream {
public:
    explicit LogStream(std::streambuf* buffer);
    ~LogStream() override;

    platform::CRITICAL_SECTION& lock() { return m_lock; }
    LogFileBuf* log_buffer() const { return m_log_buffer; }

    // Holds the stream's lock for one message.
    class Sentry {
    public:
        explicit Sentry(LogStream& stream);
        ~Sentry();
        Sentry(const Sentry&) = delete;
        Sentry& operator=(const Sentry&) = delete;

    private:
        LogStream& m_stream;
        std::ios_base::iostate m_state;
    };

private:
    platform::CRITICAL_SECTION m_lock;
    LogFileBuf* m_log_buffer;
};

// The handle of one message. Copies share the message; the stream's lock is
// released when the last copy goes. A disabled message has no stream and
// every insertion into it is skipped.
class LogMessage {
public:
    LogMessage() = default;
    LogMessage(LogStream* stream, std::shared_ptr<LogStream::Sentry> sentry)
        : m_stream(stream), m_sentry(std::move(sentry)) {}

    LogStream* stream() const { return m_stream; }
    explicit operator bool() const { return m_stream != nullptr; }

    template <class T>
    LogMessage& operator<<(const T& value) {
        if (m_stream) *m_stream << value;
        return *this;
    }
    LogMessage& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (m_stream) manipulator(*m_stream);
        return *this;
    }
    // The message's own manipulators (end_line).
    LogMessage& operator<<(LogMessage& (*manipulator)(LogMessage&)) { return manipulator(*this); }

private:
    LogStream* m_stream = nullptr;
    std::shared_ptr<LogStream::Sentry> m_sentry;
};

template <class T>
LogMessage& log_write(LogMessage& message, const T& value) {
    return message << value;
}

// Ends a message: a line feed and a flush.
inline LogMessage& end_line(LogMessage& message) { return message << std::endl; }

// The program's log stream, created on first use (log_file.cpp).
LogStream* default_log_stream();

class LogChannel {
public:
    using StreamGetter = LogStream* (*)();

    // `name` must outlive the channel (a static text); empty for the unnamed
    // channels, which use the record "*".
    LogChannel(const char* name, LogKind kind, int level = 0, StreamGetter getter = &default_log_stream);
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    // A message at the channel's own level, or at `level`.
    LogMessage begin();
    LogMessage begin(int level);
    // A message that carries `name` instead of the channel's name; the test
    // uses that name's record when it exists, else "*".
    LogMessage begin_named(const char* name, int level);

    bool enabled(LogKind kind, int level) const;

    const char* name() const { return m_name; }
    LogKind kind() const { return m_kind; }
    int level() const { return m_level; }

    // Points the channel at another stream (null: ask the getter again).
    void set_stream(LogStream* stream) { m_stream = stream; }
    LogStream* stream() const { return m_stream; }

private:
    LogMessage begin_message(const char* name, int level);

    LogStream* m_stream = nullptr;
    StreamGetter m_getter;
    const char* m_name;
    LogLevelRecord* m_record;
    LogKind m_kind;
    int m_level;
};

// The library's own channels, created on first use.
LogChannel& unnamed_error_channel();
LogChannel& unnamed_info_channel();
LogChannel& exception_channel();
LogChannel& assertion_channel();
LogChannel& io_error_channel();
LogChannel& io_warning_channel();
LogChannel& io_info_channel();

// Reads "<module>.log.ini" now if no message has read it yet.
void read_log_config();

}  // namespace tovik
