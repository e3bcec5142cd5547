#include "platform/files/replacing_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/files/file_internal.h"

namespace {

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

// The rules for replacing a file that exists: the user must be allowed to write it. Root may
// write anything, so for root a file without any write bit counts as one the user protected.
bool MayReplace(const std::string& path, const struct stat& st)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    if (::geteuid() == 0 && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

} // namespace

LReplacingFile::~LReplacingFile()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    if (m_bNamed)
        ::unlinkat(m_nFolderFd, TemporaryNameFor(m_strName).c_str(), 0);
    if (m_nFolderFd >= 0)
        ::close(m_nFolderFd);
}

bool LReplacingFile::Open(const std::string& path)
{
    if (m_nFolderFd >= 0 || path.empty()) {
        FailWithErrno(EINVAL);
        return false;
    }
    std::string target;
    if (!FollowLinks(path, target)) {
        FailWithErrno(errno);
        return false;
    }
    m_bReplaces = ::stat(target.c_str(), &m_stOld) == 0;
    if (!m_bReplaces && errno != ENOENT) {
        FailWithErrno(errno);
        return false;
    }
    // Looked at, never opened: a device may act on open and a FIFO would wait for a writer.
    if (m_bReplaces && !S_ISREG(m_stOld.st_mode)) {
        FailWithError(ERROR_NOT_REGULAR_FILE);
        return false;
    }
    if (m_bReplaces && !MayReplace(target, m_stOld)) {
        FailWithErrno(errno);
        return false;
    }
    m_nFolderFd = ::open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0) {
        FailWithErrno(errno);
        return false;
    }
    m_strName = NameOf(target);
    const std::string tempName = TemporaryNameFor(m_strName);
    // Left by a replacement that was killed between naming its file and the rename.
    ::unlinkat(m_nFolderFd, tempName.c_str(), 0);
    // The file replacing another stays private until Commit gives it the old one's owner and
    // mode; a new one gets a new document's mode (the umask applies as it is made).
    const mode_t nMode = m_bReplaces ? 0600 : 0666;
    m_nFd = ::openat(m_nFolderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, nMode);
    if (m_nFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files on this file system (or kernel).
        m_nFd = ::openat(m_nFolderFd, tempName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, nMode);
        m_bNamed = m_nFd >= 0;
    }
    if (m_nFd < 0) {
        FailWithErrno(errno);
        return false;
    }
    Succeed();
    return true;
}

bool LReplacingFile::Commit()
{
    if (m_nFd < 0) {
        FailWithErrno(EBADF);
        return false;
    }
    if ((m_bReplaces && !CopyOwnerAndMode(m_nFd, m_stOld)) || ::fsync(m_nFd) != 0) {
        FailWithErrno(errno);
        return false;
    }
    const std::string tempName = TemporaryNameFor(m_strName);
    if (!m_bNamed) {
        char szSelf[64];
        std::snprintf(szSelf, sizeof szSelf, "/proc/self/fd/%d", m_nFd);
        const auto name = [&] {
            return ::linkat(AT_FDCWD, szSelf, m_nFolderFd, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        // A name there now was left by a replacement killed since Open.
        if (!name() && (errno != EEXIST || ::unlinkat(m_nFolderFd, tempName.c_str(), 0) != 0 || !name())) {
            FailWithErrno(errno);
            return false;
        }
        m_bNamed = true;
    }
    if (::renameat(m_nFolderFd, tempName.c_str(), m_nFolderFd, m_strName.c_str()) != 0) {
        FailWithErrno(errno);
        return false;
    }
    m_bNamed = false;
    ::close(m_nFd);
    m_nFd = -1;
    // The rename itself is made durable.
    const int nSyncFd = ::openat(m_nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nSyncFd >= 0) {
        ::fsync(nSyncFd);
        ::close(nSyncFd);
    }
    Succeed();
    return true;
}
