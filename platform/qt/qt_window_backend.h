// LQtWindowBackend: runs the platform's message queue inside Qt's event loop on the
// user-interface thread. GetMessageW waits in one turn of Qt's loop, which a post (or any other
// event) ends; while a modal loop (dialog, message box) runs, a post instead dispatches the
// queued messages right there.
// Wake may be called from any thread; everything else on the user-interface thread.
#pragma once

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

    void EnterModal() { m_Loops.push_back(kModal); }
    void LeaveModal() { m_Loops.pop_back(); }

protected:
    bool event(QEvent* pEvent) override;

private:
    enum ELoop { kWaiting, kModal };
    // Innermost last: a waiting GetMessageW's turn of the loop, or a modal loop.
    std::vector<ELoop> m_Loops;
    std::atomic<bool> m_bWakePending{false};
};
