// Ending the process at once.
#pragma once

namespace platform {

// Flushes the C streams and ends the process with `code`, running no
// destructors and no exit handlers (the program's state may be half made).
[[noreturn]] void exit_process(int code);

}  // namespace platform
