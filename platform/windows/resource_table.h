// The program's resources: a table of typed entries (menus, menu-bar descriptions, strings,
// pictures, dialog templates) that the program registers once at start for its instance handle,
// looked up by type and by number or name (names match without regard to case). Lookups and
// registration are for the user-interface thread; the data registered must outlive its use.
#pragma once

#include "platform/win_types.h"

// A resource name or type is either a pointer to a text or a number below 65536 in a pointer.
inline LPCWSTR MAKEINTRESOURCEW(WORD wId) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(wId)); }
inline bool IS_INTRESOURCE(LPCWSTR lpName) { return (reinterpret_cast<ULONG_PTR>(lpName) >> 16) == 0; }

inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);

// One resource. The data formats by type:
//   RT_MENU        an array of MENUTEMPLATEITEM (gui_api.h), nested as the flags say
//   RT_DIALOG      one DLGTEMPLATEW (gui_api.h)
//   RT_STRING      a zero-terminated wide text; the name is the string's number
//   RT_RCDATA      raw bytes, as stored
//   RT_BITMAP      a BMP file image, file header included
//   RT_GROUP_ICON  an .ico file image
struct RESOURCEENTRY {
    LPCWSTR lpType;
    LPCWSTR lpName;
    LPCVOID pData;
    DWORD cbData;  // bytes
};

// Replaces the table of that instance (null is a valid instance: tests run without one). The
// entries are copied, their data is not.
void RegisterResourceTable(HINSTANCE hInstance, const RESOURCEENTRY* pEntries, UINT nCount);

// Null when the instance has no such resource.
HRSRC FindResourceW(HINSTANCE hInstance, LPCWSTR lpName, LPCWSTR lpType);
// The resource's data; it stays valid as long as the table is registered. Null for null.
HGLOBAL LoadResource(HINSTANCE hInstance, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HINSTANCE hInstance, HRSRC hResInfo);
// Copies string uID into the buffer (at most cchBufferMax - 1 characters and a zero) and returns
// the characters copied; 0 when there is no such string or no room.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
