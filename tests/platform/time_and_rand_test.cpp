/*
 * Checks the Windows-style random sequence, the clock calls and the recursive lock. The random
 * state belongs to the calling thread, so the tests seed it before relying on a value. The clock
 * test swaps in a manual clock for its scope, which makes the expected times exact.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/critical_section.h"
#include "platform/crt_rand.h"

using namespace platform;

TEST(CrtRand, MatchesTheWindowsRuntimeSequence) {
    crt_srand(1);
    EXPECT_EQ(crt_rand(), 41);
    EXPECT_EQ(crt_rand(), 18467);
    EXPECT_EQ(crt_rand(), 6334);
    crt_srand(12345);
    const int a = crt_rand();
    crt_srand(12345);
    EXPECT_EQ(crt_rand(), a);
    for (int i = 0; i < 1000; ++i) {
        const int r = crt_rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, CRT_RAND_MAX);
    }
}

TEST(CrtRand, TheStateGivenBackGoesOnWithTheSameSequence) {
    crt_srand(99);
    crt_rand();
    // The state is taken after one draw, and setting it as the seed must repeat the draw that
    // followed. Seed and state are therefore the same kind of value, with no mixing in crt_srand.
    const std::uint32_t state = crt_rand_state();
    const int next = crt_rand();
    crt_rand();
    crt_srand(state);
    EXPECT_EQ(crt_rand(), next);
}

TEST(CrtRand, EachThreadHasItsOwnState) {
    crt_srand(7);
    int other = -1;
    std::thread t([&] { other = crt_rand(); });  // starts from seed 1
    t.join();
    EXPECT_EQ(other, 41);
}

TEST(Clock, ManualClockDrivesTheTimeCalls) {
    // The manual clock counts nanoseconds: 5,000,000,000 of them are 5000 ticks of one
    // millisecond.
    ManualClock manual(5'000'000'000ull);
    ScopedClock use(manual);
    EXPECT_EQ(GetTickCount(), 5000u);
    // Under the manual clock a sleep moves the time forward by exactly its length.
    Sleep(33);
    EXPECT_EQ(GetTickCount(), 5033u);
    std::int64_t c = 0, f = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    ASSERT_TRUE(QueryPerformanceCounter(&c));
    EXPECT_EQ(c, 5'033'000'000ll);
    EXPECT_EQ(f, 1'000'000'000ll);
    // The clock stands at 5033 ms, so this brings it to 2^32 ms, whose low 32 bits are 0.
    manual.advance_ms((1ull << 32) - 5033);
    EXPECT_EQ(GetTickCount(), 0u);  // wraps like the 32-bit tick count
}

TEST(CriticalSection, IsRecursive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    bool other_got_it = true;
    // The attempt has to come from a second thread, since the owner may enter again and would
    // succeed.
    std::thread t([&] { other_got_it = TryEnterCriticalSection(&cs); });
    t.join();
    EXPECT_FALSE(other_got_it);
    // The lock was entered twice, by Enter and by TryEnter, so it takes two leaves to free it.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}
