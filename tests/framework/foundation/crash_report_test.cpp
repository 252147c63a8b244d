/*
 * Exercises crash handling from signal to sent report: turning a signal into an exception code,
 * building the text, writing crash.txt, replacing addresses with names and uploading the form.
 * Tests that really fault or change signal handlers do so inside EXPECT_EXIT, whose statement runs
 * in a child process; the parent judges the child by how it ended and, for the faults, by the
 * files it left in a temporary folder. RecordingApp plays the application through the global
 * hooks, so a test that sets them in its own process must put the old ones back.
 */
#include "framework/foundation/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <regex>

#include "framework/foundation/app_hooks.h"
#include "framework/foundation/bit_buffer.h"
#include "framework/foundation/http_transfer.h"
#include "platform/paths.h"
#include "tests/framework/foundation/http_transfer_test_server.h"
#include "tests/support/test_support.h"

namespace {

using kiln_test::ScopedCwd;
using kiln_test::TempDir;

// Faults of the kinds the handler names. Each runs only in a forked child.
[[gnu::noinline]] void touch_bad_address() {
    // Address 16 lies in the unmapped first page. Reading it from a volatile keeps the compiler
    // from seeing the constant and dropping or changing the store.
    volatile std::uintptr_t bad = 16;
    *reinterpret_cast<volatile int*>(bad) = 1;
}
// The undefined-behaviour checker would stop it first: left to the processor.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void divide_by_zero() {
    // Volatile operands put the division off to run time; with plain constants the compiler could
    // fold it away and no SIGFPE would come.
    volatile int zero = 0, seven = 7;
    volatile int result = seven / zero;
    (void)result;
}
// On x86 the trap is an undefined instruction, which arrives as SIGILL.
[[gnu::noinline]] void illegal_instruction() { __builtin_trap(); }
// The signal is raised inside the C library, so the address reported is not one of this program.
[[gnu::noinline]] void call_abort() { std::abort(); }
// Far deeper than any stack: it ends on the stack's guard page.
[[gnu::noinline]] int recurse(int depth) {
    // Makes each frame at least 1 KiB, so a stack of 8 MiB, for example, is used up within 8192
    // calls.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // Gives the recursion a formal end. It is out of reach in practice: 2^30 frames of 1 KiB would
    // need 1 TiB of stack.
    if (depth > 1 << 30) return frame[0];
    // The addition after the call uses this frame again, so the call is not a tail call that could
    // be turned into a loop using no stack.
    return recurse(depth + 1) + frame[0];
}
[[gnu::noinline]] void overflow_stack() { recurse(0); }

// The application as the report process sees it: it is recording a demo.
struct RecordingApp : Kiln::AppHooks {
    Kiln::Buffer demo;
    bool recording = true;
    std::string crash_section = "Product: Amber\r\nVersion: 1.2\r\n";
    bool demo_recording() override { return recording; }
    Kiln::Buffer* demo_buffer() override { return &demo; }
    // Writes the value 3 in 4 bits, which the saved demo is later searched for right after its
    // first byte.
    void write_demo_update_marker() override { demo.write_bits(3, 4); }
    bool save_demo_file() override {
        // The size is passed because demo data may hold zero bytes, where a plain C string would
        // end.
        std::string bytes(reinterpret_cast<const char*>(demo.data()), static_cast<std::size_t>(demo.byte_size()));
        // A relative name: the file lands in the working folder, so the process that saves must
        // already have changed to the test's own folder.
        kiln_test::write_file("saved.dmo", bytes);
        return true;
    }
    std::string demo_file_name() override { return "saved.dmo"; }
    void stop_demo() override { recording = false; }
    // A flag set in memory would be lost with the child process; a file lets the parent see that
    // the call was made.
    void prepare_for_crash() override { kiln_test::write_file("prepared.txt", "quiet"); }
    // Replaces the text it is given rather than adding to it.
    void crash_report_section(std::string& text) override { text = crash_section; }
    std::string app_product_name() override { return "Amber"; }
    std::string app_product_version() override { return "1.2"; }
    void crash_report_fields(std::map<std::string, std::string>& fields) override { fields["seat"] = "7"; }
};

TEST(CrashReportCodes, SignalsBecomeExceptionCodes) {
    // A made-up stack pointer. The stack overflow row faults 200 bytes below it, while the access
    // violation row uses an address far away from it.
    const std::uintptr_t sp = 0x7ff000000;
    const struct {
        int signal, code;
        std::uintptr_t address;
        std::uint32_t expected;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0x10, 0xC0000005, "Access Violation"},
        {SIGSEGV, SEGV_ACCERR, sp - 200, 0xC00000FD, "Stack Overflow"},
        {SIGBUS, BUS_ADRALN, 0x1001, 0x80000002, "Data Type Misalignment"},
        {SIGBUS, BUS_ADRERR, 0x5000, 0xC0000006, "In Page Error"},
        {SIGILL, ILL_ILLOPN, 0, 0xC000001D, "Illegal Instruction"},
        {SIGILL, ILL_PRVOPC, 0, 0xC0000096, "Privileged Instruction"},
        {SIGFPE, FPE_INTDIV, 0, 0xC0000094, "Integer Divide by Zero"},
        {SIGFPE, FPE_FLTDIV, 0, 0xC000008E, "Divide by Zero"},
        {SIGFPE, FPE_FLTINV, 0, 0xC0000090, "Float Invalid Operation"},
        {SIGTRAP, TRAP_BRKPT, 0, 0x80000003, "Breakpoint"},
        {SIGABRT, SI_TKILL, 0, 0x40000015, nullptr},
    };
    for (const auto& c : cases) {
        const std::uint32_t code = Kiln::crash_code_for_signal(c.signal, c.code, c.address, sp);
        EXPECT_EQ(code, c.expected) << c.signal << "/" << c.code;
        const char* name = Kiln::crash_exception_name(code);
        EXPECT_EQ(name ? std::string(name) : std::string("<none>"), c.name ? c.name : "<none>");
    }
}

TEST(CrashReportText, UnnamedCodeAndAddressOutsideAnyModule) {
    auto report = std::make_unique<Kiln::CrashText>();
    auto title = std::make_unique<Kiln::CrashText>();
    Kiln::CrashContext context;
    // A code that has no name, which selects the "Unknown exception:" form of the first line.
    context.code = 0xE06D7363;
    // The address of a function in this test program, so the module must be test_foundation and
    // the logical address a section number with an offset in it.
    context.address = reinterpret_cast<std::uintptr_t>(&touch_bad_address);
    context.thread_id = 0x1F;
    Kiln::build_crash_report(context, *report, *title);
    const std::string text(report->view());
    std::smatch m;
    // The match results point into text, so text must outlive m. The assertion ends the test on a
    // mismatch, before m[1] is used.
    ASSERT_TRUE(std::regex_search(
        text, m,
        std::regex("^Unknown exception: \\(code 0xe06d7363\\) at address [0-9A-F]{8,} in thread 1F\r\n"
                   "Module: test_foundation\r\nLogical Address: ([0-9A-F]{4}:[0-9A-F]{8})\r\n\r\n")))
        << text;
    EXPECT_NE(m[1].str().substr(0, 4), "0000");  // a section of the program
    EXPECT_EQ(std::string(title->view()), "Exception at " + m[1].str());

    // Heap memory belongs to no module: the logical address is the address.
    auto heap = std::make_unique<int>(0);
    context.code = Kiln::crash_access_violation;
    context.address = reinterpret_cast<std::uintptr_t>(heap.get());
    Kiln::build_crash_report(context, *report, *title);
    // The dot matches no line break, so ".*" skips only the rest of the first line and "Module: "
    // must follow directly, with an empty name.
    EXPECT_TRUE(std::regex_search(std::string(report->view()),
                                  std::regex("^Exception: Access Violation \\(code 0xc0000005\\).*\r\n"
                                             "Module: \r\nLogical Address: 0000:[0-9A-F]{8,}\r\n")));
}

TEST(CrashReportFault, ForkedChildThatFaultsWritesCrashText) {
    const struct {
        const char* name;
        void (*fault)();
        int signal;
        const char* first_line;
        // False where the faulting address lies in a library, as with abort; the module checks are
        // then left out.
        bool in_program;
    } cases[] = {
        {"access violation", touch_bad_address, SIGSEGV, "Exception: Access Violation \\(code 0xc0000005\\)", true},
        {"divide by zero", divide_by_zero, SIGFPE, "Exception: Integer Divide by Zero \\(code 0xc0000094\\)", true},
        {"illegal instruction", illegal_instruction, SIGILL, "Exception: Illegal Instruction \\(code 0xc000001d\\)",
         true},
        {"abort", call_abort, SIGABRT, "Unknown exception: \\(code 0x40000015\\)", false},
        {"stack overflow", overflow_stack, SIGSEGV, "Exception: Stack Overflow \\(code 0xc00000fd\\)", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The child alone changes its folder, installs the filter and faults. Expecting death by
        // the original signal shows that the filter does not swallow it or turn it into a normal
        // exit. The empty pattern accepts whatever the child prints.
        EXPECT_EXIT(
            {
                ::chdir(dir.path().c_str());
                Kiln::install_framework_crash_filter();
                c.fault();
            },
            ::testing::KilledBySignal(c.signal), "")
            << c.name;
        // Read as soon as the child is dead, so the report must be complete before the process
        // ends.
        const std::string text = kiln_test::read_file(dir.file("crash.txt"));
        // The table's first lines are themselves patterns, which is why their parentheses are
        // escaped.
        EXPECT_TRUE(std::regex_search(
            text, std::regex(std::string("^") + c.first_line + " at address [0-9A-F]{8,} in thread [0-9A-F]+\r\n")))
            << c.name << ":\n" << text;
        // The header line "Module: test_foundation" also ends in the text searched for in the
        // stack. That second search therefore starts at the first blank line, behind the header,
        // so that only a later line can satisfy it.
        if (c.in_program) {
            EXPECT_NE(text.find("Module: test_foundation\r\n"), std::string::npos) << c.name;
            // The stack names the faulting function's module.
            EXPECT_NE(text.find(" test_foundation\r\n", text.find("\r\n\r\n")), std::string::npos) << c.name;
        }
        // The registers are those of x86-64, 16 hex digits each, in a block after a blank line.
        // "[\s\S]*" is used to cross line ends, which a dot would not do.
        EXPECT_TRUE(std::regex_search(text, std::regex("\r\n\r\nRAX:[0-9A-F]{16} [\\s\\S]*\r\nRIP:[0-9A-F]{16} ")))
            << c.name;
        EXPECT_NE(text.find("System Ver: Linux"), std::string::npos) << c.name;
    }
}

TEST(CrashReportFault, ApplicationIsQuietedAddsItsLinesAndItsDemoIsSaved) {
    TempDir dir;
    // The order matters: the folder is changed first because the files have relative names, and
    // hooks and filter are in place before the fault. The application is static, so the pointer
    // kept by the hooks stays valid whatever stack the handler runs on.
    EXPECT_EXIT(
        {
            ::chdir(dir.path().c_str());
            static RecordingApp app;
            app.demo.write_byte(0xAB);
            Kiln::set_app_hooks(&app);
            Kiln::install_framework_crash_filter();
            touch_bad_address();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string text = kiln_test::read_file(dir.file("crash.txt"));
    EXPECT_NE(text.find("\r\n\r\nProduct: Amber\r\nVersion: 1.2\r\n"), std::string::npos) << text;
    // The crashed process's watchdog quieted the application.
    EXPECT_EQ(kiln_test::read_file(dir.file("prepared.txt")), "quiet");

    // The demo ends with the updates elapsed, a 0 bit and command 31.
    Kiln::Buffer saved;
    const auto bytes = kiln_test::read_file_bytes(dir.file("saved.dmo"));
    ASSERT_FALSE(bytes.empty());
    // In a fresh buffer set_data leaves the read position at 0, so reading starts at the first
    // byte of the file.
    saved.set_data(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(saved.read_byte(), 0xAB);
    // The 3 is what write_demo_update_marker wrote, so the marker precedes the closing command.
    // The whole demo is 8 + 4 + 1 + 5 = 18 bits, saved as 3 bytes.
    EXPECT_EQ(saved.read_bits(4, false), 3u);
    EXPECT_EQ(saved.read_bits(1, false), 0u);
    EXPECT_EQ(saved.read_bits(5, false), 31u);
}

// Serves only as a recognizable address; no signal is sent to it.
void core_library_handler(int) {}

TEST(CrashReportInstall, RestoringKeepsAHandlerInstalledLater) {
    // Handlers belong to the whole process, so a child changes them instead of the test runner. A
    // failed expectation in the child would not reach the parent, so the results are gathered in
    // ok and returned as the exit code. SIGSEGV was taken over by a later handler and must keep
    // it; SIGBUS still had the filter and must get back the handler it had before.
    EXPECT_EXIT(
        {
            struct sigaction before{};
            ::sigaction(SIGBUS, nullptr, &before);
            Kiln::install_framework_crash_filter();
            bool ok = Kiln::framework_crash_filter_in_force(SIGSEGV) && Kiln::framework_crash_filter_in_force(SIGBUS);
            // The core library installs its own handler afterwards.
            struct sigaction core{};
            core.sa_handler = core_library_handler;
            ::sigaction(SIGSEGV, &core, nullptr);
            Kiln::restore_previous_crash_filter();
            struct sigaction now{};
            ::sigaction(SIGSEGV, nullptr, &now);
            ok = ok && now.sa_handler == core_library_handler;
            ::sigaction(SIGBUS, nullptr, &now);
            ok = ok && !Kiln::framework_crash_filter_in_force(SIGBUS) && now.sa_handler == before.sa_handler;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CrashReportSymbols, MapFileNamesReplaceLogicalAddresses) {
    // A small linker map: symbols by section and offset, then pairs of a decimal source line and
    // the address where its code starts.
    const std::string map =
        "  Start         Length     Name                   Class\r\n"
        " 0001:00000000       _main                      00401000 f   main.obj\r\n"
        " 0001:00000100       _ZN4Kiln4stepEv            00401100 f   step.obj\r\n"
        " 0002:00000000       _data                      00402000     main.obj\r\n"
        "Line numbers for .\\Release\\main.obj(c:\\src\\main.cpp) segment .text\r\n"
        "\r\n"
        "    10 0001:00000000    12 0001:00000010    20 0001:00000100    21 0001:00000120\r\n";
    const struct {
        const char* address;
        const char* replaced;
    } cases[] = {
        {"0001:00000004", "_main+0x4\r\n    c:\\src\\main.cpp line 10 +0x4"},
        {"0001:00000010", "_main+0x10\r\n    c:\\src\\main.cpp line 12 +0x0"},
        {"0001:00000104", "Kiln::step()+0x4\r\n    c:\\src\\main.cpp line 20 +0x4"},
        {"0002:00000008", "_data+0x8"},
        {"0003:00000010", "0003:00000010"},  // no symbol in that section
        {"0000:00000010", "0000:00000010"},
        {"10001:00000004", "10001:00000004"},  // part of a longer number
    };
    for (const auto& c : cases) {
        // The words around the address show that the replacement leaves its surroundings alone.
        std::string report = std::string("at ") + c.address + " main\r\n";
        Kiln::apply_map_file_symbols(report, map);
        EXPECT_EQ(report, std::string("at ") + c.replaced + " main\r\n") << c.address;
    }

    // Read from the first "*.map" of the working folder, when there is one.
    TempDir dir;
    ScopedCwd cwd(dir.path());
    // Without a map in the folder the text must come back unchanged; the same string is then used
    // again once the map exists.
    std::string report = "0001:00000004";
    Kiln::read_map_file_symbols(report);
    EXPECT_EQ(report, "0001:00000004");
    kiln_test::write_file(dir.file("game.map"), map);
    Kiln::read_map_file_symbols(report);
    EXPECT_EQ(report, "_main+0x4\r\n    c:\\src\\main.cpp line 10 +0x4");
}

TEST(CrashReportUpload, ButtonsDependOnTheHost) {
    using Buttons = std::vector<std::string>;
    // Sending is offered only when there is a host and the second argument is true; either one
    // missing leaves just the closing button.
    EXPECT_EQ(Kiln::crash_window_buttons("", true), Buttons{"Close Now"});
    EXPECT_EQ(Kiln::crash_window_buttons("reports.example", false), Buttons{"Close Now"});
    EXPECT_EQ(Kiln::crash_window_buttons("reports.example", true), (Buttons{"Send Report", "Close Now"}));
}

TEST(CrashReportUpload, FormHoldsEveryPartAndRetrySendsItAgain) {
    TempDir dir;
    // The explicit length 3 keeps the zero byte in the middle; without it the string would end
    // after "\x01".
    kiln_test::write_file(dir.file("last.dmo"), std::string("\x01\x00\x02", 3));
    RecordingApp app;
    Kiln::AppHooks* previous = Kiln::set_app_hooks(&app);

    Kiln::CrashUpload upload;
    upload.host = "reports.example";
    upload.user_text = "it broke";
    upload.error_title = "Exception at 0001:00000010";
    upload.report_text = "Exception: Access Violation";
    upload.demo_file = dir.file("last.dmo");
    upload.attach_demo = true;
    // Two hyphens longer than the boundary named in the request header, as multipart bodies
    // require. The last one is followed by two more hyphens to close the form.
    const std::string b = "-----------------------------7d3e1f30eec";
    // The application's own fields come first and the demo last. The demo is sent under the fixed
    // name kiln.dmo, not under that of the file on disk.
    const std::string body =
        b + "\r\nContent-Disposition: form-data; name=\"seat\"\r\n\r\n7\r\n" +
        b + "\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nAmber\r\n" +
        b + "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.2\r\n" +
        b + "\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\nit broke\r\n" +
        b + "\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\nException at 0001:00000010\r\n" +
        b + "\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\nException: Access Violation\r\n" +
        b + "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"kiln.dmo\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" + std::string("\x01\x00\x02", 3) + "\r\n" +
        b + "--\r\n";
    // Content-Length counts the body alone, including the demo's zero byte, and not the headers.
    EXPECT_EQ(Kiln::build_crash_upload_request(upload),
              "POST /crash_report.php HTTP/1.1\r\n"
              "Content-Type: multipart/form-data; boundary=---------------------------7d3e1f30eec\r\n"
              "User-Agent: Mozilla/4.0 (compatible; kiln)\r\nHost: reports.example\r\n"
              "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);

    // A failed upload, then the retry: the whole form again, under a new number.
    Kiln::HTTPTransfer transfer;
    // Each call starts a new server with one canned response. The host changes with it, so the
    // expected request is built anew from upload instead of reusing the text above. Waiting for
    // the transfer to go idle must come before its result and the received request are read; if
    // the wait fails, the assertion leaves only this lambda.
    auto send_to = [&](const char* response, int expected) {
        kiln_test::LoopbackServer server(response);
        upload.host = server.url("");
        Kiln::submit_crash_report(transfer, upload);
        ASSERT_TRUE(kiln_test::wait_idle(transfer));
        EXPECT_EQ(transfer.result(), expected);
        EXPECT_EQ(server.request(), Kiln::build_crash_upload_request(upload));
    };
    send_to("HTTP/1.1 500 Oops\r\n\r\n", Kiln::HTTPTransfer::result_bad_status);
    // Kept before abort and the second submission, since the transfer object is reused and its
    // number then changes.
    const int first_id = transfer.transfer_id();
    transfer.abort();
    send_to("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Kiln::HTTPTransfer::result_finished);
    EXPECT_NE(transfer.transfer_id(), first_id);
    // The application is a local object, so the global hooks must stop pointing to it before the
    // test returns.
    Kiln::set_app_hooks(previous);
}

}  // namespace
