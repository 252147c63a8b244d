/*
 * Draws advance a per-thread state modulo 2^32, by unsigned wraparound; from the starting 1 the
 * first is 41.
 */
#include "platform/crt_rand.h"

namespace platform {

namespace {
thread_local std::uint32_t t_state = 1;
}

int crt_rand() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void crt_srand(std::uint32_t seed) { t_state = seed; }

std::uint32_t crt_rand_state() { return t_state; }

}  // namespace platform
