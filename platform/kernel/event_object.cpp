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
