// A new file that takes a path's place only once it is whole: written unnamed (or under a hidden
// temporary name) in the folder of the path, then renamed over it. Until Commit, whatever is at
// the path stays as it was, and an interrupted writer leaves nothing under the path's name. Used
// by render; one thread at a time.
#pragma once

#include <string>

class LReplacingFile {
public:
    LReplacingFile() = default;
    LReplacingFile(const LReplacingFile&) = delete;
    LReplacingFile& operator=(const LReplacingFile&) = delete;
    // An uncommitted file is removed.
    ~LReplacingFile();

    // Opens the new file for pszPath. A symbolic link is followed (its target is replaced and
    // the link stays); a path that exists and is not a regular file is refused. The new file
    // gets the permissions of the file it replaces, or 0666 less the umask. False with the
    // reason in errorText.
    bool Open(const char* pszPath, std::string& errorText);
    // The open file's descriptor, for writing; -1 before Open.
    int Descriptor() const { return m_nFd; }
    // Flushes the file and puts it under the path, replacing what was there. False with the
    // reason in errorText; the path then stays as it was.
    bool Commit(std::string& errorText);

private:
    std::string m_strTarget;  // the path the file replaces (a link's target resolved)
    std::string m_strTemp;    // the file's temporary name while it has one
    int m_nFd = -1;
};
