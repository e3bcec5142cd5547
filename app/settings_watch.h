// LSettingsWatch: keeps the window's settings in step with its settings file while the window
// runs. It remembers what the file held when last read or written here (its bytes and its
// definition), watches the file and its folder (saves replace the file by a rename), and when
// another program has changed what the file holds it hands the new definition to the window. A
// file that is no settings file (larger than a record, or a record the program could not have
// written) is neither taken nor overwritten. At the end it saves the window's settings without
// undoing what another program saved meanwhile. User-interface thread only.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "model/tone_definition.h"

// Where the settings go when the window cannot save them at its end, in the data folder.
inline constexpr LPCWSTR kUnsavedSettingsFileName = L"Current-unsaved.tdf";

class LSettingsWatch final : public QObject {
    Q_OBJECT
public:
    // pszFileName as the file layer takes it (a relative name lies in the data folder); onChange
    // gets the file's new definition, never while a dialog or menu is open; onRefused gets the
    // reason ("not a settings file: 1092 bytes") when the file is found to be no settings file,
    // once until a settings file is found there again.
    LSettingsWatch(LPCWSTR pszFileName, std::function<void(const ToneDefinition&)> onChange,
                   std::function<void(const std::string&)> onRefused);

    // Reads the file into *pDef as the program always has (a short file fills the first bytes
    // of the defaults, a missing one leaves *pDef; a file that is no settings file leaves *pDef
    // and goes to onRefused) and starts watching. False when the file exists but cannot be
    // read; GetLastError and GetLastFileErrorText say why.
    bool Load(ToneDefinition* pDef);

    // The window's last act: ends the watch and saves def under the file's update lock. When
    // another program changed the file since it was last read or written here, its values stay
    // except those the user changed since (nothing is written when the user changed nothing); a
    // file that is no settings file is left as it is. Another program's lock is waited for
    // kExitLockWaitMs at most, or until a termination signal comes (the title of hWnd says so
    // after kQuietLockWaitMs). When another program's lock or file keeps def from being saved
    // and the user changed it since the file was last read or written here, it goes to
    // kUnsavedSettingsFileName. What could not be done is said on stderr.
    void Save(const ToneDefinition& def, HWND hWnd);

    // The time a save waits quietly for another program's lock, and the longest it waits, ms.
    static constexpr DWORD kQuietLockWaitMs = 1000;
    static constexpr DWORD kExitLockWaitMs = 2000;

private:
    // Something in the folder or the file changed: looked at once the writer is done.
    void OnTouched();
    void Check();
    void WatchFile();
    // The file's update lock, waited for as Save says; INVALID_HANDLE_VALUE with the last error
    // set (ERROR_LOCK_VIOLATION when the wait ended), and in waitEnd why it ended.
    HANDLE LockForExit(HWND hWnd, std::string& waitEnd);
    // Writes def to kUnsavedSettingsFileName and says on stderr why Current.tdf was not saved.
    void KeepUnsaved(const ToneDefinition& def, const std::string& why);

    std::wstring m_name;
    std::string m_path;  // the file's full path, bytes
    std::function<void(const ToneDefinition&)> m_onChange;
    std::function<void(const std::string&)> m_onRefused;
    ToneDefinition m_Known;    // the definition last read from or written to the file here
    std::string m_KnownBytes;  // the file's first bytes then (empty: missing or empty)
    bool m_bRefused = false;   // the file was last found to be no settings file
    QFileSystemWatcher m_Watcher;
    QTimer m_Settle;
};
