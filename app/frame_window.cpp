/*
 * Implements the top-level frame. Run brings an existing window of the same class and title to the
 * front and returns; otherwise it creates the window with this object as its creation parameter.
 * WindowProc finds the object through GWL_USERDATA, which WM_CREATE stores, then builds the menu
 * bar, shrinks the window to leave room for it and calls OnCreate. WM_DESTROY calls OnDestroy
 * while the bar still exists, then clears m_hWnd and destroys the bar; the cleared m_hWnd is what
 * ends Run's loop. Unhandled messages go to OnMessage while m_hWnd matches the window, otherwise
 * to the default procedure.
 */
#include "app/frame_window.h"

#include "app/program_resources.h"

LFrameWindow::LFrameWindow() : m_ActivateInfo{}
{
    m_ActivateInfo.cbSize = 12;  // the record's size on the original platform
}

bool LFrameWindow::OnPreTranslate(HWND, UINT, WPARAM, LPARAM)
{
    return false;
}

void LFrameWindow::Run()
{
    // A match makes this call create nothing at all: no class is registered and OnCreate never
    // runs.
    HWND hOther = FindWindowW(kMainClassName, kProgramTitle);
    if (hOther != nullptr) {
        SetForegroundWindow(hOther);
        return;
    }

    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &LFrameWindow::WindowProc;
    wc.hInstance = g_hInstance;
    wc.hIcon = LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_PROGRAM_ICON));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kMainClassName;
    RegisterClassW(&wc);

    HWND hWnd = CreateWindowExW(0, kMainClassName, kProgramTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, g_hInstance, this);
    m_hWnd = hWnd;
    if (hWnd == nullptr)
        return;
    ShowWindow(hWnd, SW_SHOW);
    UpdateWindow(hWnd);

    // No quit message is ever posted: the loop ends because WM_DESTROY detached the window.
    MSG msg{};
    while (IsWindow(m_hWnd)) {
        GetMessageW(&msg, nullptr, 0, 0);
        // OnPreTranslate sees every retrieved message, posted ones included; a true answer skips
        // both translation and dispatch.
        if (!OnPreTranslate(msg.hwnd, msg.message, msg.wParam, msg.lParam)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

LRESULT LFrameWindow::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Zero until WM_CREATE stores the object, so messages arriving before it find no object and
    // take the default path at the end.
    auto* pFrame = reinterpret_cast<LFrameWindow*>(GetWindowLongW(hWnd, GWL_USERDATA));
    switch (uMsg) {
    case WM_CREATE: {
        const auto* pcs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        pFrame = static_cast<LFrameWindow*>(pcs->lpCreateParams);
        SetWindowLongW(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(pFrame));
        if (pFrame == nullptr)
            return 0;
        SHMENUBARINFO mbi{};
        mbi.cbSize = 32;  // the record's size on the original platform
        mbi.hwndParent = hWnd;
        mbi.dwFlags = 0;
        mbi.nToolBarId = IDR_MAIN_MENU;
        mbi.hInstRes = g_hInstance;
        mbi.nBmpId = 0;
        mbi.cBmpImages = 0;
        if (SHCreateMenuBar(&mbi))
            pFrame->m_hMenuBar = mbi.hwndMB;
        if (pFrame->m_hMenuBar != nullptr) {
            // Keep the window above the bar: right and bottom are passed as width and height.
            RECT rc{};
            GetWindowRect(hWnd, &rc);
            // With the tests' screen, rc is 0,0,360,480, and the window becomes 360 wide and 480 -
            // 26 = 454 high at the same place.
            MoveWindow(hWnd, rc.left, rc.top, rc.right, rc.bottom - kMenuBarHeight, FALSE);
        }
        // Set before OnCreate so that the handler can use it; it also gates OnMessage below, which
        // reaches the object only while m_hWnd is this window.
        pFrame->m_hWnd = hWnd;
        pFrame->OnCreate();
        return 0;
    }
    case WM_DESTROY:
        if (pFrame != nullptr) {
            // A null m_hWnd means the object was already detached, so OnDestroy runs at most once,
            // and always before the bar is destroyed.
            if (pFrame->m_hWnd != nullptr)
                pFrame->OnDestroy();
            pFrame->m_hWnd = nullptr;
            if (pFrame->m_hMenuBar != nullptr) {
                DestroyWindow(pFrame->m_hMenuBar);
                pFrame->m_hMenuBar = nullptr;
            }
        }
        return 0;
    case WM_ACTIVATE:
        if (pFrame != nullptr) {
            SHHandleWMActivate(hWnd, wParam, lParam, &pFrame->m_ActivateInfo, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (pFrame != nullptr) {
            // True destroys the window at once; WM_DESTROY and OnDestroy run before this returns.
            if (pFrame->OnCancel()) {
                DestroyWindow(hWnd);
                return 0;
            }
            // A refused close must keep the window: the default processing of WM_CLOSE would
            // destroy it anyway, so only the object's own handler may still act on it.
            if (pFrame->m_hWnd == hWnd)
                pFrame->OnMessage(uMsg, wParam, lParam);
            return 0;
        }
        break;
    case WM_COPYDATA:
        if (pFrame != nullptr && pFrame->m_hWnd == hWnd) {
            const auto* pData = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            return pData != nullptr && pFrame->OnCopyData(*pData) ? TRUE : FALSE;
        }
        return FALSE;
    case WM_SETTINGCHANGE:
        if (pFrame != nullptr) {
            SHHandleWMSettingChange(hWnd, wParam, lParam, &pFrame->m_ActivateInfo);
            return 0;
        }
        break;
    default:
        break;
    }
    // Also reached for WM_ACTIVATE, WM_CLOSE and WM_SETTINGCHANGE when no object is attached; a
    // true answer from OnMessage keeps DefWindowProcW out.
    if (pFrame != nullptr && pFrame->m_hWnd == hWnd && pFrame->OnMessage(uMsg, wParam, lParam))
        return 0;
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
