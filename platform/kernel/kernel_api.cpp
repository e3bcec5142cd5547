#include "platform/kernel/kernel_api.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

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

void EnterCriticalSection(CRITICAL_SECTION* lpCriticalSection)
{
    static_cast<std::recursive_mutex*>(lpCriticalSection->pImpl)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* lpCriticalSection)
{
    static_cast<std::recursive_mutex*>(lpCriticalSection->pImpl)->unlock();
}

void Sleep(DWORD dwMilliseconds)
{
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
