// Test seams of the kernel layer: make allocations or thread creation fail on demand and read the
// history of priorities a thread was given. Linked into tests only; the seams go in through the
// kernel layer's hooks (platform/kernel/kernel_hooks.h) when the program starts. Any thread.
#pragma once

#include <vector>

#include "platform/kernel/kernel_api.h"

// The nCall-th LocalAlloc from now (0 = the next one) fails; -1 disarms. nCount calls in a row fail.
void SetLocalAllocFailure(int nCall, int nCount = 1);
// While set, CreateThread fails (null).
void SetCreateThreadFailure(bool bFail);
// Every priority SetThreadPriority was asked to give this thread, in order.
std::vector<int> GetThreadPriorityHistory(HANDLE hThread);
