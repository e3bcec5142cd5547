/*
 * Runs a derived class's ThreadMain on a platform thread, together with a manual-reset stop event
 * that the owner signals and the worker polls or waits on. StartThread resets the event and then
 * creates the thread. StopThread signals the event, waits, terminates a thread that outlasts the
 * timeout, and closes its handle so that StartThread may run again.
 */
#include "output/worker_thread.h"

// The event starts unsignalled. If it cannot be made, IsStopRequested reports a stop at once.
LThread::LThread() : m_hThread(nullptr), m_hStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

LThread::~LThread()
{
    StopThread(5000);
    if (m_hStopEvent != nullptr)
        CloseHandle(m_hStopEvent);
}

void LThread::StartThread(int nPriority)
{
    if (m_hThread != nullptr) {
        DWORD dwCode = 0;
        // A thread that has ended but whose handle is still held is closed here, so that a new one
        // can be started.
        if (GetExitCodeThread(m_hThread, &dwCode) && dwCode == STILL_ACTIVE)
            return;
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hStopEvent != nullptr)
        EventModify(m_hStopEvent, EVENT_RESET);
    m_hThread = CreateThread(nullptr, 0, &LThread::ThreadEntry, this, 0, nullptr);
    if (m_hThread != nullptr)
        SetThreadPriority(m_hThread, nPriority);
}

void LThread::StopThread(DWORD dwTimeoutMs)
{
    if (m_hThread == nullptr)
        return;
    if (m_hStopEvent != nullptr)
        EventModify(m_hStopEvent, EVENT_SET);
    if (WaitForSingleObject(m_hThread, dwTimeoutMs) == WAIT_TIMEOUT)
        TerminateThread(m_hThread, 0);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

bool LThread::IsStopRequested()
{
    // A zero timeout only polls the event's state.
    return m_hStopEvent == nullptr || WaitForSingleObject(m_hStopEvent, 0) != WAIT_TIMEOUT;
}

bool LThread::WaitForStopOr(HANDLE hOther, DWORD dwTimeoutMs)
{
    if (m_hStopEvent == nullptr)
        return false;
    const HANDLE handles[2] = {m_hStopEvent, hOther};
    // With no hOther, only the stop event is waited on.
    const DWORD nCount = hOther != nullptr ? 2 : 1;
    return WaitForMultipleObjects(nCount, handles, FALSE, dwTimeoutMs) != WAIT_TIMEOUT;
}

DWORD LThread::ThreadEntry(LPVOID pObject)
{
    if (pObject != nullptr)
        static_cast<LThread*>(pObject)->ThreadMain();
    return 0;
}
