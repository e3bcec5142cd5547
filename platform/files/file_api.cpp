#include "platform/files/file_api.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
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
// the lock of its folder; and the path of the file (symbolic links resolved).
class LUpdateLock final : public LFileObject {
public:
    LUpdateLock(int nFileFd, int nFolderFd, std::string strPath)
        : LFileObject(nFileFd), m_nFolderFd(nFolderFd), m_strPath(std::move(strPath))
    {
    }
    ~LUpdateLock() override
    {
        if (m_nFolderFd >= 0)
            ::close(m_nFolderFd);
    }
    const std::string& Path() const { return m_strPath; }

private:
    int m_nFolderFd;
    std::string m_strPath;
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

bool IsRelativeName(const std::string& name)
{
    return name.empty() || name[0] != '/';
}

// Refuses what is there and is no regular file, without opening it: a device may act on open,
// a socket cannot be opened and a FIFO would wait for a writer.
bool CheckRegularOrMissing(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return true;
    if (S_ISDIR(st.st_mode))
        FailWithErrno(EISDIR);
    else
        FailWithError(ERROR_NOT_REGULAR_FILE);
    return false;
}

// Opens without waiting (O_NONBLOCK, dropped again once the file is known to be regular);
// -1 with the error set when the open fails or what opened is not a regular file.
int OpenRegular(const std::string& path, int flags, mode_t mode)
{
    if (!CheckRegularOrMissing(path))
        return -1;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        FailWithErrno(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Replaced between the look and the open.
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            FailWithErrno(EISDIR);
        else
            FailWithError(ERROR_NOT_REGULAR_FILE);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FollowLinks(const std::string& path, std::string& target)
{
    constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup
    target = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) == link.size()) {
            errno = ENAMETOOLONG;  // the link grew while it was read
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// 64-bit FNV-1a of the name.
std::string TemporaryNameFor(const std::string& name)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : name)
        hash = (hash ^ c) * 0x100000001b3ull;
    char szName[32];
    std::snprintf(szName, sizeof szName, ".vt-%016llx.tmp", static_cast<unsigned long long>(hash));
    return szName;
}

int GetLastErrno() { return t_nLastErrno; }

std::string GetLastFileErrorText()
{
    if (GetLastError() == ERROR_NOT_REGULAR_FILE)
        return "not a regular file";
    if (GetLastError() == ERROR_LOCK_VIOLATION)
        return "locked by another program";
    return t_nLastErrno != 0 ? std::strerror(t_nLastErrno) : "write failed";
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
    const int fd = OpenRegular(path, flags, 0666);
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

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) {
        FailWithErrno(EINVAL);
        return FALSE;
    }
    const std::string from = ResolveFilePath(lpExistingFileName);
    const std::string to = ResolveFilePath(lpNewFileName);
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0) {
        // link + unlink gives "fail if the target exists" without a window where both vanish.
        if (::link(from.c_str(), to.c_str()) != 0) {
            FailWithErrno(errno);
            return FALSE;
        }
        ::unlink(from.c_str());
        return TRUE;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    if ((dwFlags & MOVEFILE_WRITE_THROUGH) != 0) {
        const std::size_t slash = to.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    if (lpFileName == nullptr) {
        FailWithErrno(EINVAL);
        return FALSE;
    }
    if (::unlink(ResolveFilePath(lpFileName).c_str()) != 0) {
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
        std::string target;
        if (!FollowLinks(path, target)) {
            FailWithErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
        // The file itself, never a link that appeared since (O_NOFOLLOW); while it is missing,
        // its folder stands for it, so that two edits never both create it.
        int nFileFd = OpenRegular(target, O_RDONLY | O_NOFOLLOW, 0);
        int nFolderFd = -1;
        if (nFileFd < 0) {
            if (!bCreate || GetLastError() != ERROR_FILE_NOT_FOUND)
                return INVALID_HANDLE_VALUE;
            nFolderFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        struct stat held {}, named {};
        const bool bNamed = ::lstat(target.c_str(), &named) == 0;
        const bool bStill = nFileFd >= 0
            ? ::fstat(nFileFd, &held) == 0 && bNamed && held.st_dev == named.st_dev && held.st_ino == named.st_ino
            : !bNamed;
        if (bStill) {
            Succeed();
            return LKernelObject::ToHandle(new LUpdateLock(nFileFd, nFolderFd, target));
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
    LReplacingFile file;
    if (!file.Open(pLock->Path()))
        return FALSE;
    if (!WriteAll(file.Descriptor(), static_cast<const unsigned char*>(lpBuffer), nBytes)) {
        FailWithErrno(errno);
        return FALSE;
    }
    return file.Commit() ? TRUE : FALSE;
}

std::string GetReplaceTemporaryPath(LPCWSTR lpFileName)
{
    std::string target;
    if (!FollowLinks(ResolveFilePath(lpFileName), target))
        target = ResolveFilePath(lpFileName);
    return FolderOf(target) + "/" + TemporaryNameFor(NameOf(target));
}
