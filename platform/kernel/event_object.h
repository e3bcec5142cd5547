// A kernel event: manual-reset (stays signalled until reset) or auto-reset (one satisfied wait
// clears it). Any thread.
#pragma once

#include "platform/kernel/waitable_object.h"

class LEventObject final : public LWaitableObject {
public:
    LEventObject(bool bManualReset, bool bInitialState) : m_bManualReset(bManualReset), m_bSignalled(bInitialState) {}

    void Set();
    void Reset();

    bool IsSignalledLocked() const override { return m_bSignalled; }
    void OnWaitSatisfiedLocked() override
    {
        if (!m_bManualReset)
            m_bSignalled = false;
    }

private:
    const bool m_bManualReset;
    bool m_bSignalled;  // under KernelMutex
};
