// What file_api.cpp shares with replacing_file.cpp: the thread's last file error, the parts of a
// path, following links and the temporary name of a replacement. Private to platform/files;
// implemented in file_api.cpp. Any thread.
#pragma once

#include <string>

#include "platform/kernel/last_error.h"

// Set the calling thread's last error (GetLastError) and errno for GetLastErrno.
void FailWithErrno(int e);
void FailWithError(DWORD dwError);
void Succeed();

// The folder part of a path ("." for a bare name) and the name part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Follows symbolic links at the end of path to the file they finally name, which may be
// missing (a dangling link names the file a save creates). Folders on the way stay as written.
// False with errno set when a link cannot be read or there are too many.
bool FollowLinks(const std::string& path, std::string& target);

// A short name for the temporary file of a replacement of the file called name, the same every
// time, so that what a killed replacement left is found again.
std::string TemporaryNameFor(const std::string& name);
