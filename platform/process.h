// Facts about the running process that the Windows side asks of the system:
// the executable's own path, whether a debugger is attached, the page size.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The executable's full path as a narrow (Windows-1251) text; empty when the
// system cannot tell.
std::string module_file_path();

// Whether a debugger (tracer) is attached to the process now.
bool IsDebuggerPresent();

// Text for the debugger's output window: written to standard error while a
// debugger is attached, dropped otherwise.
void OutputDebugString(const char* text);

// The system's memory page size, 4096 when it reports none.
std::size_t page_size();

}  // namespace platform
