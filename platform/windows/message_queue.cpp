#include "platform/windows/message_queue.h"

#include <algorithm>

#include "platform/windows/window_backend.h"

void LMessageQueue::Add(const MSG& msg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(msg);
    ++m_nSerial;
}

void LMessageQueue::Wake()
{
    // Both wakes outside the queue's lock, so that the owning thread, woken, takes the message
    // without waiting for this thread to let go of it; the toolkit's under the backend's lock, so
    // that the owning thread cannot remove and destroy the backend meanwhile.
    m_posted.notify_all();
    std::lock_guard<std::mutex> lock(m_backendMutex);
    if (LWindowBackend* pBackend = m_pBackend.load(std::memory_order_relaxed))
        pBackend->Wake();
}

void LMessageQueue::RemoveWindow(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_messages, [hWnd](const MSG& m) { return m.hwnd == hWnd; });
}

bool LMessageQueue::Matches(const MSG& msg, HWND hWnd, UINT nMin, UINT nMax)
{
    if (msg.message == WM_QUIT)
        return true;
    if (hWnd != nullptr && msg.hwnd != hWnd)
        return false;
    if ((nMin != 0 || nMax != 0) && (msg.message < nMin || msg.message > nMax))
        return false;
    return true;
}

bool LMessageQueue::Take(MSG* pMsg, HWND hWnd, UINT nMin, UINT nMax, bool bRemove, std::uint64_t* pnSerial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pnSerial != nullptr)
        *pnSerial = m_nSerial;
    auto it = std::find_if(m_messages.begin(), m_messages.end(),
                           [&](const MSG& m) { return Matches(m, hWnd, nMin, nMax); });
    if (it == m_messages.end())
        return false;
    *pMsg = *it;
    if (bRemove)
        m_messages.erase(it);
    return true;
}

bool LMessageQueue::TakeNonQuit(MSG* pMsg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_messages.begin(), m_messages.end(), [](const MSG& m) { return m.message != WM_QUIT; });
    if (it == m_messages.end())
        return false;
    *pMsg = *it;
    m_messages.erase(it);
    return true;
}

void LMessageQueue::WaitForPost(std::uint64_t nSerial)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_posted.wait(lock, [&] { return m_nSerial != nSerial; });
}

std::size_t LMessageQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

void LMessageQueue::SetBackend(LWindowBackend* pBackend)
{
    std::lock_guard<std::mutex> lock(m_backendMutex);
    m_pBackend.store(pBackend, std::memory_order_relaxed);
}

LWindowBackend* LMessageQueue::GetBackend() const
{
    // The owning thread is the only one that sets it: it reads it without the lock, which a post
    // on another thread may hold while the toolkit wakes this one.
    return m_pBackend.load(std::memory_order_relaxed);
}
