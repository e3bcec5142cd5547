#include "platform/files/replacing_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/files/file_api.h"
#include "platform/files/file_internal.h"

namespace {

std::atomic<bool> g_bUnnamedFiles{true};

// Temporary names: the prefix, 64 random bits in 16 hexadecimal digits, the suffix.
constexpr std::string_view kTemporaryPrefix = ".vt-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;
// A taken name is made again; with 64 random bits a few tries are never all taken.
constexpr int kNameTries = 16;

// True when the name in the folder still holds the file open at fd.
bool HoldsFile(int nFolderFd, const std::string& name, int fd)
{
    struct stat st {}, now {};
    return ::fstat(fd, &st) == 0 && ::fstatat(nFolderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
        && SameFile(st, now);
}

// Removes the temporary name when what it holds was left by a writer that died: the user's own
// regular file with no other name, that no writer holds locked. It is looked at through an
// O_PATH descriptor first, so nothing but such a file is ever opened; another user's file, a
// folder, a link or a file that has another name stays.
void RemoveIfLeftOver(int nFolderFd, const std::string& name)
{
    const int nPathFd = ::openat(nFolderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (nPathFd < 0)
        return;
    struct stat st {};
    int fd = -1;
    if (::fstat(nPathFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1)
        fd = ::open(("/proc/self/fd/" + std::to_string(nPathFd)).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ::close(nPathFd);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && HoldsFile(nFolderFd, name, fd))
        ::unlinkat(nFolderFd, name.c_str(), 0);
    ::close(fd);
}

// Removes from the folder what writers killed while their files had temporary names left.
void RemoveLeftovers(int nFolderFd)
{
    const int fd = ::openat(nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* pDir = ::fdopendir(fd);
    if (pDir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* pEntry = ::readdir(pDir)) {
        if ((pEntry->d_type == DT_REG || pEntry->d_type == DT_UNKNOWN)
            && LReplacingFile::IsTemporaryName(pEntry->d_name))
            RemoveIfLeftOver(nFolderFd, pEntry->d_name);
    }
    ::closedir(pDir);
}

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

std::string LReplacingFile::NewTemporaryName()
{
    std::uint64_t bits = 0;
    ssize_t n = 0;
    while ((n = ::getrandom(&bits, sizeof bits, 0)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof bits)) {
        if (n >= 0)
            errno = EIO;
        return {};
    }
    char szDigits[kTemporaryDigits + 1];
    std::snprintf(szDigits, sizeof szDigits, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(kTemporaryPrefix) + szDigits + std::string(kTemporarySuffix);
}

bool LReplacingFile::IsTemporaryName(const std::string& name)
{
    const std::string_view text = name;
    if (text.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size()
        || !text.starts_with(kTemporaryPrefix) || !text.ends_with(kTemporarySuffix))
        return false;
    const std::string_view digits = text.substr(kTemporaryPrefix.size(), kTemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

LReplacingFile::~LReplacingFile()
{
    // The name goes while the file is still locked, so that no other writer takes it for a leftover.
    if (m_bNamed)
        ::unlinkat(m_nFolderFd, m_strTemp.c_str(), 0);
    if (m_nFd >= 0)
        ::close(m_nFd);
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
    RemoveLeftovers(m_nFolderFd);
    // The file replacing another stays private until Commit gives it the old one's owner and
    // mode; a new one gets a new document's mode (the umask applies as it is made).
    const mode_t nMode = m_bReplaces ? 0600 : 0666;
    m_nFd = g_bUnnamedFiles ? ::openat(m_nFolderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, nMode) : -1;
    if (m_nFd >= 0) {
        // Nobody else can reach the file before it is named, so the lock is free. On a file system
        // without locks nothing is ever taken for a leftover, since that needs the lock too.
        static_cast<void>(::flock(m_nFd, LOCK_EX | LOCK_NB));
    } else if (g_bUnnamedFiles && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        FailWithErrno(errno);
        return false;
    } else if (!OpenNamedFile(nMode)) {
        return false;  // no unnamed files on this file system (or kernel), and no name either
    }
    Succeed();
    return true;
}

// Makes the new file under a temporary name of its own. Another writer clearing leftovers may
// open it before it is locked and remove it, so a name counts only once the file is locked and
// the name still holds it; otherwise (the lock taken by someone else, the name gone) it is made
// again under another.
bool LReplacingFile::OpenNamedFile(mode_t nMode)
{
    int nErrno = EEXIST;
    for (int nTry = 0; nTry < kNameTries; ++nTry) {
        std::string name = NewTemporaryName();
        if (name.empty()) {
            nErrno = errno;
            break;
        }
        const int fd = ::openat(m_nFolderFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, nMode);
        if (fd < 0) {
            nErrno = errno;
            if (nErrno == EEXIST)
                continue;
            break;
        }
        const bool bLocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        const bool bNamed = HoldsFile(m_nFolderFd, name, fd);
        if (bLocked && bNamed) {
            m_nFd = fd;
            m_strTemp = std::move(name);
            m_bNamed = true;
            return true;
        }
        if (bNamed)
            ::unlinkat(m_nFolderFd, name.c_str(), 0);
        ::close(fd);
    }
    FailWithErrno(nErrno);
    return false;
}

bool LReplacingFile::Replaces(const struct stat& st) const
{
    return st.st_ino == 0 ? !m_bReplaces : m_bReplaces && SameFile(st, m_stOld);
}

// Gives the unnamed file a temporary name of its own, for the rename.
bool LReplacingFile::NameNewFile()
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_nFd);
    for (int nTry = 0; nTry < kNameTries; ++nTry) {
        std::string name = NewTemporaryName();
        if (name.empty())
            return false;
        if (::linkat(AT_FDCWD, self.c_str(), m_nFolderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_strTemp = std::move(name);
            m_bNamed = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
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
    // Two writers that renamed their files over the target at one instant: only the one whose
    // file holds the name succeeded.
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
