// The process-wide table of window classes, live windows and per-thread message queues behind
// platform/window_api.h and platform/window_registry.h. Internal to the platform layer. Its own
// lock guards the tables; no window procedure is ever called with that lock held.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/message_queue.h"
#include "platform/windows/window_api.h"
#include "platform/windows/window_registry.h"

class LWindowManager {
public:
    struct LClassRecord {
        WNDCLASSW wc;          // lpszClassName points at name
        std::wstring name;     // as registered
        std::wstring menuName;
    };

    struct LWindowRecord {
        HWND hWnd = nullptr;
        std::shared_ptr<LClassRecord> pClass;
        WNDPROC pfnProc = nullptr;
        std::wstring title;
        DWORD dwStyle = 0;
        DWORD dwExStyle = 0;
        HWND hParent = nullptr;
        HMENU hMenu = nullptr;
        LWindowBounds bounds{};
        LONG_PTR nUserData = 0;
        std::map<int, LONG_PTR> words;  // non-negative GetWindowLongW indices
        void* pNative = nullptr;
        std::thread::id thread;
        std::shared_ptr<LMessageQueue> pQueue;
        bool bDestroying = false;
    };

    // Never destroyed, so that windows and queues may be touched during static destruction.
    static LWindowManager& Instance();

    std::mutex& Mutex() { return m_mutex; }
    // With Mutex() held.
    LWindowRecord* FindLocked(HWND hWnd);
    std::shared_ptr<LClassRecord> FindClassLocked(LPCWSTR pszName);
    std::map<std::uintptr_t, std::unique_ptr<LWindowRecord>>& WindowsLocked() { return m_windows; }
    std::vector<std::shared_ptr<LClassRecord>>& ClassesLocked() { return m_classes; }
    HWND NewHandleLocked();

    // The calling thread's queue, made on first use and forgotten when the thread ends.
    std::shared_ptr<LMessageQueue> CurrentQueue();
    void ForgetQueue(std::thread::id id);

private:
    LWindowManager() = default;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<LClassRecord>> m_classes;
    std::map<std::uintptr_t, std::unique_ptr<LWindowRecord>> m_windows;  // ordered by handle = creation order
    std::map<std::thread::id, std::shared_ptr<LMessageQueue>> m_queues;
    std::uintptr_t m_nNextHandle = 0x10000;
};
