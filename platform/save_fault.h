// A way for tests to kill the program in the middle of a save, to show that
// every file is then either its old or its new complete version.
//
// KILN_SAVE_FAULT="<file name>:<bytes>" in the environment: when a save of a
// file of that name (the last part of its path) has its new contents in the
// temporary file and is about to put it in place of the old one, the
// temporary file is cut to <bytes> bytes (as if the program had died while
// writing it; <bytes> at or past its size keeps it whole) and the process
// ends at once by SIGKILL. Without the variable nothing happens.
#pragma once

#include <string_view>

namespace platform {

// Called by each writer that replaces a file through a temporary one, just
// before the rename. Both paths are operating-system paths.
void save_fault_point(std::string_view temporary_file, std::string_view target_file);

}  // namespace platform
