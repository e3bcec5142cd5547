#include "platform/kernel/kernel_api.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/kernel/kernel_seam.h"

namespace {

std::mutex g_allocSeamMutex;
int g_nAllocFailAt = -1;   // calls to let through before failing; -1: none fail
int g_nAllocFailCount = 0; // how many in a row fail from there

bool AllocShouldFail()
{
    std::lock_guard<std::mutex> lock(g_allocSeamMutex);
    if (g_nAllocFailAt < 0)
        return false;
    if (g_nAllocFailAt > 0) {
        --g_nAllocFailAt;
        return false;
    }
    if (--g_nAllocFailCount <= 0)
        g_nAllocFailAt = -1;
    return true;
}

} // namespace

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

DWORD GetTickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

HLOCAL LocalAlloc(UINT uFlags, std::size_t uBytes)
{
    if (AllocShouldFail())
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

void SetLocalAllocFailure(int nCall, int nCount)
{
    std::lock_guard<std::mutex> lock(g_allocSeamMutex);
    g_nAllocFailCount = nCount;
    g_nAllocFailAt = nCall < 0 || nCount <= 0 ? -1 : nCall;
}
