#include "platform/kernel/kernel_api.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/kernel_hooks.h"

void InitializeCriticalSection(CRITICAL_SECTION* lpCriticalSection)
{
    lpCriticalSection->pImpl = new std::recursive_mutex();
}

void DeleteCriticalSection(CRITICAL_SECTION* lpCriticalSection)
{
    delete static_cast<std::recursive_mutex*>(lpCriticalSection->pImpl);
    lpCriticalSection->pImpl = nullptr;
}

namespace {
// The calling thread's critical sections held (each entry counts, recursive ones too), and what
// waits for it to leave the last.
thread_local int t_nSectionsHeld = 0;
struct LDeferral {
    void (*pfn)(void*);
    void* pContext;
};
thread_local std::vector<LDeferral> t_deferrals;
}  // namespace

void EnterCriticalSection(CRITICAL_SECTION* lpCriticalSection)
{
    static_cast<std::recursive_mutex*>(lpCriticalSection->pImpl)->lock();
    ++t_nSectionsHeld;
}

void LeaveCriticalSection(CRITICAL_SECTION* lpCriticalSection)
{
    static_cast<std::recursive_mutex*>(lpCriticalSection->pImpl)->unlock();
    if (--t_nSectionsHeld == 0)
        RunCriticalSectionDeferrals();
}

void RunWhenCriticalSectionsLeft(void (*pfn)(void*), void* pContext)
{
    if (t_nSectionsHeld == 0) {
        pfn(pContext);
        return;
    }
    try {
        t_deferrals.push_back({pfn, pContext});
    } catch (...) {  // no memory for the record: it runs now rather than never
        pfn(pContext);
    }
}

void RunCriticalSectionDeferrals()
{
    // What runs may defer again (it posts under no section of ours by then: it runs at once).
    while (!t_deferrals.empty()) {
        const LDeferral d = t_deferrals.front();
        t_deferrals.erase(t_deferrals.begin());
        d.pfn(d.pContext);
    }
}

void Sleep(DWORD dwMilliseconds)
{
    RunCriticalSectionDeferrals();
    if (dwMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

HLOCAL LocalAlloc(UINT uFlags, std::size_t uBytes)
{
    if (const LKernelHooks* pHooks = GetKernelHooks(); pHooks != nullptr && pHooks->pfnLocalAllocFails != nullptr
                                                        && pHooks->pfnLocalAllocFails())
        return nullptr;
    // A zero-byte request still gives a distinct block, as the original platform does.
    const std::size_t n = uBytes == 0 ? 1 : uBytes;
    return (uFlags & LMEM_ZEROINIT) != 0 ? std::calloc(1, n) : std::malloc(n);
}

HLOCAL LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}
