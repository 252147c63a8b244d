// The crash handler and the report text. Everything reachable from the
// signal handler in this file uses only async-signal-safe calls (open, read,
// pread, write, close, uname, sigaction, _Fork, waitpid) on preallocated
// buffers; the stack walk's backtrace is loaded before the first fault.
#include "framework/foundation/crash_report.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "framework/foundation/app_hooks.h"
#include "platform/memory_maps.h"
#include "platform/threads.h"

namespace Kiln {

// The report process (crash_report_process.cpp).
[[noreturn]] void run_crash_report_process(const char* report, std::size_t report_size, const char* title,
                                           std::size_t title_size);

namespace {

struct NamedCode {
    std::uint32_t code;
    const char* name;
};

// Searched in order by crash_exception_name. Code 0 is a genuine entry, so it cannot serve as a
// mark for "no code".
constexpr NamedCode exception_names[] = {
    {0x40000005, "Segment Notification"},   {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},            {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},       {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},                {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},   {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},       {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},              {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"}, {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},  {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},         {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"}, {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},      {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"}, {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"}, {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// g_previous is indexed in parallel with this list: entry i holds the action that signal i had
// before the install.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr int signal_count = sizeof crash_signals / sizeof crash_signals[0];

struct sigaction g_previous[signal_count];
std::atomic<bool> g_installed{false};
// 0 while no report is being made. The first faulting thread puts its id here and it is never
// reset, so one process makes at most one report.
std::atomic<pid_t> g_reporting_thread{0};
bool g_unwinder_ready = false;

// The handler's own stack, so that a stack overflow can still be reported.
alignas(16) char g_alternate_stack[256 * 1024];

// Preallocated working storage of the handler.
char g_maps[1 << 20];
// Set at the start of build_crash_report. The address lookups and the writable-memory checks see
// only this snapshot, so they find nothing before it is taken.
std::size_t g_maps_size = 0;
CrashText g_report, g_title;
// Scratch space that each add_logical_address call overwrites; a path found here must be used
// before the next address is looked up.
char g_module_path[4096];

// The watchdog: a thread started with the handler that quiets the
// application (music off, window hidden) when the handler wakes it. Those
// calls take the locks of the sound and the display, which the faulting
// thread may hold, so they cannot run in the handler; the handler waits for
// the watchdog only a little while.
int g_wake_pipe[2] = {-1, -1};
// Carries one byte back once the application has been quieted, which ends the handler's wait
// early.
int g_done_pipe[2] = {-1, -1};
constexpr int watchdog_wait_ms = 2000;

// Sleeps in the read until the handler writes a byte, serves that one request and ends.
void watchdog_body() {
    char byte = 0;
    ssize_t n;
    while ((n = ::read(g_wake_pipe[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) return;
    if (AppHooks* app = app_hooks()) app->prepare_for_crash();
    // Sent even when there is no application, so that the handler does not sit out its whole wait
    // for nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_done_pipe[1], &byte, 1);
}

// A write end of -1 in g_wake_pipe is the sign that there is no watchdog. Each failure below ends
// in that state, and the crash handler then carries on without one.
void start_watchdog() {
    if (::pipe2(g_wake_pipe, O_CLOEXEC) != 0) return;
    if (::pipe2(g_done_pipe, O_CLOEXEC) != 0) {
        ::close(g_wake_pipe[0]);
        ::close(g_wake_pipe[1]);
        g_wake_pipe[0] = g_wake_pipe[1] = -1;
        return;
    }
    try {
        // Detached because nobody joins it: it normally stays blocked until the process ends, and
        // destroying a joinable std::thread would terminate the program.
        std::thread(watchdog_body).detach();
    } catch (const std::system_error&) {
        ::close(g_wake_pipe[1]);
        g_wake_pipe[1] = -1;
    }
}

void wake_watchdog() {
    // Without a watchdog there is nobody to answer, and polling would only waste the full wait.
    if (g_wake_pipe[1] < 0) return;
    const char byte = 1;
    if (::write(g_wake_pipe[1], &byte, 1) != 1) return;
    pollfd done{g_done_pipe[0], POLLIN, 0};
    // A timeout makes poll answer 0, which also leaves the loop, so a watchdog stuck on a lock
    // delays the report but does not stop it. Only an interrupted poll is started again.
    while (::poll(&done, 1, watchdog_wait_ms) < 0 && errno == EINTR) {
    }
}

// A fault this close below the stack pointer is the stack running out.
constexpr std::uintptr_t stack_overflow_reach = 64 * 1024;

// --- Module and logical address ---

bool read_exact(int fd, void* out, std::size_t size, std::uint64_t offset) {
    // pread may deliver fewer bytes than asked for, so the rest is requested again. The end of the
    // file counts as failure, and the descriptor's own position is not moved, so headers can be
    // read in any order.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The module file of an address and the ELF section (numbered from 1) and
// offset within it; false when the address lies in no section of a file.
bool module_and_logical_address(std::uintptr_t address, char* module, std::size_t module_size, std::uint32_t& section,
                                std::uint64_t& offset) {
    // The outputs get usable values first, because both callers ignore the result and print
    // whatever is here. An address of 0x1234 in no mapping comes out as section 0, offset 0x1234
    // and an empty module name.
    module[0] = '\0';
    section = 0;
    offset = address;
    platform::MemoryRegion region;
    if (!platform::find_memory_region(g_maps, g_maps_size, address, region)) return false;
    // Anonymous memory has no path and entries such as [stack] do not start with a slash, so
    // neither is taken for a file. The length test leaves room for the terminating NUL.
    if (region.path_length == 0 || region.path[0] != '/' || region.path_length >= module_size) return false;
    std::memcpy(module, region.path, region.path_length);
    module[region.path_length] = '\0';

    // The module's load address: its mapping of file offset 0.
    std::uintptr_t base = 0;
    bool have_base = false;
    std::size_t pos = 0;
    platform::MemoryRegion other;
    while (platform::next_memory_region(g_maps, g_maps_size, pos, other)) {
        // A module is usually mapped in several pieces, and code often lies in one with a non-zero
        // file offset. The piece with offset 0 and the same path gives the start of the whole
        // module.
        if (other.offset == 0 && other.path_length == region.path_length &&
            std::memcmp(other.path, region.path, region.path_length) == 0) {
            base = other.start;
            have_base = true;
            break;
        }
    }
    if (!have_base) return false;

    const int fd = ::open(module, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool found = false;
    Elf64_Ehdr header;
    // The entry sizes are checked because the loops below step through both tables by the size of
    // these structures.
    if (read_exact(fd, &header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr) &&
        header.e_phentsize == sizeof(Elf64_Phdr)) {
        // Addresses in the file are relative to the first loaded segment.
        std::uint64_t first_load = 0;
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr program;
            if (!read_exact(fd, &program, sizeof program, header.e_phoff + i * sizeof program)) break;
            if (program.p_type == PT_LOAD) {
                const std::uint64_t align = program.p_align > 1 ? program.p_align : 1;
                // Rounded down to the segment's alignment, since mappings start on such a boundary
                // while p_vaddr need not.
                first_load = program.p_vaddr & ~(align - 1);
                break;
            }
        }
        // For a program linked at 0x400000 and mapped there, address 0x401010 gives 0x401010 -
        // 0x400000 + 0x400000 = 0x401010; in a section starting at 0x401000 that is offset 0x10.
        // For a library whose first segment is at 0, the result is simply the distance from the
        // base.
        const std::uint64_t relative = address - base + first_load;
        // Starts at 1 because ELF reserves section header 0 as a null entry, which also lets
        // section 0 stand for "none found".
        for (unsigned i = 1; i < header.e_shnum && !found; ++i) {
            Elf64_Shdr s;
            if (!read_exact(fd, &s, sizeof s, header.e_shoff + i * sizeof s)) break;
            // Sections that are not loaded normally have address 0 and would wrongly match small
            // addresses, so only allocated ones are considered.
            if ((s.sh_flags & SHF_ALLOC) && relative >= s.sh_addr && relative < s.sh_addr + s.sh_size) {
                section = i;
                offset = relative - s.sh_addr;
                found = true;
            }
        }
    }
    ::close(fd);
    return found;
}

// Both kinds of slash separate. A path without any is returned whole, and one ending in a slash
// gives an empty name.
const char* file_name_of_path(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// "SSSS:OOOOOOOO module" of an address.
void add_logical_address(CrashText& text, std::uintptr_t address) {
    std::uint32_t section = 0;
    std::uint64_t offset = 0;
    module_and_logical_address(address, g_module_path, sizeof g_module_path, section, offset);
    text.add_hex(section, 4);
    text.add_char(':');
    text.add_hex(offset, 8);
    text.add_char(' ');
    text.add(file_name_of_path(g_module_path));
    text.add("\r\n");
}

// --- Stack walks ---

// The unwinder's walk, from the faulting frame on; false when it cannot
// find that frame.
bool walk_stack_with_unwinder(const CrashContext& context, CrashText& text) {
    if (!g_unwinder_ready) return false;
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    int first = 0;
    while (first < count && reinterpret_cast<std::uintptr_t>(frames[first]) != context.rip) ++first;
    // The walk starts inside the handler, so its own frames come first and are skipped up to the
    // faulting instruction. Giving up here, before any text is added, lets the frame-pointer walk
    // start on an unchanged report.
    if (first >= count) return false;
    for (int i = first; i < count; ++i) {
        const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
        text.add_hex(pc, 8);
        text.add("  ");
        add_logical_address(text, pc);
    }
    return true;
}

// Whether [address, address + size) lies in one writable mapping.
bool writable(std::uintptr_t address, std::size_t size) {
    // A range that runs from one mapping into the next is refused, even if both are writable.
    platform::MemoryRegion region;
    return platform::find_memory_region(g_maps, g_maps_size, address, region) && region.writable &&
           address + size <= region.end;
}

// The frame-pointer walk: each frame holds the caller's frame and the return
// address. The chain is followed only while it stays in writable memory and
// runs upwards.
void walk_stack_frames(const CrashContext& context, CrashText& text) {
    std::uintptr_t pc = context.rip;
    std::uintptr_t frame = context.rbp;
    // The depth limit bounds the length of the report when the chain is very long or is garbage
    // that happens to run upwards.
    for (int depth = 0; depth < 256; ++depth) {
        text.add_hex(pc, 8);
        text.add("  ");
        text.add_hex(frame, 8);
        text.add("  ");
        add_logical_address(text, pc);
        // The frame is checked before it is dereferenced, because a damaged or reused RBP would
        // otherwise fault inside the handler.
        if (frame % sizeof(void*) != 0 || !writable(frame, 2 * sizeof(void*))) break;
        const auto* words = reinterpret_cast<const std::uintptr_t*>(frame);
        const std::uintptr_t next = words[0];
        pc = words[1];
        // Requiring a strictly higher address rules out loops, such as a frame that points to
        // itself. When the link is refused, the return address just read is not printed either.
        if (next % sizeof(void*) != 0 || next <= frame || !writable(next, 2 * sizeof(void*))) break;
        frame = next;
    }
}

void add_system_info(CrashText& text) {
    struct utsname name;
    text.add("System Ver: ");
    if (::uname(&name) == 0) {
        text.add(name.sysname);
        text.add(" ");
        text.add(name.release);
        text.add(" Build ");
        text.add(name.version);
        text.add(" ");
        text.add(name.machine);
    }
    text.add("\r\n");
}

void add_register(CrashText& text, const char* name, std::uint64_t value, int digits, const char* after) {
    text.add(name);
    text.add_char(':');
    text.add_hex(value, digits);
    text.add(after);
}

CrashContext context_of(int signal, const siginfo_t* info, const void* machine) {
    CrashContext c;
    c.thread_id = platform::GetCurrentThreadId();
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(machine);
    const greg_t* r = uc->uc_mcontext.gregs;
    c.rax = r[REG_RAX], c.rbx = r[REG_RBX], c.rcx = r[REG_RCX], c.rdx = r[REG_RDX];
    c.rsi = r[REG_RSI], c.rdi = r[REG_RDI];
    c.r8 = r[REG_R8], c.r9 = r[REG_R9], c.r10 = r[REG_R10], c.r11 = r[REG_R11];
    c.r12 = r[REG_R12], c.r13 = r[REG_R13], c.r14 = r[REG_R14], c.r15 = r[REG_R15];
    c.rip = r[REG_RIP], c.rsp = r[REG_RSP], c.rbp = r[REG_RBP];
    const auto segments = static_cast<std::uint64_t>(r[REG_CSGSFS]);
    // The four selectors are packed 16 bits apiece, in the order CS, GS, FS, SS from the bottom.
    // 0x002B000000000033 gives CS 0x33, GS 0, FS 0 and SS 0x2B.
    c.cs = segments & 0xFFFF, c.gs = (segments >> 16) & 0xFFFF, c.fs = (segments >> 32) & 0xFFFF;
    c.ss = (segments >> 48) & 0xFFFF;
    c.flags = static_cast<std::uint32_t>(r[REG_EFL]);
#else
    (void)machine;
#endif
    // The reported address is that of the faulting instruction. The data address in si_addr is
    // used only to choose the code.
    c.address = c.rip;
    c.code = crash_code_for_signal(signal, info ? info->si_code : 0,
                                   info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0, c.rsp);
    return c;
}

void framework_crash_handler(int signal, siginfo_t* info, void* machine) {
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t reporter = 0;
    // When the exchange fails, `reporter` receives the id already stored, which tells a second
    // fault on this thread from a fault on another one.
    if (!g_reporting_thread.compare_exchange_strong(reporter, self)) {
        if (reporter != self) {
            // Another thread is making the report and will end the process.
            for (;;) ::pause();
        }
        // A fault in the handler itself: no second report, the default
        // action ends us.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const CrashContext context = context_of(signal, info, machine);
    wake_watchdog();
    build_crash_report(context, g_report, g_title);
    // Written before the fork, so the text is already on disk if the child fails or cannot be
    // started.
    write_crash_text_file(g_report.view());

    // The rest runs in a child, where a fault or a lock held by a thread of
    // ours costs only the child.
    const pid_t child = ::_Fork();
    if (child == 0) run_crash_report_process(g_report.data(), g_report.size(), g_title.data(), g_title.size());
    // The process stays alive until its child has finished with the report. A failed fork gives -1
    // and goes straight to the ending.
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // The default action ends the process: a fault happens again on return,
    // a signal that was sent is sent again.
    ::signal(signal, SIG_DFL);
    // Codes of 0 or less mark signals sent by a process, as with kill or raise; returning would
    // not bring those back, so they are raised again. The signal is blocked while its own handler
    // runs, so the raise takes effect on return.
    if (!info || info->si_code <= 0 || signal == SIGABRT) ::raise(signal);
}

void restore_at_exit() { restore_previous_crash_filter(); }

}  // namespace

// The null answer for an unlisted code makes build_crash_report choose its "Unknown exception"
// wording.
const char* crash_exception_name(std::uint32_t code) {
    for (const auto& entry : exception_names)
        if (entry.code == code) return entry.name;
    return nullptr;
}

std::uint32_t crash_code_for_signal(int signal, int code, std::uintptr_t fault_address, std::uintptr_t stack_pointer) {
    switch (signal) {
        case SIGSEGV:
            // The window is less than 64 KB on either side of the stack pointer. With the pointer
            // at 0x7FFD00010000, a fault at 0x7FFD0000FFF8 counts as stack overflow, while one at
            // address 0 is an access violation. Both tests add instead of subtracting, since an
            // unsigned subtraction from a small address would wrap.
            if (fault_address < stack_pointer + stack_overflow_reach && fault_address + stack_overflow_reach > stack_pointer)
                return 0xC00000FD;
            return crash_access_violation;
        case SIGBUS: return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
        case SIGILL: return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return 0xC0000094;
                case FPE_INTOVF: return 0xC0000095;
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                case FPE_FLTRES: return 0xC000008F;
                case FPE_FLTSUB: return 0xC000008C;
                default: return 0xC0000090;
            }
        case SIGTRAP: return code == TRAP_TRACE ? 0x80000004 : 0x80000003;
        case SIGINT: return 0xC000013A;
        // Of the signals in crash_signals, only SIGABRT reaches this case.
        default: return crash_fatal_app_exit;
    }
}

void CrashText::add(const char* text) { add(text, std::strlen(text)); }

void CrashText::add(const char* text, std::size_t length) {
    // One byte is always kept back for the terminating NUL. Text that does not fit is cut without
    // notice, so a full report simply stops growing.
    const std::size_t room = capacity - 1 - m_size;
    if (length > room) length = room;
    std::memcpy(m_text + m_size, text, length);
    m_size += length;
    m_text[m_size] = '\0';
}

void CrashText::add_char(char c) { add(&c, 1); }

// Digits are produced from the lowest up and then reversed. `digits` is a minimum, not a limit:
// 0x12 with 4 gives 0012, while a nine-digit value with 8 keeps all nine. The do loop makes 0
// print as one digit.
void CrashText::add_hex(std::uint64_t value, int digits, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char out[16];
    int n = 0;
    do {
        out[n++] = set[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 16);
    while (n < digits && n < 16) out[n++] = '0';
    char forward[16];
    for (int i = 0; i < n; ++i) forward[i] = out[n - 1 - i];
    add(forward, static_cast<std::size_t>(n));
}

void CrashText::add_decimal(std::int64_t value) {
    char out[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude
    // 9223372036854775808 does not fit the signed type. That needs 19 digits and a sign, so 24
    // characters suffice.
    std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        out[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) out[n++] = '-';
    char forward[24];
    for (int i = 0; i < n; ++i) forward[i] = out[n - 1 - i];
    add(forward, static_cast<std::size_t>(n));
}

void build_crash_report(const CrashContext& context, CrashText& report, CrashText& title) {
    // This comes first because the module lookup and both stack walks below depend on the
    // snapshot.
    g_maps_size = platform::read_memory_maps(g_maps, sizeof g_maps);
    report.clear();
    title.clear();

    if (const char* name = crash_exception_name(context.code)) {
        report.add("Exception: ");
        report.add(name);
        report.add(" (code 0x");
    } else {
        report.add("Unknown exception: (code 0x");
    }
    report.add_hex(context.code, 1, false);
    report.add(") at address ");
    report.add_hex(context.address, 8);
    report.add(" in thread ");
    report.add_hex(context.thread_id, 1);
    report.add("\r\n");

    std::uint32_t section = 0;
    std::uint64_t offset = 0;
    module_and_logical_address(context.address, g_module_path, sizeof g_module_path, section, offset);
    report.add("Module: ");
    // The name is copied into the report now, since the stack walk below reuses g_module_path for
    // its own addresses.
    report.add(file_name_of_path(g_module_path));
    report.add("\r\nLogical Address: ");
    report.add_hex(section, 4);
    report.add_char(':');
    report.add_hex(offset, 8);
    report.add("\r\n\r\n");
    // Section 20 with offset 0x1230 gives the title "Exception at 0014:00001230".
    title.add("Exception at ");
    title.add_hex(section, 4);
    title.add_char(':');
    title.add_hex(offset, 8);

    const std::size_t before_stack = report.size();
    // The frame-pointer walk is the fallback when the unwinder cannot find the faulting frame. The
    // size comparison also covers a walk that claimed success but added nothing.
    if (!walk_stack_with_unwinder(context, report) || report.size() == before_stack) walk_stack_frames(context, report);
    report.add("\r\n");

    add_register(report, "RAX", context.rax, 16, " ");
    add_register(report, "RBX", context.rbx, 16, " ");
    add_register(report, "RCX", context.rcx, 16, "\r\n");
    add_register(report, "RDX", context.rdx, 16, " ");
    add_register(report, "RSI", context.rsi, 16, " ");
    add_register(report, "RDI", context.rdi, 16, "\r\n");
    add_register(report, "R8", context.r8, 16, " ");
    add_register(report, "R9", context.r9, 16, " ");
    add_register(report, "R10", context.r10, 16, " ");
    add_register(report, "R11", context.r11, 16, "\r\n");
    add_register(report, "R12", context.r12, 16, " ");
    add_register(report, "R13", context.r13, 16, " ");
    add_register(report, "R14", context.r14, 16, " ");
    add_register(report, "R15", context.r15, 16, "\r\n");
    add_register(report, "RIP", context.rip, 16, " ");
    add_register(report, "RSP", context.rsp, 16, "  ");
    add_register(report, "RBP", context.rbp, 16, "\r\n");
    add_register(report, "CS", context.cs, 4, " ");
    add_register(report, "SS", context.ss, 4, " ");
    add_register(report, "FS", context.fs, 4, " ");
    add_register(report, "GS", context.gs, 4, "\r\n");
    add_register(report, "Flags", context.flags, 8, "\r\n\r\n");

    add_system_info(report);
}

bool write_crash_text_file(std::string_view report) {
    // The path is relative, so the file lands in the current working directory and replaces the
    // one from an earlier crash.
    const int fd = ::open("crash.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < report.size()) {
        const ssize_t n = ::write(fd, report.data() + done, report.size() - done);
        // An interrupted write has stored nothing and is repeated; a short write continues from
        // `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // close stands first in the expression so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}

bool install_framework_crash_filter() {
    // The exchange lets only the first caller through; later calls answer true without registering
    // anything again.
    if (g_installed.exchange(true)) return true;
    // The unwinder loads its library on first use; that must not happen
    // inside the handler.
    void* warm[2];
    g_unwinder_ready = ::backtrace(warm, 2) > 0;

    // Started before the signal actions are set, because the handler itself must not create
    // threads and relies on the pipes being ready.
    start_watchdog();

    stack_t alternate{};
    // An alternate stack belongs to the thread that registers it, here the one calling this
    // function.
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = sizeof g_alternate_stack;
    ::sigaltstack(&alternate, nullptr);

    struct sigaction action{};
    action.sa_sigaction = framework_crash_handler;
    // SA_SIGINFO selects the three-argument handler, which needs the fault details and registers,
    // and framework_crash_filter_in_force looks for it. SA_ONSTACK is what moves the handler to
    // the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask, a different crash signal raised inside the handler is still delivered
    // and reaches its check for a second fault.
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // A signal that cannot be hooked makes the result false, but the remaining ones are still
    // tried.
    for (int i = 0; i < signal_count; ++i)
        if (::sigaction(crash_signals[i], &action, &g_previous[i]) != 0) ok = false;
    std::atexit(restore_at_exit);
    return ok;
}

void restore_previous_crash_filter() {
    if (!g_installed) return;
    // Only signals still pointing at this handler are put back, so an action that someone else
    // installed later is left alone.
    for (int i = 0; i < signal_count; ++i)
        if (framework_crash_filter_in_force(crash_signals[i])) ::sigaction(crash_signals[i], &g_previous[i], nullptr);
}

bool framework_crash_filter_in_force(int signal) {
    struct sigaction current{};
    // A null new action makes sigaction a pure query that changes nothing.
    if (::sigaction(signal, nullptr, &current) != 0) return false;
    // The flag is tested first because sa_handler and sa_sigaction may share storage; the second
    // is meaningful only with SA_SIGINFO set.
    return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == framework_crash_handler;
}

}  // namespace Kiln
