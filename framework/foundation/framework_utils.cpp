/*
 * Keeps two pieces of process-wide state, a random state behind a mutex and an atomic counter, and
 * looks up names for result codes. Seeding and copying the random state take the same mutex, so
 * random_state never returns a half-seeded copy. The counter needs no lock.
 */
#include "framework/foundation/framework_utils.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "platform/directx_results.h"

namespace {

std::mutex g_random_mutex;
MersenneTwisterState g_random = [] {
    MersenneTwisterState s;
    mt_seed(s, 4357);
    return s;
}();

std::atomic<int> g_suspend_count{0};

struct ResultName {
    std::uint32_t code;
    const char* name;
};

#define KILN_RESULT_NAME(name, value) {value, #name},
// The lookup below is a binary search, so the list must stay in ascending order of the codes as
// unsigned values.
constexpr ResultName kResultNames[] = {KILN_DIRECTX_RESULT_CODES(KILN_RESULT_NAME)};
#undef KILN_RESULT_NAME

}  // namespace

void mt_seed(MersenneTwisterState& state, std::uint32_t seed) {
    state.words[0] = seed != 0 ? seed : 4357u;
    for (std::uint32_t i = 1; i < 624; ++i) {
        const std::uint32_t prev = state.words[i - 1];
        state.words[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    state.index = 624;
}

void seed_random(std::uint32_t seed) {
    std::lock_guard lock(g_random_mutex);
    mt_seed(g_random, seed);
}

MersenneTwisterState random_state() {
    std::lock_guard lock(g_random_mutex);
    return g_random;
}

int change_suspend_count(bool leave) {
    int value = g_suspend_count.load();
    int next;
    // A failed exchange reloads value, so next is worked out afresh. If two callers leave at 1,
    // one stores 0 and the other then sees 0 and keeps it, never reaching -1.
    do {
        next = leave ? (value > 0 ? value - 1 : value) : value + 1;
    } while (!g_suspend_count.compare_exchange_weak(value, next));
    return next;
}

bool os_version_check() { return false; }
bool os_version_6_or_later() { return true; }

std::string directx_error_name(std::int32_t result) {
    const auto code = static_cast<std::uint32_t>(result);
    const auto it = std::lower_bound(std::begin(kResultNames), std::end(kResultNames), code,
                                     [](const ResultName& r, std::uint32_t c) { return r.code < c; });
    if (it != std::end(kResultNames) && it->code == code) return it->name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", code);
    return hex;
}
