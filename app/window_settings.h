// LWindowSettings: the window program's own settings (the output device it plays on, the output
// level, the views shown, its size and place, the settings files opened or saved last), kept in
// the INI file "varnel-tone-generator.conf" beside Current.tdf so that the 536-byte settings
// record never changes shape. The file is read and replaced through the platform's file layer, as
// Current.tdf is: only a regular file, links by the shared-folder rule, its mode, owner, ACL and
// attributes kept, one atomic replacement under the file's update lock. A value that cannot be
// saved is kept in memory for the rest of the run. User-interface thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <string>

class QVariant;
class QWidget;

class LWindowSettings {
public:
    // The file in the program's data folder (GetDataFolderPath).
    LWindowSettings();
    // A file of the caller's choice, for tests.
    explicit LWindowSettings(QString strPath);

    QString FilePath() const;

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
    // Gives frame the kept geometry when it fits the available area of the screen it opens on
    // and is at least minimum (and the frame's own minimum size); true when it did. Otherwise the
    // frame stays as it was.
    bool RestoreFrame(QWidget& frame, QSize minimum) const;

    // The settings files opened or saved last, the latest first, at most kMaxRecentFiles; each the
    // bytes of an absolute file name, kept as they are whatever their encoding.
    static constexpr int kMaxRecentFiles = 5;
    QList<QByteArray> RecentFiles() const;
    void SetRecentFiles(const QList<QByteArray>& files);

    // After HoldChanges, the setters above only note their values (reads see them); SaveChanges
    // then writes every noted value in one replacement of the file, as the window's end does with
    // its size, level and views: one update under the lock instead of one per value.
    void HoldChanges() { m_bHeld = true; }
    void SaveChanges();

private:
    QString Read(const char* pszKey) const;
    QByteArray ReadBytes(const char* pszKey) const;
    QVariant Value(const char* pszKey) const;
    void Write(const char* pszKey, const QVariant& value);
    // Writes every value noted for the file and not saved yet.
    void SaveNoted();

    std::string m_strPath;         // the file's name as bytes
    bool m_bInDataFolder = false;  // the program's own file: its folder is made private first
    bool m_bHeld = false;          // see HoldChanges
};
