/*
 * Implements events over the kernel's shared mutex and condition variable: each state change
 * happens under KernelMutex, and KernelSignal is notified so waiting threads look again. A due
 * action is stored with its time; a waiting thread calls RunDue when that time comes, and SetDue
 * with a null action waits for runs under way to end.
 */
#include "platform/kernel/event_object.h"

#include "platform/kernel/event_api.h"

void LEventObject::Set()
{
    {
        std::lock_guard<std::mutex> lock(KernelMutex());
        m_bSignalled = true;
    }
    // After the lock is let go: a waiter woken under it would only wait again, for the lock.
    KernelSignal().notify_all();
}

void LEventObject::SetDue(std::chrono::steady_clock::time_point at, LDueAction* pAction)
{
    std::unique_lock<std::mutex> lock(KernelMutex());
    if (pAction == nullptr) {
        m_pDue = nullptr;
        m_due = std::chrono::steady_clock::time_point::max();
        // Blocks until no waiting thread is inside OnDue, so calling this from OnDue would never
        // return.
        KernelSignal().wait(lock, [this] { return m_nDueRuns == 0; });
        return;
    }
    // Only an earlier time can shorten a sleeper's wait; a later one needs no wake.
    const bool bSooner = m_pDue == nullptr || at < m_due;
    m_pDue = pAction;
    m_due = at;
    lock.unlock();
    if (bSooner)
        KernelSignal().notify_all();  // a thread waiting for this event sleeps until then at most
}

void LEventObject::RunDue(std::unique_lock<std::mutex>& lock)
{
    LDueAction* pAction = m_pDue;
    if (pAction == nullptr || m_due > std::chrono::steady_clock::now())
        return;
    // Cleared before unlocking so another waiting thread does not run the same time again; OnDue
    // may set a new one.
    m_due = std::chrono::steady_clock::time_point::max();
    ++m_nDueRuns;
    lock.unlock();
    pAction->OnDue();
    lock.lock();
    --m_nDueRuns;
    KernelSignal().notify_all();  // for a taker-back waiting in SetDue
}

void LEventObject::Reset()
{
    std::lock_guard<std::mutex> lock(KernelMutex());
    m_bSignalled = false;
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES* /*lpEventAttributes*/, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    if (lpName != nullptr && lpName[0] != L'\0')
        return nullptr;
    return LKernelObject::ToHandle(new LEventObject(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL EventSetDue(HANDLE hEvent, std::chrono::steady_clock::time_point at, LDueAction* pAction)
{
    auto* pEvent = dynamic_cast<LEventObject*>(LWaitableObject::FromWaitHandle(hEvent));
    if (pEvent == nullptr)
        return FALSE;
    pEvent->SetDue(at, pAction);
    return TRUE;
}

BOOL EventModify(HANDLE hEvent, DWORD func)
{
    auto* pEvent = dynamic_cast<LEventObject*>(LWaitableObject::FromWaitHandle(hEvent));
    if (pEvent == nullptr)
        return FALSE;
    switch (func) {
    case EVENT_SET: pEvent->Set(); return TRUE;
    case EVENT_RESET: pEvent->Reset(); return TRUE;
    default: return FALSE;
    }
}
