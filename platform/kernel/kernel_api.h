// Kernel services of the platform layer over the C++ standard library and POSIX: critical
// sections, Sleep and local memory (implemented in kernel_api.cpp), and through the headers it
// includes events, waits and threads. Any thread, except where a function says otherwise.
#pragma once

#include "platform/kernel/event_api.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/thread_api.h"
#include "platform/kernel/wait_api.h"

// ---- critical sections (recursive, as on the original platform)
struct CRITICAL_SECTION {
    void* pImpl;
};
void InitializeCriticalSection(CRITICAL_SECTION* lpCriticalSection);
void DeleteCriticalSection(CRITICAL_SECTION* lpCriticalSection);
void EnterCriticalSection(CRITICAL_SECTION* lpCriticalSection);
void LeaveCriticalSection(CRITICAL_SECTION* lpCriticalSection);

// This platform's own: runs pfn(pContext) on the calling thread once it has left the last
// critical section it holds (at once when it holds none), and in any case before it waits
// (WaitForMultipleObjects, WaitForSingleObject, Sleep, RunCriticalSectionDeferrals). For a wake
// made under a lock: the thread it wakes would only wait for that lock, and preempt its holder to
// do so.
void RunWhenCriticalSectionsLeft(void (*pfn)(void*), void* pContext);
// Runs now what RunWhenCriticalSectionsLeft put off on the calling thread: before it blocks in a
// wait of its own.
void RunCriticalSectionDeferrals();

void Sleep(DWORD dwMilliseconds);

// ---- local memory
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
// A block of uBytes (null on failure); LocalFree answers null when it released the block.
HLOCAL LocalAlloc(UINT uFlags, std::size_t uBytes);
HLOCAL LocalFree(HLOCAL hMem);
