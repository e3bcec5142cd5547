// Shared pieces of the Qt half of the platform layer (not for use outside platform/qt_*.cpp):
// class names of the built-in windows, the per-thread loop bookkeeping that keeps posted messages
// flowing during modal loops, and small conversions. User-interface thread only.
#pragma once

#include <QString>
#include <string>

#include "platform/windows/gui_api.h"
#include "platform/qt/qt_platform.h"

class QEventLoop;
class QIcon;
class QImage;
class QWidget;

inline constexpr LPCWSTR kDialogClassName = L"#32770";
inline constexpr LPCWSTR kMenuBarClassName = L"MenuBar";
inline constexpr LPCWSTR kEditClassName = L"EDIT";
inline constexpr LPCWSTR kButtonClassName = L"BUTTON";
inline constexpr LPCWSTR kStaticClassName = L"STATIC";

// The widget's property that holds the handle of the window it stands for.
inline constexpr char kWindowProperty[] = "vtWindow";

// A top-level window created with CW_USEDEFAULT gets this size (pixels).
inline constexpr int kDefaultWindowWidth = 360;
inline constexpr int kDefaultWindowHeight = 480;

QString QStringFromWide(LPCWSTR psz);
QString QStringFromWide(const std::wstring& s);
std::wstring WideFromQString(const QString& s);
// Copies at most cchMax - 1 characters and a zero; returns the characters copied.
int CopyToBuffer(const QString& s, LPWSTR pBuffer, int cchMax);

// Runs loop as a modal loop: the thread's posted messages are dispatched while it runs.
void RunModalLoop(QEventLoop& loop);
void EnterModalLoop();
void LeaveModalLoop();

// Runs fn (which runs its own toolkit loop, e.g. QMessageBox::exec) as a modal loop.
template <typename F>
auto RunModal(F fn) -> decltype(fn())
{
    EnterModalLoop();
    struct Leave {
        ~Leave() { LeaveModalLoop(); }
    } leave;
    return fn();
}

// The widget that holds a window's child widgets (a top-level window's client area).
QWidget* GetClientContainer(HWND hWnd);
// The top-level widget that a window's dialogs and message boxes belong to.
QWidget* GetOwnerWidget(HWND hWnd);

// Pictures of the resource table.
bool LoadBitmapImage(HINSTANCE hInstance, int nId, QImage* pImage);
QIcon* LoadCachedIcon(HINSTANCE hInstance, LPCWSTR lpName);
// The colour a brush handle stands for; false for null or an unknown brush.
bool GetBrushColor(HBRUSH hBrush, COLORREF* pColor);

// Procedures of the built-in classes.
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT MenuBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogClassProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);  // also the status line's

// Makes the widget for a new window of a built-in or program class.
void CreateNativeWindow(HWND hWnd, const CREATESTRUCTW& cs);
void DestroyNativeWindow(HWND hWnd);

// Single instance: starts answering FindWindowW of other processes for this top-level window.
void ListenForOtherInstances(HWND hWnd);
void StopListening(HWND hWnd);
// Another process's window, found by FindWindowW through the single-instance link: each of the
// two gives true when hWnd is such a handle, having asked that window over the link.
bool RaiseRemoteWindow(HWND hWnd, bool* pbResult);
// Carries WM_COPYDATA whose data is zero-terminated wide text (a file name); other messages and
// data give 0.
bool SendToRemoteWindow(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
// The window of another process of this user with the class and title: null when there is none,
// and then the calling process holds the instance lock of that name until the window it makes
// with that class and title is gone, so that no other start can find no window at the same time.
HWND FindRemoteWindow(LPCWSTR lpClassName, LPCWSTR lpWindowName);
