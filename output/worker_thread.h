// LThread: the base of an object that owns at most one worker thread, with a manual-reset stop
// event that the thread's body polls and waits on. StartThread and StopThread belong to the
// owner's thread; IsStopRequested and WaitForStopOr to the worker.
#pragma once

#include "platform/kernel/kernel_api.h"

class LThread {
public:
    LThread();
    LThread(const LThread&) = delete;
    LThread& operator=(const LThread&) = delete;
    // StopThread with 5000 ms, then closes the stop event. A derived class must stop its thread in
    // its own destructor: by the time this one runs, ThreadMain's object is gone.
    virtual ~LThread();

    // The thread's body.
    virtual void ThreadMain() = 0;

    // Starts the worker thread at nPriority unless one still runs. Reports nothing: whether a
    // thread was made shows in m_hThread.
    void StartThread(int nPriority);
    // Signals the stop event and waits up to dwTimeoutMs for the thread to end; a thread that does
    // not is given up (TerminateThread). The stop event stays signalled until the next StartThread.
    void StopThread(DWORD dwTimeoutMs);
    // True when there is no stop event or it is signalled.
    bool IsStopRequested();
    // Waits until the stop event or hOther is signalled (true) or dwTimeoutMs pass (false); false at
    // once without a stop event.
    bool WaitForStopOr(HANDLE hOther, DWORD dwTimeoutMs);
    // What the platform runs on the new thread; exit code 0.
    static DWORD ThreadEntry(LPVOID pObject);

    HANDLE m_hThread;     // the worker thread; null when there is none
    HANDLE m_hStopEvent;  // manual reset; signalled = a stop has been requested
};
