/*
 * Decides which log messages pass and gives each passing one sole use of its stream. A channel's
 * begin has the configuration read, drops the message if this thread is silenced or a record
 * refuses it, then finds the stream, locks it through a Sentry and returns a handle that owns the
 * Sentry. Levels live in records shared by name, and channels keep pointers to them. The log lock
 * guards creation of records and the choice of stream, while each stream's own lock keeps messages
 * apart.
 */
#include "tovik/log.h"

#include <algorithm>
#include <atomic>
#include <locale>
#include <mutex>
#include <unordered_map>

#include "tovik/log_file.h"
#include "tovik/log_path.h"
#include "tovik/log_records.h"

namespace tovik {

namespace {

// Construct-on-first-use: channels are globals of many translation units and
// may log during static initialisation.
struct Records {
    LogLevelRecord gate;     // "!"
    LogLevelRecord fallback; // "*"
    // Channels keep pointers to the values. An unordered_map does not move its values when it
    // grows, so these stay valid as long as no entry is erased.
    std::unordered_map<std::string, LogLevelRecord> map;
    Records() { map.reserve(100); }
};

Records& records() {
    static Records* r = new Records;  // never destroyed: channels may log at exit
    return *r;
}

std::atomic<bool>& config_pending() {
    static std::atomic<bool> pending{true};
    return pending;
}

}  // namespace

std::string logged_path(std::string_view path) {
    std::string shown(path);
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

LogLevelRecord& log_level_record(std::string_view name) {
    Records& r = records();
    if (name == "!") return r.gate;
    if (name == "*") return r.fallback;
    // Channels may be made on any thread; the map changes under the log lock.
    std::lock_guard<std::recursive_mutex> guard(log_lock().mutex);
    auto it = r.map.find(std::string(name));
    // A new record copies "*" as it is now; a later change of "*" does not reach it by itself.
    if (it == r.map.end()) it = r.map.emplace(std::string(name), r.fallback).first;
    return it->second;
}

namespace detail {

// Unlike log_level_record it creates nothing and takes no lock, so the caller must hold the log
// lock while other threads may add names.
LogLevelRecord* find_log_level_record(std::string_view name) {
    Records& r = records();
    if (name == "!") return &r.gate;
    if (name == "*") return &r.fallback;
    auto it = r.map.find(std::string(name));
    return it == r.map.end() ? nullptr : &it->second;
}

void overwrite_log_records_with_default() {
    Records& r = records();
    // Assigned in place, so pointers held by channels see the new levels. The gate "!" is left
    // alone.
    for (auto& entry : r.map) entry.second = r.fallback;
}

// A fresh record has thresholds of INT_MAX and no suspension, so afterwards every kind and level
// passes.
void reset_log_records() {
    Records& r = records();
    r.gate = LogLevelRecord{};
    r.fallback = LogLevelRecord{};
    for (auto& entry : r.map) entry.second = LogLevelRecord{};
}

// Taken without the log lock: the first message of a thread that holds
// another message's stream lock must not wait for the log lock.
bool take_log_config_pending() { return config_pending().exchange(false); }

}  // namespace detail

namespace {
// A count rather than a flag, so that the end of an inner silence does not end the outer one.
thread_local int t_silence = 0;
}  // namespace

LogSelfSilence::LogSelfSilence() { ++t_silence; }
LogSelfSilence::~LogSelfSilence() { --t_silence; }
bool LogSelfSilence::active() { return t_silence > 0; }

platform::CRITICAL_SECTION& log_lock() {
    // Never destroyed, like the records, because messages may still be logged at exit.
    static platform::CRITICAL_SECTION* lock = new platform::CRITICAL_SECTION;
    return *lock;
}

// ---------------------------------------------------------------------------

LogStream::LogStream(std::streambuf* buffer)
    : std::ostream(buffer), m_log_buffer(dynamic_cast<LogFileBuf*>(buffer)) {
    // Keeps numbers the same in the log whatever the global locale is, for instance without digit
    // grouping.
    imbue(std::locale::classic());
}

LogStream::~LogStream() = default;

LogStream::Sentry::Sentry(LogStream& stream) : m_stream(stream), m_state(stream.rdstate()) {
    platform::EnterCriticalSection(&m_stream.lock());
}

LogStream::Sentry::~Sentry() {
    platform::LeaveCriticalSection(&m_stream.lock());
    if (m_stream.flags() & std::ios_base::unitbuf) {
        // An exception leaving a destructor would end the program, so a failed flush is swallowed.
        try {
            m_stream.flush();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------

LogChannel::LogChannel(const char* name, LogKind kind, int level, StreamGetter getter)
    : m_getter(getter), m_name(name ? name : ""), m_record(nullptr), m_kind(kind), m_level(level) {
    // An unnamed channel keeps a null record and looks up "*" at each test.
    if (*m_name) m_record = &log_level_record(m_name);
}

bool LogChannel::enabled(LogKind kind, int level) const {
    const LogLevelRecord& own = m_record ? *m_record : log_level_record("*");
    // Both records must pass. With a gate threshold of 0 and an own threshold of 5, level 0 passes
    // and level 3 does not.
    return log_level_record("!").passes(kind, level) && own.passes(kind, level);
}

LogMessage LogChannel::begin() { return begin(m_level); }

LogMessage LogChannel::begin(int level) {
    // Comes before the test, so that even the first message is judged by the configured levels.
    read_log_config();
    if (LogSelfSilence::active() || !enabled(m_kind, level)) return LogMessage();
    return begin_message(m_name, level);
}

LogMessage LogChannel::begin_named(const char* name, int level) {
    read_log_config();
    if (LogSelfSilence::active()) return LogMessage();
    if (!name) name = "";
    {
        // Held for the lookup and the test together, since find_log_level_record does not lock.
        std::lock_guard<std::recursive_mutex> guard(log_lock().mutex);
        const LogLevelRecord* own = detail::find_log_level_record(name);
        // An unknown name uses "*" without getting a record of its own. "!" does too, as the gate
        // is tested separately.
        if (!own || std::string_view(name) == "!") own = &log_level_record("*");
        if (!log_level_record("!").passes(m_kind, level) || !own->passes(m_kind, level)) return LogMessage();
    }
    return begin_message(name, level);
}

LogMessage LogChannel::begin_message(const char* name, int level) {
    std::lock_guard<std::recursive_mutex> guard(log_lock().mutex);
    // The getter is asked at the first passing message, not in the constructor, so channels can be
    // built before a stream exists. The answer is kept; a null one is asked for again next time.
    if (!m_stream && m_getter) m_stream = m_getter();
    LogStream* stream = m_stream;
    if (!stream) return LogMessage();
    // Locks the stream before the buffer hears of the new message, so a prefix cannot land inside
    // another thread's message.
    auto sentry = std::make_shared<LogStream::Sentry>(*stream);
    // Null when the stream writes to some other buffer; such messages carry no prefix.
    if (LogFileBuf* buffer = stream->log_buffer()) buffer->begin_message(name, m_kind, level);
    return LogMessage(stream, std::move(sentry));
}

// ---------------------------------------------------------------------------

LogChannel& unnamed_error_channel() {
    static LogChannel* channel = new LogChannel("", log_error);  // lives to the very end
    return *channel;
}
LogChannel& unnamed_info_channel() {
    static LogChannel* channel = new LogChannel("", log_info);  // lives to the very end
    return *channel;
}
LogChannel& exception_channel() {
    static LogChannel* channel = new LogChannel("exception", log_error);  // lives to the very end
    return *channel;
}
LogChannel& assertion_channel() {
    static LogChannel* channel = new LogChannel("assertion", log_error);  // lives to the very end
    return *channel;
}
LogChannel& io_error_channel() {
    // The three "tovik.io" channels share one record and differ in kind, so each is tested against
    // its own threshold in it.
    static LogChannel* channel = new LogChannel("tovik.io", log_error);  // lives to the very end
    return *channel;
}
LogChannel& io_warning_channel() {
    static LogChannel* channel = new LogChannel("tovik.io", log_warning);  // lives to the very end
    return *channel;
}
LogChannel& io_info_channel() {
    static LogChannel* channel = new LogChannel("tovik.io", log_info);  // lives to the very end
    return *channel;
}

namespace {
// The library's channels exist from static initialisation on, with the
// records of their names.
struct CreateChannels {
    // Seven channels but three map entries, "exception", "assertion" and "tovik.io": the unnamed
    // two use "*".
    CreateChannels() {
        unnamed_error_channel();
        unnamed_info_channel();
        exception_channel();
        assertion_channel();
        io_error_channel();
        io_warning_channel();
        io_info_channel();
    }
} create_channels;
}  // namespace

}  // namespace tovik
