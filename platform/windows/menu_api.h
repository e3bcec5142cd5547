// Menus of the platform layer, loaded from menu templates of the resource table. The values are
// the original platform's. Implemented in platform/qt/qt_menus.cpp; user-interface thread only.
#pragma once

#include "platform/windows/window_api.h"

// Items are found by command id in any submenu (MF_BYCOMMAND) or by position.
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
