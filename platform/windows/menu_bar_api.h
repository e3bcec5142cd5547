// The shell's menu bar of the platform layer: the menus on top and the toolbar of buttons under
// them, made from an RCDATA description. The values are the original platform's. Implemented in
// platform/qt/qt_menu_bar.cpp; user-interface thread only.
#pragma once

#include "platform/windows/window_api.h"

// The shell's menu bar (shown the desktop way: menus on top, the toolbar under them).
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;   // the RCDATA menu-bar description
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;       // out: the menu-bar window
    COLORREF clrBk;
};

struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};

inline constexpr UINT SHCMBM_GETMENU = WM_USER + 402;  // 1426: the menu the bar shows

BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi);
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags);
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);

// The toolbar of the menu bar.
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTYLE_BUTTON = 0x00;
inline constexpr BYTE TBSTYLE_SEP = 0x01;
inline constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
inline constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;
inline constexpr int I_IMAGENONE = -2;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_ADDBUTTONSW = WM_USER + 68;  // 1092: wParam count, lParam the TBBUTTONs
inline constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSW;

struct TBBUTTON {
    int iBitmap;      // picture index among the bitmaps added to the bar
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[2];
    DWORD_PTR dwData;
    INT_PTR iString;  // a pointer to the button's text (shown as its tooltip), or -1 / 0 for none
};

// Adds the pictures of bitmap idBitmap (a strip of iNumImages pictures) to the bar's images;
// returns the index of the first one, -1 on failure.
int CommandBar_AddBitmap(HWND hwndCB, HINSTANCE hInst, int idBitmap, int iNumImages, int iImageWidth,
                         int iImageHeight);
// Adds to the pictures from iFirstImage on the same pictures drawn iScale times larger (bitmap
// idBitmap, a strip iScale times the size), used on screens of that pixel density. FALSE when
// the bitmap or the pictures are missing.
BOOL CommandBar_AddDenseBitmap(HWND hwndCB, HINSTANCE hInst, int idBitmap, int iFirstImage, int iNumImages,
                               int iImageWidth, int iImageHeight, int iScale);
// Replaces the pictures from iFirstImage on by the desktop icon theme's icons of the given
// freedesktop names (ppszNames[i] for picture iFirstImage + i), each where the theme has one; the
// others keep the bar's own pictures. Returns how many were replaced, -1 on a bad argument.
int CommandBar_UseThemeIcons(HWND hwndCB, int iFirstImage, const LPCWSTR* ppszNames, int nCount);
