// File operations of the platform layer over POSIX: the original platform had one file store, so
// a relative name resolves in the program's data folder ($XDG_CONFIG_HOME/varnel-tone-generator,
// or ~/.config/varnel-tone-generator), created private (0700) on the first write; absolute names
// are used as they are, byte for byte (see WideFromFileName), and their folders are never created.
// The kernel looks up every component of a name; a symbolic link anywhere on the way is followed
// only as the kernel's rule for sticky shared folders allows (see ERROR_UNSAFE_LINK), whatever the
// system is set to. Only
// regular files are opened: nothing waits on a FIFO or opens a device. Saves are refused in a
// data folder that is not private to the user. Any thread; a handle is used by one thread at a time.
#pragma once

#include <cstdint>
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

// Codes of this layer's own (bit 29): a symbolic link in a sticky folder that others may write,
// owned by neither the user nor the folder's owner; the program's data folder owned by another
// user or writable by group or others (no saves there); the file at the name changed between its
// open and its replacement; the folder of the name was removed (a working folder deleted meanwhile).
inline constexpr DWORD ERROR_UNSAFE_LINK = 0x20000010u;
inline constexpr DWORD ERROR_UNSAFE_FOLDER = 0x20000011u;
inline constexpr DWORD ERROR_FILE_CHANGED = 0x20000012u;
inline constexpr DWORD ERROR_FOLDER_REMOVED = 0x20000013u;

// The errno behind the last failed file operation of this thread, for messages to the user.
int GetLastErrno();
// The reason of the last failed file operation of this thread as a few words for the user:
// "not a regular file", "locked by another program", the reasons of this layer's own codes, or
// the errno's text.
std::string GetLastFileErrorText();

// dwShareMode and dwFlagsAndAttributes are accepted and ignored: POSIX has no share modes.
// lpSecurityAttributes and hTemplateFile must be null. INVALID_HANDLE_VALUE on failure: a folder
// gives EISDIR, anything else that is not a regular file ERROR_NOT_REGULAR_FILE, and is neither
// waited on nor opened. A created file gets 0666 less the umask.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reads until the count is reached or the file ends; *lpNumberOfBytesRead says how many came.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);
// The open file's size in bytes (fstat); 0 for the update lock of a missing file.
BOOL GetFileSizeEx(HANDLE hFile, std::int64_t* lpFileSize);
// Forces the written bytes to the storage device (fsync).
BOOL FlushFileBuffers(HANDLE hFile);

// The data folder (without creating it) and the full path a file name stands for, as bytes.
std::string GetDataFolderPath();
// Creates the data folder and its missing parents, private to the user (0700); true when it exists.
bool CreateDataFolder();
// False, with ERROR_UNSAFE_FOLDER, when the data folder exists and is not the user's own or is
// writable by group or others: saves there are refused.
bool IsDataFolderPrivate();
std::string ResolveFilePath(LPCWSTR lpFileName);

// A read-modify-write of one file by several processes at once: the update lock is an exclusive
// advisory lock (flock) on the file at the path, following symbolic links to their target (as
// the rule above allows). A
// save replaces the file by a rename, so the lock is taken again until the locked file is still
// the one at the path; every process that saves through ReplaceFileContents takes it, so no
// update is lost. bCreate: a missing file is one the save may create; the lock is then held on
// its folder, which must exist (only the data folder is made), so that two edits never both
// create it, and the handle reads nothing. Without bCreate a missing file gives
// ERROR_FILE_NOT_FOUND. Waits at most dwTimeoutMs for another holder, then fails with
// ERROR_LOCK_VIOLATION. The handle reads the file; CloseHandle releases the lock.
HANDLE LockFileForUpdate(LPCWSTR lpFileName, BOOL bCreate, DWORD dwTimeoutMs);

// Replaces the locked file's contents with nBytes from lpBuffer in one atomic step, through an
// LReplacingFile (see replacing_file.h): the old file's owner, group and permission bits stay, a
// symbolic link stays and its target is replaced, a file the user may not write (for root: one
// without any write bit) is refused with ERROR_ACCESS_DENIED. On failure the old file is left as
// it was and nothing is left behind but, after a killed save, its temporary name.
BOOL ReplaceFileContents(HANDLE hUpdateLock, LPCVOID lpBuffer, DWORD nBytes);
