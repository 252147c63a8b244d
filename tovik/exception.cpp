/*
 * Builds error texts, carries them in exceptions and reports them to the log. Error infos format
 * themselves into a fixed buffer, which Exception copies into its own array, so passing one around
 * needs no allocation for the message. The throw helpers hand a standard or factory exception and
 * its source location to report_and_throw, while report_exception may ask the assertion handler
 * and then writes the log entry. The soft checks at the end only log and let the caller go on.
 */
#include "tovik/exception.h"

#include <cxxabi.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <typeinfo>

#include "platform/process.h"

namespace tovik {

// The assertion handler is asked about an exception only while this is set and a handler is
// installed.
bool break_on_exceptions = false;

namespace {

AssertionHandler g_assertion_handler = nullptr;

// Copies at most size - 1 characters of text into out and terminates it.
std::size_t copy_cut(const char* text, char* out, std::size_t size) {
    // Null text counts as empty. The size must be at least 1, because size - 1 would wrap round at
    // 0; the format methods return early for that case.
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

// How clang names the anonymous namespace in a function name.
constexpr std::string_view kAnonymousNamespace = "(anonymous namespace)";

}  // namespace

std::string type_name_of(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated with malloc and belongs to this function, hence the free
    // below. If demangling fails, the raw name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    return name;
}

// Strips return type and parameters: "void A<int>::f(int)" becomes "A<int>::f". The result is a
// view into the given string, which must outlive it.
std::string_view function_display_name(const char* function) {
    if (!function) return {};
    std::string_view text(function);
    // The parameter list starts at the first "(" outside template arguments;
    // "operator()" keeps its own parentheses.
    int depth = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (c == '(' && depth == 0) {
            // clang names the anonymous namespace "(anonymous namespace)".
            if (text.substr(i).starts_with(kAnonymousNamespace)) {
                // Stops on the closing parenthesis, and the loop's own increment steps past it.
                i += kAnonymousNamespace.size() - 1;
                continue;
            }
            // For "operator()(int)" this skips the first pair, so the next "(" is found as the
            // start of the parameters.
            if (i >= 8 && text.substr(i - 8, 8) == "operator" && i + 1 < text.size() && text[i + 1] == ')') {
                ++i;
                continue;
            }
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return text;
    std::string_view name = text.substr(0, open);
    // The return type ends at the last space outside template arguments. A
    // conversion operator has no return type but spaces in its own name
    // ("C::operator unsigned int"), so the search starts before "operator".
    std::size_t search_end = name.size();
    for (std::size_t at = name.find("operator "); at != std::string_view::npos;
         at = name.find("operator ", at + 1)) {
        // Accepts "operator" only at the start of a word, so a name that merely ends in it is not
        // taken for a conversion.
        if (at == 0 || name[at - 1] == ':' || name[at - 1] == ' ') {
            search_end = at;
            break;
        }
    }
    depth = 0;
    // Runs backwards, so closing brackets raise the depth and opening ones lower it. Counting
    // parentheses too keeps the space inside "(anonymous namespace)" from ending the name.
    for (std::size_t i = search_end; i-- > 0;) {
        const char c = name[i];
        if (c == '>' || c == ')') ++depth;
        else if ((c == '<' || c == '(') && depth > 0) --depth;
        else if (c == ' ' && depth == 0) return name.substr(i + 1);
    }
    return name;
}

// --- error infos ------------------------------------------------------------

std::size_t ErrorInfo::format(char* out, std::size_t size) const {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    std::size_t n = 0;
    // The inner info writes first, so subjects read from the innermost outwards.
    if (m_inner) n = m_inner->format(out, size);
    if (n > size - 1) n = size - 1;
    if (m_subject && *m_subject) {
        const std::size_t room = size - n;
        // snprintf returns the length it wanted, not what it stored. With 8 bytes of room, "
        // ('a.txt')" wants 10 but stores 7, so n grows by room - 1.
        const int wrote = std::snprintf(out + n, room, " ('%s')", m_subject);
        if (wrote > 0) n += static_cast<std::size_t>(wrote) < room ? static_cast<std::size_t>(wrote) : room - 1;
    }
    return n;
}

std::size_t ErrorInfo::format_with(const char* own, char* out, std::size_t size) const {
    if (!out || size == 0) return 0;
    const std::size_t n = copy_cut(own, out, size);
    // The qualified call matters: an unqualified format would dispatch to the derived class, which
    // calls back here without end. At least one byte is left, since copy_cut returns at most size
    // - 1.
    return n + ErrorInfo::format(out + n, size - n);
}

std::size_t TextualErrorInfo::format(char* out, std::size_t size) const {
    return format_with(m_text, out, size);
}

// A code of 0 means the current errno, so build the info before another call can change it.
SystemErrorInfo::SystemErrorInfo(std::uint32_t code, const char* subject, const ErrorInfo* inner)
    : ErrorInfo(subject, inner), m_code(code ? code : static_cast<std::uint32_t>(errno)) {}

void SystemErrorInfo::capture(std::uint32_t code) { m_code = code ? code : static_cast<std::uint32_t>(errno); }

std::size_t SystemErrorInfo::format(char* out, std::size_t size) const {
    if (!out || size == 0) return 0;
    char text[512];
    // The GNU form gives a pointer that may or may not be into `text`.
    const char* message = strerror_r(static_cast<int>(m_code), text, sizeof text);
    std::size_t n = copy_cut(message, out, size);
    while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n')) out[--n] = '\0';
    return n + ErrorInfo::format(out + n, size - n);
}

std::ostream& operator<<(std::ostream& out, const SystemErrorInfo& info) {
    char text[4096];
    info.format(text, sizeof text);
    return out << text;
}

// --- exceptions ---------------------------------------------------------------

Exception::Exception() noexcept { m_message[0] = '\0'; }

Exception::Exception(const char* text) noexcept { copy_cut(text, m_message, message_size); }

// The text is formatted at once, so the info may be a temporary, as it is in io::Failure.
Exception::Exception(const ErrorInfo& info) noexcept {
    m_message[0] = '\0';
    info.format(m_message, message_size);
}

Exception::Exception(const Exception& other) noexcept : std::exception(other) {
    std::memcpy(m_message, other.m_message, message_size);
}

Exception& Exception::operator=(const Exception& other) noexcept {
    std::exception::operator=(other);
    std::memcpy(m_message, other.m_message, message_size);
    return *this;
}

const char* Exception::what() const noexcept {
    // An empty message is filled in on first use. By then the object is complete, so the virtual
    // call and typeid see the derived class, which they would not in this base constructor.
    if (m_message[0] == '\0') {
        try {
            // Building the name can allocate and throw, which would end the program inside a
            // noexcept function. After a failure the message stays empty and the next call tries
            // again.
            format_message(m_message);
        } catch (...) {
            m_message[0] = '\0';
        }
    }
    return m_message;
}

void Exception::format_message(char* buffer) const {
    copy_cut(type_name_of(typeid(*this)).c_str(), buffer, message_size);
}

void FactoryExc::format_message(char* buffer) const {
    std::snprintf(buffer, message_size, "Factory<%s> not found", m_factory_name.c_str());
}

namespace io {
Failure::Failure() noexcept : Exception(TextualErrorInfo("i/o error")) {}
}  // namespace io

// --- the reporter -------------------------------------------------------------

void set_assertion_handler(AssertionHandler handler) { g_assertion_handler = handler; }

bool report_exception(const SourceLocation& location, const std::exception& e) {
    int answer = 1;
    // The handler answers before the entry is logged, but its answer does not affect the logging.
    if (break_on_exceptions && g_assertion_handler) answer = g_assertion_handler(location, e.what());

    LogMessage message = exception_channel().begin(0);
    // False when the channel does not let the message through, which saves building the names.
    if (message) {
        message << type_name_of(typeid(e)) << '\n' << "    ";
        if (location.file && *location.file) message << location.file << '(' << location.line << ") : ";
        const std::string_view function = function_display_name(location.function);
        if (!function.empty()) message << function << " : ";
        message << '\n' << "    " << e.what() << std::endl;
    }

    // 0 returns true and 1, also the default when nobody was asked, returns false. Other answers
    // raise SIGABRT, and the last return is reached only if a signal handler comes back.
    if (answer == 0) return true;
    if (answer == 1) return false;
    std::raise(SIGABRT);
    return false;
}

void debug_break() {
    // Without a debugger SIGTRAP would by default end the process.
    if (platform::IsDebuggerPresent()) std::raise(SIGTRAP);
}

void throw_runtime_error(const SourceLocation& location, const char* message) {
    // A standard exception must not be built from a null pointer, so null becomes an empty
    // message.
    report_and_throw(location, std::runtime_error(message ? message : ""));
}
void throw_runtime_error(const SourceLocation& location, const std::string& message) {
    report_and_throw(location, std::runtime_error(message));
}
void throw_domain_error(const SourceLocation& location, const char* message) {
    report_and_throw(location, std::domain_error(message ? message : ""));
}
void throw_domain_error(const SourceLocation& location, const std::string& message) {
    report_and_throw(location, std::domain_error(message));
}
void throw_logic_error(const SourceLocation& location, const char* message) {
    report_and_throw(location, std::logic_error(message ? message : ""));
}
void throw_logic_error(const SourceLocation& location, const std::string& message) {
    report_and_throw(location, std::logic_error(message));
}
void throw_factory_exception(const SourceLocation& location, const std::string& factory_name, int id) {
    report_and_throw(location, FactoryExc(factory_name, id));
}
// Thrown directly with no source location, unlike the helpers above.
void throw_exception(const char* message) { throw Exception(message); }

// --- soft checks --------------------------------------------------------------

LogMessage begin_log_message(LogChannel& channel, const char* first) {
    LogMessage message = channel.begin();
    // The open message is returned so that the caller can stream the rest and end the line.
    if (message && first) message << first;
    return message;
}

// Returns the condition unchanged, so a check can sit inside an if.
bool expect(bool ok, const char* text) {
    if (!ok) begin_expect() << (text ? text : "") << std::endl;
    return ok;
}

LogMessage begin_expect() { return begin_log_message(unnamed_error_channel(), "EXPECT: "); }

}  // namespace tovik
