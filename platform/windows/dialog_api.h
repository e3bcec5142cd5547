// Dialogs of the platform layer, built from our own templates, and the edit and button controls
// they hold. The values are the original platform's. Implemented in platform/qt/qt_dialog.cpp;
// user-interface thread only.
#pragma once

#include "platform/windows/visible_window_api.h"

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
inline constexpr DWORD DS_3DLOOK = 0x0004u;
inline constexpr DWORD DS_SETFONT = 0x0040u;
inline constexpr DWORD DS_MODALFRAME = 0x0080u;

// Edit control.
inline constexpr DWORD ES_LEFT = 0x0000u;
inline constexpr UINT EM_GETSEL = 0x00B0;      // answered by the control; nothing sends it today
inline constexpr UINT EM_SETSEL = 0x00B1;      // wParam first, lParam end (-1: to the end)
inline constexpr UINT EM_GETMODIFY = 0x00B8;   // non-zero once the user changed the text
inline constexpr UINT EM_SETMODIFY = 0x00B9;   // answered by the control; nothing sends it today
inline constexpr WORD EN_CHANGE = 0x0300;      // WM_COMMAND to the parent after the text changed

// Button control.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000u;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001u;
inline constexpr DWORD BS_CENTER = 0x0300u;
inline constexpr WORD BN_CLICKED = 0;

// Our own dialog template: the dialog and its controls, positions and sizes in dialog units
// (a quarter of the font's average character width, an eighth of its height).
struct DLGITEMTEMPLATEW {
    LPCWSTR lpszClass;   // L"EDIT", L"BUTTON", L"STATIC"
    WORD id;
    LPCWSTR lpszText;
    SHORT x, y, cx, cy;  // dialog units
    DWORD style;
    DWORD dwExtendedStyle;
};

struct DLGTEMPLATEW {
    DWORD style;
    DWORD dwExtendedStyle;
    SHORT x, y, cx, cy;  // dialog units
    LPCWSTR lpszMenu;    // null: no menu
    LPCWSTR lpszClass;   // null: the default dialog class
    LPCWSTR lpszTitle;
    WORD wPointSize;     // the font asked for with DS_SETFONT; the desktop's dialog font is used
    LPCWSTR lpszFont;
    WORD cdit;
    const DLGITEMTEMPLATEW* pItems;
};
using LPCDLGTEMPLATEW = const DLGTEMPLATEW*;

// Builds the dialog, sends WM_INITDIALOG (lParam = dwInitParam) and runs a modal loop in which
// the thread's posted messages keep reaching their windows. Returns what EndDialog was given, or
// -1 when the dialog could not be made. Enter presses OK, Escape presses Cancel.
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
// Copies at most cchMax - 1 characters and a zero; returns the characters copied.
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
