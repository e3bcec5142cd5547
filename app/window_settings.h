// LWindowSettings: the window program's own settings (the output device it plays on, its size and
// place, the settings files opened or saved last), kept in the INI file "varnel-tone-generator.conf" beside Current.tdf so that the
// 536-byte settings record never changes shape. User-interface thread only.
#pragma once

#include <QByteArray>
#include <QList>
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

    // The window's frame as QWidget::saveGeometry gives it; empty when none was kept.
    QByteArray WindowGeometry() const;
    void SetWindowGeometry(const QByteArray& geometry);

    // The settings files opened or saved last, the latest first, at most kMaxRecentFiles; each the
    // bytes of an absolute file name, kept as they are whatever their encoding.
    static constexpr int kMaxRecentFiles = 5;
    QList<QByteArray> RecentFiles() const;
    void SetRecentFiles(const QList<QByteArray>& files);

private:
    QString Read(const char* pszKey) const;
    QByteArray ReadBytes(const char* pszKey) const;
    void Write(const char* pszKey, const QVariant& value);

    QString m_strPath;
    bool m_bInDataFolder = false;  // the program's own file: its folder is made private first
};
