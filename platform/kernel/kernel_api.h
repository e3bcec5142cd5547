// Kernel services of the platform layer over the C++ standard library and POSIX: events, waits,
// threads and their priorities, critical sections, Sleep and local memory. Any thread, except
// where a function says otherwise.
#pragma once

#include "platform/kernel/kernel_object.h"

// ---- events
inline constexpr DWORD EVENT_PULSE = 1;
inline constexpr DWORD EVENT_RESET = 2;
inline constexpr DWORD EVENT_SET = 3;

struct SECURITY_ATTRIBUTES;

// Unnamed events only: a name makes the call fail (null).
HANDLE CreateEventW(SECURITY_ATTRIBUTES* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
// EVENT_SET signals, EVENT_RESET clears. EVENT_PULSE is not supported; it and any other code, or a
// handle that is not an event, give FALSE.
BOOL EventModify(HANDLE hEvent, DWORD func);
inline BOOL SetEvent(HANDLE h) { return EventModify(h, EVENT_SET); }
inline BOOL ResetEvent(HANDLE h) { return EventModify(h, EVENT_RESET); }

// ---- waits (events and threads; a thread is signalled once it has ended)
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// WAIT_OBJECT_0 + i for the first signalled handle (an auto-reset event is cleared by the wait),
// WAIT_TIMEOUT when the time ran out (dwMilliseconds 0 only tests), WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Only bWaitAll = FALSE is supported (TRUE fails): wakes on whichever handle is signalled first,
// the earliest in the list when several are.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

// ---- threads
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004u;

// Priorities 0 (highest) to 7 (lowest); 3 is normal. The value asked for is recorded and read back
// by GetThreadPriority. The operating system is only asked where no privileges are needed: a
// priority above normal tries a lower nice value and keeps the thread as it is when refused;
// normal and below mean nice 0, never more, since an unprivileged thread could not come back from
// a raised nice value (the player lowers its worker first and raises it later).
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 1;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
inline constexpr int THREAD_PRIORITY_NORMAL = 3;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
inline constexpr int THREAD_PRIORITY_LOWEST = 5;
inline constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
inline constexpr int THREAD_PRIORITY_IDLE = 7;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7fffffff;

// Starts lpStartAddress(lpParameter) on a new thread. Null when the thread cannot be made;
// CREATE_SUSPENDED is not supported (null). The handle must be closed with CloseHandle, which
// never waits for the thread.
HANDLE CreateThread(SECURITY_ATTRIBUTES* lpThreadAttributes, std::size_t dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId);
// A pseudo handle for the calling thread, valid only on it; never closed.
HANDLE GetCurrentThread();
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);
// STILL_ACTIVE (259) while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode);
// There is no safe way to kill a thread in a POSIX process, so the thread is left to run to its own
// end, detached, with everything it uses kept alive; from now on the handle reads as ended with
// dwExitCode, and waits on it return at once.
BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);

// ---- critical sections (recursive, as on the original platform)
struct CRITICAL_SECTION {
    void* pImpl;
};
void InitializeCriticalSection(CRITICAL_SECTION* lpCriticalSection);
void DeleteCriticalSection(CRITICAL_SECTION* lpCriticalSection);
void EnterCriticalSection(CRITICAL_SECTION* lpCriticalSection);
void LeaveCriticalSection(CRITICAL_SECTION* lpCriticalSection);

void Sleep(DWORD dwMilliseconds);
// Milliseconds since an arbitrary start, wrapping every 49.7 days.
DWORD GetTickCount();

// ---- local memory
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
// A block of uBytes (null on failure); LocalFree answers null when it released the block.
HLOCAL LocalAlloc(UINT uFlags, std::size_t uBytes);
HLOCAL LocalFree(HLOCAL hMem);
