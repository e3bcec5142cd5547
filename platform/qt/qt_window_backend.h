// LQtWindowBackend: runs the platform's message queue inside Qt's event loop on the
// user-interface thread. GetMessageW waits in a Qt loop that a post ends; while a modal loop
// (dialog, message box) runs, a post instead dispatches the queued messages right there.
// Wake may be called from any thread; everything else on the user-interface thread.
#pragma once

#include <QObject>
#include <atomic>
#include <vector>

#include "platform/windows/window_backend.h"

class QEventLoop;

class LQtWindowBackend final : public QObject, public LWindowBackend {
    Q_OBJECT
public:
    LQtWindowBackend();

    void OnWindowCreated(HWND hWnd, const CREATESTRUCTW& cs) override;
    void OnWindowDestroyed(HWND hWnd) override;
    bool SendToOtherProcess(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void Wake() override;
    void WaitForMessages() override;

    void EnterModal() { m_Loops.push_back(nullptr); }
    void LeaveModal() { m_Loops.pop_back(); }

protected:
    bool event(QEvent* pEvent) override;

private:
    // Innermost last: the loop of a waiting GetMessageW, or null for a modal loop.
    std::vector<QEventLoop*> m_Loops;
    std::atomic<bool> m_bWakePending{false};
};
