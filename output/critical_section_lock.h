// LCriticalSectionLock: holds a critical section for the life of a scope, so that every way out of
// the scope leaves it; Unlock lets go early. Any thread; the lock object belongs to the scope's
// thread.
#pragma once

#include "platform/kernel/kernel_api.h"

class LCriticalSectionLock {
public:
    explicit LCriticalSectionLock(CRITICAL_SECTION& cs) : m_pCs(&cs) { EnterCriticalSection(m_pCs); }
    LCriticalSectionLock(const LCriticalSectionLock&) = delete;
    LCriticalSectionLock& operator=(const LCriticalSectionLock&) = delete;
    ~LCriticalSectionLock() { Unlock(); }

    // Leaves the critical section now instead of at the end of the scope; once only.
    void Unlock()
    {
        if (m_pCs != nullptr)
            LeaveCriticalSection(m_pCs);
        m_pCs = nullptr;
    }

private:
    CRITICAL_SECTION* m_pCs;  // null once left
};
