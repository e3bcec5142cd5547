#include "platform/testing/kernel_seam.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/kernel_hooks.h"
#include "platform/kernel/thread_object.h"

namespace {

std::mutex g_seamMutex;      // guards everything below; taken last (after the kernel mutex)
int g_nAllocFailAt = -1;     // LocalAlloc calls to let through before failing; -1: none fail
int g_nAllocFailCount = 0;   // how many in a row fail from there
bool g_bFailCreateThread = false;
// Keyed by the thread's state itself, so that a state freed and another made at its address
// never share a history.
using LPriorityHistories
    = std::map<std::weak_ptr<LThreadState>, std::vector<int>, std::owner_less<std::weak_ptr<LThreadState>>>;

LPriorityHistories& Histories()
{
    // Never destroyed: a thread given up may still set its priority while the test program ends.
    static auto* s_pHistories = new LPriorityHistories();
    return *s_pHistories;
}

bool LocalAllocFails()
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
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

bool CreateThreadFails()
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    return g_bFailCreateThread;
}

void PriorityGiven(const std::shared_ptr<LThreadState>& pState, int nPriority)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    std::erase_if(Histories(), [](const auto& entry) { return entry.first.expired(); });
    Histories()[pState].push_back(nPriority);
}

constexpr LKernelHooks kSeamHooks = {&LocalAllocFails, &CreateThreadFails, &PriorityGiven};

// Installed before main: a thread's first priority is recorded even if the test asks later.
[[maybe_unused]] const bool g_bInstalled = (SetKernelHooks(&kSeamHooks), true);

} // namespace

void SetLocalAllocFailure(int nCall, int nCount)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_nAllocFailCount = nCount;
    g_nAllocFailAt = nCall < 0 || nCount <= 0 ? -1 : nCall;
}

void SetCreateThreadFailure(bool bFail)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_bFailCreateThread = bFail;
}

std::vector<int> GetThreadPriorityHistory(HANDLE hThread)
{
    const std::shared_ptr<LThreadState> pState = LThreadObject::StateOf(hThread);
    if (!pState)
        return {};
    std::lock_guard<std::mutex> lock(g_seamMutex);
    auto it = Histories().find(pState);
    return it != Histories().end() ? it->second : std::vector<int>{};
}
