#include "app/settings_watch.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/signal_closer.h"
#include "platform/files/file_api.h"
#include "platform/qt/qt_platform.h"

namespace {

// Time for a writer to finish before the file is read, ms: one save makes several changes in the
// folder (a temporary file, the rename).
constexpr int kSettleMs = 50;
// While another program holds the lock at the end, the window looks for signals and repaints
// this often, ms.
constexpr DWORD kLockPollMs = 100;
// How long the copy of unsaved settings waits for its own lock (only the user can take it: the
// data folder is private), ms.
constexpr DWORD kUnsavedLockWaitMs = 200;

bool SameDefinition(const ToneDefinition& a, const ToneDefinition& b)
{
    // As bytes: a NaN frequency equals itself here.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the settings file holds.
struct LFileContent {
    std::string bytes;    // its first bytes: all of a settings file, one more than a record at most
    ToneDefinition def;   // a short file fills the first bytes of the defaults
    std::string refusal;  // why it is no settings file; empty when it is one
};

// Reads the file open at hFile (a plain handle or the update lock). False, with the last error,
// when it cannot be read.
bool ReadContent(HANDLE hFile, LFileContent& content)
{
    content = LFileContent{};
    std::int64_t nSize = 0;
    char buffer[TONE_DEFINITION_SIZE + 1];
    DWORD dwRead = 0;
    if (!GetFileSizeEx(hFile, &nSize) || !ReadFile(hFile, buffer, sizeof buffer, &dwRead, nullptr))
        return false;
    content.bytes.assign(buffer, dwRead);
    // The rule for a file the user names, except that a short file fills the first bytes of the
    // defaults, as the window has always taken it.
    if (nSize > static_cast<std::int64_t>(TONE_DEFINITION_SIZE) || dwRead > TONE_DEFINITION_SIZE) {
        content.refusal = "not a settings file: " + std::to_string(std::max<std::int64_t>(nSize, dwRead)) + " bytes";
        return true;
    }
    std::memcpy(&content.def, buffer, dwRead);
    std::string reason;
    if (!IsSettingsRecord(content.def, reason))
        content.refusal = "not a settings file: " + reason;
    return true;
}

}  // namespace

LSettingsWatch::LSettingsWatch(LPCWSTR pszFileName, std::function<void(const ToneDefinition&)> onChange,
                               std::function<void(const std::string&)> onRefused)
    : m_name(pszFileName), m_path(ResolveFilePath(pszFileName)), m_onChange(std::move(onChange)),
      m_onRefused(std::move(onRefused))
{
    m_Settle.setSingleShot(true);
    m_Settle.setInterval(kSettleMs);
    connect(&m_Settle, &QTimer::timeout, this, &LSettingsWatch::Check);
    connect(&m_Watcher, &QFileSystemWatcher::directoryChanged, this, &LSettingsWatch::OnTouched);
    connect(&m_Watcher, &QFileSystemWatcher::fileChanged, this, &LSettingsWatch::OnTouched);
}

bool LSettingsWatch::Load(ToneDefinition* pDef)
{
    HANDLE hFile = CreateFileW(m_name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file is no fault.
    bool bRead = hFile != INVALID_HANDLE_VALUE || GetLastError() == ERROR_FILE_NOT_FOUND;
    if (hFile != INVALID_HANDLE_VALUE) {
        LFileContent content;
        bRead = ReadContent(hFile, content);
        CloseHandle(hFile);
        if (bRead) {
            m_KnownBytes = content.bytes;
            m_bRefused = !content.refusal.empty();
            if (m_bRefused)
                m_onRefused(content.refusal);
            else
                *pDef = content.def;
        }
    }
    m_Known = *pDef;
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(m_path))).path();
    // The data folder is made (private) now rather than at the first save, so that a file
    // another program makes there is seen.
    if (!QFileInfo::exists(folder) && folder.toStdString() == GetDataFolderPath())
        CreateDataFolder();
    m_Watcher.addPath(folder);
    WatchFile();
    return bRead;
}

void LSettingsWatch::Save(const ToneDefinition& def, HWND hWnd)
{
    // The last act: nothing is reloaded from here on.
    m_Settle.stop();
    m_Watcher.blockSignals(true);
    disconnect(&m_Settle, nullptr, this, nullptr);
    const bool bUserChanged = !SameDefinition(def, m_Known);
    std::string waitEnd;
    HANDLE hLock = LockForExit(hWnd, waitEnd);
    if (hLock == INVALID_HANDLE_VALUE) {
        // With nothing changed here since the last look, the file holds all the window knows
        // (or what another program saved since): nothing is lost.
        if (GetLastError() != ERROR_LOCK_VIOLATION)
            std::fprintf(stderr, "varnel-tone-generator: %s: cannot save settings: %s\n", m_path.c_str(),
                         GetLastFileErrorText().c_str());
        else if (bUserChanged)
            KeepUnsaved(def, "locked by another program" + waitEnd);
        return;
    }
    // Under the lock no other program's save can come between this look and the rename.
    LFileContent now;
    ToneDefinition toWrite = def;
    bool bWrite = true;
    if (!ReadContent(hLock, now)) {
        std::fprintf(stderr, "varnel-tone-generator: %s: cannot save settings: %s\n", m_path.c_str(),
                     GetLastFileErrorText().c_str());
        bWrite = false;
    } else if (!now.refusal.empty()) {
        // Another program's file, or one nothing here could read: not the window's to replace.
        bWrite = false;
        if (bUserChanged)
            KeepUnsaved(def, now.refusal + ", left as it is");
    } else if (!now.bytes.empty() && now.bytes != m_KnownBytes) {
        // Saved by another program since the last look: what it saved stands, and the user's own
        // changes since then go over it. A file gone or emptied holds nothing to keep.
        bWrite = bUserChanged;
        toWrite = MergeSettingsChanges(m_Known, def, now.def);
    }
    if (bWrite) {
        if (ReplaceFileContents(hLock, &toWrite, TONE_DEFINITION_SIZE)) {
            m_Known = toWrite;
            m_KnownBytes.assign(reinterpret_cast<const char*>(&toWrite), TONE_DEFINITION_SIZE);
        } else {
            std::fprintf(stderr, "varnel-tone-generator: %s: cannot save settings: %s\n", m_path.c_str(),
                         GetLastFileErrorText().c_str());
        }
    }
    CloseHandle(hLock);
}

HANDLE LSettingsWatch::LockForExit(HWND hWnd, std::string& waitEnd)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::wstring title;
    bool bSaid = false;
    HANDLE hLock = INVALID_HANDLE_VALUE;
    // Paints and timers go on; input and sockets (the single-instance link) wait, so nothing new
    // starts in a window that is ending. The signal pipe is looked at here instead.
    const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    while ((hLock = LockFileForUpdate(m_name.c_str(), TRUE, kLockPollMs)) == INVALID_HANDLE_VALUE
           && GetLastError() == ERROR_LOCK_VIOLATION) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (LSignalCloser::TakePendingSignals()) {
            waitEnd = "; a termination signal ended the wait";
            break;
        }
        if (waited >= kExitLockWaitMs) {
            waitEnd = " for " + std::to_string(kExitLockWaitMs / 1000) + " s";
            break;
        }
        if (!bSaid && waited >= kQuietLockWaitMs) {
            // Another program is in the middle of an edit (or holds the lock for no reason): the
            // user sees why the window stays.
            bSaid = true;
            std::fprintf(stderr, "varnel-tone-generator: %s: another program holds the file; waiting to save the settings\n",
                         m_path.c_str());
            wchar_t szTitle[256] = L"";
            GetWindowTextW(hWnd, szTitle, static_cast<int>(std::size(szTitle)));
            title = szTitle;
            SetWindowTextW(hWnd, (title + L" \u2014 waiting for another program to release " + m_name).c_str());
        }
        QCoreApplication::processEvents(flags);
    }
    if (bSaid) {
        const DWORD dwError = GetLastError();
        SetWindowTextW(hWnd, title.c_str());
        SetLastError(dwError);
    }
    return hLock;
}

void LSettingsWatch::KeepUnsaved(const ToneDefinition& def, const std::string& why)
{
    const std::string unsaved = ResolveFilePath(kUnsavedSettingsFileName);
    if (WriteFileData(kUnsavedSettingsFileName, &def, TONE_DEFINITION_SIZE, kUnsavedLockWaitMs))
        std::fprintf(stderr, "varnel-tone-generator: %s: cannot save settings: %s; they are kept in %s\n",
                     m_path.c_str(), why.c_str(), unsaved.c_str());
    else
        std::fprintf(stderr, "varnel-tone-generator: %s: cannot save settings: %s; they are lost (%s: %s)\n",
                     m_path.c_str(), why.c_str(), unsaved.c_str(), GetLastFileErrorText().c_str());
}

void LSettingsWatch::OnTouched()
{
    m_Settle.start();
}

void LSettingsWatch::Check()
{
    WatchFile();
    // A reload under an open dialog or menu would change the rows it works on: later.
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
        m_Settle.start();
        return;
    }
    // A file gone or unreadable is no new content: what the window holds is kept (and saved).
    HANDLE hFile = CreateFileW(m_name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    LFileContent now;
    const bool bRead = ReadContent(hFile, now);
    CloseHandle(hFile);
    if (!bRead || now.bytes == m_KnownBytes)
        return;
    m_KnownBytes = now.bytes;
    if (!now.refusal.empty()) {
        if (!m_bRefused)
            m_onRefused(now.refusal);
        m_bRefused = true;
        return;
    }
    m_bRefused = false;
    if (SameDefinition(now.def, m_Known))
        return;
    m_Known = now.def;
    m_onChange(now.def);
}

void LSettingsWatch::WatchFile()
{
    // Watched anew each time: a watch stays with the file it was set on, and a save (here or
    // through a symbolic link to another folder) puts a new file in its place.
    const QString file = QFile::decodeName(QByteArray::fromStdString(m_path));
    m_Watcher.removePath(file);
    if (QFileInfo::exists(file))
        m_Watcher.addPath(file);
    // A link's target is replaced in its own folder, also where it does not exist yet.
    const QFileInfo info(file);
    if (info.isSymLink()) {
        const QString targetFolder = QFileInfo(info.symLinkTarget()).path();
        if (!m_Watcher.directories().contains(targetFolder) && QFileInfo::exists(targetFolder))
            m_Watcher.addPath(targetFolder);
    }
}
