// The library's crash handling. When a fault or an uncaught exception ends the
// program (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT), the handler
// writes two diagnostics before the process ends the way the signal ends it:
//
//  - the call stack of the faulting thread into the log, on the unnamed info
//    channel ("CallStack:" and one line a frame, see crash_handler_call_stack.h),
//    written by the crash watchdog thread within the walk's 5000 ms limit;
//  - a dump file "<module>.dmp" beside the program (the previous one kept as
//    "<module>.prev.dmp"), in the small format below.
//
// The handler runs on an alternate signal stack and does only async-signal-
// safe work: it copies the fault's record, wakes the watchdog and waits for
// it (bounded), and writes the dump with plain system calls to paths fixed at
// installation. Nothing is shown; the handler never calls the handler it
// replaced (the framework's crash report).
//
// Order with the framework's crash report: this handler must be the one in
// force. It installs itself at static initialisation and again whenever
// install_maker_exception_filter is called; the application calls it once at
// start-up, after every static initialiser has run, which puts it back on top
// whatever order the libraries' initialisers ran in.
//
// Dump format (little-endian, field by field):
//   char[8]  "TVKDUMP1"
//   u32      signal number          i32 signal code
//   u64      fault address          u32 process id     u32 thread id
//   u32      register count N, then N × u64: the general registers of the
//            processor context, in the kernel's order (x86-64: r8 … rip,
//            flags, cs/gs/fs, err, trapno, oldmask, cr2)
//   memory map: chunks of u32 length + bytes, ended by a chunk of length 0
//            (the text of /proc/self/maps)
//   u64      stack pointer, u32 length L, L bytes: the raw stack from the
//            stack pointer (at most 64 KiB, never past its mapping)
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// Installs maker_exception_filter for the fatal signals where another handler
// is in force (keeping the replaced one, which is never called), gives the
// calling thread an alternate signal stack when it has none, and starts the
// crash watchdog (again in a forked child). Safe to call any number of times
// from any thread. True when the handler is in force for every signal.
bool install_maker_exception_filter();

// Whether maker_exception_filter is the handler in force for every signal.
bool maker_exception_filter_in_force();

// The signal handler itself.
void maker_exception_filter(int signal, siginfo_t* info, void* context);

// The program file's name without folder and extension; empty when the
// program's path cannot be obtained.
std::string module_base_name();
// The same rule on a given path: cut at the last ".", "\" or "/" when that is
// a ".", then everything up to the last "\" or "/" removed.
std::string module_base_name(std::string_view program_path);

// The dump's path: by default the program's folder, module_base_name() and
// ".dmp" ("minidump.dmp" when the name is unknown). A dump that cannot be
// made there goes to the temporary folder under the same name.
void set_crash_dump_path(const std::string& narrow_path);
std::string crash_dump_path();

// Runs the crash handling at once and ends the process, as the "-crash"
// option asks (the application passes it to Kiln::set_crash_handler).
[[noreturn]] void crash_now();

// A dump file read back.
struct CrashDump {
    std::uint32_t signal = 0;
    std::int32_t code = 0;
    std::uint64_t fault_address = 0;
    std::uint32_t process_id = 0;
    std::uint32_t thread_id = 0;
    std::vector<std::uint64_t> registers;
    std::string memory_map;
    std::uint64_t stack_pointer = 0;
    std::vector<std::uint8_t> stack;
};

// Reads a dump; false with a reason in `error` when the file cannot be read
// or is not a complete dump. Every length is checked against what the file
// still holds.
bool read_crash_dump(const std::string& narrow_path, CrashDump& out, std::string* error = nullptr);

}  // namespace tovik
