#include "platform/files/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/files/file_api.h"
#include "platform/files/file_internal.h"

namespace {

std::atomic<bool> g_bUnnamedFiles{true};
std::atomic<unsigned> g_nAttempt{0};

// Gives the new file what the user set up on the old one: owner and group where allowed (as
// root always; otherwise only a group the user belongs to), then the permission bits, which a
// change of owner may have cleared. Called after the last write, which would clear set-id bits.
bool CopyOwnerAndMode(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0
        && now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not allowed: the new file stays the user's own, as any editor's would.
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Copies the extended attributes of the file at oldPath that the process may set (its access ACL,
// the user's own attributes; as root also the trusted and security ones) to the new file. What
// may not be copied is left off; the permission bits are set after this, so an ACL's mask never
// widens them.
void CopyAttributes(const std::string& oldPath, int fd)
{
    const ssize_t nList = ::listxattr(oldPath.c_str(), nullptr, 0);
    if (nList <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(nList));
    const ssize_t nGot = ::listxattr(oldPath.c_str(), names.data(), names.size());
    if (nGot <= 0)
        return;
    std::vector<char> value;
    for (std::size_t i = 0; i < static_cast<std::size_t>(nGot);) {
        const std::string name(&names[i]);
        i += name.size() + 1;
        const ssize_t nValue = ::getxattr(oldPath.c_str(), name.c_str(), nullptr, 0);
        if (nValue < 0)
            continue;
        value.resize(static_cast<std::size_t>(nValue));
        const ssize_t nRead = ::getxattr(oldPath.c_str(), name.c_str(), value.data(), value.size());
        if (nRead >= 0)
            ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(nRead), 0);
    }
}

// The rules for replacing a file that exists: the user must be allowed to write it. Root may
// write anything, so for root a file without any write bit counts as one the user protected.
bool MayReplace(const std::string& selfPath, const struct stat& st)
{
    if (::faccessat(AT_FDCWD, selfPath.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    if (::geteuid() == 0 && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

} // namespace

void LReplacingFile::UseUnnamedFiles(bool bUse)
{
    g_bUnnamedFiles = bUse;
}

LReplacingFile::~LReplacingFile()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    if (m_bNamed)
        ::unlinkat(m_nFolderFd, m_strTemp.c_str(), 0);
    if (m_nOldFd >= 0)
        ::close(m_nOldFd);
    if (m_nFolderFd >= 0)
        ::close(m_nFolderFd);
}

bool LReplacingFile::Open(const std::string& path)
{
    if (m_nFolderFd >= 0 || path.empty()) {
        FailWithErrno(EINVAL);
        return false;
    }
    LFoundFile found;
    if (!FindFile(path, found) || !MaySaveIn(found))
        return false;
    m_bReplaces = found.Exists();
    m_stOld = found.m_st;
    // Looked at, never opened; a folder too is no file to replace.
    if (m_bReplaces && !S_ISREG(m_stOld.st_mode)) {
        FailWithError(ERROR_NOT_REGULAR_FILE);
        return false;
    }
    if (m_bReplaces && !MayReplace(found.SelfPath(), m_stOld)) {
        FailWithErrno(errno);
        return false;
    }
    m_strName = found.m_strName;
    std::swap(m_nFolderFd, found.m_nFolderFd);
    std::swap(m_nOldFd, found.m_nPathFd);
    // The file replacing another stays private until Commit gives it the old one's owner and
    // mode; a new one gets a new document's mode (the umask applies as it is made).
    const mode_t nMode = m_bReplaces ? 0600 : 0666;
    m_nFd = g_bUnnamedFiles ? ::openat(m_nFolderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, nMode) : -1;
    if (m_nFd >= 0) {
        m_strTemp = TemporaryNameFor(m_strName);
        // Left by a replacement that was killed between naming its file and the rename.
        ::unlinkat(m_nFolderFd, m_strTemp.c_str(), 0);
    } else if (!g_bUnnamedFiles || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // No unnamed files on this file system (or kernel): a name no other writer uses.
        const std::string fixed = TemporaryNameFor(m_strName);
        for (int nTry = 0; m_nFd < 0 && nTry < 100; ++nTry) {
            m_strTemp = fixed.substr(0, fixed.size() - 4) + "-" + std::to_string(::getpid()) + "-"
                + std::to_string(g_nAttempt++) + ".tmp";
            m_nFd = ::openat(m_nFolderFd, m_strTemp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                             nMode);
            if (m_nFd < 0 && errno != EEXIST)
                break;
        }
        m_bNamed = m_nFd >= 0;
    }
    if (m_nFd < 0) {
        FailWithErrno(errno);
        return false;
    }
    Succeed();
    return true;
}

bool LReplacingFile::Replaces(const struct stat& st) const
{
    return st.st_ino == 0 ? !m_bReplaces : m_bReplaces && SameFile(st, m_stOld);
}

// Gives the unnamed file its fixed temporary name; a name there now was left by a replacement
// killed since Open.
bool LReplacingFile::NameNewFile()
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_nFd);
    const auto name = [&] {
        return ::linkat(AT_FDCWD, self.c_str(), m_nFolderFd, m_strTemp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!name() && (errno != EEXIST || ::unlinkat(m_nFolderFd, m_strTemp.c_str(), 0) != 0 || !name()))
        return false;
    m_bNamed = true;
    return true;
}

bool LReplacingFile::Commit()
{
    if (m_nFd < 0) {
        FailWithErrno(EBADF);
        return false;
    }
    if (m_bReplaces)
        CopyAttributes("/proc/self/fd/" + std::to_string(m_nOldFd), m_nFd);
    if ((m_bReplaces && !CopyOwnerAndMode(m_nFd, m_stOld)) || ::fsync(m_nFd) != 0) {
        FailWithErrno(errno);
        return false;
    }
    // The name must still be the file Open found: never replace what another program put there.
    struct stat now {};
    const bool bThere = ::fstatat(m_nFolderFd, m_strName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (bThere != m_bReplaces || (bThere && !SameFile(now, m_stOld)) || (!bThere && errno != ENOENT)) {
        FailWithError(ERROR_FILE_CHANGED);
        return false;
    }
    if (!m_bNamed && !NameNewFile()) {
        FailWithErrno(errno);
        return false;
    }
    if (::renameat(m_nFolderFd, m_strTemp.c_str(), m_nFolderFd, m_strName.c_str()) != 0) {
        FailWithErrno(errno);
        return false;
    }
    m_bNamed = false;
    // Two writers that named their files under the fixed name at one instant: only the one whose
    // file took the name succeeded.
    struct stat mine {};
    const bool bMine = ::fstat(m_nFd, &mine) == 0
        && ::fstatat(m_nFolderFd, m_strName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, mine);
    ::close(m_nFd);
    m_nFd = -1;
    if (!bMine) {
        FailWithError(ERROR_FILE_CHANGED);
        return false;
    }
    // The rename itself is made durable.
    const int nSyncFd = ::openat(m_nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nSyncFd >= 0) {
        ::fsync(nSyncFd);
        ::close(nSyncFd);
    }
    Succeed();
    return true;
}
