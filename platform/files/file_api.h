// File operations of the platform layer over POSIX: the original platform had one file store, so
// a relative name resolves in the program's data folder ($XDG_CONFIG_HOME/varnel-tone-generator,
// or ~/.config/varnel-tone-generator), created on the first write; absolute names are used as they
// are. Any thread; a handle is used by one thread at a time.
#pragma once

#include <string>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001u;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001u;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008u;  // the rename itself is made durable

// The errno behind the last failed file operation of this thread, for messages to the user.
int GetLastErrno();

// dwShareMode and dwFlagsAndAttributes are accepted and ignored: POSIX has no share modes.
// lpSecurityAttributes and hTemplateFile must be null. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reads until the count is reached or the file ends; *lpNumberOfBytesRead says how many came.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);
// Forces the written bytes to the storage device (fsync).
BOOL FlushFileBuffers(HANDLE hFile);
// Renames; with MOVEFILE_REPLACE_EXISTING an existing target is replaced in one atomic step.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
BOOL DeleteFileW(LPCWSTR lpFileName);

// The data folder (without creating it) and the full path a file name stands for.
std::string GetDataFolderPath();
std::string ResolveFilePath(LPCWSTR lpFileName);
