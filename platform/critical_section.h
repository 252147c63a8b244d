// A recursive lock shaped like the Windows critical section: the thread that
// holds it may enter it again and must leave it as often as it entered.
#pragma once

#include <mutex>

namespace platform {

struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
inline void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
inline bool TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock(); }

}  // namespace platform
