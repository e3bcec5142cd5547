// The one way this program replaces a file (settings saves, rendered sound files): the new file
// takes the path's place only once it is whole. Any thread; an object is used by one thread at a
// time.
#pragma once

#include <string>

#include <sys/stat.h>

// The new file is written unnamed in the target's folder (or, where the file system has no
// unnamed files, under the one short fixed temporary name of the target, GetReplaceTemporaryPath),
// then named and renamed over the target. Until Commit, whatever is at the path stays as it was;
// a writer that ends early leaves nothing, or, when killed after naming its file, that fixed name,
// which the next replacement of the same file removes. The reason of a failure is the thread's
// last file error (GetLastError, GetLastFileErrorText).
class LReplacingFile {
public:
    LReplacingFile() = default;
    LReplacingFile(const LReplacingFile&) = delete;
    LReplacingFile& operator=(const LReplacingFile&) = delete;
    // An uncommitted file is removed.
    ~LReplacingFile();

    // Opens the new file for path (bytes, as given; a relative path from the working folder).
    // Symbolic links at the end are followed: their final target is replaced and the links stay.
    // What exists there and is no regular file is refused with ERROR_NOT_REGULAR_FILE, a file
    // the user may not write (for root: one without any write bit) with ERROR_ACCESS_DENIED.
    bool Open(const std::string& path);
    // The open file's descriptor, for writing; -1 before Open.
    int Descriptor() const { return m_nFd; }
    // Gives the file the replaced file's permission bits and, where the process may set them,
    // its owner and group (a new file keeps 0666 less the umask), flushes it, renames it over the
    // target and flushes the folder. On failure the target stays as it was.
    bool Commit();

private:
    std::string m_strName;    // the target's name in its folder (links followed)
    int m_nFolderFd = -1;     // the target's folder (O_PATH)
    int m_nFd = -1;           // the new file
    bool m_bNamed = false;    // the new file has the temporary name
    bool m_bReplaces = false; // a file exists at the target: m_stOld holds its owner and mode
    struct stat m_stOld {};
};
