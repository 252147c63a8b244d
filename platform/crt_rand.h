// The Windows C runtime's rand(): a linear congruential generator with one
// state per thread. glibc's rand is never used by the program.
#pragma once

#include <cstdint>

namespace platform {

constexpr int CRT_RAND_MAX = 32767;

// state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
int crt_rand();
// Seeds the calling thread's state (each thread starts at 1).
void crt_srand(std::uint32_t seed);
// The calling thread's state: crt_srand of it goes on with the same
// sequence (a look that must not change the draws that follow).
std::uint32_t crt_rand_state();

}  // namespace platform
