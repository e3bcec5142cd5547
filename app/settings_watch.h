// LSettingsWatch: keeps the window's settings in step with its settings file while the window
// runs. It remembers the definition last read from or written to the file, watches the file and
// its folder (saves replace the file by a rename), and when another program has changed what the
// file holds it hands the new definition to the window. Its own saves are remembered first, so
// they never look like changes from outside. User-interface thread only.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "model/tone_definition.h"

class LSettingsWatch final : public QObject {
    Q_OBJECT
public:
    // pszFileName as the file layer takes it (a relative name lies in the data folder); onChange
    // gets the file's new definition, never while a dialog or menu is open.
    LSettingsWatch(LPCWSTR pszFileName, std::function<void(const ToneDefinition&)> onChange);

    // Reads the file over *pDef as the program always has (a short file fills the first bytes,
    // a missing one leaves *pDef) and starts watching. False when the file exists but cannot be
    // read; GetLastError and GetLastFileErrorText say why.
    bool Load(ToneDefinition* pDef);

    // Ends the watch and saves def, waiting as long as another program holds the file's update lock: after the first
    // second the window hWnd says so in its title (and stderr) until the lock comes. False when
    // the save failed for another reason; GetLastError says why.
    bool Save(const ToneDefinition& def, HWND hWnd);

    // The time a save waits quietly for another program's lock, ms.
    static constexpr DWORD kQuietLockWaitMs = 1000;

private:
    // Something in the folder or the file changed: looked at once the writer is done.
    void OnTouched();
    void Check();
    void WatchFile();

    std::wstring m_name;
    std::string m_path;  // the file's full path, bytes
    std::function<void(const ToneDefinition&)> m_onChange;
    ToneDefinition m_Known;  // what the file held when last read or written here
    QFileSystemWatcher m_Watcher;
    QTimer m_Settle;
};
