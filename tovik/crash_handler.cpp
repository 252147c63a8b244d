/*
 * Catches fatal signals, has a call stack logged, writes a small binary dump and then lets the
 * signal end the process. Installation prepares what the handler will need: dump paths, an
 * alternate stack, the unwinder and a watchdog thread reached over two pipes. On a crash the
 * handler copies the signal details into static storage, wakes the watchdog, waits a bounded time
 * for its reply and writes the dump itself. Logging runs in the watchdog because streams and
 * exceptions are not async-signal-safe. The reader at the end parses the same layout, so writer
 * and reader must change together.
 */
#include "tovik/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "tovik/crash_handler_call_stack.h"
#include "tovik/log.h"
#include "tovik/path.h"

namespace tovik {

namespace {

// This one list decides which signals are installed, which stay unblocked in the watchdog and
// which are checked afterwards.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr std::size_t path_room = 4096;
constexpr std::size_t alternate_stack_size = 64 * 1024;
constexpr std::size_t dumped_stack_limit = 64 * 1024;
// The watchdog gets the walk's limit and a little for writing the log.
constexpr int watchdog_wait_ms = static_cast<int>(CallStack::timeout_ms) + 2000;

// Everything the handler reads is plain static data, filled before the
// handler is installed or changed only by the handler itself.
struct DumpPaths {
    // An empty string means "not set": the defaults fill only empty paths, and open_dump gives up
    // on one.
    char path[path_room];
    char previous[path_room];
};
DumpPaths g_primary;
DumpPaths g_fallback;

// Zero until the first crash. The crashing thread swaps in its id and nothing resets it, so a
// process handles one crash.
std::atomic<pid_t> g_crashing_thread{0};
// A fork copies this variable but not the thread, so a value other than getpid() tells a child
// that it has no watchdog.
std::atomic<pid_t> g_watchdog_process{0};
std::atomic<int> g_request_fd{-1};  // handler -> watchdog
std::atomic<int> g_reply_fd{-1};    // watchdog -> handler
siginfo_t g_info;
// With g_info, a copy of what the kernel passed in. The watchdog walks the crashed stack from it
// while the crashed thread waits.
ucontext_t g_context;
struct sigaction g_replaced[NSIG];  // kept, never called

// Made on first use because installation already runs during static initialisation, and never
// destroyed, so late calls still find it.
std::mutex& install_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

pid_t current_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// --- paths, made at installation -------------------------------------------------

void copy_text(char* out, std::string_view text) {
    // Longer text is cut to 4095 bytes, which leaves room for the terminator.
    const std::size_t n = text.size() < path_room - 1 ? text.size() : path_room - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// "a/b/game.dmp" -> "a/b/game.prev.dmp".
std::string previous_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/game" becomes "a.b/game.prev".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".prev";
    return path.substr(0, dot) + ".prev" + path.substr(dot);
}

void set_paths(DumpPaths& paths, const std::string& os_path) {
    copy_text(paths.path, os_path);
    copy_text(paths.previous, previous_name(os_path));
}

std::string dump_file_name() {
    const std::string base = module_base_name();
    return (base.empty() ? std::string("minidump") : base) + ".dmp";
}

void set_default_paths_once() {
    if (!g_primary.path[0]) set_paths(g_primary, platform::resolve_path(platform::program_folder() + dump_file_name()));
    if (!g_fallback.path[0]) {
        PathString temp;
        // Without a temporary folder the fallback stays empty and is skipped at crash time.
        if (temp_directory(temp)) set_paths(g_fallback, platform::resolve_path(std::string(temp.view()) + dump_file_name()));
    }
}

// --- the watchdog ----------------------------------------------------------------

void log_call_stack() {
    // An exception leaving the thread's function would end the process through std::terminate,
    // before the reply is sent and the dump written.
    try {
        LogMessage message = unnamed_info_channel().begin();
        if (message) {
            CallStack stack(&g_context, true);
            stack.write_with_timeout(*message.stream());
        }
    } catch (...) {
    }
}

void watchdog_main(int request_fd, int reply_fd) {
    // Signals meant for the process go to other threads.
    sigset_t mask;
    sigfillset(&mask);
    // A fault during the walk must still reach the handler. There this thread parks in pause(),
    // and the crashed thread's wait runs out and goes on to the dump.
    for (int signal : fatal_signals) sigdelset(&mask, signal);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    for (;;) {
        char request = 0;
        const ssize_t got = ::read(request_fd, &request, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return;
        log_call_stack();
        const char done = 'd';
        while (::write(reply_fd, &done, 1) < 0 && errno == EINTR) {
        }
    }
}

void start_watchdog() {
    int request[2];
    int reply[2];
    // If a pipe or the thread cannot be made, g_watchdog_process stays unchanged: a crash still
    // writes its dump, without the log, and a later installation tries again.
    if (::pipe2(request, O_CLOEXEC) != 0) return;
    if (::pipe2(reply, O_CLOEXEC) != 0) {
        ::close(request[0]);
        ::close(request[1]);
        return;
    }
    try {
        // The thread keeps request[0] and reply[1]; the other two ends go to the handler through
        // the globals.
        std::thread(watchdog_main, request[0], reply[1]).detach();
    } catch (...) {
        for (int fd : {request[0], request[1], reply[0], reply[1]}) ::close(fd);
        return;
    }
    g_request_fd = request[1];
    g_reply_fd = reply[0];
    // Set last, so a handler that finds its own process id here also finds both descriptors.
    g_watchdog_process = ::getpid();
}

void ensure_alternate_stack() {
    stack_t current{};
    // An alternate stack belongs to one thread, here the installing one, and one already set is
    // kept. After a stack overflow the handler would have no room to run without it.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    void* memory = ::mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = alternate_stack_size;
    if (::sigaltstack(&stack, nullptr) != 0) ::munmap(memory, alternate_stack_size);  // kept for the thread's life
}

bool is_ours(const struct sigaction& action) {
    // The two handler forms may share storage, so the flag is tested before sa_sigaction is read.
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &maker_exception_filter;
}

// --- inside the handler: async-signal-safe only --------------------------------------

// Little-endian fields through a small buffer, straight to the descriptor.
class DumpWriter {
public:
    explicit DumpWriter(int fd) : m_fd(fd) {}
    // Turns false at the first failed write and stays so. Later writes are then skipped, which
    // lets the caller check once at the end.
    bool ok() const { return m_ok; }

    void u32(std::uint32_t v) { number(v); }
    void u64(std::uint64_t v) { number(v); }
    void bytes(const void* data, std::size_t size) {
        // Buffered fields go out first to keep the file order; the block itself bypasses the
        // buffer.
        flush();
        raw(data, size);
    }
    void flush() {
        raw(m_buffer, m_used);
        m_used = 0;
    }

private:
    template <class T>
    void number(T v) {
        // Lowest byte first on any machine: 0x1234 as a u32 is written as 34 12 00 00.
        for (std::size_t i = 0; i < sizeof v; ++i) byte(static_cast<unsigned char>(v >> (8 * i)));
    }
    void byte(unsigned char b) {
        if (m_used == sizeof m_buffer) flush();
        m_buffer[m_used++] = b;
    }
    void raw(const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (m_ok && size > 0) {
            // The system call itself: a sanitizer's checked write would
            // refuse the raw stack, which holds its poisoned zones.
            const ssize_t n = ::syscall(SYS_write, m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_ok = false;
                break;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    int m_fd;
    bool m_ok = true;
    unsigned char m_buffer[512];
    std::size_t m_used = 0;
};

// Finds the end of the mapping that holds `address` in the text of the
// memory map, fed in pieces.
class MapScan {
public:
    explicit MapScan(std::uint64_t address) : m_address(address) {}
    std::uint64_t region_end() const { return m_region_end; }

    // Field 0 is the start address, 1 the end and 2 the rest of the line. The state lives in
    // members, so a number split between two pieces carries on. For address 8000 and the line
    // "7f00-8f00 rw-p", the space after 8f00 triggers the test 7f00 <= 8000 < 8f00, and region_end
    // becomes 8f00.
    void feed(const char* text, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = text[i];
            if (c == '\n') {
                m_field = 0;
                m_start = m_end = 0;
                continue;
            }
            const int digit = hex_digit(c);
            if (m_field == 0) {
                if (digit >= 0) m_start = m_start * 16 + static_cast<unsigned>(digit);
                else m_field = c == '-' ? 1 : 2;
            } else if (m_field == 1) {
                if (digit >= 0) {
                    m_end = m_end * 16 + static_cast<unsigned>(digit);
                } else {
                    if (m_address >= m_start && m_address < m_end) m_region_end = m_end;
                    m_field = 2;
                }
            }
        }
    }

private:
    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::uint64_t m_address;
    std::uint64_t m_region_end = 0;
    std::uint64_t m_start = 0;
    std::uint64_t m_end = 0;
    int m_field = 0;
};

int open_dump(const DumpPaths& paths) {
    if (!paths.path[0]) return -1;
    // An existing dump is kept as ".prev" (replacing an older one); one that
    // cannot be kept is not overwritten.
    if (::access(paths.path, F_OK) == 0 && ::rename(paths.path, paths.previous) != 0) return -1;
    return ::open(paths.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool write_minidump_file(int fd) {
    DumpWriter out(fd);
    const char magic[8] = {'T', 'V', 'K', 'D', 'U', 'M', 'P', '1'};
    out.bytes(magic, sizeof magic);
    out.u32(static_cast<std::uint32_t>(g_info.si_signo));
    out.u32(static_cast<std::uint32_t>(g_info.si_code));
    out.u64(reinterpret_cast<std::uintptr_t>(g_info.si_addr));
    out.u32(static_cast<std::uint32_t>(::getpid()));
    out.u32(static_cast<std::uint32_t>(g_crashing_thread.load()));

    std::uint64_t stack_pointer = 0;
#if defined(__x86_64__)
    // The count precedes the registers, so the reader need not know the architecture. Elsewhere it
    // is 0, and the zero stack pointer leaves the stack out too.
    out.u32(NGREG);
    for (int i = 0; i < NGREG; ++i) out.u64(static_cast<std::uint64_t>(g_context.uc_mcontext.gregs[i]));
    stack_pointer = static_cast<std::uint64_t>(g_context.uc_mcontext.gregs[REG_RSP]);
#else
    out.u32(0);
#endif

    MapScan scan(stack_pointer);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char chunk[1024];
        for (;;) {
            const ssize_t got = ::read(maps, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            scan.feed(chunk, static_cast<std::size_t>(got));
            // The map's full size is not known in advance, so each piece carries its own length.
            out.u32(static_cast<std::uint32_t>(got));
            out.bytes(chunk, static_cast<std::size_t>(got));
        }
        ::close(maps);
    }
    // A zero length ends the pieces, and stands alone when the map could not be opened.
    out.u32(0);

    std::uint64_t length = 0;
    // The stack grows downwards, so its used part runs from the stack pointer up to the end of the
    // mapping. Pointer 0x7000 and end 0x9000 give 0x2000 bytes; 0x20000 bytes would be cut to
    // 0x10000. If no mapping matched, region_end is 0 and the length stays 0.
    if (stack_pointer && scan.region_end() > stack_pointer) {
        length = scan.region_end() - stack_pointer;
        if (length > dumped_stack_limit) length = dumped_stack_limit;
    }
    out.u64(stack_pointer);
    out.u32(static_cast<std::uint32_t>(length));
    // The kernel reads this memory, so an unreadable page makes the write fail instead of raising
    // another fault.
    if (length) out.bytes(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(stack_pointer)), length);
    out.flush();
    return out.ok();
}

bool write_minidump() {
    int fd = open_dump(g_primary);
    // The fallback is for a primary that cannot be opened; a write that fails part-way is not
    // repeated there.
    if (fd < 0) fd = open_dump(g_fallback);
    if (fd < 0) return false;
    const bool written = write_minidump_file(fd);
    ::close(fd);
    return written;
}

void wake_watchdog_and_wait() {
    if (g_watchdog_process.load() != ::getpid()) return;  // a forked child without its own
    const int request = g_request_fd.load();
    const int reply = g_reply_fd.load();
    if (request < 0 || reply < 0) return;
    const char crash = 'c';
    if (::write(request, &crash, 1) != 1) return;
    pollfd wait{reply, POLLIN, 0};
    int left = watchdog_wait_ms;
    while (left > 0) {
        const int ready = ::poll(&wait, 1, 100);
        if (ready > 0) {
            char done;
            (void)!::read(reply, &done, 1);
            return;
        }
        if (ready < 0 && errno != EINTR) return;
        // An interrupted poll also counts as a full 100 ms, so signals can shorten the wait but
        // not stretch it.
        left -= 100;
    }
}

void restore_default(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// --- static initialisation -----------------------------------------------------------

struct InstallAtStart {
    // Installs before main. The globals above need no constructor to run first, so they are ready
    // here.
    InstallAtStart() { install_maker_exception_filter(); }
} install_at_start;

}  // namespace

void maker_exception_filter(int signal, siginfo_t* info, void* context) {
    // Code that resumes after the handler must find errno as it left it.
    const int saved_errno = errno;
    const pid_t self = current_thread_id();
    pid_t expected = 0;
    // On failure the exchange puts the present owner into expected: another id means a second
    // thread crashed, the own id a fault inside this handler.
    if (!g_crashing_thread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            // Another thread is being handled (the walk itself may fault):
            // this one waits for the process to end.
            for (;;) ::pause();
        }
        // A fault inside the handling: end the way the signal ends.
        restore_default(signal);
        ::raise(signal);
        // The raised signal is blocked while its handler runs; returning delivers it with the
        // default action.
        return;
    }
    if (info) std::memcpy(&g_info, info, sizeof g_info);
    else {
        std::memset(&g_info, 0, sizeof g_info);
        g_info.si_signo = signal;
    }
    if (context) std::memcpy(&g_context, context, sizeof g_context);

    // The log comes before the dump: a stuck walk only delays the dump, and a fault while dumping
    // leaves the log already written.
    wake_watchdog_and_wait();
    write_minidump();

    // The fault happens again on return and now ends the process; a signal
    // that was sent (raise, abort, kill) is sent once more.
    restore_default(signal);
    // Kernel faults have a positive si_code, while signals sent by a process have zero or less
    // (kill gives 0, raise -6 on Linux). Returning would not repeat those.
    if (!info || info->si_code <= 0 || signal == SIGABRT) ::raise(signal);
    errno = saved_errno;
}

// May be called again: whatever is already in place is kept, and a forked child gets its own
// watchdog.
bool install_maker_exception_filter() {
    std::lock_guard<std::mutex> guard(install_mutex());
    set_default_paths_once();
    ensure_alternate_stack();
    load_stack_unwinder();
    // Started before the handlers go in, so a crash right afterwards finds the pipes ready.
    if (g_watchdog_process.load() != ::getpid()) start_watchdog();

    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = &maker_exception_filter;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (int signal : fatal_signals) {
        struct sigaction current;
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        // Skipping our own handler keeps a second installation from overwriting the saved earlier
        // action with ours.
        if (!is_ours(current)) ::sigaction(signal, &ours, &g_replaced[signal]);
    }
    return maker_exception_filter_in_force();
}

// Gives false once other code has replaced even one of the handlers; installing again takes it
// back.
bool maker_exception_filter_in_force() {
    for (int signal : fatal_signals) {
        struct sigaction current;
        if (::sigaction(signal, nullptr, &current) != 0 || !is_ours(current)) return false;
    }
    return true;
}

std::string module_base_name(std::string_view path) {
    // Finds the last dot or slash, whichever comes later, so only a dot in the file name is cut:
    // "bin/kiln.exe" gives "kiln", "dir.d/tool" gives "tool" and "a.tar.gz" gives "a.tar".
    const std::size_t cut = path.find_last_of(".\\/");
    if (cut != std::string_view::npos && path[cut] == '.') path = path.substr(0, cut);
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return std::string(path);
}

std::string module_base_name() {
    const std::string path = platform::module_file_path();
    return path.empty() ? std::string() : module_base_name(path);
}

void set_crash_dump_path(const std::string& narrow_path) {
    std::lock_guard<std::mutex> guard(install_mutex());
    // Replaces the primary path and its ".prev" name; the fallback in the temporary folder stays.
    set_paths(g_primary, platform::resolve_path(narrow_path));
}

std::string crash_dump_path() {
    std::lock_guard<std::mutex> guard(install_mutex());
    // Fills in the defaults first, so there is an answer even before installation.
    set_default_paths_once();
    return platform::narrow_path(g_primary.path);
}

void crash_now() {
    install_maker_exception_filter();
    ::raise(SIGSEGV);
    // Reached only if raise comes back, so the process ends in either case.
    std::abort();
}

// --- reading a dump back ---------------------------------------------------------------

namespace {

class DumpReader {
public:
    explicit DumpReader(const std::string& bytes) : m_bytes(bytes) {}
    // m_pos moves only after this check has passed, so it never exceeds the size and the
    // subtraction cannot wrap.
    bool has(std::size_t n) const { return m_bytes.size() - m_pos >= n; }
    bool u32(std::uint32_t& v) { return number(v); }
    bool u64(std::uint64_t& v) { return number(v); }
    bool text(std::size_t n, std::string& out) {
        if (!has(n)) return false;
        out.append(m_bytes, m_pos, n);
        m_pos += n;
        return true;
    }

private:
    template <class T>
    bool number(T& v) {
        if (!has(sizeof v)) return false;
        v = 0;
        // The cast to unsigned char matters: a signed byte 0x80 would extend its sign and set all
        // the higher bits.
        for (std::size_t i = 0; i < sizeof v; ++i) v |= T(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += sizeof v;
        return true;
    }

    // A reference, so the bytes must outlive the reader.
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

bool read_crash_dump(const std::string& narrow_path, CrashDump& out, std::string* error) {
    std::FILE* file = platform::open_file(narrow_path, "rb");
    if (!file) return fail(error, "cannot open the dump");
    std::string bytes;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);

    DumpReader in(bytes);
    // Filled locally and moved out at the end, so a failed read leaves the caller's object
    // unchanged.
    CrashDump dump;
    std::string magic;
    if (!in.text(8, magic) || magic != "TVKDUMP1") return fail(error, "not a crash dump");
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    if (!in.u32(dump.signal) || !in.u32(code) || !in.u64(address) || !in.u32(dump.process_id) ||
        !in.u32(dump.thread_id))
        return fail(error, "truncated header");
    // Restores the sign: -6 was written as 4294967290.
    dump.code = static_cast<std::int32_t>(code);
    dump.fault_address = address;
    std::uint32_t count = 0;
    // The count is checked against the bytes left before the resize, so a damaged file cannot ask
    // for a huge array; 23 registers need 184 bytes. It also means the reads below cannot fail.
    if (!in.u32(count) || !in.has(std::size_t(count) * 8)) return fail(error, "truncated registers");
    dump.registers.resize(count);
    for (std::uint64_t& r : dump.registers) in.u64(r);
    for (;;) {
        std::uint32_t length = 0;
        if (!in.u32(length)) return fail(error, "truncated memory map");
        if (length == 0) break;
        // text() appends, so the pieces join into one map again.
        if (!in.text(length, dump.memory_map)) return fail(error, "truncated memory map");
    }
    std::uint32_t length = 0;
    std::string stack;
    if (!in.u64(dump.stack_pointer) || !in.u32(length) || !in.text(length, stack))
        return fail(error, "truncated stack");
    dump.stack.assign(stack.begin(), stack.end());
    out = std::move(dump);
    return true;
}

}  // namespace tovik
