/*
 * DialogProc ties a dialog to the LWindow passed as WM_INITDIALOG's lParam, keeping the pointer in
 * DWL_USER, then hands every later message to OnMessage. OnMessage turns destroy, help and command
 * messages into calls to the virtual hooks.
 */
#include "app/window.h"

bool LWindow::OnMessage(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (uMsg) {
    case WM_DESTROY:
        OnDestroy();
        // Clearing the handle after OnDestroy makes DialogProc's check m_hWnd != hDlg refuse any
        // message that arrives after destruction.
        m_hWnd = nullptr;
        return false;
    case WM_HELP:
        OnHelp();
        return true;
    case WM_COMMAND: {
        const UINT nId = LOWORD(wParam);
        if (nId == IDOK) {
            // EndDialog is a no-op for a window that is not a dialog.
            if (OnOK())
                EndDialog(m_hWnd, IDOK);
        } else if (nId == IDCANCEL) {
            if (OnCancel())
                EndDialog(m_hWnd, IDCANCEL);
        } else if (nId == IDM_HELP) {
            OnHelp();
        } else {
            OnCommand(nId, HIWORD(wParam));
            // Only ordinary commands are followed by OnUpdateUI; OK, Cancel and help are not.
            OnUpdateUI();
        }
        return true;
    }
    default:
        return false;
    }
}

BOOL LWindow::DialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        auto* pWindow = reinterpret_cast<LWindow*>(lParam);
        // The pointer is stored even when null, so such a dialog answers FALSE to every later
        // message.
        SetWindowLongW(hDlg, DWL_USER, lParam);
        if (pWindow == nullptr)
            return TRUE;
        pWindow->m_hWnd = hDlg;
        if (hDlg != nullptr) {
            pWindow->OnCreate();
            pWindow->OnUpdateUI();
        }
        // TRUE: the platform gives the focus to the first control.
        return TRUE;
    }
    auto* pWindow = reinterpret_cast<LWindow*>(GetWindowLongW(hDlg, DWL_USER));
    // FALSE leaves the message to the platform's default dialog handling.
    if (pWindow == nullptr || hDlg == nullptr || pWindow->m_hWnd != hDlg)
        return FALSE;
    return pWindow->OnMessage(uMsg, wParam, lParam) ? TRUE : FALSE;
}
