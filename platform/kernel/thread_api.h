// Threads of the kernel layer: creation, priorities, exit codes. Implemented in thread_object.cpp.
// Any thread, except where a function says otherwise.
#pragma once

#include "platform/kernel/kernel_object.h"

struct SECURITY_ATTRIBUTES;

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
