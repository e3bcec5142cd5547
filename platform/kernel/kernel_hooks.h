// Points where the test library (platform/testing/) steps into the kernel layer: failures on
// demand and a record of the priorities a thread is given. The programs install none; without
// hooks each point costs one atomic load. Any thread.
#pragma once

#include <memory>

struct LThreadState;

struct LKernelHooks {
    // Asked by every LocalAlloc; true makes this one fail (null).
    bool (*pfnLocalAllocFails)();
    // Asked by every CreateThread; true makes it fail (null).
    bool (*pfnCreateThreadFails)();
    // Told of every priority SetThreadPriority records, with the kernel mutex held: it must not
    // wait or call back into the kernel layer.
    void (*pfnPriorityGiven)(const std::shared_ptr<LThreadState>& pState, int nPriority);
};

// Installs pHooks for every thread (null: none). The record must outlive its installation.
void SetKernelHooks(const LKernelHooks* pHooks);
// The installed hooks, or null.
const LKernelHooks* GetKernelHooks();
