// The kernel object behind a thread handle. The thread's own state (exit code, priority) is shared
// with the running thread, so the handle can be closed, or the thread given up by TerminateThread,
// without either side losing memory the other still uses. Any thread.
#pragma once

#include <memory>
#include <thread>

#include <sys/types.h>

#include "platform/kernel/waitable_object.h"

struct LThreadState {
    // Under LWaitableObject::KernelMutex.
    bool bEnded = false;        // the start routine returned, or the thread was given up
    DWORD dwExitCode = STILL_ACTIVE;
    int nPriority = 3;          // THREAD_PRIORITY_NORMAL
    pid_t nTid = 0;             // the operating system's id, once the thread runs
};

class LThreadObject final : public LWaitableObject {
public:
    LThreadObject(std::shared_ptr<LThreadState> pState, std::thread thread)
        : m_pState(std::move(pState)), m_thread(std::move(thread)) {}
    ~LThreadObject() override;

    const std::shared_ptr<LThreadState>& State() const { return m_pState; }
    // TerminateThread: lets the thread run on by itself.
    void GiveUp();

    bool IsSignalledLocked() const override { return m_pState->bEnded; }

    // The calling thread's state: its own for threads made by CreateThread, otherwise one made on
    // first use.
    static std::shared_ptr<LThreadState> CurrentState();
    // The state behind a thread handle or GetCurrentThread's pseudo handle; null for neither.
    static std::shared_ptr<LThreadState> StateOf(HANDLE hThread);

private:
    std::shared_ptr<LThreadState> m_pState;
    std::thread m_thread;  // joined on close when it has ended, otherwise detached
    bool m_bGivenUp = false;
};
