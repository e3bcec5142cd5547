// LFrameWindow: the program's top-level window with its menu bar, the single-instance rule and
// the message loop (Run). User-interface thread only.
#pragma once

#include "app/window.h"

inline constexpr LPCWSTR kMainClassName = L"LMainWindow";
inline constexpr LPCWSTR kProgramTitle = L"Varnel Tone Generator";
inline constexpr int kMenuBarHeight = 26;  // pixels the device's menu bar takes below the window

class LFrameWindow : public LWindow {
public:
    LFrameWindow();

    // Every message the loop retrieves, before translation and dispatch; true = consumed.
    virtual bool OnPreTranslate(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // WM_COPYDATA: data is valid only during the call; the answer (TRUE or FALSE) goes back to the
    // sender. Nothing is understood here.
    virtual bool OnCopyData(const COPYDATASTRUCT& /*data*/) { return false; }

    // Brings a running instance to the front and returns, or registers the class, creates the
    // window and runs the message loop until the window is gone.
    void Run();

    // The procedure of the class kMainClassName; the object is the window's GWL_USERDATA.
    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND GetMenuBar() const { return m_hMenuBar; }

protected:
    SHACTIVATEINFO m_ActivateInfo;  // kept by the shell's activation and setting-change handlers
    HWND m_hMenuBar = nullptr;      // from WM_CREATE to WM_DESTROY
};
