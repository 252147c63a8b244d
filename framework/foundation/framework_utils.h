// Small process-wide pieces of the framework: the Mersenne Twister state
// that demo files carry the seed of, the nesting counter, the system version
// tests and the names of display and sound result codes.
#pragma once

#include <cstdint>
#include <string>

struct MersenneTwisterState {
    std::uint32_t words[624] = {};
    int index = 0;
};

// Word 0 = seed (4357 for 0), word i = 1812433253 * (w[i-1] ^ (w[i-1] >> 30)) + i.
void mt_seed(MersenneTwisterState& state, std::uint32_t seed);
// Seeds the process-wide state (seeded with 4357 before main).
void seed_random(std::uint32_t seed);
MersenneTwisterState random_state();

// leave false: the counter goes up; leave true: it goes down unless it is
// already 0 or less. Returns the new value.
int change_suspend_count(bool leave);

// The version tests of the original system, answered for this one: it is
// no Windows 95 family system, and it is at least as new as version 6.
bool os_version_check();
bool os_version_6_or_later();

// The name of a display or sound result code ("DDERR_SURFACELOST"), or its
// value in lower-case hexadecimal when it has none.
std::string directx_error_name(std::int32_t result);
