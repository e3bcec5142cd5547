// LQtWindowBackend: runs the platform's message queue inside Qt's event loop on the
// user-interface thread. GetMessageW waits in one turn of Qt's loop, which a post (or any other
// event) ends; while a modal loop (dialog, message box) runs, a post instead dispatches the
// queued messages right there.
// Wake may be called from any thread; everything else on the user-interface thread.
#pragma once

#include <QAbstractEventDispatcher>
#include <QObject>
#include <atomic>
#include <vector>

#include "platform/windows/window_backend.h"

class LQtWindowBackend final : public QObject, public LWindowBackend {
    Q_OBJECT
public:
    LQtWindowBackend();

    void OnWindowCreated(HWND hWnd, const CREATESTRUCTW& cs) override;
    void OnWindowDestroyed(HWND hWnd) override;
    bool SendToOtherProcess(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void Wake() override;
    void WaitForMessages() override;

    // A post that saw the plain wait just before only woke the loop: the event that makes the
    // modal loop dispatch what is queued is sent here for it.
    void EnterModal()
    {
        m_bPlainWait.store(false, std::memory_order_seq_cst);  // posts now need the event
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Loops.push_back(kModal);
        WakeByEvent();
    }
    void LeaveModal()
    {
        m_Loops.pop_back();
        m_bPlainWait.store(!m_Loops.empty() && m_Loops.back() == kWaiting, std::memory_order_seq_cst);
    }

protected:
    bool event(QEvent* pEvent) override;

private:
    // Posts the wake event, unless one is on its way.
    void WakeByEvent();

    enum ELoop { kWaiting, kModal };
    // Innermost last: a waiting GetMessageW's turn of the loop, or a modal loop.
    std::vector<ELoop> m_Loops;
    std::atomic<bool> m_bWakePending{false};
    // Set while GetMessageW waits in a turn of the loop with no modal loop inside it: a post then
    // only wakes the loop (Wake), which ends that turn, with no event to deliver.
    std::atomic<bool> m_bPlainWait{false};
    QAbstractEventDispatcher* m_pDispatcher = nullptr;  // the user-interface thread's
};
