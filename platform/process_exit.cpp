/*
 * Writes out buffered C output itself, since _Exit need not.
 */
#include "platform/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void exit_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace platform
