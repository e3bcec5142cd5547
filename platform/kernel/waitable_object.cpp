#include "platform/kernel/waitable_object.h"

#include <chrono>

#include "platform/kernel/kernel_api.h"
#include "platform/kernel/thread_api.h"
#include "platform/kernel/wait_api.h"

std::mutex& LWaitableObject::KernelMutex()
{
    static std::mutex* s_pMutex = new std::mutex();  // never destroyed: detached threads may outlive statics
    return *s_pMutex;
}

std::condition_variable& LWaitableObject::KernelSignal()
{
    static std::condition_variable* s_pSignal = new std::condition_variable();
    return *s_pSignal;
}

LWaitableObject* LWaitableObject::FromWaitHandle(HANDLE h)
{
    if (h == GetCurrentThread())
        return nullptr;
    return dynamic_cast<LWaitableObject*>(LKernelObject::FromHandle(h));
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr || bWaitAll)
        return WAIT_FAILED;
    LWaitableObject* objects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < nCount; ++i) {
        objects[i] = LWaitableObject::FromWaitHandle(lpHandles[i]);
        if (objects[i] == nullptr)
            return WAIT_FAILED;
    }
    if (dwMilliseconds != 0)
        RunCriticalSectionDeferrals();  // nothing this thread put off waits on its wait
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    std::unique_lock<std::mutex> lock(LWaitableObject::KernelMutex());
    for (;;) {
        for (DWORD i = 0; i < nCount; ++i) {
            if (objects[i]->IsSignalledLocked()) {
                objects[i]->OnWaitSatisfiedLocked();
                return WAIT_OBJECT_0 + i;
            }
        }
        if (dwMilliseconds == 0)
            return WAIT_TIMEOUT;
        if (dwMilliseconds == INFINITE) {
            LWaitableObject::KernelSignal().wait(lock);
        } else if (LWaitableObject::KernelSignal().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: a signal may have come with the time-out.
            for (DWORD i = 0; i < nCount; ++i) {
                if (objects[i]->IsSignalledLocked()) {
                    objects[i]->OnWaitSatisfiedLocked();
                    return WAIT_OBJECT_0 + i;
                }
            }
            return WAIT_TIMEOUT;
        }
    }
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
