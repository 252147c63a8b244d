// Threads of the platform layer: ids, a joinable thread and the priority
// levels the program asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

// A small number that names the calling thread for the life of the process
// (never 0).
std::uint32_t GetCurrentThreadId();

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

// The priority the calling thread asked for. An ordinary Linux user may not
// raise a thread above its default scheduling, so the level is only kept (and
// reported back); the program's timing never depends on it.
bool set_current_thread_priority(int priority);
int current_thread_priority();

// A thread that is joined, at the latest, when the object goes.
class Thread {
public:
    Thread() = default;
    ~Thread() { join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread; false when one was already started and
    // not yet joined, or when the system refused.
    bool start(std::function<void()> body);
    void join();
    bool joinable() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};

}  // namespace platform
