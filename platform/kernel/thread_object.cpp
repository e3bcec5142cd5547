/*
 * Runs each CreateThread routine on a std::thread and tracks it through an LThreadState shared by
 * the handle's LThreadObject, the running thread (through a thread_local) and the priority and
 * exit-code functions. Every state field is read and written under the kernel mutex. When the
 * routine returns, the thread notifies the shared condition variable that waits on the handle
 * sleep on. A priority is recorded first and passed to the system as a nice value only once the
 * thread's id is known, either when the thread starts or in SetThreadPriority. TerminateThread
 * marks the state ended and the object given up, so closing the handle then detaches rather than
 * joins.
 */
#include "platform/kernel/thread_object.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/kernel/thread_api.h"
#include "platform/kernel/kernel_hooks.h"

namespace {

// For threads made by CreateThread this holds the same state as their handle, so it stays alive
// after the handle is closed; any other thread gets one on its first CurrentState call.
thread_local std::shared_ptr<LThreadState> t_pCurrentState;

// The value GetCurrentThread returns; StateOf and TerminateThread compare against it before
// treating a handle as an object.
HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

// Above normal: ask for a lower nice value, which needs CAP_SYS_NICE or an RLIMIT_NICE allowance;
// refused, the thread simply stays as it is. Normal and below go back to nice 0 (always allowed
// from a lower value) but never above it (see kernel_api.h).
void ApplyToSystem(pid_t nTid, int nPriority)
{
    // A tid of 0 means the thread has not started yet or is already ended, so there is no system
    // thread to change.
    if (nTid == 0)
        return;
    // For example, THREAD_PRIORITY_HIGHEST (1) asks for nice -5, while NORMAL (3) through IDLE (7)
    // all ask for nice 0.
    int nNice = 0;
    if (nPriority == THREAD_PRIORITY_TIME_CRITICAL)
        nNice = -10;
    else if (nPriority == THREAD_PRIORITY_HIGHEST)
        nNice = -5;
    else if (nPriority == THREAD_PRIORITY_ABOVE_NORMAL)
        nNice = -2;
    // The result of setpriority is ignored, and errno is restored so a refused raise leaves no
    // trace for the caller.
    const int nSavedErrno = errno;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(nTid), nNice);
    errno = nSavedErrno;
}

} // namespace

LThreadObject::~LThreadObject()
{
    if (!m_thread.joinable())
        return;
    bool bEnded;
    {
        std::lock_guard<std::mutex> lock(KernelMutex());
        // A given-up thread counts as running even though TerminateThread marked its state ended,
        // so it is detached rather than joined.
        bEnded = m_pState->bEnded && !m_bGivenUp;
    }
    // A thread whose routine has returned is about to end: joining costs nothing and tells the
    // tools that everything it did happened before. A running one is left to itself.
    if (bEnded)
        m_thread.join();
    else
        m_thread.detach();
}

void LThreadObject::GiveUp()
{
    std::lock_guard<std::mutex> lock(KernelMutex());
    m_bGivenUp = true;
}

std::shared_ptr<LThreadState> LThreadObject::CurrentState()
{
    // Only the first call on a thread that CreateThread did not make lands here; it creates and
    // caches a state carrying that thread's own tid.
    if (!t_pCurrentState) {
        t_pCurrentState = std::make_shared<LThreadState>();
        t_pCurrentState->nTid = static_cast<pid_t>(::syscall(SYS_gettid));
    }
    return t_pCurrentState;
}

std::shared_ptr<LThreadState> LThreadObject::StateOf(HANDLE hThread)
{
    // The pseudo handle resolves to the calling thread's state, whoever calls.
    if (hThread == kCurrentThreadPseudoHandle)
        return CurrentState();
    // Handles of other kernel objects, such as events or files, fail the cast and give null.
    auto* pThread = dynamic_cast<LThreadObject*>(LKernelObject::FromHandle(hThread));
    return pThread != nullptr ? pThread->State() : nullptr;
}

HANDLE CreateThread(SECURITY_ATTRIBUTES* /*lpThreadAttributes*/, std::size_t /*dwStackSize*/,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId)
{
    // A null routine and a suspended start both fail the same way, with no thread made.
    if (lpStartAddress == nullptr || (dwCreationFlags & CREATE_SUSPENDED) != 0)
        return nullptr;
    // An installed test hook can force the failure before any state or thread exists.
    if (const LKernelHooks* pHooks = GetKernelHooks(); pHooks != nullptr && pHooks->pfnCreateThreadFails != nullptr
                                                        && pHooks->pfnCreateThreadFails())
        return nullptr;
    // The state is made before the thread, so the handle and the thread share it from the very
    // start.
    auto pState = std::make_shared<LThreadState>();
    std::thread thread;
    try {
        // The lambda holds its own copy of pState, so the state outlives a closed handle or a
        // TerminateThread.
        thread = std::thread([pState, lpStartAddress, lpParameter] {
            // This lets GetCurrentThread inside the routine reach the same state as the handle.
            t_pCurrentState = pState;
            int nPriority;
            {
                // The tid and the priority are taken together under the mutex. A SetThreadPriority
                // that came earlier saw tid 0 and left the system alone, so its value is applied
                // here; one that comes later sees the tid and applies its value itself.
                std::lock_guard<std::mutex> lock(LWaitableObject::KernelMutex());
                pState->nTid = static_cast<pid_t>(::syscall(SYS_gettid));
                nPriority = pState->nPriority;
            }
            ApplyToSystem(pState->nTid, nPriority);  // a priority set before the thread ran
            const DWORD dwCode = lpStartAddress(lpParameter);
            // The lock is held until the lambda returns, so notify_all below runs with it held.
            std::lock_guard<std::mutex> lock(LWaitableObject::KernelMutex());
            if (!pState->bEnded) {  // not given up meanwhile
                pState->dwExitCode = dwCode;
                pState->bEnded = true;
            }
            // Every waiter wakes and re-checks its own objects under the lock.
            LWaitableObject::KernelSignal().notify_all();
        });
    } catch (...) {  // the platform's own failure report: no thread could be made
        return nullptr;
    }
    // No real thread id is reported; callers get 0.
    if (lpThreadId != nullptr)
        *lpThreadId = 0;
    // The new object owns the std::thread; the handle is that object's address.
    return LKernelObject::ToHandle(new LThreadObject(std::move(pState), std::move(thread)));
}

HANDLE GetCurrentThread()
{
    return kCurrentThreadPseudoHandle;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority)
{
    // Values outside 0..7 are refused before any state is touched; for example, 8 gives FALSE.
    if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE)
        return FALSE;
    std::shared_ptr<LThreadState> pState = LThreadObject::StateOf(hThread);
    if (!pState)
        return FALSE;
    pid_t nTid;
    {
        std::lock_guard<std::mutex> lock(LWaitableObject::KernelMutex());
        pState->nPriority = nPriority;
        if (const LKernelHooks* pHooks = GetKernelHooks(); pHooks != nullptr && pHooks->pfnPriorityGiven != nullptr)
            pHooks->pfnPriorityGiven(pState, nPriority);
        // An ended thread, whether returned or given up, gets no system call; only the recorded
        // value changes.
        nTid = pState->bEnded ? 0 : pState->nTid;
    }
    // The system call runs after the lock is released.
    ApplyToSystem(nTid, nPriority);
    return TRUE;
}

int GetThreadPriority(HANDLE hThread)
{
    // The recorded value is returned, not what the system actually granted.
    std::shared_ptr<LThreadState> pState = LThreadObject::StateOf(hThread);
    if (!pState)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> lock(LWaitableObject::KernelMutex());
    return pState->nPriority;
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode)
{
    std::shared_ptr<LThreadState> pState = LThreadObject::StateOf(hThread);
    if (!pState || lpExitCode == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(LWaitableObject::KernelMutex());
    *lpExitCode = pState->bEnded ? pState->dwExitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode)
{
    auto* pThread = dynamic_cast<LThreadObject*>(LKernelObject::FromHandle(hThread));
    // The pseudo handle and handles that are not thread objects cannot be terminated.
    if (hThread == kCurrentThreadPseudoHandle || pThread == nullptr)
        return FALSE;
    // GiveUp runs first so that a later close detaches the still-running thread.
    pThread->GiveUp();
    std::lock_guard<std::mutex> lock(LWaitableObject::KernelMutex());
    // If the routine already returned, its exit code stands. Otherwise dwExitCode is recorded
    // here, and the routine's own return will not overwrite it, because it checks bEnded.
    if (!pThread->State()->bEnded) {
        pThread->State()->bEnded = true;
        pThread->State()->dwExitCode = dwExitCode;
        LWaitableObject::KernelSignal().notify_all();
    }
    return TRUE;
}
