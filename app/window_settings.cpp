#include "app/window_settings.h"

#include <QSettings>
#include <QVariant>
#include <cmath>
#include <utility>

#include "output/output_level.h"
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

}  // namespace

LWindowSettings::LWindowSettings()
    : LWindowSettings(QString::fromStdString(GetDataFolderPath()) + QLatin1Char('/') + QLatin1String(kFileName))
{
    m_bInDataFolder = true;
}

LWindowSettings::LWindowSettings(QString strPath) : m_strPath(std::move(strPath)) {}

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
