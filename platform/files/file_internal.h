// What file_api.cpp shares with replacing_file.cpp: the thread's last file error, finding a file
// the way the kernel finds it, and the checks before a save. Private to platform/files;
// implemented in file_api.cpp. Any thread.
#pragma once

#include <string>

#include <sys/stat.h>

#include "platform/kernel/last_error.h"

// Set the calling thread's last error (GetLastError) and errno for GetLastErrno.
void FailWithErrno(int e);
void FailWithError(DWORD dwError);
void Succeed();

// A file named by a path as the kernel found it: the folder that holds it (an O_PATH descriptor),
// its name there, and, when something is there, an O_PATH descriptor of it (which opened no
// device and waited on nothing) with its fstat. A missing file (also the end of a dangling link)
// has no descriptor: it is the name a save creates in that folder.
class LFoundFile {
public:
    LFoundFile() = default;
    LFoundFile(const LFoundFile&) = delete;
    LFoundFile& operator=(const LFoundFile&) = delete;
    ~LFoundFile() { Reset(); }
    void Reset();

    bool Exists() const { return m_nPathFd >= 0; }
    // "/proc/self/fd/N" of the found file: the same file again, whatever the path names now.
    std::string SelfPath() const;
    // Opens the found regular file for reading or writing (flags as for open) through SelfPath.
    int Reopen(int flags) const;
    // True when the name in the folder is still the found file (or still missing).
    bool StillThere() const;

    int m_nFolderFd = -1;
    std::string m_strName;
    int m_nPathFd = -1;
    struct stat m_st {};
    struct stat m_stNamedFolder {};  // the folder of the name as given, before any link
};

// Refuses what was found and is no regular file (EISDIR for a folder, else ERROR_NOT_REGULAR_FILE):
// it was looked at through an O_PATH descriptor, never opened (a device may act on open, a FIFO
// would wait for a writer).
bool CheckRegular(const LFoundFile& found);
// The same file: device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

// Finds path one component at a time, each looked up by the kernel in the folder reached so far
// without following it (O_PATH | O_NOFOLLOW); ".." is the kernel's, from the folder reached. Every
// symbolic link on the way, a folder's or the file's, also inside where another link leads, is
// followed only as the kernel's rule for shared folders allows whatever the system is set to: in a
// sticky folder that others may write, only a link owned by the user or by the folder's owner
// (otherwise ERROR_UNSAFE_LINK); at most 40 links (ELOOP). False with the last error set.
bool FindFile(const std::string& path, LFoundFile& found);

// A save may replace the found file: when the name or the file its links lead to is in the
// program's data folder, that folder must be the user's own and writable by nobody else
// (otherwise ERROR_UNSAFE_FOLDER); other folders are not judged here.
bool MaySaveIn(const LFoundFile& found);
