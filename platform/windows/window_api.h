// Window classes, windows and the message queue of the platform layer. Windows belong to the
// thread that created them: posted messages are queued for that thread and dispatched by its
// message loop (GetMessageW / DispatchMessageW), also while a modal loop of the toolkit runs.
// PostMessageW may be called from any thread; everything else on the window's own thread.
#pragma once

#include "platform/win_types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Messages: those this layer or the program sends, and two the program answers that nothing here
// sends (marked).
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;  // handled by the frame; this layer never sends it
inline constexpr UINT WM_COPYDATA = 0x004A;      // lParam: a COPYDATASTRUCT, valid only during the call
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;           // handled by the window; only tests send it
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
// Sent to the frame window just before one of its menu bar's popup menus opens (wParam: that
// HMENU), so that the program can fill it.
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_USER = 0x0400;

// WM_COPYDATA's lParam: cbData bytes at lpData, valid only while the message is handled.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001u;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Window words. Every slot is pointer-sized. Non-negative indices address the window's extra
// words (the player's class asks for 4 bytes; dialogs use DWL_MSGRESULT and DWL_USER).
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int DWL_MSGRESULT = 0;
inline constexpr int DWL_DLGPROC = 4;
inline constexpr int DWL_USER = 8;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// The module instance handle: zero until the program's entry routine stores its own.
extern HINSTANCE g_hInstance;

// Classes are process-wide and named without regard to case; hInstance is recorded, not used to
// tell classes apart. RegisterClassW gives 0 when the name is taken or the record is incomplete.
ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// lpszClassName of the answer points at the registered name, valid while the class exists.
BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, WNDCLASSW* lpWndClass);
// Sends WM_CREATE (lParam: a CREATESTRUCTW) before it returns; a WM_CREATE answer of -1 destroys
// the window and gives null.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Sends WM_DESTROY to the window's children (and windows it owns), deepest first, then to the
// window itself, and forgets them all. Only on the window's own thread; FALSE otherwise.
BOOL DestroyWindow(HWND hWnd);
// Handles are never reused, so a stale handle is simply not a window. Any thread.
BOOL IsWindow(HWND hWnd);
HWND GetParent(HWND hWnd);
// Default processing: WM_CLOSE destroys the window; WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH
// work on the title kept by the layer; everything else answers 0.
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LONG_PTR SetWindowLongW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG_PTR GetWindowLongW(HWND hWnd, int nIndex);

// Any thread: queues the message for the thread that owns the window. FALSE for a dead window.
// Messages still queued for a window that is destroyed are dropped at dispatch.
// hWnd null posts a thread message to the calling thread's own queue.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Calls the window procedure directly; only on the window's own thread. From another thread, or
// for a dead window, nothing is called and the answer is 0.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Waits for the next posted message of the calling thread. hWnd null takes any message; a window
// takes only that window's. Filters: both 0 for every message, otherwise an inclusive range
// (WM_QUIT is always taken). FALSE only for WM_QUIT. With a toolkit backend installed for the
// thread, the wait runs the toolkit's events (platform/window_backend.h).
BOOL GetMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
// As GetMessageW without waiting: FALSE when no message matches.
BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Keys are turned into characters by the toolkit layer itself, so this does nothing: FALSE.
BOOL TranslateMessage(const MSG* lpMsg);
// Calls the procedure of the message's window; 0 for a thread message or a dead window.
LRESULT DispatchMessageW(const MSG* lpMsg);
// Queues WM_QUIT (wParam = nExitCode) for the calling thread.
void PostQuitMessage(int nExitCode);
