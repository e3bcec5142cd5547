#include "platform/files/file_api.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/wide_text.h"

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

void FailWithErrno(int e)
{
    t_nLastErrno = e;
    SetLastError(ErrorFromErrno(e));
}

class LFileObject final : public LKernelObject {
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

LFileObject* FileFromHandle(HANDLE h)
{
    return dynamic_cast<LFileObject*>(LKernelObject::FromHandle(h));
}

// Creates every missing folder of path (mode 0700: the settings are the user's own).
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

} // namespace

int GetLastErrno() { return t_nLastErrno; }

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

std::string ResolveFilePath(LPCWSTR lpFileName)
{
    std::string name = Utf8FromWide(lpFileName != nullptr ? lpFileName : L"");
    if (!name.empty() && name[0] == '/')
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
    if ((flags & O_CREAT) != 0) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
            FailWithErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
    }
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        FailWithErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    // A folder opens for reading on POSIX but is no file.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        FailWithErrno(EISDIR);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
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
