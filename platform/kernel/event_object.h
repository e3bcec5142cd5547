// A kernel event: manual-reset (stays signalled until reset) or auto-reset (one satisfied wait
// clears it). Any thread.
#pragma once

#include "platform/kernel/event_api.h"
#include "platform/kernel/waitable_object.h"

class LEventObject final : public LWaitableObject {
public:
    LEventObject(bool bManualReset, bool bInitialState) : m_bManualReset(bManualReset), m_bSignalled(bInitialState) {}

    void Set();
    void Reset();

    // EventSetDue.
    void SetDue(std::chrono::steady_clock::time_point at, LDueAction* pAction);

    bool IsSignalledLocked() const override { return m_bSignalled; }
    void OnWaitSatisfiedLocked() override
    {
        if (!m_bManualReset)
            m_bSignalled = false;
    }
    std::chrono::steady_clock::time_point DueLocked() const override
    {
        return m_due;  // max whenever there is no action
    }
    void RunDue(std::unique_lock<std::mutex>& lock) override;

private:
    const bool m_bManualReset;
    // Under KernelMutex.
    bool m_bSignalled;
    LDueAction* m_pDue = nullptr;
    std::chrono::steady_clock::time_point m_due = std::chrono::steady_clock::time_point::max();
    int m_nDueRuns = 0;  // runs of m_pDue under way, on waiting threads
};
