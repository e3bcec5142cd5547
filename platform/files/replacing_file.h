// The one way this program replaces a file (settings saves, rendered sound files): the new file
// takes the path's place only once it is whole. Any thread; an object is used by one thread at a
// time.
#pragma once

#include <string>

#include <sys/stat.h>

// The new file is written unnamed in the target's folder, then named under a temporary name and
// at once renamed over it. Where the file system has no unnamed files (FUSE, NFS), it is written
// under its temporary name from the start. Temporary names are random (from the kernel), made with
// O_EXCL and made again when taken, so nobody can take one beforehand, in a shared folder
// neither. Until Commit, whatever is at the path stays as it was; a writer that ends early leaves
// nothing, or, when killed while its file has a temporary name, that name, which the next
// replacement in that folder removes: each writer holds an exclusive lock (flock) on its file from
// its making to its rename, so a temporary name with no lock was left by a writer that died. The
// reason of a failure is the thread's last file error (GetLastError, GetLastFileErrorText).
class LReplacingFile {
public:
    LReplacingFile() = default;
    LReplacingFile(const LReplacingFile&) = delete;
    LReplacingFile& operator=(const LReplacingFile&) = delete;
    // An uncommitted file is removed.
    ~LReplacingFile();

    // Opens the new file for path (bytes, as given; a relative path from the working folder).
    // The path is found as the kernel finds it; symbolic links on the way are followed as the
    // rule for shared sticky folders allows (else ERROR_UNSAFE_LINK): the final target is
    // replaced and the links stay. What exists there and is no regular file is refused with
    // ERROR_NOT_REGULAR_FILE without being opened, a file the user may not write (for root: one
    // without any write bit) with ERROR_ACCESS_DENIED, a file in a data folder that is not private
    // with ERROR_UNSAFE_FOLDER. What killed writers left in the target's folder is removed.
    bool Open(const std::string& path);
    // The open file's descriptor, for writing; -1 before Open.
    int Descriptor() const { return m_nFd; }
    // True when Open found the file described by st there (or, for a zero st_ino, nothing).
    bool Replaces(const struct stat& st) const;
    // Gives the file the replaced file's extended attributes that may be copied (its access ACL
    // among them), permission bits and, where the process may set them, owner and group (a new
    // file keeps 0666 less the umask), flushes it, renames it over the target and flushes the
    // folder. Refused with ERROR_FILE_CHANGED when the name no longer refers to the file Open
    // found (another program replaced it meanwhile). On failure the target stays as it was.
    bool Commit();

    // Tests call this to write as on a file system without unnamed files.
    static void UseUnnamedFiles(bool bUse);
    // A new temporary name (empty, with errno set, when the kernel gives no random bytes), and
    // whether a name is one; both short, so that a target of any length can be replaced.
    static std::string NewTemporaryName();
    static bool IsTemporaryName(const std::string& name);

private:
    bool OpenNamedFile(mode_t nMode);
    bool NameNewFile();

    std::string m_strName;     // the target's name in its folder (links followed)
    std::string m_strTemp;     // the new file's temporary name while it has one
    int m_nFolderFd = -1;      // the target's folder (O_PATH)
    int m_nOldFd = -1;         // the replaced file (O_PATH), -1 for a new one
    int m_nFd = -1;            // the new file, locked (flock) while this object lives
    bool m_bNamed = false;     // the new file has the temporary name
    bool m_bReplaces = false;  // a file exists at the target: m_stOld holds it
    struct stat m_stOld {};
};
