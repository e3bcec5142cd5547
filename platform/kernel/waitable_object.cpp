/*
 * Implements the waits. Each call first turns every handle into a waitable object, then loops
 * under the kernel mutex: it runs whatever any object has due, returns the earliest signalled
 * object in the list, or otherwise sleeps on the shared condition variable until a notify, the
 * deadline or the next due time. WaitForSingleObject is the one-handle case of the same loop.
 */
#include "platform/kernel/waitable_object.h"

#include <algorithm>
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
    // Leaked for the same reason as the kernel mutex.
    static std::condition_variable* s_pSignal = new std::condition_variable();
    return *s_pSignal;
}

LWaitableObject* LWaitableObject::FromWaitHandle(HANDLE h)
{
    // The pseudo handle names no object, so a wait on it fails.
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
        // One bad handle fails the whole call before any waiting starts.
        objects[i] = LWaitableObject::FromWaitHandle(lpHandles[i]);
        if (objects[i] == nullptr)
            return WAIT_FAILED;
    }
    if (dwMilliseconds != 0)
        RunCriticalSectionDeferrals();  // nothing this thread put off waits on its wait
    const auto deadline = dwMilliseconds == INFINITE
                              ? std::chrono::steady_clock::time_point::max()
                              : std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    std::unique_lock<std::mutex> lock(LWaitableObject::KernelMutex());
    for (;;) {
        // What is due for an object runs first (it may signal it), then the objects are looked at.
        auto due = std::chrono::steady_clock::time_point::max();
        // The loop takes the earliest due time over all the objects.
        for (DWORD i = 0; i < nCount; ++i)
            due = std::min(due, objects[i]->DueLocked());
        const auto now = std::chrono::steady_clock::now();
        if (due <= now) {
            for (DWORD i = 0; i < nCount; ++i)
                objects[i]->RunDue(lock);
            // Running due work lets go of the lock, so due times and signal states are all looked
            // at afresh.
            continue;
        }
        for (DWORD i = 0; i < nCount; ++i) {
            // The lowest index wins: if handles 0 and 2 are both signalled, the result is
            // WAIT_OBJECT_0, and only object 0 has its wait satisfied.
            if (objects[i]->IsSignalledLocked()) {
                objects[i]->OnWaitSatisfiedLocked();
                return WAIT_OBJECT_0 + i;
            }
        }
        // A zero timeout tests the objects once and never sleeps.
        if (dwMilliseconds == 0 || now >= deadline)
            return WAIT_TIMEOUT;
        const auto wake = std::min(deadline, due);
        // With no deadline and nothing due, the wait sleeps until notified; a spurious wake-up
        // simply runs the loop again.
        if (wake == std::chrono::steady_clock::time_point::max())
            LWaitableObject::KernelSignal().wait(lock);
        else
            LWaitableObject::KernelSignal().wait_until(lock, wake);
    }
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
