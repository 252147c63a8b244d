// Errors of the library: the exception family, the chained error descriptions
// a throw site builds on its stack, the throw routines and the central
// reporter that writes every reported throw to the log channel "exception"
// before it leaves its site, and the "EXPECT: " soft checks.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tovik/log.h"

namespace tovik {

// Where a throw happens. All texts are static strings of the build; file and
// function may be null or empty, line 0 when the site gives none.
struct SourceLocation {
    const char* file = nullptr;
    int line = 0;
    const char* function = nullptr;
};

// The location of the code that writes it. The compiler's full signature is
// shown as the qualified name alone (see function_display_name).
#define TOVIK_HERE (::tovik::SourceLocation{__FILE__, __LINE__, __PRETTY_FUNCTION__})

// "tovik::File::open" of a signature such as "bool tovik::File::open(const
// char*, int)"; a text without a parameter list is given back as it is.
std::string_view function_display_name(const char* function);

// The run-time type name of an object, as the platform's type information
// spells it (demangled), for example "tovik::Exception".
std::string type_name_of(const std::type_info& type);

// A description of a cause. Infos live on the thrower's stack and are chained
// through `inner`; none owns another.
class ErrorInfo {
public:
    explicit ErrorInfo(const char* subject = nullptr, const ErrorInfo* inner = nullptr)
        : m_subject(subject), m_inner(inner) {}
    virtual ~ErrorInfo() = default;

    // Writes the description into out (at most size - 1 characters and a
    // terminator) and gives the number of characters written. The base writes
    // the inner info's text, then " ('<subject>')" when there is a subject;
    // each kind writes its own text first and the base's behind it.
    virtual std::size_t format(char* out, std::size_t size) const;

    const char* subject() const { return m_subject; }
    const ErrorInfo* inner() const { return m_inner; }

protected:
    // Writes `own` (cut to the room) and the base's text behind it.
    std::size_t format_with(const char* own, char* out, std::size_t size) const;

private:
    const char* m_subject;
    const ErrorInfo* m_inner;
};

class TextualErrorInfo : public ErrorInfo {
public:
    explicit TextualErrorInfo(const char* text, const char* subject = nullptr,
                              const ErrorInfo* inner = nullptr)
        : ErrorInfo(subject, inner), m_text(text) {}
    std::size_t format(char* out, std::size_t size) const override;
    const char* text() const { return m_text; }

private:
    const char* m_text;
};

// The operating system's description of an error code. A code of 0 given at
// construction is replaced by the thread's last error (errno) at that moment.
class SystemErrorInfo : public ErrorInfo {
public:
    explicit SystemErrorInfo(std::uint32_t code = 0, const char* subject = nullptr,
                             const ErrorInfo* inner = nullptr);
    std::size_t format(char* out, std::size_t size) const override;
    std::uint32_t code() const { return m_code; }
    // Captures a new code (0: the thread's last error now).
    void capture(std::uint32_t code = 0);

private:
    std::uint32_t m_code;
};

// Formatted into a 4096-character buffer and inserted.
std::ostream& operator<<(std::ostream& out, const SystemErrorInfo& info);

// The library's exception. Its message is a fixed buffer of 2048 characters,
// formatted on first demand when the exception was built without a text.
class Exception : public std::exception {
public:
    static constexpr std::size_t message_size = 2048;

    Exception() noexcept;
    explicit Exception(const char* text) noexcept;
    explicit Exception(const std::string& text) noexcept : Exception(text.c_str()) {}
    explicit Exception(const ErrorInfo& info) noexcept;
    Exception(const Exception& other) noexcept;
    Exception& operator=(const Exception& other) noexcept;
    ~Exception() override = default;

    const char* what() const noexcept override;

protected:
    // Writes the message into the 2048-character buffer; by default the
    // exception's run-time type name.
    virtual void format_message(char* buffer) const;

private:
    mutable char m_message[message_size];
};

// A "class not registered" style failure of the factories.
class FactoryExc : public Exception {
public:
    FactoryExc(std::string factory_name, int id) : m_factory_name(std::move(factory_name)), m_id(id) {}
    const std::string& factory_name() const { return m_factory_name; }
    int id() const { return m_id; }

protected:
    void format_message(char* buffer) const override;

private:
    std::string m_factory_name;
    int m_id;
};

namespace io {

// The failure of the object streams and files.
class Failure : public Exception {
public:
    // "i/o error".
    Failure() noexcept;
    explicit Failure(const char* text) noexcept : Exception(text) {}
    explicit Failure(const ErrorInfo& info) noexcept : Exception(info) {}
};

}  // namespace io

// Developer switch: while set, every reported throw first asks the assertion
// dialog. Nothing in the program sets it.
extern bool break_on_exceptions;

// The assertion dialog as the reporter sees it: answers 0 (stop in the
// debugger), 1 (go on) or 2 (abort). It lives above this file; until one is
// installed the answer is 1.
using AssertionHandler = int (*)(const SourceLocation& location, const char* message);
void set_assertion_handler(AssertionHandler handler);

// Logs the three-line "exception" record for `e` thrown at `location` and
// gives whether the throw site should stop in the debugger. An Abort answer
// of the assertion dialog ends the program.
bool report_exception(const SourceLocation& location, const std::exception& e);

// Stops in the debugger when one is attached; otherwise does nothing.
void debug_break();

// Reports `e` at `location`, stops in the debugger when the reporter asks,
// then throws a copy of it. The way every throw site of the library throws.
template <class E>
[[noreturn]] void report_and_throw(const SourceLocation& location, const E& e) {
    if (report_exception(location, e)) debug_break();
    throw E(e);
}

[[noreturn]] void throw_runtime_error(const SourceLocation& location, const char* message);
[[noreturn]] void throw_runtime_error(const SourceLocation& location, const std::string& message);
[[noreturn]] void throw_domain_error(const SourceLocation& location, const char* message);
[[noreturn]] void throw_domain_error(const SourceLocation& location, const std::string& message);
[[noreturn]] void throw_logic_error(const SourceLocation& location, const char* message);
[[noreturn]] void throw_logic_error(const SourceLocation& location, const std::string& message);
[[noreturn]] void throw_factory_exception(const SourceLocation& location, const std::string& factory_name,
                                          int id);
// Throws a tovik::Exception with the text, unreported (no log record).
[[noreturn]] void throw_exception(const char* message);

// Starts a message on `channel` at the channel's own level and writes
// `first` when the channel is enabled. Add items with << and end with
// tovik::end_line.
LogMessage begin_log_message(LogChannel& channel, const char* first);

// A soft check: when `ok` is false writes "EXPECT: " and `text` on the
// unnamed error channel. Gives `ok`, so callers may branch to their fallback.
bool expect(bool ok, const char* text);
// A failed expectation with values: "EXPECT: " is written, the caller adds
// the rest and ends the message.
LogMessage begin_expect();

}  // namespace tovik

#define TOVIK_EXPECT(expr) ::tovik::expect(static_cast<bool>(expr), #expr)
