// The framework's crash report.
//
// A fatal signal (access violation, bad instruction, arithmetic fault, bus
// error, breakpoint, abort) reaches the framework's handler, which runs on an
// alternate stack. Inside the handler only async-signal-safe calls are made:
// the report text (exception, module and logical address, stack, registers,
// system) is built in preallocated buffers and written to "crash.txt" in the
// working folder. A watchdog thread, started at installation and woken by
// the handler, quiets the application (its prepare_for_crash) in the live
// process; the handler waits for it only briefly. The rest (the application's
// own lines, symbol names from a "*.map" file, the demo being recorded, the
// report's box and the optional upload) runs in a child process forked from
// the handler, where a fault or a lock left held by the crashed process costs
// only that child. The process then ends by the signal's default action,
// without further dialog.
//
// Install order: the framework's handler is installed first and whatever
// crash handler the core library has is installed after it, so that the
// latter is the one in force. An installer that wants the framework's report
// to stand beneath its own calls install_framework_crash_filter() first (it
// installs once per process). At exit the previous handlers are put back, but
// only for signals whose handler is still the framework's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kiln {

class HTTPTransfer;

// Exception codes of the report (the names a report shows, by code).
constexpr std::uint32_t crash_access_violation = 0xC0000005;
constexpr std::uint32_t crash_fatal_app_exit = 0x40000015;  // abort(): no name, the "Unknown exception" form

// The name of an exception code, or null for a code without one.
const char* crash_exception_name(std::uint32_t code);
// The exception code of a fatal signal: its number, its si_code, the faulting
// data address and the stack pointer at the fault.
std::uint32_t crash_code_for_signal(int signal, int code, std::uintptr_t fault_address, std::uintptr_t stack_pointer);

// A text of fixed capacity that a signal handler can fill: appending never
// allocates, and what does not fit is dropped.
class CrashText {
public:
    static constexpr std::size_t capacity = 49152;
    void clear() { m_size = 0; }
    void add(const char* text);
    void add(const char* text, std::size_t length);
    void add_char(char c);
    // At least `digits` hexadecimal digits (more when the value needs them).
    void add_hex(std::uint64_t value, int digits, bool upper = true);
    void add_decimal(std::int64_t value);
    const char* data() const { return m_text; }
    std::size_t size() const { return m_size; }
    std::string_view view() const { return {m_text, m_size}; }

private:
    char m_text[capacity];
    std::size_t m_size = 0;
};

// The machine state at the fault.
struct CrashContext {
    std::uint32_t code = 0;
    std::uintptr_t address = 0;  // the faulting instruction
    std::uint32_t thread_id = 0;
    // General registers, in the order the report lists them.
    std::uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
    std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    std::uint64_t rip = 0, rsp = 0, rbp = 0;
    std::uint32_t cs = 0, ss = 0, fs = 0, gs = 0, flags = 0;
};

// Builds the report of the fault and its title ("Exception at SSSS:OOOOOOOO")
// with async-signal-safe calls only.
void build_crash_report(const CrashContext& context, CrashText& report, CrashText& title);
// Writes "crash.txt" in the working folder; false when it cannot be written.
bool write_crash_text_file(std::string_view report);

// Replaces the 'SSSS:OOOOOOOO' addresses of the report by the symbol names
// and source lines of a map file's text.
void apply_map_file_symbols(std::string& report, std::string_view map_text);
// The same with the first "*.map" file of the working folder, when there is one.
void read_map_file_symbols(std::string& report);

// Installs the framework's handler (once per process) and the restoring of
// the previous handlers at exit. False when the handlers cannot be set.
bool install_framework_crash_filter();
// Puts the previous handlers back for the signals whose handler is still the
// framework's; a handler installed after it stays in force.
void restore_previous_crash_filter();
// Whether the framework's handler is the one in force for `signal`.
bool framework_crash_filter_in_force(int signal);

// --- The upload ---
// The host the report is posted to ("/crash_report.php"); empty: none, and
// then no upload is offered.
void set_crash_report_host(const std::string& host);
const std::string& crash_report_host();

struct CrashUpload {
    std::string host;
    std::string user_text;
    std::string error_title;
    std::string report_text;
    std::string demo_file;  // attached when attach_demo
    bool attach_demo = false;
};
// The multipart form request of the upload, with the application's fields,
// product name and version.
std::string build_crash_upload_request(const CrashUpload& upload);
// Builds the request anew and sends it on the transfer.
void submit_crash_report(HTTPTransfer& transfer, const CrashUpload& upload);
// The buttons of the crash box, default first.
std::vector<std::string> crash_window_buttons(const std::string& host, bool have_app);

}  // namespace Kiln
