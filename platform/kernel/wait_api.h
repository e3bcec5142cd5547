// Waits of the kernel layer on events and threads (a thread is signalled once it has ended).
// Implemented in waitable_object.cpp. Any thread.
#pragma once

#include "platform/kernel/kernel_object.h"

inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// WAIT_OBJECT_0 + i for the first signalled handle (an auto-reset event is cleared by the wait),
// WAIT_TIMEOUT when the time ran out (dwMilliseconds 0 only tests), WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Only bWaitAll = FALSE is supported (TRUE fails): wakes on whichever handle is signalled first,
// the earliest in the list when several are.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
