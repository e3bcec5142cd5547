#include "app/settings_watch.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/files/file_api.h"
#include "platform/qt/qt_platform.h"

namespace {

// Time for a writer to finish before the file is read, ms: one save makes several changes in the
// folder (a temporary file, the rename).
constexpr int kSettleMs = 50;
// While another program holds the lock at the end, the window repaints this often, ms.
constexpr DWORD kLockPollMs = 100;

bool SameDefinition(const ToneDefinition& a, const ToneDefinition& b)
{
    // As bytes: a NaN frequency equals itself here.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

LSettingsWatch::LSettingsWatch(LPCWSTR pszFileName, std::function<void(const ToneDefinition&)> onChange)
    : m_name(pszFileName), m_path(ResolveFilePath(pszFileName)), m_onChange(std::move(onChange))
{
    m_Settle.setSingleShot(true);
    m_Settle.setInterval(kSettleMs);
    connect(&m_Settle, &QTimer::timeout, this, &LSettingsWatch::Check);
    connect(&m_Watcher, &QFileSystemWatcher::directoryChanged, this, &LSettingsWatch::OnTouched);
    connect(&m_Watcher, &QFileSystemWatcher::fileChanged, this, &LSettingsWatch::OnTouched);
}

bool LSettingsWatch::Load(ToneDefinition* pDef)
{
    // A short file fills the first bytes; a missing one is no fault.
    const bool bRead = ReadFileData(m_name.c_str(), pDef, TONE_DEFINITION_SIZE) || GetLastError() == ERROR_SUCCESS
                       || GetLastError() == ERROR_FILE_NOT_FOUND;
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

bool LSettingsWatch::Save(const ToneDefinition& def, HWND hWnd)
{
    // The last act: nothing is reloaded from here on.
    m_Settle.stop();
    m_Watcher.blockSignals(true);
    disconnect(&m_Settle, nullptr, this, nullptr);
    // Remembered first: the rename it makes is no change from outside.
    const ToneDefinition known = m_Known;
    m_Known = def;
    bool bSaved = WriteFileData(m_name.c_str(), &def, TONE_DEFINITION_SIZE, kQuietLockWaitMs);
    if (!bSaved && GetLastError() == ERROR_LOCK_VIOLATION) {
        // Another program is in the middle of an edit (or holds the lock for no reason): the
        // settings are not dropped, the user sees why the window stays.
        std::fprintf(stderr, "varnel-tone-generator: %s: another program holds the file; waiting to save the settings\n",
                     m_path.c_str());
        wchar_t szTitle[256] = L"";
        GetWindowTextW(hWnd, szTitle, static_cast<int>(std::size(szTitle)));
        const std::wstring title = szTitle;
        SetWindowTextW(hWnd, (title + L" \u2014 waiting for another program to release " + m_name).c_str());
        // Paints and timers go on; input and sockets (the single-instance link, signals) wait.
        const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
        do {
            QCoreApplication::processEvents(flags);
            bSaved = WriteFileData(m_name.c_str(), &def, TONE_DEFINITION_SIZE, kLockPollMs);
        } while (!bSaved && GetLastError() == ERROR_LOCK_VIOLATION);
        SetWindowTextW(hWnd, title.c_str());
    }
    if (!bSaved)
        m_Known = known;
    return bSaved;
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
    ToneDefinition def;
    const bool bFull = ReadFileData(m_name.c_str(), &def, TONE_DEFINITION_SIZE);
    if ((!bFull && GetLastError() != ERROR_SUCCESS) || SameDefinition(def, m_Known))
        return;
    m_Known = def;
    m_onChange(def);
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
