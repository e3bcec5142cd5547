/*
 * Builds a file beside its target and swaps it in with rename. Open resolves a symbolic link,
 * refuses a non-regular target and opens an unnamed O_TMPFILE file, falling back to a hidden
 * mkostemp name. Commit syncs the data, names an unnamed file through /proc/self/fd and renames it
 * over the target. The destructor closes the descriptor and unlinks any temporary name left, so a
 * failed or skipped Commit leaves the target untouched.
 */
#include "cli/replacing_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    const std::size_t nSlash = path.find_last_of('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? "/" : path.substr(0, nSlash);
}

std::string ErrnoText(const char* pszWhat)
{
    return std::string(pszWhat) + ": " + std::strerror(errno);
}

} // namespace

LReplacingFile::~LReplacingFile()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    if (!m_strTemp.empty())
        ::unlink(m_strTemp.c_str());
}

bool LReplacingFile::Open(const char* pszPath, std::string& errorText)
{
    m_strTarget = pszPath;
    struct stat st {};
    // If realpath fails, the given path is kept.
    if (::lstat(pszPath, &st) == 0 && S_ISLNK(st.st_mode)) {
        char szResolved[PATH_MAX];
        if (::realpath(pszPath, szResolved) != nullptr)
            m_strTarget = szResolved;
    }
    const bool bExists = ::stat(m_strTarget.c_str(), &st) == 0;
    if (bExists && !S_ISREG(st.st_mode)) {
        errorText = "not a regular file";
        return false;
    }
    const std::string folder = FolderOf(m_strTarget);
    // An unnamed file disappears by itself whatever ends the process; not every file system
    // has them, so a hidden named one stands in.
    m_nFd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_nFd >= 0) {
        if (bExists)
            ::fchmod(m_nFd, st.st_mode & 07777);  // the file replaced keeps its permissions
        return true;
    }
    // These errors mean unnamed files are unavailable here, so a named file is tried; any other
    // error is final.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        errorText = ErrnoText("cannot write");
        return false;
    }
    std::string name = folder + "/.vt-render-XXXXXX";
    m_nFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_nFd < 0) {
        errorText = ErrnoText("cannot write");
        return false;
    }
    m_strTemp = name;
    // umask cannot be read without setting it, so it is set and put back; mkostemp's file starts
    // at 0600.
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    ::fchmod(m_nFd, bExists ? st.st_mode & 07777 : 0666 & ~nMask);
    return true;
}

bool LReplacingFile::Commit(std::string& errorText)
{
    // The data reaches the disk before the name points at it.
    if (::fdatasync(m_nFd) != 0) {
        errorText = ErrnoText("cannot finish the file");
        return false;
    }
    if (m_strTemp.empty()) {
        // Give the unnamed file a hidden name beside the target, then rename it over the target.
        const std::string procPath = "/proc/self/fd/" + std::to_string(m_nFd);
        const std::string base = FolderOf(m_strTarget) + "/.vt-render-" + std::to_string(::getpid()) + "-";
        // Names ending in -0, -1 and so on are tried while they already exist; once -101 also
        // fails, the commit gives up.
        for (int nTry = 0; m_strTemp.empty(); ++nTry) {
            const std::string name = base + std::to_string(nTry);
            if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_strTemp = name;
            else if (errno != EEXIST || nTry > 100) {
                errorText = ErrnoText("cannot name the file");
                return false;
            }
        }
    }
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        errorText = ErrnoText("cannot replace the file");
        return false;
    }
    m_strTemp.clear();
    ::close(m_nFd);
    m_nFd = -1;
    return true;
}
