// Visible windows of the platform layer: window geometry and text, dialogs, message boxes, menus,
// the menu bar of the shell, the toolbar and the list view control, and their messages. The
// values are the original platform's. Implemented over Qt Widgets (vt_platform_qt); every call
// belongs on the user-interface thread (the thread that runs GetMessageW).
#pragma once

#include "platform/windows/resource_table.h"
#include "platform/windows/window_api.h"

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog and message-box results; also the command ids of the OK and Cancel buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

inline constexpr int WHITE_BRUSH = 0;

// Dialog styles.
inline constexpr DWORD DS_3DLOOK = 0x0004u;
inline constexpr DWORD DS_SETFONT = 0x0040u;
inline constexpr DWORD DS_MODALFRAME = 0x0080u;

// Edit control.
inline constexpr DWORD ES_LEFT = 0x0000u;
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;      // wParam first, lParam end (-1: to the end)
inline constexpr UINT EM_GETMODIFY = 0x00B8;   // non-zero once the user changed the text
inline constexpr UINT EM_SETMODIFY = 0x00B9;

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

// Menus. Items are found by command id in any submenu (MF_BYCOMMAND) or by position.
inline constexpr UINT MF_BYCOMMAND = 0x0000u;
inline constexpr UINT MF_ENABLED = 0x0000u;
inline constexpr UINT MF_UNCHECKED = 0x0000u;
inline constexpr UINT MF_GRAYED = 0x0001u;
inline constexpr UINT MF_DISABLED = 0x0002u;
inline constexpr UINT MF_CHECKED = 0x0008u;
inline constexpr UINT MF_POPUP = 0x0010u;
inline constexpr UINT MF_END = 0x0080u;           // menu templates: last item of its level
inline constexpr UINT MFT_RADIOCHECK = 0x0200u;   // GetMenuState: the check is a radio mark
inline constexpr UINT MF_BYPOSITION = 0x0400u;
inline constexpr UINT MF_SEPARATOR = 0x0800u;

// One item of a menu template (RT_MENU): a popup item is followed by its own items; the item
// with MF_END closes its level.
struct MENUTEMPLATEITEM {
    WORD wFlags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_END
    WORD wId;     // command id; 0 for popups and separators
    LPCWSTR lpszText;
};

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
// Adds an item (MF_SEPARATOR, or a command uIDNewItem with the text lpNewItem) at the end of hMenu.
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// Removes an item (MF_BYPOSITION or MF_BYCOMMAND) and, for a submenu, destroys it.
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL DestroyMenu(HMENU hMenu);
HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
// The command id of the item at nPos; 0 for a separator, 0xFFFFFFFF for a submenu or no item.
UINT GetMenuItemID(HMENU hMenu, int nPos);
// The earlier state (MF_ENABLED or MF_GRAYED), -1 when there is no such item.
DWORD EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The earlier state (MF_CHECKED or MF_UNCHECKED), -1 when there is no such item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
// Clears the checks of first..last and gives idCheck a radio mark.
BOOL CheckMenuRadioItem(HMENU hMenu, UINT idFirst, UINT idLast, UINT idCheck, UINT uFlags);
// MF_GRAYED, MF_CHECKED and MFT_RADIOCHECK of the item; 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);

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

// Common controls.
void InitCommonControls();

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
    INT_PTR iString;
};

// Adds the pictures of bitmap idBitmap (a strip of iNumImages pictures) to the bar's images;
// returns the index of the first one, -1 on failure.
int CommandBar_AddBitmap(HWND hwndCB, HINSTANCE hInst, int idBitmap, int iNumImages, int iImageWidth,
                         int iImageHeight);

// The list view control.
inline constexpr LPCWSTR WC_LISTVIEWW = L"SysListView32";
inline constexpr DWORD LVS_REPORT = 0x0001u;
inline constexpr DWORD LVS_SINGLESEL = 0x0004u;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000u;

inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
inline constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
inline constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
inline constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
inline constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
inline constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;

inline constexpr UINT LVIF_TEXT = 0x0001u;
inline constexpr UINT LVIF_IMAGE = 0x0002u;
inline constexpr UINT LVIF_PARAM = 0x0004u;
inline constexpr UINT LVIF_STATE = 0x0008u;
inline constexpr UINT LVIS_FOCUSED = 0x0001u;
inline constexpr UINT LVIS_SELECTED = 0x0002u;
inline constexpr UINT LVCF_FMT = 0x0001u;
inline constexpr UINT LVCF_WIDTH = 0x0002u;
inline constexpr UINT LVCF_TEXT = 0x0004u;
inline constexpr UINT LVCF_SUBITEM = 0x0008u;
inline constexpr int LVCFMT_LEFT = 0;

struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;   // characters, the zero included
    int iImage;
    LPARAM lParam;
    int iIndent;
};

struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;           // pixels
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
};

// WM_NOTIFY: lParam points to an NMHDR (for the list's changes, an NMLISTVIEW), wParam is the
// sender's id.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;   // LVIF_STATE when the row's state changed
    POINT ptAction;
    LPARAM lParam;
};

inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
