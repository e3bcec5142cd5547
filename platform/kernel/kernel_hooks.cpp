/*
 * Stores the installed hook record in one atomic pointer that every thread reads and replaces.
 */
#include "platform/kernel/kernel_hooks.h"

#include <atomic>

namespace {
std::atomic<const LKernelHooks*> g_pHooks{nullptr};
}

void SetKernelHooks(const LKernelHooks* pHooks)
{
    g_pHooks.store(pHooks);
}

const LKernelHooks* GetKernelHooks()
{
    return g_pHooks.load();
}
