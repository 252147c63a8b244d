// The call stack of a crashed (or any) thread, written into the log. The walk
// runs on a thread of its own and gets 5000 ms: a walk that hangs (the
// crashed thread may hold a lock the walk needs) is abandoned, and the log
// gets what it wrote so far and a timeout line.
//
// Frames are written one a line: the function's name demangled with its
// parameter types ("tovik::File::open(char const*, int);"), the name and
// "();" for a symbol without a parameter list, or the address as "0x%08llX"
// and "();" when no symbol is known. Parameter values are not shown: they
// need debug information the walker does not read.
#pragma once

#include <ucontext.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace tovik {

class CallStack {
public:
    static constexpr std::uint32_t timeout_ms = 5000;
    static constexpr int max_frames = 512;

    // Takes one written line (frame lines end in a line feed).
    using Emit = std::function<void(const std::string& text)>;
    // Writes the frames of the stack that `context` describes.
    using Walker = std::function<void(const ucontext_t& context, bool signal_frame, const Emit& emit)>;

    // `context`: the processor state to walk from (a signal's context when
    // `signal_frame`); null: the state of the thread that calls
    // write_with_timeout, at that call.
    explicit CallStack(const ucontext_t* context = nullptr, bool signal_frame = false);

    // Tests script the walk; the default is walk_frames.
    void set_walker(Walker walker) { m_walker = std::move(walker); }

    // "\nCallStack:\n\n", the frames and "\n", written into `out` once the
    // walk ends; after 5000 ms on the program's clock, what the walk wrote so
    // far and "\nCallStack - log timeout error ( 5000 ms )\n" instead.
    void write_with_timeout(std::ostream& out);

    // The walk over the unwinder; at most max_frames frames, frames with a
    // program counter of 0 skipped. Writes nothing without the unwinder.
    static void walk_frames(const ucontext_t& context, bool signal_frame, const Emit& emit);

private:
    ucontext_t m_context{};
    bool m_has_context = false;
    bool m_signal_frame = false;
    Walker m_walker;
};

// Loads the unwinder (libunwind, loaded by name so that its exception-
// handling entry points never replace the compiler's); false when absent.
// The crash handler calls it at installation, so no crash waits for it.
bool load_stack_unwinder();

// One frame's line for the program counter `pc` and the symbol found there
// (null: none), as described above.
std::string call_stack_frame_line(std::uint64_t pc, const char* symbol);

}  // namespace tovik
