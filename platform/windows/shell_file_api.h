// Files the user names through the window: the common file dialogs (GetOpenFileNameW,
// GetSaveFileNameW) and files dropped on a window (DragAcceptFiles, WM_DROPFILES). Names are
// absolute, in the byte-preserving wide form of WideFromFileName. Implemented in
// platform/qt/qt_file_ops.cpp. User-interface thread only.
#pragma once

#include "platform/win_types.h"

// Sent to a window that accepts files when files are dropped on it; wParam: an HDROP, which the
// window passes to DragQueryFileW and releases with DragFinish.
inline constexpr UINT WM_DROPFILES = 0x0233;

struct HDROP__;
using HDROP = HDROP__*;

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002u;  // a save asks before replacing a file
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000u;    // an open offers only existing files

// The members of the original record that this layer uses.
struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    // Pairs of zero-terminated texts (a name, then its patterns separated by ';'), ended by an
    // empty text: L"Settings files\0*.tdf\0All files\0*\0".
    LPCWSTR lpstrFilter;
    DWORD nFilterIndex;  // the pair offered first, from 1
    LPWSTR lpstrFile;    // in: a name to start from (may be empty); out: the name chosen
    DWORD nMaxFile;      // characters at lpstrFile, the terminating zero included
    LPCWSTR lpstrTitle;  // the dialog's caption; null: the toolkit's own
    DWORD Flags;
    LPCWSTR lpstrDefExt;  // added (without the dot) to a name chosen without an extension
};

// Run the dialog modally; TRUE with the name in lpstrFile, FALSE when the user cancelled or the
// name does not fit nMaxFile.
BOOL GetOpenFileNameW(OPENFILENAMEW* lpofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* lpofn);

// Lets the top-level window hWnd take files dropped on it (WM_DROPFILES), or stops it.
void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: how many files were dropped. Otherwise the length of file iFile's name
// (without the zero), copied into lpszFile when it is not null, cut to cch - 1 characters.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
void DragFinish(HDROP hDrop);
