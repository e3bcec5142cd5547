// The list view control of the platform layer (class WC_LISTVIEWW), driven by its messages, and
// the notifications it sends its parent. The values are the original platform's. Answered by the
// class's procedure in platform/qt/qt_list_view.cpp; user-interface thread only.
#pragma once

#include "platform/windows/window_api.h"

inline constexpr LPCWSTR WC_LISTVIEWW = L"SysListView32";
inline constexpr DWORD LVS_REPORT = 0x0001u;
inline constexpr DWORD LVS_SINGLESEL = 0x0004u;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000u;

inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
// wParam the column; lParam a width in pixels, or LVSCW_AUTOSIZE (the column fits its widest text
// from now on) or LVSCW_AUTOSIZE_USEHEADER (the column takes what the others leave of the list's
// width from now on). Both are kept as texts change and the list is resized.
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
inline constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
inline constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
inline constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
inline constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
inline constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;  // answered; nothing sends it today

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
