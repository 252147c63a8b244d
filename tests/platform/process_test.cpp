/*
 * Checks thread ids and priorities, the lock and messages by which running copies find each other,
 * and the immediate process exit. Both ends of the lock and of the messages live in this one
 * process, so a second holder or sender is simply another object or call with the same name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/process_exit.h"
#include "platform/single_instance.h"
#include "platform/threads.h"

using namespace platform;

namespace {
// The process id keeps test runs going on at the same time out of each other's locks and messages.
std::string unique_name(const char* base) { return std::string(base) + std::to_string(::getpid()); }
}  // namespace

TEST(Threads, IdsAreDistinctPerThreadAndStable) {
    const std::uint32_t main_id = GetCurrentThreadId();
    EXPECT_NE(main_id, 0u);
    EXPECT_EQ(GetCurrentThreadId(), main_id);
    std::uint32_t other = 0;
    Thread t;
    ASSERT_TRUE(t.start([&] { other = GetCurrentThreadId(); }));
    // Refused until join(), even if the first function has already returned, so the result does
    // not depend on timing.
    EXPECT_FALSE(t.start([] {}));  // still running or not joined
    t.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, main_id);
}

TEST(Threads, PriorityIsKeptPerThread) {
    EXPECT_TRUE(set_current_thread_priority(THREAD_PRIORITY_ABOVE_NORMAL));
    int seen = -1;
    std::thread t([&] { seen = current_thread_priority(); });
    t.join();
    EXPECT_EQ(seen, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(current_thread_priority(), THREAD_PRIORITY_ABOVE_NORMAL);
    // The priority stays with this thread, which goes on to run other tests.
    set_current_thread_priority(THREAD_PRIORITY_NORMAL);
}

TEST(SingleInstance, SecondHolderSeesTheLockUntilTheFirstGoes) {
    const std::string name = unique_name("ProductMutex");
    // Held by pointer so that the lock can be let go in the middle of the test.
    auto first = std::make_unique<InstanceLock>(name);
    EXPECT_FALSE(first->already_existed());
    EXPECT_TRUE(first->held());
    {
        InstanceLock second(name);
        EXPECT_TRUE(second.already_existed());
        InstanceLock other_product(unique_name("OtherMutex"));
        EXPECT_FALSE(other_product.already_existed());
    }
    first.reset();
    InstanceLock again(name);
    EXPECT_FALSE(again.already_existed());
}

TEST(SingleInstance, NotifyMessageReachesOnlyTheListenerOfItsName) {
    const std::string name = unique_name("NotifyProduct");
    EXPECT_FALSE(post_instance_message(name, 1, 2));  // nobody listens yet
    InstanceMessageListener listener(name);
    ASSERT_TRUE(listener.listening());
    InstanceMessageListener other(unique_name("NotifyOther"));
    std::uint32_t w = 0, l = 0;
    EXPECT_FALSE(listener.poll(w, l));
    // The top bit of 0xDEADBEEF is set, so a value cut short or sign-extended on the way would not
    // compare equal.
    ASSERT_TRUE(post_instance_message(name, 0, 0xDEADBEEF));
    ASSERT_TRUE(listener.poll(w, l));
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(l, 0xDEADBEEFu);
    EXPECT_FALSE(listener.poll(w, l));
    EXPECT_FALSE(other.poll(w, l));
}

TEST(SingleInstance, RegisteredMessageIdsAndSafeNames) {
    const std::uint32_t a = RegisterWindowMessageA("NotifyA");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("NotifyA"), a);
    EXPECT_NE(RegisterWindowMessageA("NotifyB"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(safe_instance_name("../x/y\\z Mutex"), ".._x_y_z_Mutex");
    // The first dot is replaced, so the name can't mean the parent folder when used as a file
    // name.
    EXPECT_EQ(safe_instance_name(".."), "_..");
}

TEST(ProcessExit, EndsAtOnceWithTheCodeGiven) {
    // This style starts the test program afresh for the child instead of going on from a bare
    // fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_process(3), ::testing::ExitedWithCode(3), "");
}
