#include "platform/files/file_api.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "platform/base/wide_text.h"
#include "platform/files/file_internal.h"
#include "platform/files/replacing_file.h"

namespace {

thread_local int t_nLastErrno = 0;

DWORD ErrorFromErrno(int e)
{
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
    }
}

class LFileObject : public LKernelObject {
public:
    explicit LFileObject(int fd) : m_nFd(fd) {}
    ~LFileObject() override
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    int Fd() const { return m_nFd; }

private:
    int m_nFd;
};

// A file held with its update lock: the locked file, or, while the file is missing, no file and
// the lock of its folder; the path as given, and what was found there when it was locked (a
// zero inode for a missing file).
class LUpdateLock final : public LFileObject {
public:
    LUpdateLock(int nFileFd, int nFolderFd, std::string strPath, const struct stat& st)
        : LFileObject(nFileFd), m_nFolderFd(nFolderFd), m_strPath(std::move(strPath)), m_stLocked(st)
    {
    }
    ~LUpdateLock() override
    {
        if (m_nFolderFd >= 0)
            ::close(m_nFolderFd);
    }
    const std::string& Path() const { return m_strPath; }
    const struct stat& Locked() const { return m_stLocked; }

private:
    int m_nFolderFd;
    std::string m_strPath;
    struct stat m_stLocked;
};

LFileObject* FileFromHandle(HANDLE h)
{
    return dynamic_cast<LFileObject*>(LKernelObject::FromHandle(h));
}

// Creates every missing folder of path (mode 0700: the settings are the user's own). Used for the
// data folder only.
bool MakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsRelativeName(const std::string& name)
{
    return name.empty() || name[0] != '/';
}

// The kernel's rule for symbolic links in sticky folders that others may write (where anyone can
// plant one): followed only when the link is the user's own or the folder owner's.
bool MayFollowLink(const struct stat& folder, const struct stat& link)
{
    if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0)
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Puts the components of path on the stack of those still to walk, the first on top; "a//b/"
// gives a, "", b, "" (an empty last component: the path names a folder).
void PushComponents(const std::string& path, std::vector<std::string>& rest)
{
    std::size_t end = path.size();
    for (;;) {
        const std::size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        rest.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos || slash == 0)
            return;
        end = slash;
    }
}

// Reads the symbolic link open at fd (O_PATH | O_NOFOLLOW): the link itself, not a name that may
// have changed since it was opened.
bool ReadLink(int fd, std::string& link)
{
    link.assign(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(fd, "", link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) == link.size()) {
        FailWithErrno(n < 0 ? errno : ENAMETOOLONG);
        return false;
    }
    link.resize(static_cast<std::size_t>(n));
    return true;
}

// Takes the link open at fd (st: its fstat) met in nFolderFd: judged by the shared-folder rule,
// counted against the kernel's limit of 40 links in one lookup, and its text put on the stack of
// components still to walk (an absolute one from the root).
bool FollowLink(int& nFolderFd, int fd, const struct stat& st, int& nLinks, std::vector<std::string>& rest)
{
    constexpr int kMaxLinks = 40;
    struct stat folder {};
    std::string link;
    if (::fstat(nFolderFd, &folder) != 0) {
        FailWithErrno(errno);
        return false;
    }
    if (!MayFollowLink(folder, st)) {
        FailWithError(ERROR_UNSAFE_LINK);
        return false;
    }
    if (nLinks++ == kMaxLinks) {
        FailWithErrno(ELOOP);
        return false;
    }
    if (!ReadLink(fd, link))
        return false;
    if (link[0] == '/') {
        ::close(nFolderFd);
        nFolderFd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (nFolderFd < 0) {
            FailWithErrno(errno);
            return false;
        }
    }
    PushComponents(link, rest);
    return true;
}

// One component at a time: the kernel looks each name up in the folder reached so far (openat
// with O_PATH | O_NOFOLLOW, which opens no device and waits on no FIFO), so every link is seen
// wherever it stands, on the way or at the end, judged against the folder it is in and walked in
// its turn; ".." is the kernel's own, from the folder reached. nFolderFd is that folder, for the
// caller to keep or close.
bool WalkPath(const std::string& path, LFoundFile& found, int& nFolderFd)
{
    nFolderFd = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (nFolderFd < 0) {
        FailWithErrno(errno);
        return false;
    }
    std::vector<std::string> rest;  // the components still to walk, the next at the back
    PushComponents(path, rest);
    bool bNamedFolder = false;
    int nLinks = 0;
    for (;;) {
        std::string name = std::move(rest.back());
        rest.pop_back();
        const bool bLast = rest.empty();
        if (!bLast && (name.empty() || name == "."))
            continue;
        if (bLast && (name.empty() || name == "." || name == "..")) {
            FailWithErrno(EISDIR);
            return false;
        }
        // The first time the last component is reached it is the name as given, in its folder.
        if (bLast && !bNamedFolder) {
            if (::fstat(nFolderFd, &found.m_stNamedFolder) != 0) {
                FailWithErrno(errno);
                return false;
            }
            bNamedFolder = true;
        }
        const int fd = ::openat(nFolderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int nErrno = errno;
            if (fd >= 0)
                ::close(fd);
            if (nErrno == ENOENT && bLast) {
                found.m_strName = std::move(name);  // missing: the name a save creates
                return true;
            }
            FailWithErrno(nErrno);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            const bool bFollowed = FollowLink(nFolderFd, fd, st, nLinks, rest);
            ::close(fd);
            if (!bFollowed)
                return false;
        } else if (bLast) {
            found.m_strName = std::move(name);
            found.m_nPathFd = fd;
            found.m_st = st;
            return true;
        } else if (S_ISDIR(st.st_mode)) {
            ::close(nFolderFd);
            nFolderFd = fd;
        } else {
            ::close(fd);
            FailWithErrno(ENOTDIR);
            return false;
        }
    }
}

// Opens a found regular file for reading or writing, without waiting and without a second lookup.
int OpenFound(const LFoundFile& found, int flags)
{
    if (!CheckRegular(found))
        return -1;
    const int fd = found.Reopen(flags);
    if (fd < 0)
        FailWithErrno(errno);
    return fd;
}

bool WriteAll(int fd, const unsigned char* p, DWORD nBytes)
{
    DWORD done = 0;
    while (done < nBytes) {
        const ssize_t n = ::write(fd, p + done, nBytes - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<DWORD>(n);
    }
    return true;
}

} // namespace

void FailWithErrno(int e)
{
    t_nLastErrno = e;
    SetLastError(ErrorFromErrno(e));
}

void FailWithError(DWORD dwError)
{
    t_nLastErrno = 0;
    SetLastError(dwError);
}

void Succeed()
{
    t_nLastErrno = 0;
    SetLastError(ERROR_SUCCESS);
}

bool CheckRegular(const LFoundFile& found)
{
    if (S_ISREG(found.m_st.st_mode))
        return true;
    if (S_ISDIR(found.m_st.st_mode))
        FailWithErrno(EISDIR);
    else
        FailWithError(ERROR_NOT_REGULAR_FILE);
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void LFoundFile::Reset()
{
    if (m_nFolderFd >= 0)
        ::close(m_nFolderFd);
    if (m_nPathFd >= 0)
        ::close(m_nPathFd);
    m_nFolderFd = m_nPathFd = -1;
    m_strName.clear();
    m_st = {};
    m_stNamedFolder = {};
}

std::string LFoundFile::SelfPath() const
{
    return "/proc/self/fd/" + std::to_string(m_nPathFd);
}

int LFoundFile::Reopen(int flags) const
{
    return ::open(SelfPath().c_str(), flags | O_NOCTTY | O_CLOEXEC);
}

bool LFoundFile::StillThere() const
{
    struct stat now {};
    if (::fstatat(m_nFolderFd, m_strName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !Exists();
    return Exists() && SameFile(now, m_st);
}

bool FindFile(const std::string& path, LFoundFile& found)
{
    found.Reset();
    if (path.empty() || path.size() >= PATH_MAX) {
        FailWithErrno(path.empty() ? ENOENT : ENAMETOOLONG);
        return false;
    }
    int nFolderFd = -1;
    const bool bFound = WalkPath(path, found, nFolderFd);
    if (!bFound) {
        if (nFolderFd >= 0)
            ::close(nFolderFd);
        found.Reset();
        return false;
    }
    found.m_nFolderFd = nFolderFd;
    // A folder removed while it is someone's working folder holds no new names.
    struct stat folder {};
    if (::fstat(found.m_nFolderFd, &folder) == 0 && folder.st_nlink == 0) {
        FailWithError(ERROR_FOLDER_REMOVED);
        return false;
    }
    Succeed();
    return true;
}

bool MaySaveIn(const LFoundFile& found)
{
    struct stat folder {}, data {};
    if (::fstat(found.m_nFolderFd, &folder) != 0) {
        FailWithErrno(errno);
        return false;
    }
    // Both where the name is and where its links lead.
    if (::stat(GetDataFolderPath().c_str(), &data) != 0
        || (!SameFile(folder, data) && !SameFile(found.m_stNamedFolder, data)))
        return true;
    return IsDataFolderPrivate();
}

int GetLastErrno() { return t_nLastErrno; }

std::string GetLastFileErrorText()
{
    switch (GetLastError()) {
    case ERROR_NOT_REGULAR_FILE: return "not a regular file";
    case ERROR_LOCK_VIOLATION: return "locked by another program";
    case ERROR_UNSAFE_LINK:
        return "a symbolic link in a shared sticky folder, owned by another user: not followed";
    case ERROR_UNSAFE_FOLDER:
        return "the settings folder " + GetDataFolderPath()
            + " belongs to another user or others may write it: not used for saves";
    case ERROR_FILE_CHANGED: return "changed by another program at the same time";
    case ERROR_FOLDER_REMOVED: return "the folder it is in no longer exists";
    default: return t_nLastErrno != 0 ? std::strerror(t_nLastErrno) : "write failed";
    }
}

std::string GetDataFolderPath()
{
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (pszConfig != nullptr && pszConfig[0] == '/') {
        base = pszConfig;
    } else {
        const char* pszHome = std::getenv("HOME");
        base = std::string(pszHome != nullptr && pszHome[0] != '\0' ? pszHome : ".") + "/.config";
    }
    return base + "/varnel-tone-generator";
}

bool CreateDataFolder()
{
    return MakeFolders(GetDataFolderPath());
}

bool IsDataFolderPrivate()
{
    struct stat st {};
    if (::stat(GetDataFolderPath().c_str(), &st) != 0 || (st.st_uid == ::geteuid() && (st.st_mode & 022) == 0))
        return true;
    FailWithError(ERROR_UNSAFE_FOLDER);
    return false;
}

std::string ResolveFilePath(LPCWSTR lpFileName)
{
    std::string name = FileNameFromWide(lpFileName != nullptr ? lpFileName : L"");
    if (!IsRelativeName(name))
        return name;
    return GetDataFolderPath() + "/" + name;
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD /*dwFlagsAndAttributes*/, HANDLE hTemplateFile)
{
    if (lpFileName == nullptr || lpFileName[0] == L'\0' || lpSecurityAttributes != nullptr
        || hTemplateFile != nullptr) {
        FailWithErrno(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    const bool bRead = (dwDesiredAccess & GENERIC_READ) != 0;
    const bool bWrite = (dwDesiredAccess & GENERIC_WRITE) != 0;
    if (bRead && bWrite)
        flags |= O_RDWR;
    else if (bWrite)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default:
        FailWithErrno(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = ResolveFilePath(lpFileName);
    if ((flags & O_CREAT) != 0 && IsRelativeName(FileNameFromWide(lpFileName))
        && !MakeFolders(FolderOf(path))) {
        FailWithErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    LFoundFile found;
    if (!FindFile(path, found))
        return INVALID_HANDLE_VALUE;
    int fd = -1;
    if (found.Exists()) {
        if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
            FailWithErrno(EEXIST);
            return INVALID_HANDLE_VALUE;
        }
        fd = OpenFound(found, flags & ~(O_CREAT | O_EXCL));
    } else if ((flags & O_CREAT) == 0) {
        FailWithErrno(ENOENT);
    } else {
        fd = ::openat(found.m_nFolderFd, found.m_strName.c_str(), flags | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
        if (fd < 0)
            FailWithErrno(errno);
    }
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    Succeed();
    return LKernelObject::ToHandle(new LFileObject(fd));
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* /*lpOverlapped*/)
{
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    LFileObject* pFile = FileFromHandle(hFile);
    if (pFile == nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
        FailWithErrno(EBADF);
        return FALSE;
    }
    // The update lock of a missing file: nothing to read.
    if (pFile->Fd() < 0)
        return TRUE;
    auto* p = static_cast<unsigned char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = ::read(pFile->Fd(), p + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailWithErrno(errno);
            if (lpNumberOfBytesRead != nullptr)
                *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, std::int64_t* lpFileSize)
{
    LFileObject* pFile = FileFromHandle(hFile);
    if (pFile == nullptr || lpFileSize == nullptr) {
        FailWithErrno(EBADF);
        return FALSE;
    }
    *lpFileSize = 0;
    if (pFile->Fd() < 0)
        return TRUE;
    struct stat st {};
    if (::fstat(pFile->Fd(), &st) != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    *lpFileSize = st.st_size;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* /*lpOverlapped*/)
{
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = 0;
    LFileObject* pFile = FileFromHandle(hFile);
    if (pFile == nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
        FailWithErrno(EBADF);
        return FALSE;
    }
    const auto* p = static_cast<const unsigned char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(pFile->Fd(), p + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailWithErrno(errno);
            if (lpNumberOfBytesWritten != nullptr)
                *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    LFileObject* pFile = FileFromHandle(hFile);
    if (pFile == nullptr) {
        FailWithErrno(EBADF);
        return FALSE;
    }
    if (::fsync(pFile->Fd()) != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    return TRUE;
}

HANDLE LockFileForUpdate(LPCWSTR lpFileName, BOOL bCreate, DWORD dwTimeoutMs)
{
    if (lpFileName == nullptr || lpFileName[0] == L'\0') {
        FailWithErrno(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = ResolveFilePath(lpFileName);
    if (bCreate && IsRelativeName(FileNameFromWide(lpFileName)) && !MakeFolders(FolderOf(path))) {
        FailWithErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        LFoundFile found;
        if (!FindFile(path, found) || !MaySaveIn(found))
            return INVALID_HANDLE_VALUE;
        // The file itself; while it is missing, its folder stands for it, so that two edits
        // never both create it.
        int nFileFd = -1;
        int nFolderFd = -1;
        if (found.Exists()) {
            nFileFd = OpenFound(found, O_RDONLY);
            if (nFileFd < 0)
                return INVALID_HANDLE_VALUE;
        } else {
            if (!bCreate) {
                FailWithErrno(ENOENT);
                return INVALID_HANDLE_VALUE;
            }
            nFolderFd = ::openat(found.m_nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (nFolderFd < 0) {
                FailWithErrno(errno);
                return INVALID_HANDLE_VALUE;
            }
        }
        const int fd = nFileFd >= 0 ? nFileFd : nFolderFd;
        int nLocked = -1;
        while ((nLocked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR)
               && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(16));
        }
        if (nLocked != 0) {
            const int nErrno = errno;
            ::close(fd);
            if (nErrno == EWOULDBLOCK || nErrno == EINTR)
                FailWithError(ERROR_LOCK_VIOLATION);
            else
                FailWithErrno(nErrno);
            return INVALID_HANDLE_VALUE;
        }
        // The holder before us may have renamed a new file over the one we locked, or created
        // the one that was missing.
        if (found.StillThere()) {
            Succeed();
            return LKernelObject::ToHandle(new LUpdateLock(nFileFd, nFolderFd, path, found.m_st));
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            FailWithError(ERROR_LOCK_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
}

BOOL ReplaceFileContents(HANDLE hUpdateLock, LPCVOID lpBuffer, DWORD nBytes)
{
    auto* pLock = dynamic_cast<LUpdateLock*>(LKernelObject::FromHandle(hUpdateLock));
    if (pLock == nullptr || (lpBuffer == nullptr && nBytes > 0)) {
        FailWithErrno(EINVAL);
        return FALSE;
    }
    // The path is found again, by the same rules; it must still be the file locked.
    LReplacingFile file;
    if (!file.Open(pLock->Path()))
        return FALSE;
    if (!file.Replaces(pLock->Locked())) {
        FailWithError(ERROR_FILE_CHANGED);
        return FALSE;
    }
    if (!WriteAll(file.Descriptor(), static_cast<const unsigned char*>(lpBuffer), nBytes)) {
        FailWithErrno(errno);
        return FALSE;
    }
    return file.Commit() ? TRUE : FALSE;
}
