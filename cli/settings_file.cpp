#include "cli/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/wide_text.h"
#include "platform/files/file_api.h"

namespace {

// How long an edit waits for another edit of the same file to finish, ms.
constexpr DWORD kEditLockWaitMs = 10000;

} // namespace

bool AbsoluteFileName(const char* pszPath, std::wstring& name, std::string& errorText)
{
    std::string path = pszPath != nullptr ? pszPath : "";
    if (path.empty()) {
        // Made absolute, it would name the current folder.
        errorText = "an empty name names no file";
        return false;
    }
    if (path[0] != '/') {
        char* pszCwd = ::getcwd(nullptr, 0);
        if (pszCwd == nullptr) {
            errorText = errno == ENOENT ? "the current folder no longer exists" : "the current folder is unknown";
            return false;
        }
        path = std::string(pszCwd) + "/" + path;
        std::free(pszCwd);
    }
    name = WideFromFileName(path);
    return true;
}

bool LoadSettingsFile(const char* pszPath, ToneDefinition& def, std::string& errorText, bool* pbExisted)
{
    def = ToneDefinition{};
    if (pbExisted != nullptr)
        *pbExisted = false;
    std::wstring name;
    if (!AbsoluteFileName(pszPath, name, errorText))
        return false;
    HANDLE hFile = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        errorText = GetLastFileErrorText();
        return false;
    }
    if (pbExisted != nullptr)
        *pbExisted = true;
    const bool bOk = ReadNamedSettings(hFile, def, errorText);
    CloseHandle(hFile);
    return bOk;
}

LSettingsFileEdit::~LSettingsFileEdit()
{
    if (m_hLock != INVALID_HANDLE_VALUE)
        CloseHandle(m_hLock);
}

bool LSettingsFileEdit::Load(const char* pszPath, ToneDefinition& def, std::string& errorText)
{
    def = ToneDefinition{};
    std::wstring name;
    if (!AbsoluteFileName(pszPath, name, errorText)) {
        errorText = "cannot read settings: " + errorText;
        return false;
    }
    struct stat st {};
    const bool bExists = ::stat(ResolveFilePath(name.c_str()).c_str(), &st) == 0;
    m_hLock = LockFileForUpdate(name.c_str(), TRUE, kEditLockWaitMs);
    if (m_hLock == INVALID_HANDLE_VALUE) {
        // A folder not used for saves refuses the save that would follow, not the reading.
        const char* pszStep = GetLastError() == ERROR_UNSAFE_FOLDER ? "cannot save settings: "
            : bExists                                               ? "cannot read settings: "
                                                                    : "cannot create settings: ";
        errorText = pszStep + GetLastFileErrorText();
        return false;
    }
    // A file with nothing in it yet (the one just created, or one made empty to be filled, as
    // mktemp leaves it) starts from the defaults.
    std::int64_t nSize = 0;
    if (GetFileSizeEx(m_hLock, &nSize) && nSize == 0)
        return true;
    if (!ReadNamedSettings(m_hLock, def, errorText)) {
        errorText = "cannot read settings: " + errorText;
        return false;
    }
    return true;
}

bool LSettingsFileEdit::Save(const ToneDefinition& def, std::string& errorText)
{
    if (!ReplaceFileContents(m_hLock, &def, TONE_DEFINITION_SIZE)) {
        errorText = GetLastFileErrorText();
        return false;
    }
    return true;
}
