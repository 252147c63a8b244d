/*
 * Numbers threads on request, remembers a priority for each and wraps std::thread for starting and
 * joining.
 */
#include "platform/threads.h"

#include <atomic>
#include <system_error>

namespace platform {

namespace {
std::atomic<std::uint32_t> g_next_id{1};
thread_local std::uint32_t t_id = 0;
thread_local int t_priority = THREAD_PRIORITY_NORMAL;
}  // namespace

std::uint32_t GetCurrentThreadId() {
    // Ids count up from 1, so 0 can mark a thread that has none yet.
    if (t_id == 0) t_id = g_next_id++;
    return t_id;
}

bool set_current_thread_priority(int priority) {
    t_priority = priority;
    return true;
}

int current_thread_priority() { return t_priority; }

bool Thread::start(std::function<void()> body) {
    // Assigning over a joinable std::thread would end the program, so an unjoined one is refused.
    if (m_thread.joinable() || !body) return false;
    try {
        m_thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Thread::join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

}  // namespace platform
