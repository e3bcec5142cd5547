// LWindow: the base of every window object. It binds one object to one platform window and
// routes the window's messages to a fixed set of virtual operations (the dispatcher OnMessage).
// User-interface thread only.
#pragma once

#include "platform/windows/gui_api.h"

class LWindow {
public:
    LWindow() = default;
    LWindow(const LWindow&) = delete;
    LWindow& operator=(const LWindow&) = delete;
    virtual ~LWindow() = default;

    // The window handle has just been attached (WM_CREATE of a frame, WM_INITDIALOG of a dialog).
    virtual void OnCreate() {}
    // Command IDOK; true lets a dialog end with IDOK.
    virtual bool OnOK() { return true; }
    // Command IDCANCEL, and WM_CLOSE of a frame window; true lets it end.
    virtual bool OnCancel() { return true; }
    // WM_HELP and command 9.
    virtual void OnHelp() {}
    // After every other command, and after a dialog's OnCreate.
    virtual void OnUpdateUI() {}
    // WM_COMMAND with any id but IDOK, IDCANCEL and 9.
    virtual void OnCommand(UINT /*nId*/, UINT /*nNotifyCode*/) {}
    // WM_DESTROY, while the handle is still attached.
    virtual void OnDestroy() {}
    // Every message the window or dialog procedure does not handle itself; true = handled.
    virtual bool OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The dialog procedure of every dialog; the dialog object comes as WM_INITDIALOG's lParam.
    static BOOL DialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The platform window this object is attached to; null while detached.
    HWND GetHandle() const { return m_hWnd; }

protected:
    HWND m_hWnd = nullptr;
};

// Command id that the framework routes to OnHelp (the help item of a menu).
inline constexpr UINT IDM_HELP = 9;
