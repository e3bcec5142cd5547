// What the platform layer knows about each live window, for the toolkit half of the layer:
// the class, texts, styles, family and geometry it was created with, and a slot for the toolkit's
// own object. Setters and the native slot belong to the window's own thread; getters may be called
// from any thread (they answer a copy, or a zero value for a dead window).
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/windows/window_api.h"

// The toolkit's object behind a window (e.g. its widget); null until the backend sets it.
void* GetWindowNative(HWND hWnd);
void SetWindowNative(HWND hWnd, void* pNative);

// The class name as registered (its original spelling), and the class's procedure and background.
std::wstring GetWindowClassName(HWND hWnd);
bool GetWindowClass(HWND hWnd, WNDCLASSW* pClass);

// The title the window was created with, changed by WM_SETTEXT's default processing.
std::wstring GetWindowTitle(HWND hWnd);
void SetWindowTitle(HWND hWnd, const std::wstring& title);

DWORD GetWindowStyle(HWND hWnd);
// The child id: the hMenu given to CreateWindowExW for a WS_CHILD window, otherwise 0.
int GetWindowChildId(HWND hWnd);
std::thread::id GetWindowThread(HWND hWnd);

// Position and size in the layer's coordinates (pixels; a child's relative to its parent).
// CW_USEDEFAULT is stored as 0; a backend that wants other defaults sets them in OnWindowCreated.
struct LWindowBounds {
    int x;
    int y;
    int cx;
    int cy;
};
LWindowBounds GetWindowBounds(HWND hWnd);
void SetWindowBounds(HWND hWnd, const LWindowBounds& bounds);

// Direct children and owned windows, in the order they were created.
std::vector<HWND> GetWindowChildren(HWND hWnd);
// Windows without a parent, in the order they were created.
std::vector<HWND> GetTopLevelWindows();
