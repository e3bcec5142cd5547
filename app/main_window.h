// LMainWindow: the program's one window, owner of the settings and the sound player: a list of
// the editable values, the menu, toolbar and key commands, restarts after changes, a status line,
// Current.tdf loaded at creation and saved at destruction, settings files opened (File menu, a
// drop, WM_COPYDATA) and saved under a name of the user's, and its frame remembered in the
// window settings. User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_window.h"
#include "app/sound_monitor.h"
#include "model/param_code.h"
#include "model/tone_definition.h"
#include "output/player_listener.h"
#include "output/sound_player.h"

class LSettingsWatch;

inline constexpr int IDC_PARAM_LIST = 110;          // child id of the parameter list
inline constexpr int IDC_STATUS_LINE = 111;         // child id of the status line
inline constexpr LPCWSTR kSettingsFileName = L"Current.tdf";
// The window's size (pixels) at the first start, before any size was remembered: 16 rows and more.
inline constexpr int kFirstWindowWidth = 480;
inline constexpr int kFirstWindowHeight = 600;

class LMainWindow : public LFrameWindow, public LPlayerListener {
public:
    LMainWindow();
    ~LMainWindow() override;

    void OnCreate() override;
    bool OnOK() override { return true; }
    bool OnCancel() override { return true; }
    void OnHelp() override;
    void OnUpdateUI() override;
    void OnCommand(UINT nId, UINT nNotifyCode) override;
    void OnDestroy() override;
    bool OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    bool OnPreTranslate(HWND, UINT, WPARAM, LPARAM) override { return false; }
    // kCopyDataOpenFile: brings the window to the front and opens the file named; true when it did.
    bool OnCopyData(const COPYDATASTRUCT& data) override;

    void OnPlayStarted(DWORD nCookie) override;
    void OnPlayStopped(DWORD nCookie) override;
    void OnPlayPosition(const std::int32_t& nTime, DWORD nCookie) override;
    void OnPlayFault(PlayFault eFault, DWORD nCookie) override;

    // Shows pszNote in the status line after the playing state, until the next Play.
    void ShowStatusNote(const wchar_t* pszNote);

    // Makes a source for the current definition and plays it; a failure is shown in a warning box.
    void StartPlayback();
    // Replaces the current settings with def: the list and menus follow, and a sound that plays
    // restarts with them.
    void ApplyDefinition(const ToneDefinition& def);
    // Enables or greys one command of the menu bar's menu.
    void EnableMenuCommand(UINT nId, bool bEnable);

    // Opens the settings file name (absolute): its settings replace the current ones (a playing
    // sound restarts with them), the title names it and Recent lists it first. A file that cannot
    // be read or is not a settings file is refused in a message box that names it and the reason,
    // and the settings stay. True when opened.
    bool OpenSettingsFile(const std::wstring& name);
    // The file last opened or saved under a name (absolute); empty when none.
    const std::wstring& DocumentName() const { return m_strDocument; }

    // The current settings and the player, for the program's own diagnostics and the tests.
    const ToneDefinition& Definition() const { return m_Definition; }
    LSoundPlayer& Player() { return m_Player; }
    LSoundMonitor& Monitor() { return m_Monitor; }

private:
    // Calls StartPlayback when, and only when, a sound is playing.
    void RestartIfPlaying();
    // After an edit: RestartIfPlaying, unless the settings record is still exactly before.
    void RestartIfChanged(const ToneDefinition& before);
    HMENU GetMenuBarMenu() const;
    // The keys of the commands (Space, Ctrl+Up, Enter, ...); they act while the window is active.
    void InstallKeys();
    // Writes the state, the time heard and any note into the status line.
    void UpdateStatusLine();

    // The output device (File > Output Device). Lists the devices into the submenu as it opens.
    void FillOutputDeviceMenu(HMENU hPopup);
    // An item of the submenu was chosen: plays there from now on (restarting what plays) and
    // remembers it in the window's settings.
    void ChooseOutputDevice(UINT nId);
    // Before the first playback: the remembered device, or the default when it is gone (said once).
    void ApplyRememberedDevice();
    // The wave-out device id of the device of stable name strId; 0 (the default) for an empty name
    // or one not listed.
    static UINT DeviceIdOf(const std::string& strId);

    // File > Open... and Save As...: a file dialog, then the file opened or written (through the
    // same safe replacement as Current.tdf). A failed save is told in a message box.
    void OpenWithDialog();
    void SaveWithDialog();
    // Recent and Presets, filled as they open; an item opens its file.
    void FillRecentMenu(HMENU hPopup);
    void FillPresetMenu(HMENU hPopup);
    // The file now opened or saved: named in the title and put first in Recent.
    void SetDocument(const std::wstring& name);
    // The files dropped on the window: the first is opened.
    void OnDropFiles(HDROP hDrop);

    std::wstring m_strDocument;                  // see DocumentName
    std::vector<std::wstring> m_RecentFiles;     // Recent's files, in item order
    std::vector<std::wstring> m_PresetFiles;     // Presets' files, in item order

    std::string m_strOutputDevice;                // the chosen device's stable name (strId), UTF-8; empty: default
    std::vector<std::string> m_OutputDeviceNames; // the submenu's devices' stable names, in item order
    bool m_bDeviceApplied = false;                // ApplyRememberedDevice has run

    LSoundPlayer m_Player;
    LSoundMonitor m_Monitor{m_Player};  // output level, meter and views of the sound
    ToneDefinition m_Definition;
    std::unique_ptr<LSettingsWatch> m_pSettingsWatch;  // Current.tdf, from OnCreate to OnDestroy
    HWND m_hStatusLine = nullptr;
    std::int32_t m_nHeardTime = 0;      // ten-thousandths of a second, the last position reported
    const wchar_t* m_pszFault = nullptr; // why the last playback ended on its own; null otherwise
    std::wstring m_strNote;
    std::wstring m_strStatus;           // the status line's text as last set
};

// Operations on the parameter list; they never touch the player.
// Makes the two columns (the values as wide as their widest text, the labels the rest of the
// width, kept so as the list changes) and fills the rows.
void InitParamList(HWND hList, const ToneDefinition& def);
// Removes every row and appends one per visible parameter of def, in order.
void FillParamList(HWND hList, const ToneDefinition& def);
// Inserts the row of code at nIndex: its label, the code as item data and its value text.
void AddParamRow(HWND hList, const ToneDefinition& def, ParamCode code, int nIndex);
// Step the value of every selected row one step up or down and rewrite its value text.
void IncreaseSelected(HWND hList, ToneDefinition& def);
void DecreaseSelected(HWND hList, ToneDefinition& def);

// The folder of the preset settings files installed with the program:
// share/varnel-tone-generator/presets beside the executable's bin folder (the build tree has the
// same layout).
QString PresetFolder();

// The About box's text and the Quick Start Guide's text, lines joined by CR LF. Both name the
// installed manual by its absolute path (see InstalledDocFolder).
std::wstring AboutText();
std::wstring HelpText();
// The folder of the installed manual: where the install puts it beside this very program (the
// same place relative to the program as at build time, so a package or another prefix is found),
// or, where the program does not run from an install, the build's install folder.
std::wstring InstalledDocFolder();
