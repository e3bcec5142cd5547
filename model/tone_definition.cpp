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
