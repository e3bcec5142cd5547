#include "model/tone_definition.h"

#include <atomic>
#include <string>
#include <unistd.h>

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

bool WriteFileData(LPCWSTR pszFileName, const void* pBuffer, DWORD dwBytes)
{
    if (pszFileName == nullptr || pszFileName[0] == L'\0')
        return false;
    // A name unique to this process and call, so two writers never share a temporary file.
    static std::atomic<unsigned> s_nCounter{0};
    const std::wstring tempName = std::wstring(pszFileName) + L".tmp" + std::to_wstring(::getpid()) + L"."
        + std::to_wstring(s_nCounter.fetch_add(1));

    HANDLE hFile = CreateFileW(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwWritten = 0;
    bool bOk = WriteFile(hFile, pBuffer, dwBytes, &dwWritten, nullptr) && dwWritten == dwBytes;
    bOk = bOk && FlushFileBuffers(hFile);
    bOk = CloseHandle(hFile) && bOk;
    bOk = bOk && MoveFileExW(tempName.c_str(), pszFileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!bOk) {
        const DWORD dwError = GetLastError();
        DeleteFileW(tempName.c_str());
        SetLastError(dwError);
    }
    return bOk;
}
