#include "app/window_settings.h"

#include <QSettings>
#include <QVariant>
#include <utility>

#include "platform/files/file_api.h"

namespace {

constexpr char kFileName[] = "varnel-tone-generator.conf";
constexpr char kOutputDeviceKey[] = "output/device";
constexpr char kGeometryKey[] = "window/geometry";
constexpr char kRecentFilesKey[] = "files/recent";

}  // namespace

LWindowSettings::LWindowSettings()
    : LWindowSettings(QString::fromStdString(GetDataFolderPath()) + QLatin1Char('/') + QLatin1String(kFileName))
{
    m_bInDataFolder = true;
}

LWindowSettings::LWindowSettings(QString strPath) : m_strPath(std::move(strPath)) {}

QString LWindowSettings::OutputDevice() const { return Read(kOutputDeviceKey); }

void LWindowSettings::SetOutputDevice(const QString& strName) { Write(kOutputDeviceKey, strName); }

QByteArray LWindowSettings::WindowGeometry() const { return ReadBytes(kGeometryKey); }

void LWindowSettings::SetWindowGeometry(const QByteArray& geometry) { Write(kGeometryKey, geometry); }

QList<QByteArray> LWindowSettings::RecentFiles() const
{
    const QSettings settings(m_strPath, QSettings::IniFormat);
    QList<QByteArray> files;
    for (const QVariant& name : settings.value(QLatin1String(kRecentFilesKey)).toList()) {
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

QString LWindowSettings::Read(const char* pszKey) const
{
    const QSettings settings(m_strPath, QSettings::IniFormat);
    return settings.value(QLatin1String(pszKey)).toString();
}

QByteArray LWindowSettings::ReadBytes(const char* pszKey) const
{
    const QSettings settings(m_strPath, QSettings::IniFormat);
    return settings.value(QLatin1String(pszKey)).toByteArray();
}

// QSettings writes through a temporary file and a rename, so a crash leaves the old file whole.
// The data folder is made first, private as the settings file's own saves make it.
void LWindowSettings::Write(const char* pszKey, const QVariant& value)
{
    if (m_bInDataFolder)
        CreateDataFolder();
    QSettings settings(m_strPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(pszKey), value);
    settings.sync();
}
