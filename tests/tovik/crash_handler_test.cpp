/*
 * Checks the crash handler in three layers: the text of single call stack lines, a whole stack
 * walk with its frame limit and timeout, and real crashes. The walk tests put a ManualClock in
 * force, so time moves only when a test moves it. Each real crash happens in a forked child,
 * because the signal ends the process; the parent reads the exit status and then the log and dump
 * the child left in a temporary folder. Handlers and the log channel are state of the whole
 * process, so the child sets them up after the fork and the test runner keeps its own. The last
 * test feeds damaged files to the dump reader.
 */
#include "tovik/crash_handler.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/support/test_support.h"
#include "tovik/crash_handler_call_stack.h"
#include "tovik/log_file.h"

namespace {

// The name is what follows the last separator of either kind, less its last extension. So
// "data.tar.gz" loses only ".gz", the dot in the folder "my.game" does not count, and a path
// ending in a separator gives an empty name.
TEST(CrashHandlerTest, ModuleBaseName) {
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"/opt/game/amber.exe", "amber"},
        {"C:\\Games\\Amber\\Amber.EXE", "Amber"},
        {"/opt/my.game/amber", "amber"},
        {"amber", "amber"},
        {"/opt/game/data.tar.gz", "data.tar"},
        {"/opt/game/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tovik::module_base_name(c.path), c.base) << c.path;
}

// Without a symbol the line shows the address in upper case hex, padded to 8 digits but not cut to
// them: 0x7f0012345678 keeps its 12. A mangled name brings its own parameter list, while a plain
// one, or one that does not demangle, gets "()" added.
TEST(CrashHandlerTest, FrameLines) {
    struct Case {
        std::uint64_t pc;
        const char* symbol;
        const char* line;
    } cases[] = {
        {0x1234, nullptr, "0x00001234();\n"},
        {0x7f0012345678ull, nullptr, "0x7F0012345678();\n"},
        {0x1234, "_ZN5tovik4File4openEPKci", "tovik::File::open(char const*, int);\n"},
        {0x1234, "main", "main();\n"},
        {0x1234, "_Znot_a_valid_name", "_Znot_a_valid_name();\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(tovik::call_stack_frame_line(c.pc, c.symbol), c.line) << c.line;
}

// Needs a frame of its own, since a test looks for this function's name in the text it returns;
// inlined, it would have no such frame.
[[gnu::noinline]] std::string walk_from_named_frame_for_test() {
    platform::ManualClock clock;  // never moves: the walk cannot time out
    platform::ScopedClock use(clock);
    std::ostringstream out;
    tovik::CallStack().write_with_timeout(out);
    return out.str();
}

// A start depth of 600 makes 601 nested calls of this function, more than the frame limit before
// any other frame is counted.
[[gnu::noinline]] std::string walk_at_depth_for_test(int depth) {
    if (depth > 0) {
        std::string text = walk_at_depth_for_test(depth - 1);
        asm volatile("" ::: "memory");  // keeps the recursion a real call
        return text;
    }
    return walk_from_named_frame_for_test();
}

TEST(CallStackTest, WalkWritesTheCallersFramesByName) {
    const std::string text = walk_from_named_frame_for_test();
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("\nCallStack:\n\n", 0), 0u) << text;
    // clang's names of functions returning a string carry the ABI tag.
    EXPECT_TRUE(text.find("walk_from_named_frame_for_test();\n") != std::string::npos ||
                text.find("walk_from_named_frame_for_test[abi:cxx11]();\n") != std::string::npos)
        << text;
    EXPECT_NE(text.find("CallStackTest_WalkWritesTheCallersFramesByName_Test::TestBody();\n"), std::string::npos)
        << text;
    // A walk that ran to its end closes with a blank line after the last frame; one that was cut
    // off would end with the timeout line.
    EXPECT_EQ(text.substr(text.size() - 3), ";\n\n");
}

TEST(CallStackTest, DeepStackStopsAt512Frames) {
    const std::string text = walk_at_depth_for_test(600);
    std::size_t frames = 0;
    // Each frame line ends in ";\n" and the heading has no semicolon, so the matches count frames.
    // The closing blank line adds a newline but no further match.
    for (std::size_t at = text.find(";\n"); at != std::string::npos; at = text.find(";\n", at + 1)) ++frames;
    EXPECT_EQ(frames, static_cast<std::size_t>(tovik::CallStack::max_frames));
}

TEST(CallStackTest, HungWalkIsCutOffWithTheTimeoutLine) {
    platform::ManualClock clock;
    platform::ScopedClock use(clock);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> finished;
    std::future<void> walker_finished = finished.get_future();

    tovik::CallStack stack;
    // Stands in for the real walk and hangs halfway. It takes its own copy of the shared future
    // but refers to the clock, the promise and the other locals of the test, so the test may not
    // return before it has finished.
    stack.set_walker([&, released](const ucontext_t&, bool, const tovik::CallStack::Emit& emit) {
        emit("first_frame();\n");
        // Uses up the whole time limit at once, so the test need not wait for real seconds.
        clock.advance_ms(tovik::CallStack::timeout_ms);
        // Holds the walk here until the test has compared the cut output, so the late frame cannot
        // come too early.
        released.wait();
        emit("late_frame();\n");
        finished.set_value();
    });
    std::ostringstream out;
    stack.write_with_timeout(out);
    // The frame emitted before the cut stays in the output, and the timeout line follows it after
    // a blank line.
    const std::string expected =
        "\nCallStack:\n\nfirst_frame();\n\nCallStack - log timeout error ( 5000 ms )\n";
    EXPECT_EQ(out.str(), expected);

    // The abandoned walk ends later; what it writes then goes nowhere.
    release.set_value();
    // Without this wait the comparison below could run before the late emit, and the walker could
    // still be using locals that are gone.
    walker_finished.wait();
    EXPECT_EQ(out.str(), expected);
}

// --- crashes, each in a forked child ---------------------------------------------------

[[gnu::noinline]] void crash_by_bad_write_for_test() {
    // The crash test expects this same 8 as the dump's fault address. Being volatile, it is read
    // at run time, so the compiler cannot reason from a known bad pointer.
    volatile std::uintptr_t address = 8;  // unmapped in every process
    *reinterpret_cast<volatile int*>(address) = 1;
}

[[gnu::noinline]] void throw_for_test() { throw std::runtime_error("escaped"); }

[[gnu::noinline]] void crash_by_uncaught_exception_for_test() noexcept {
    // Escapes every handler (the test runner would catch it elsewhere):
    // leaving a noexcept function ends the program through terminate.
    throw_for_test();
}

// A handler of a lower layer, installed after ours, that must never run.
std::string g_foreign_marker;
void foreign_handler(int) {
    // Had this run, it would show twice: by the marker file, and by a normal exit with 7 where the
    // test expects death by a signal.
    const int fd = ::open(g_foreign_marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
    ::_exit(7);
}

struct CrashCase {
    const char* label;
    // Also compared by address in the test, to pick the cases whose fault address is known.
    void (*crash)();
    // Expected both as the signal that kills the child and as the one recorded in the dump.
    int signal;
    bool foreign_handler_first;  // another handler took over after ours
    const char* frame;           // expected among the logged frames
};

// Returns the raw waitpid status. The child never returns from here: it dies in the crash or
// leaves through _exit, so it cannot go on to run the remaining tests as a second runner.
int run_crash_in_child(const CrashCase& c, const kiln_test::TempDir& dir) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The child: log into the private folder, dump there, crash.
        static tovik::LogFileBuf buffer;
        static tovik::LogStream stream(&buffer);
        buffer.set_file(dir.file("game.log"), std::ios_base::out | std::ios_base::trunc);
        tovik::unnamed_info_channel().set_stream(&stream);
        // std::endl flushes the line before the crash; the test expects to find it in the log
        // ahead of the call stack.
        tovik::unnamed_info_channel().begin() << "level started" << std::endl;
        tovik::set_crash_dump_path(dir.file("game.dmp"));
        // The foreign handler goes in before the install below, so the install has to displace it
        // for the case to pass.
        if (c.foreign_handler_first) {
            g_foreign_marker = dir.file("foreign_handler_ran");
            std::signal(c.signal, &foreign_handler);
        }
        tovik::install_maker_exception_filter();
        // A crash function that returned would lead to exit code 3, which the test tells apart
        // from death by a signal.
        c.crash();
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(CrashHandlerTest, CrashLeavesCallStackInTheLogAndADump) {
#if KILN_TEST_UNDER_ASAN
    // Under AddressSanitizer the unwinder in a crashed, forked child can stall
    // on the sanitizer's own locks; the plain build runs this test.
    GTEST_SKIP() << "not run under AddressSanitizer";
#endif
    const CrashCase cases[] = {
        {"bad write", &crash_by_bad_write_for_test, SIGSEGV, false, "crash_by_bad_write_for_test();"},
        {"uncaught exception", &crash_by_uncaught_exception_for_test, SIGABRT, false,
         "crash_by_uncaught_exception_for_test();"},
        {"after a foreign handler", &crash_by_bad_write_for_test, SIGSEGV, true, "crash_by_bad_write_for_test();"},
        {"crash at once (-crash)", [] { tovik::crash_now(); }, SIGSEGV, false, "tovik::crash_now();"},
    };
    for (const CrashCase& c : cases) {
        // A fresh folder for each case, so no log, dump or marker of one case can satisfy the
        // next.
        kiln_test::TempDir dir;
        // A dump of an earlier crash is kept as ".prev".
        kiln_test::write_file(dir.file("game.dmp"), "previous dump");

        const int status = run_crash_in_child(c, dir);
        // Rules out the normal exits 3 and 7; the handler must still let the signal end the
        // process once log and dump are written.
        ASSERT_TRUE(WIFSIGNALED(status)) << c.label << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.label;
        EXPECT_FALSE(platform::path_exists(dir.file("foreign_handler_ran"))) << c.label;

        const std::string log = kiln_test::read_file(dir.file("game.log"));
        EXPECT_NE(log.find("level started\n"), std::string::npos) << c.label << log;
        EXPECT_NE(log.find("CallStack:"), std::string::npos) << c.label << log;
        EXPECT_NE(log.find(c.frame), std::string::npos) << c.label << log;

        EXPECT_EQ(kiln_test::read_file(dir.file("game.prev.dmp")), "previous dump") << c.label;
        tovik::CrashDump dump;
        std::string error;
        ASSERT_TRUE(tovik::read_crash_dump(dir.file("game.dmp"), dump, &error)) << c.label << ": " << error;
        EXPECT_EQ(dump.signal, static_cast<std::uint32_t>(c.signal)) << c.label;
        // Only the bad write has an address chosen by the test. SEGV_MAPERR means that nothing was
        // mapped there, as opposed to a mapping without the needed access.
        if (c.crash == &crash_by_bad_write_for_test) {
            EXPECT_EQ(dump.fault_address, 8u) << c.label;
            EXPECT_EQ(dump.code, SEGV_MAPERR) << c.label;
        }
        EXPECT_EQ(dump.registers.size(), 23u) << c.label;
        // Linux labels the main thread's stack this way in a process's memory map.
        EXPECT_NE(dump.memory_map.find("[stack]"), std::string::npos) << c.label;
        EXPECT_FALSE(dump.stack.empty()) << c.label;
    }
}

// Runs in a child so that the changed handlers do not stay with the test runner. The steps are
// joined by &&, so the first failure skips the rest and gives exit code 1.
TEST(CrashHandlerTest, InstallPutsTheHandlerBackOnTop) {
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = tovik::install_maker_exception_filter() && tovik::maker_exception_filter_in_force();
        std::signal(SIGBUS, &foreign_handler);  // a later library's handler
        // Losing one signal, here SIGBUS, is enough for the filter to count as no longer in force.
        ok = ok && !tovik::maker_exception_filter_in_force();
        ok = ok && tovik::install_maker_exception_filter();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CrashHandlerTest, DamagedDumpIsRefusedWithAReason) {
    kiln_test::TempDir dir;
    std::string header = "TVKDUMP1";
    // Eight bytes of signature and 28 zeros make 36 bytes; the next four are the register count
    // that the last two cases fill in.
    header.append(28, '\0');
    struct Case {
        const char* label;
        // Zeros inside the data need a std::string built with an explicit length, since a plain
        // literal would end at the first one. In the last case the register count is 0 and the
        // chunk claims 0x1000 = 4096 bytes, but only the three of "abc" follow.
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"other file", "PK\3\4 not a dump at all"},
        {"truncated header", "TVKDUMP1\x0b\0\0"},
        {"register count past the end", header + std::string("\xff\xff\xff\x0f", 4)},
        {"memory map chunk past the end", header + std::string(4, '\0') + std::string("\x00\x10\0\0abc", 7)},
    };
    for (const Case& c : cases) {
        kiln_test::write_file(dir.file("bad.dmp"), c.bytes);
        tovik::CrashDump dump;
        std::string error;
        EXPECT_FALSE(tovik::read_crash_dump(dir.file("bad.dmp"), dump, &error)) << c.label;
        // The caller must get a reason along with the refusal, whichever check failed.
        EXPECT_FALSE(error.empty()) << c.label;
    }
}

}  // namespace
