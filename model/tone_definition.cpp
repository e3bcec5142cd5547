#include "model/tone_definition.h"

#include "platform/files/file_api.h"

bool ReadFileData(LPCWSTR pszFileName, void* pBuffer, DWORD dwBytes)
{
    HANDLE hFile = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwRead = 0;
    const BOOL bOk = ReadFile(hFile, pBuffer, dwBytes, &dwRead, nullptr);
    CloseHandle(hFile);
    return bOk && dwRead == dwBytes;
}

bool ReadNamedSettings(HANDLE hFile, ToneDefinition& def, std::string& errorText)
{
    std::int64_t nSize = 0;
    if (!GetFileSizeEx(hFile, &nSize)) {
        errorText = GetLastFileErrorText();
        return false;
    }
    if (nSize > static_cast<std::int64_t>(TONE_DEFINITION_SIZE)) {
        errorText = "not a settings file: " + std::to_string(nSize) + " bytes";
        return false;
    }
    DWORD dwRead = 0;
    if (!ReadFile(hFile, &def, TONE_DEFINITION_SIZE, &dwRead, nullptr)) {
        errorText = GetLastFileErrorText();
        return false;
    }
    return true;
}

bool ReadNamedSettingsFile(LPCWSTR pszFileName, ToneDefinition& def, std::string& errorText)
{
    HANDLE hFile = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        errorText = GetLastFileErrorText();
        return false;
    }
    const bool bOk = ReadNamedSettings(hFile, def, errorText);
    CloseHandle(hFile);
    return bOk;
}

bool WriteFileData(LPCWSTR pszFileName, const void* pBuffer, DWORD dwBytes, DWORD dwLockWaitMs)
{
    if (pszFileName == nullptr || pszFileName[0] == L'\0')
        return false;
    HANDLE hLock = LockFileForUpdate(pszFileName, TRUE, dwLockWaitMs);
    if (hLock == INVALID_HANDLE_VALUE)
        return false;
    const bool bOk = ReplaceFileContents(hLock, pBuffer, dwBytes) != FALSE;
    CloseHandle(hLock);
    return bOk;
}
