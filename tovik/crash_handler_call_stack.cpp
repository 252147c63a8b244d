/*
 * Walks a thread's stack with libunwind and turns it into log text under a time limit.
 * write_with_timeout starts a detached thread that appends frame lines to a shared WalkState,
 * while the caller polls that state and alone writes to the stream. Whichever thread finishes last
 * frees the state, so a hung walk can be left behind. The unwinder is looked up once under a lock
 * and its function table reused by later walks.
 */
#include "tovik/crash_handler_call_stack.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <dlfcn.h>
#include <libunwind.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace tovik {

namespace {

// Two levels are needed because libunwind's names are themselves macros: the outer one expands the
// argument before # quotes it. On x86-64 unw_step becomes "_ULx86_64_step", the exported symbol; a
// single level would give dlsym "unw_step".
#define TOVIK_SYMBOL_TEXT2(name) #name
#define TOVIK_SYMBOL_TEXT(name) TOVIK_SYMBOL_TEXT2(name)

// decltype does not evaluate its operand, so these types follow the header without making the
// program link against libunwind.
struct Unwinder {
    decltype(&unw_init_local2) init_local2 = nullptr;
    decltype(&unw_step) step = nullptr;
    decltype(&unw_get_reg) get_reg = nullptr;
    decltype(&unw_get_proc_name) get_proc_name = nullptr;
};

// Never destroyed, so a walk during static destruction can still lock it.
std::mutex& unwinder_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

const Unwinder* loaded_unwinder = nullptr;
// Set before the load, so a failed attempt is remembered as well and later calls return null
// without trying again.
bool unwinder_tried = false;

const Unwinder* unwinder() {
    std::lock_guard<std::mutex> guard(unwinder_mutex());
    if (unwinder_tried) return loaded_unwinder;
    unwinder_tried = true;
    void* library = dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto* u = new Unwinder;  // kept for the life of the process
    u->init_local2 = reinterpret_cast<decltype(u->init_local2)>(dlsym(library, TOVIK_SYMBOL_TEXT(unw_init_local2)));
    u->step = reinterpret_cast<decltype(u->step)>(dlsym(library, TOVIK_SYMBOL_TEXT(unw_step)));
    u->get_reg = reinterpret_cast<decltype(u->get_reg)>(dlsym(library, TOVIK_SYMBOL_TEXT(unw_get_reg)));
    u->get_proc_name =
        reinterpret_cast<decltype(u->get_proc_name)>(dlsym(library, TOVIK_SYMBOL_TEXT(unw_get_proc_name)));
    if (!u->init_local2 || !u->step || !u->get_reg || !u->get_proc_name) {
        delete u;
        return nullptr;
    }
    loaded_unwinder = u;
    return u;
}

// What the walker thread and the waiting thread share; it outlives whichever
// of the two ends last (a walker that hangs is abandoned, not stopped).
struct WalkState {
    std::mutex mutex;
    std::condition_variable done_signal;
    std::string text;
    bool done = false;
    // Atomic because the waiting thread may set it without holding the mutex; text and done are
    // touched only under the mutex.
    std::atomic<bool> abandoned{false};
    ucontext_t context{};
    bool signal_frame = false;
};

}  // namespace

bool load_stack_unwinder() { return unwinder() != nullptr; }

std::string call_stack_frame_line(std::uint64_t pc, const char* symbol) {
    std::string line;
    if (symbol && *symbol) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        // Demangling fails for plain C names, so "main" is kept as it is and gets "()" below.
        line = (status == 0 && demangled) ? demangled : symbol;
        std::free(demangled);
        // A demangled function name brings its parameter list along.
        if (line.empty() || line.back() != ')') line += "()";
    } else {
        char address[32];
        // Eight digits are a minimum: 0x4011f6 gives "0x004011F6()", and longer addresses are
        // written whole.
        std::snprintf(address, sizeof address, "0x%08llX()", static_cast<unsigned long long>(pc));
        line = address;
    }
    line += ";\n";
    return line;
}

void CallStack::walk_frames(const ucontext_t& context, bool signal_frame, const Emit& emit) {
    const Unwinder* u = unwinder();
    if (!u) return;
    ucontext_t copy = context;  // the unwinder may change what it is given
    unw_cursor_t cursor;
    // The flag tells libunwind that the first program counter is the interrupted instruction
    // itself, not a return address, which matters when it looks up that frame's unwind data.
    if (u->init_local2(&cursor, reinterpret_cast<unw_context_t*>(&copy), signal_frame ? UNW_INIT_SIGNAL_FRAME : 0) < 0)
        return;
    for (int frame = 0; frame < max_frames; ++frame) {
        unw_word_t pc = 0;
        if (u->get_reg(&cursor, UNW_REG_IP, &pc) == 0 && pc != 0) {
            // Names as long as the debug services allowed.
            char name[993];
            unw_word_t offset = 0;
            // A name too long for the buffer also returns an error, so that frame is shown by its
            // address.
            const bool named = u->get_proc_name(&cursor, name, sizeof name, &offset) == 0;
            emit(call_stack_frame_line(pc, named ? name : nullptr));
        }
        // Zero means the outermost frame was reached, a negative value that unwinding failed; both
        // end the walk and keep the lines already emitted.
        if (u->step(&cursor) <= 0) break;
    }
}

CallStack::CallStack(const ucontext_t* context, bool signal_frame) : m_signal_frame(signal_frame) {
    if (context) {
        m_context = *context;
        m_has_context = true;
    }
}

void CallStack::write_with_timeout(std::ostream& out) {
    auto state = std::make_shared<WalkState>();
    state->signal_frame = m_signal_frame;
    if (m_has_context) {
        state->context = m_context;
    } else {
        // This thread waits below, so the frames the walk reads stay intact.
        state->signal_frame = false;
        if (getcontext(&state->context) != 0) return;
    }

    // The limit counts from before the walk starts.
    platform::Clock& clock = platform::current_clock();
    const std::uint64_t start = clock.now_ns();

    Walker walker = m_walker ? m_walker : Walker(&CallStack::walk_frames);
    // Captures the shared pointer by value, so the state outlives this call. Once the walk is
    // abandoned, late text is dropped.
    const auto emit = [state](const std::string& text) {
        std::lock_guard<std::mutex> guard(state->mutex);
        if (!state->abandoned) state->text += text;
    };
    try {
        std::thread([state, walker, emit] {
            emit("\nCallStack:\n\n");
            walker(state->context, state->signal_frame, emit);
            emit("\n");
            // Taken only after the last emit has returned: emit locks the same non-recursive
            // mutex.
            std::lock_guard<std::mutex> guard(state->mutex);
            state->done = true;
            state->done_signal.notify_all();
        }).detach();
    } catch (...) {
        return;  // no thread: no call stack
    }

    // 5000 ms is 5,000,000,000 ns, which does not fit in 32 bits, hence the widening before the
    // multiplication.
    const std::uint64_t limit = std::uint64_t(timeout_ms) * 1000000u;
    std::string text;
    bool timed_out = false;
    for (;;) {
        // A walk stuck inside an append holds the lock: it is not waited for.
        std::unique_lock<std::mutex> lock(state->mutex, std::try_to_lock);
        if (lock.owns_lock() && state->done) {
            text = std::move(state->text);
            break;
        }
        if (clock.now_ns() - start >= limit) {
            state->abandoned = true;
            // If the walker still holds the lock, its text cannot be read and only the timeout
            // line is written.
            if (lock.owns_lock()) text = std::move(state->text);
            timed_out = true;
            break;
        }
        if (lock.owns_lock()) {
            // The short wait brings the loop back to check the program's clock even if no
            // notification comes.
            state->done_signal.wait_for(lock, std::chrono::milliseconds(10));
        } else {
            lock = std::unique_lock<std::mutex>();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    out << text;
    if (timed_out) out << "\nCallStack - log timeout error ( " << timeout_ms << " ms )" << '\n';
    out.flush();
}

}  // namespace tovik
