#include "app/window_settings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "output/output_level.h"
#include "platform/base/wide_text.h"
#include "platform/files/file_api.h"

namespace {

constexpr char kFileName[] = "varnel-tone-generator.conf";
constexpr char kOutputDeviceKey[] = "output/device";
constexpr char kGeometryKey[] = "window/geometry";
constexpr char kOutputLevelKey[] = "output/level";
constexpr char kOutputMutedKey[] = "output/muted";
constexpr char kScopeKey[] = "view/oscilloscope";
constexpr char kSpectrumKey[] = "view/spectrum";
constexpr char kMuteText[] = "mute";
constexpr char kRecentFilesKey[] = "files/recent";

// The most of the file that is read: a few keys take a few hundred bytes.
constexpr DWORD kMaxFileBytes = 1u << 20;
// How long a change waits for another program's update of the same file, ms.
constexpr DWORD kLockWaitMs = 500;

// What this run could not save, per file, and whether a failure of the file was already said:
// one line a run, since a file that cannot be read (a FIFO, a folder, too large) is refused by
// every save after it for the same reason.
struct LUnsaved {
    QVariantMap values;
    bool bTold = false;
};

QHash<QString, LUnsaved>& Unsaved()
{
    static QHash<QString, LUnsaved> s_unsaved;
    return s_unsaved;
}

// Reads what an open handle gives, at most kMaxFileBytes; false with the reason when it cannot
// be read or is larger.
bool ReadAll(HANDLE hFile, QByteArray& bytes, std::string& reason)
{
    bytes.resize(static_cast<qsizetype>(kMaxFileBytes) + 1);
    DWORD dwRead = 0;
    if (!ReadFile(hFile, bytes.data(), kMaxFileBytes + 1, &dwRead, nullptr)) {
        reason = GetLastFileErrorText();
        return false;
    }
    bytes.resize(static_cast<qsizetype>(dwRead));
    if (dwRead > kMaxFileBytes) {
        reason = "larger than 1 MiB: not a settings file of this program";
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// A new folder of this process's own (mkdtemp, mode 0700) for a working copy: in the user's
// runtime folder, in memory on desktops, where QSettings's flushes of the copy and its lock file
// (tens of ms on a busy disk) cost nothing; in the temporary folder when there is none or it
// takes no folder. Null when neither does.
std::unique_ptr<QTemporaryDir> MakeWorkFolder()
{
    for (const QString& base : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()}) {
        if (base.isEmpty())
            continue;
        auto pFolder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/varnel-tone-generator.XXXXXX"));
        if (pFolder->isValid())
            return pFolder;
    }
    return nullptr;
}

// The INI text as QSettings reads and writes it, through a private temporary copy, so that the
// file's own name is never handed to QSettings. fn sees the settings; text becomes what they
// are after it. False when the copy cannot be made.
template <class Fn>
bool WithIniText(QByteArray& text, Fn fn)
{
    // QSettings waits without limit for the lock file beside the copy: in a folder others may
    // write, another user could make that file as the copy appears and hold the window, its end
    // included, for good. In a folder of this process's own no one else makes a file, so the
    // only lock there is the one QSettings takes and lets go within sync.
    const std::unique_ptr<QTemporaryDir> pFolder = MakeWorkFolder();
    QFile copy(pFolder != nullptr ? pFolder->filePath(QStringLiteral("copy.conf")) : QString());
    if (pFolder == nullptr || !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) || copy.write(text) != text.size()
        || !copy.flush()) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    fn(settings);
    settings.sync();
    QFile result(copy.fileName());
    if (settings.status() != QSettings::NoError || !result.open(QIODevice::ReadOnly)) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    text = result.readAll();
    return true;
}

// Says a failure of this file once a run: the same fault would repeat with every change.
void Tell(const std::string& path, const char* pszWhat, const std::string& reason, bool& bTold)
{
    if (bTold)
        return;
    bTold = true;
    std::fprintf(stderr, "varnel-tone-generator: %s: %s: %s\n", path.c_str(), pszWhat, reason.c_str());
}

}  // namespace

LWindowSettings::LWindowSettings() : m_strPath(GetDataFolderPath() + "/" + kFileName), m_bInDataFolder(true) {}

LWindowSettings::LWindowSettings(QString strPath) : m_strPath(QFile::encodeName(strPath).toStdString()) {}

QString LWindowSettings::FilePath() const { return QFile::decodeName(QByteArray::fromStdString(m_strPath)); }

QString LWindowSettings::OutputDevice() const { return Read(kOutputDeviceKey); }

void LWindowSettings::SetOutputDevice(const QString& strName) { Write(kOutputDeviceKey, strName); }

int LWindowSettings::OutputLevel() const
{
    const QString text = Read(kOutputLevelKey);
    if (text == QLatin1String(kMuteText))
        return kOutputLevelMute;
    bool bOk = false;
    const double dDb = text.toDouble(&bOk);
    return bOk && std::isfinite(dDb) ? OutputLevelFromDb(dDb) : kOutputLevelMax;
}

void LWindowSettings::SetOutputLevel(int nHalfDb)
{
    nHalfDb = ClampOutputLevel(nHalfDb);
    Write(kOutputLevelKey, nHalfDb == kOutputLevelMute ? QString::fromLatin1(kMuteText) : QString::number(nHalfDb / 2.0));
}

bool LWindowSettings::OutputMuted() const { return Read(kOutputMutedKey) == QLatin1String("true"); }

void LWindowSettings::SetOutputMuted(bool bMuted) { Write(kOutputMutedKey, bMuted); }

bool LWindowSettings::ScopeShown() const { return Read(kScopeKey) == QLatin1String("true"); }

void LWindowSettings::SetScopeShown(bool bShown) { Write(kScopeKey, bShown); }

bool LWindowSettings::SpectrumShown() const { return Read(kSpectrumKey) == QLatin1String("true"); }

void LWindowSettings::SetSpectrumShown(bool bShown) { Write(kSpectrumKey, bShown); }

QByteArray LWindowSettings::WindowGeometry() const { return ReadBytes(kGeometryKey); }

void LWindowSettings::SetWindowGeometry(const QByteArray& geometry) { Write(kGeometryKey, geometry); }

QList<QByteArray> LWindowSettings::RecentFiles() const
{
    QList<QByteArray> files;
    for (const QVariant& name : Value(kRecentFilesKey).toList()) {
        if (files.size() < kMaxRecentFiles && !name.toByteArray().isEmpty())
            files.append(name.toByteArray());
    }
    return files;
}

// Stored as byte arrays, so that a name that is not UTF-8 comes back byte for byte.
void LWindowSettings::SetRecentFiles(const QList<QByteArray>& files)
{
    QVariantList names;
    for (const QByteArray& name : files.mid(0, kMaxRecentFiles))
        names.append(name);
    Write(kRecentFilesKey, names);
}

bool LWindowSettings::RestoreFrame(QWidget& frame, QSize minimum) const
{
    const QByteArray geometry = WindowGeometry();
    const QRect before = frame.geometry();
    const Qt::WindowStates states = frame.windowState();
    if (geometry.isEmpty() || !frame.restoreGeometry(geometry))
        return false;
    const QRect kept = frame.geometry();
    const QScreen* pScreen = QGuiApplication::screenAt(kept.center());
    const QSize least = minimum.expandedTo(frame.minimumSize());
    if (pScreen != nullptr && pScreen->availableGeometry().contains(kept) && kept.width() >= least.width()
        && kept.height() >= least.height())
        return true;
    frame.setWindowState(states);
    frame.setGeometry(before);
    return false;
}

QString LWindowSettings::Read(const char* pszKey) const { return Value(pszKey).toString(); }

QByteArray LWindowSettings::ReadBytes(const char* pszKey) const { return Value(pszKey).toByteArray(); }

// A value this run could not save, else the file's; a file that cannot be read (a FIFO, a device,
// too large) gives no values and is said once.
QVariant LWindowSettings::Value(const char* pszKey) const
{
    LUnsaved& unsaved = Unsaved()[FilePath()];
    const auto kept = unsaved.values.constFind(QLatin1String(pszKey));
    if (kept != unsaved.values.cend())
        return *kept;
    HANDLE hFile = CreateFileW(WideFromFileName(m_strPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QByteArray text;
    std::string reason = hFile == INVALID_HANDLE_VALUE ? GetLastFileErrorText() : std::string();
    const DWORD dwError = GetLastError();
    const bool bRead = hFile != INVALID_HANDLE_VALUE && ReadAll(hFile, text, reason);
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
    QVariant value;
    if (bRead)
        WithIniText(text, [&](QSettings& settings) { value = settings.value(QLatin1String(pszKey)); });
    else if (dwError != ERROR_FILE_NOT_FOUND)
        Tell(m_strPath, "cannot read the window's settings", reason, unsaved.bTold);
    return value;
}

void LWindowSettings::Write(const char* pszKey, const QVariant& value)
{
    Unsaved()[FilePath()].values.insert(QLatin1String(pszKey), value);
    if (!m_bHeld)
        SaveNoted();
}

void LWindowSettings::SaveChanges()
{
    m_bHeld = false;
    if (!Unsaved()[FilePath()].values.isEmpty())
        SaveNoted();
}

// One read-modify-write under the file's update lock, so that another program's keys stay. The
// data folder is made first, private as the settings file's own saves make it. A refused save
// keeps the values for this run; a data folder that is not private is said by the settings
// file's save at the end, once.
void LWindowSettings::SaveNoted()
{
    LUnsaved& unsaved = Unsaved()[FilePath()];
    if (m_bInDataFolder)
        CreateDataFolder();
    HANDLE hLock = LockFileForUpdate(WideFromFileName(m_strPath).c_str(), TRUE, kLockWaitMs);
    QByteArray text;
    std::string reason;
    const bool bSaved = hLock != INVALID_HANDLE_VALUE && ReadAll(hLock, text, reason)
        && WithIniText(text, [&](QSettings& settings) {
               for (auto it = unsaved.values.cbegin(); it != unsaved.values.cend(); ++it)
                   settings.setValue(it.key(), it.value());
           })
        && ReplaceFileContents(hLock, text.constData(), static_cast<DWORD>(text.size())) != FALSE;
    const DWORD dwError = GetLastError();
    if (!bSaved && reason.empty())
        reason = GetLastFileErrorText();
    if (hLock != INVALID_HANDLE_VALUE)
        CloseHandle(hLock);
    if (bSaved)
        unsaved.values.clear();
    else if (dwError != ERROR_UNSAFE_FOLDER)
        Tell(m_strPath, "cannot save the window's settings", reason, unsaved.bTold);
}
