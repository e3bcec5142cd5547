#include "cli/settings_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/files/file_api.h"
#include "platform/base/wide_text.h"

std::wstring AbsoluteFileName(const char* pszPath)
{
    std::string path = pszPath != nullptr ? pszPath : "";
    if (!path.empty() && path[0] != '/') {
        char szCwd[4096];
        if (::getcwd(szCwd, sizeof szCwd) != nullptr)
            path = std::string(szCwd) + "/" + path;
    }
    return WideFromUtf8(path);
}

bool LoadSettingsFile(const char* pszPath, ToneDefinition& def, std::string& errorText, bool* pbExisted)
{
    def = ToneDefinition{};
    if (pbExisted != nullptr)
        *pbExisted = false;
    const std::wstring name = AbsoluteFileName(pszPath);
    HANDLE hFile = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        errorText = std::strerror(GetLastErrno());
        return false;
    }
    if (pbExisted != nullptr)
        *pbExisted = true;
    DWORD dwRead = 0;
    const BOOL bOk = ReadFile(hFile, &def, TONE_DEFINITION_SIZE, &dwRead, nullptr);
    CloseHandle(hFile);
    if (!bOk) {
        // Whatever was read before the error stands, as it would in the program.
        errorText = std::strerror(GetLastErrno());
        return false;
    }
    return true;
}

bool SaveSettingsFile(const char* pszPath, const ToneDefinition& def, std::string& errorText)
{
    const std::wstring name = AbsoluteFileName(pszPath);
    if (!WriteFileData(name.c_str(), &def, TONE_DEFINITION_SIZE)) {
        errorText = GetLastErrno() != 0 ? std::strerror(GetLastErrno()) : "write failed";
        return false;
    }
    return true;
}
