// The lock object of the framework and its scoped guard. The display, the
// application shell and the log lock a CriticalSection through a guard; the
// same thread may enter it again while it holds it.
#pragma once

#include "platform/critical_section.h"

class CriticalSection {
public:
    CriticalSection() { platform::InitializeCriticalSection(&m_section); }
    ~CriticalSection() { platform::DeleteCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    platform::CRITICAL_SECTION* section() { return &m_section; }

private:
    platform::CRITICAL_SECTION m_section;
};

// Enters the critical section for the guard's lifetime.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(platform::CRITICAL_SECTION* section) : m_section(section) {
        platform::EnterCriticalSection(m_section);
    }
    explicit CriticalSectionGuard(CriticalSection& lock) : CriticalSectionGuard(lock.section()) {}
    ~CriticalSectionGuard() { platform::LeaveCriticalSection(m_section); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    platform::CRITICAL_SECTION* m_section;
};
