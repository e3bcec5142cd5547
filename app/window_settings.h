// LWindowSettings: the window program's own settings (the output device it plays on, the output
// level, the views shown, its size and place), kept in the INI file "varnel-tone-generator.conf" beside Current.tdf so that the
// 536-byte settings record never changes shape. User-interface thread only.
#pragma once

#include <QByteArray>
#include <QString>

class QVariant;

class LWindowSettings {
public:
    // The file in the program's data folder (GetDataFolderPath).
    LWindowSettings();
    // A file of the caller's choice, for tests.
    explicit LWindowSettings(QString strPath);

    const QString& FilePath() const { return m_strPath; }

    // The output device's name as the device list shows it; empty means the system's default.
    QString OutputDevice() const;
    void SetOutputDevice(const QString& strName);

    // The output level in half-decibels (kOutputLevelMute to kOutputLevelMax), kept as decibels
    // ("-12.5", or "mute"); 0 dB when none was kept or the text is no level.
    int OutputLevel() const;
    void SetOutputLevel(int nHalfDb);
    // Ctrl+M silenced the output, which keeps its level for when it sounds again.
    bool OutputMuted() const;
    void SetOutputMuted(bool bMuted);
    // The views of the sound shown (View > Oscilloscope, View > Spectrum); none at the first start.
    bool ScopeShown() const;
    void SetScopeShown(bool bShown);
    bool SpectrumShown() const;
    void SetSpectrumShown(bool bShown);

    // The window's frame as QWidget::saveGeometry gives it; empty when none was kept.
    QByteArray WindowGeometry() const;
    void SetWindowGeometry(const QByteArray& geometry);

private:
    QString Read(const char* pszKey) const;
    QByteArray ReadBytes(const char* pszKey) const;
    void Write(const char* pszKey, const QVariant& value);

    QString m_strPath;
    bool m_bInDataFolder = false;  // the program's own file: its folder is made private first
};
