// Visible windows of the platform layer: showing, geometry and titles of windows, message boxes,
// icons and brushes, the foreground window and FindWindowW. The values are the original
// platform's. Implemented in platform/qt/qt_window_ops.cpp; user-interface thread only.
#pragma once

#include "platform/windows/window_api.h"

// The status line: a child of a top-level window shown under its client area; its text is the
// window text (SetWindowTextW). Its window procedure is in platform/qt/qt_dialog.cpp.
inline constexpr LPCWSTR STATUSCLASSNAMEW = L"msctls_statusbar32";

// Dialog and message-box results; also the command ids of the OK and Cancel buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

inline constexpr int WHITE_BRUSH = 0;

BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
// Screen coordinates of the frame (the area a top-level window takes, title and menu bar
// inside); the layer's screen starts at (0, 0) at the top left of the window's first place.
BOOL GetWindowRect(HWND hWnd, RECT* lpRect);
BOOL GetClientRect(HWND hWnd, RECT* lpRect);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
// Finds a top-level window by class and title, in this process or in another process of the
// same user; the handle of another process's window serves only SetForegroundWindow.
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();

// Message boxes.
inline constexpr UINT MB_OK = 0x00000000u;
inline constexpr UINT MB_OKCANCEL = 0x00000001u;
inline constexpr UINT MB_ICONERROR = 0x00000010u;
inline constexpr UINT MB_ICONQUESTION = 0x00000020u;
inline constexpr UINT MB_ICONWARNING = 0x00000030u;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040u;
// Modal; the thread's posted messages are still dispatched while it is open. IDOK or IDCANCEL.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HGDIOBJ GetStockObject(int i);

// Makes sure the built-in control classes are registered (EnsureQtPlatform).
void InitCommonControls();
