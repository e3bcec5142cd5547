// The posted-message queue of one thread. Any thread may post; only the owning thread takes
// messages out and waits. The owning thread's toolkit backend, if any, is woken on every post.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/windows/window_api.h"

class LWindowBackend;

class LMessageQueue {
public:
    LMessageQueue() = default;
    LMessageQueue(const LMessageQueue&) = delete;
    LMessageQueue& operator=(const LMessageQueue&) = delete;

    // Any thread: queues msg; the owning thread sees it at its next look, or when woken.
    void Add(const MSG& msg);
    // Any thread: wakes the owning thread, waiting or in its toolkit's loop.
    void Wake();
    // Owning thread: forgets every message for hWnd (the window is being destroyed).
    void RemoveWindow(HWND hWnd);
    // Owning thread: the first message matching the filters (see GetMessageW), removed if
    // bRemove. False when none matches; *pnSerial (if given) then holds the post count seen, for
    // WaitForPost.
    bool Take(MSG* pMsg, HWND hWnd, UINT nMin, UINT nMax, bool bRemove, std::uint64_t* pnSerial = nullptr);
    // Owning thread: the first message that is not WM_QUIT, removed.
    bool TakeNonQuit(MSG* pMsg);
    // Owning thread: blocks until a message has been posted since the post count nSerial.
    void WaitForPost(std::uint64_t nSerial);
    std::size_t Size() const;

    // Owning thread: installs or removes its backend, and reads it.
    void SetBackend(LWindowBackend* pBackend);
    LWindowBackend* GetBackend() const;

private:
    static bool Matches(const MSG& msg, HWND hWnd, UINT nMin, UINT nMax);

    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<MSG> m_messages;
    std::uint64_t m_nSerial = 0;  // posts so far, so that a waiter notices a post it raced with
    // Held by a post while it wakes the backend, and by the owning thread to change it: a backend
    // removed is no longer in use. The owning thread reads it without the lock.
    std::mutex m_backendMutex;
    std::atomic<LWindowBackend*> m_pBackend = nullptr;
};
