#include "app/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "app/main_window_desktop.h"
#include "app/menu_text.h"
#include "app/param_list_rows.h"
#include "app/play_status.h"
#include "app/program_resources.h"
#include "app/settings_watch.h"
#include "app/text_edit_dlg.h"
#include "app/window_settings.h"
#include "model/param_code.h"
#include "model/param_stepping.h"
#include "model/tone_menu_command.h"
#include "platform/qt/qt_platform.h"
#include "platform/base/wide_text.h"
#include "platform/files/file_api.h"
#include "synth/sound_title.h"
#include "synth/source_factory.h"

namespace {

// The audio layer's notice (the sound moved, or the output it left came back), posted to the main
// window from the backend's thread; the latest one waits here.
constexpr UINT WM_OUTPUT_NOTICE = WM_USER + 0x117;
std::mutex g_noticeMutex;
HWND g_hNoticeWindow = nullptr;
struct LOutputNotice {
    std::string strText;
    std::string strDevice;  // strId of where the sound plays; empty: the default output
    bool bPending = false;
} g_notice;

void PostOutputNotice(const WAVEOUTNOTICE& notice)
{
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    g_notice = {notice.pszText, notice.bFollowsDefault ? "" : notice.pszDeviceId, true};
    if (g_hNoticeWindow != nullptr)
        PostMessageW(g_hNoticeWindow, WM_OUTPUT_NOTICE, 0, 0);
}

// How long the Output Device menu waits for the device list, ms: a frame. The list is kept
// current by the audio layer; at worst the menu shows the one it had.
constexpr DWORD kMenuListWaitMs = 16;

// Four buttons after the bar's three menu buttons: Play, Stop, Increase and Decrease, named (as
// their tooltips) with their keys. Picture numbers are those of bitmap 1, the first bitmap added.
const TBBUTTON g_ToolbarButtons[] = {
    {0, static_cast<int>(IDT_PLAY), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0,
     reinterpret_cast<INT_PTR>(L"Play (Space)")},
    {1, static_cast<int>(IDT_STOP), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0,
     reinterpret_cast<INT_PTR>(L"Stop (Space)")},
    {2, static_cast<int>(IDT_INCREASE), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0,
     reinterpret_cast<INT_PTR>(L"Increase Value (Ctrl+Up)")},
    {3, static_cast<int>(IDT_DECREASE), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0,
     reinterpret_cast<INT_PTR>(L"Decrease Value (Ctrl+Down)")},
};

// The keys and the commands they give, sent as WM_COMMAND with notify code 1 (an accelerator).
struct LKeyCommand {
    QKeyCombination keys;
    UINT nCommand;
};
const LKeyCommand g_Keys[] = {
    {QKeyCombination(Qt::Key_Space), IDK_PLAY_OR_STOP},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Up), IDM_INCREASE},
    {QKeyCombination(Qt::Key_Plus), IDM_INCREASE},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Down), IDM_DECREASE},
    {QKeyCombination(Qt::Key_Minus), IDM_DECREASE},
    {QKeyCombination(Qt::Key_Return), IDK_EDIT_SELECTED},
    {QKeyCombination(Qt::Key_Enter), IDK_EDIT_SELECTED},
    {QKeyCombination(Qt::Key_F2), IDK_EDIT_SELECTED},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_A), IDK_SELECT_ALL},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Q), IDM_EXIT},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_O), IDM_OPEN},
    {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S), IDM_SAVE_AS},
    {QKeyCombination(Qt::Key_F1), IDM_HELP},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp), IDM_LEVEL_UP},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown), IDM_LEVEL_DOWN},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_M), IDM_MUTE},
};

// Applies step to the value of every selected row, in list order, and rewrites its value text.
template <typename Step>
void StepSelected(HWND hList, ToneDefinition& def, Step step)
{
    const int nCount = static_cast<int>(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        if (!IsRowSelected(hList, i))
            continue;
        const ParamCode code = GetRowParamCode(hList, i);
        step(def, code);
        RefreshRowValue(hList, i, def, code);
    }
}

void InsertColumn(HWND hList, int nSubItem, int nWidth)
{
    wchar_t szEmpty[] = L"";
    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = LVCFMT_LEFT;
    col.cx = nWidth;
    col.pszText = szEmpty;
    col.iSubItem = nSubItem;
    SendMessageW(hList, LVM_INSERTCOLUMNW, static_cast<WPARAM>(nSubItem), reinterpret_cast<LPARAM>(&col));
}

// The file dialogs' filter: settings files first.
const wchar_t kSettingsFilter[] = L"Settings files\0*.tdf\0All files\0*\0";
constexpr DWORD kMaxFileName = 4096;  // characters of a name from a file dialog (PATH_MAX)

// The name part of an absolute file name.
std::wstring BaseName(const std::wstring& name)
{
    return name.substr(name.rfind(L'/') + 1);
}

// The file dialog of Open... (bSave false: an existing file) or Save As... (bSave: asks before
// replacing a file, adds ".tdf" to a name without an extension), starting at name; false when
// the user cancelled.
bool AskSettingsFileName(HWND hOwner, bool bSave, std::wstring& name)
{
    std::vector<wchar_t> file(kMaxFileName, L'\0');
    name.copy(file.data(), std::min<std::size_t>(name.size(), kMaxFileName - 1));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = kSettingsFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kMaxFileName;
    ofn.lpstrTitle = bSave ? L"Save Settings As" : L"Open Settings";
    ofn.Flags = bSave ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = bSave ? L"tdf" : nullptr;
    if (!(bSave ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn)))
        return false;
    name = file.data();
    return true;
}

// A file's absolute name with every ".", ".." and symbolic link resolved, as bytes; the name as
// it is when it cannot be resolved (the file is gone).
QByteArray CanonicalFileName(const QByteArray& name)
{
    char* pszResolved = ::realpath(name.constData(), nullptr);
    if (pszResolved == nullptr)
        return name;
    QByteArray resolved(pszResolved);
    std::free(pszResolved);
    return resolved;
}

// A text as a menu item shows it: "&" doubled, so that it is no access letter.
std::wstring MenuText(std::wstring text)
{
    for (std::size_t i = text.find(L'&'); i != std::wstring::npos; i = text.find(L'&', i + 2))
        text.insert(i, 1, L'&');
    return text;
}

// Replaces a file submenu's items with texts (ids from nFirstId on), or with a greyed nNoneId
// "(none)" when there are none.
void FillFileMenu(HMENU hPopup, UINT nNoneId, UINT nFirstId, const std::vector<std::wstring>& texts)
{
    while (GetMenuItemCount(hPopup) > 0)
        DeleteMenu(hPopup, 0, MF_BYPOSITION);
    for (std::size_t i = 0; i < texts.size(); ++i)
        AppendMenuW(hPopup, 0, nFirstId + static_cast<UINT>(i), texts[i].c_str());
    if (texts.empty()) {
        AppendMenuW(hPopup, 0, nNoneId, L"(none)");
        EnableMenuItem(hPopup, nNoneId, MF_BYCOMMAND | MF_GRAYED);
    }
}

// The submenu hPopup's items are ids nFirst to nLast (or nFirst - 1, the "(none)" item).
bool IsFileMenu(HMENU hPopup, UINT nFirst, UINT nLast)
{
    const UINT nId = GetMenuItemID(hPopup, 0);
    return nId >= nFirst - 1 && nId <= nLast;
}

}  // namespace

QString PresetFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QLatin1String("/../share/varnel-tone-generator/presets"));
}

// ---- the parameter list

void InitParamList(HWND hList, const ToneDefinition& def)
{
    InsertColumn(hList, 0, 0);
    InsertColumn(hList, 1, 0);
    SendMessageW(hList, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
    SendMessageW(hList, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    FillParamList(hList, def);
}

void FillParamList(HWND hList, const ToneDefinition& def)
{
    SendMessageW(hList, LVM_DELETEALLITEMS, 0, 0);
    for (ParamCode code : VisibleParams(def)) {
        const int nIndex = static_cast<int>(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
        AddParamRow(hList, def, code, nIndex);
    }
}

void AddParamRow(HWND hList, const ToneDefinition& def, ParamCode code, int nIndex)
{
    wchar_t szLabel[kParamTextSize];
    FormatParamLabel(def, code, szLabel);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = nIndex;
    item.iSubItem = 0;
    item.pszText = szLabel;
    item.lParam = static_cast<LPARAM>(code);
    const int nRow = static_cast<int>(SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    RefreshRowValue(hList, nRow, def, code);
}

void IncreaseSelected(HWND hList, ToneDefinition& def)
{
    StepSelected(hList, def, IncreaseParam);
}

void DecreaseSelected(HWND hList, ToneDefinition& def)
{
    StepSelected(hList, def, DecreaseParam);
}

// ---- the window

LMainWindow::LMainWindow()
{
    InitCommonControls();
}

LMainWindow::~LMainWindow()
{
    SetWaveOutNoticeHook(nullptr);
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    if (g_hNoticeWindow == m_hWnd)
        g_hNoticeWindow = nullptr;
}

void LMainWindow::OnCreate()
{
    // A missing or short file is no fault. Anything else (a device, FIFO or socket, which is never
    // waited on; a file that cannot be read) leaves the defaults, and the user is told why; so
    // does a file that is no settings file, which is left as it is (the status line says so).
    // Another program's change to the file while the window runs is taken as the user's last word.
    m_pSettingsWatch = std::make_unique<LSettingsWatch>(
        kSettingsFileName, [this](const ToneDefinition& def) { ApplyDefinition(def); },
        [this](const std::string& reason) {
            const std::wstring note = std::wstring(kSettingsFileName) + L" was not read (" + WideFromUtf8(reason)
                                      + L") and will be left as it is.";
            ShowStatusNote(note.c_str());
        });
    if (!m_pSettingsWatch->Load(&m_Definition)) {
        m_Definition = ToneDefinition{};
        std::fprintf(stderr, "varnel-tone-generator: %s: cannot read settings: %s; starting from the defaults\n",
                     ResolveFilePath(kSettingsFileName).c_str(), GetLastFileErrorText().c_str());
    }

    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    HWND hList = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0,
                                 rc.right - rc.left, rc.bottom - rc.top, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PARAM_LIST)), g_hInstance, nullptr);
    InitParamList(hList, m_Definition);
    m_hStatusLine = CreateWindowExW(0, STATUSCLASSNAMEW, L"Stopped", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUS_LINE)), g_hInstance,
                                    nullptr);
    UpdateStatusLine();  // with a note about the settings file, if there is one

    const int nFirstImage = CommandBar_AddBitmap(m_hMenuBar, g_hInstance, IDB_TOOLBAR, kToolbarImageCount,
                                                 kToolbarImageSize, kToolbarImageSize);
    CommandBar_AddDenseBitmap(m_hMenuBar, g_hInstance, IDB_TOOLBAR_2X, nFirstImage, kToolbarImageCount,
                              kToolbarImageSize, kToolbarImageSize, 2);
    UseThemeToolbarIcons(m_hMenuBar, nFirstImage);
    SendMessageW(m_hMenuBar, TB_ADDBUTTONS, static_cast<WPARAM>(std::size(g_ToolbarButtons)),
                 reinterpret_cast<LPARAM>(g_ToolbarButtons));
    InstallKeys();
    NameParamList(hList);

    // The frame as it was left when that fits the screen (and shows a few rows of the list), or
    // a desktop size as at the first start.
    if (QWidget* pFrame = GetWindowWidget(m_hWnd)) {
        m_Monitor.Create(pFrame);
        // The smallest frame holds the whole toolbar, the level control and meter included.
        SetMinimumFrameSize(m_hWnd, hList);
        if (!LWindowSettings().RestoreFrame(*pFrame, QSize(kFirstWindowWidth / 2, kFirstWindowHeight / 2)))
            pFrame->resize(kFirstWindowWidth, kFirstWindowHeight);
    }

    m_Player.SetListener(this, 0);
    {
        std::lock_guard<std::mutex> lock(g_noticeMutex);
        g_hNoticeWindow = m_hWnd;
    }
    SetWaveOutNoticeHook(&PostOutputNotice);
    // The device list is on its way before the Output Device menu first opens.
    std::vector<WAVEOUTDEVICEINFO> devices;
    WaveOutListDevices(&devices, 0);
    DragAcceptFiles(m_hWnd, TRUE);
    for (UINT nId : {IDM_RECENT_NONE, IDM_PRESET_NONE})
        EnableMenuCommand(nId, false);
    // The menu's marks and greyed items are right before the first selection change.
    OnUpdateUI();
}

void LMainWindow::InstallKeys()
{
    QWidget* pFrame = GetWindowWidget(m_hWnd);
    if (pFrame == nullptr)
        return;
    HWND hWnd = m_hWnd;
    for (const LKeyCommand& key : g_Keys) {
        auto* pShortcut = new QShortcut(QKeySequence(key.keys), pFrame);
        const UINT nCommand = key.nCommand;
        QObject::connect(pShortcut, &QShortcut::activated, pFrame, [hWnd, nCommand] {
            SendMessageW(hWnd, WM_COMMAND, MAKELONG(static_cast<WORD>(nCommand), 1), 0);
        });
    }
    // F10 opens the first menu of the bar, from which the arrows reach the others.
    auto* pMenuKey = new QShortcut(QKeySequence(Qt::Key_F10), pFrame);
    QObject::connect(pMenuKey, &QShortcut::activated, pFrame, [pFrame] {
        auto* pBar = pFrame->findChild<QMenuBar*>();
        if (pBar != nullptr && !pBar->actions().isEmpty())
            pBar->setActiveAction(pBar->actions().first());
    });
}

void LMainWindow::OnHelp()
{
    MessageBoxW(m_hWnd, HelpText().c_str(), L"Varnel Tone Generator Help", MB_OK);
}

HMENU LMainWindow::GetMenuBarMenu() const
{
    return reinterpret_cast<HMENU>(SendMessageW(m_hMenuBar, SHCMBM_GETMENU, 0, 0));
}

void LMainWindow::EnableMenuCommand(UINT nId, bool bEnable)
{
    EnableMenuItem(GetMenuBarMenu(), nId, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
}

void LMainWindow::OnUpdateUI()
{
    HWND hList = GetDlgItem(m_hWnd, IDC_PARAM_LIST);
    const int nSelected = static_cast<int>(SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0));
    const bool bPlaying = m_Player.IsPlaying();

    EnableMenuCommand(IDM_PLAY, !bPlaying);
    EnableMenuCommand(IDM_STOP, bPlaying);
    EnableMenuCommand(IDM_INCREASE, nSelected > 0);
    EnableMenuCommand(IDM_DECREASE, nSelected > 0);
    EnableMenuCommand(IDM_EDIT_VALUE, nSelected == 1);

    // A tone count outside 1 to 16 (possible only from a file) names no item: none is checked.
    CheckMenuRadioItem(GetMenuBarMenu(), IDM_TONE_COUNT_1, IDM_TONE_COUNT_16,
                       IDM_TONE_COUNT_1 - 1u + m_Definition.bToneCount, MF_BYCOMMAND);

    const WORD wFlags = m_Definition.wFlags;
    UINT nTiming = IDM_SWEEP_LINEAR;
    if ((wFlags & TDF_DURATION) == 0)
        nTiming = IDM_CONSTANT_CONTINUOUS;
    else if ((wFlags & TDF_SWEEP) == 0)
        nTiming = IDM_CONSTANT_DURATION;
    else if ((wFlags & TDF_LOG_SWEEP) != 0)
        nTiming = IDM_SWEEP_LOG;
    CheckMenuRadioItem(GetMenuBarMenu(), IDM_CONSTANT_CONTINUOUS, IDM_SWEEP_LOG, nTiming, MF_BYCOMMAND);

    CheckMenuRadioItem(GetMenuBarMenu(), IDM_MONO, IDM_STEREO, (wFlags & TDF_STEREO) != 0 ? IDM_STEREO : IDM_MONO,
                       MF_BYCOMMAND);
    CheckMenuRadioItem(GetMenuBarMenu(), IDM_WAVEFORM_SINE, IDM_WAVEFORM_PINK_NOISE,
                       IDM_WAVEFORM_SINE + m_Definition.bWaveform, MF_BYCOMMAND);
    CheckMenuItem(GetMenuBarMenu(), IDM_VARIABLE_AMPLITUDE,
                  MF_BYCOMMAND | ((wFlags & TDF_VARIABLE_AMPLITUDE) != 0 ? MF_CHECKED : MF_UNCHECKED));
    m_Monitor.UpdateMenu(GetMenuBarMenu());
}

void LMainWindow::ApplyDefinition(const ToneDefinition& def)
{
    m_Definition = def;
    FillParamList(GetDlgItem(m_hWnd, IDC_PARAM_LIST), m_Definition);
    OnUpdateUI();
    RestartIfPlaying();
}

void LMainWindow::RestartIfPlaying()
{
    if (m_Player.IsPlaying())
        StartPlayback();
}

void LMainWindow::RestartIfChanged(const ToneDefinition& before)
{
    // A step at the end of a range, or with no row to step, leaves the record as it was: the
    // sound plays on untouched rather than restarting with a jump of its phase.
    if (std::memcmp(&before, &m_Definition, sizeof before) != 0)
        RestartIfPlaying();
}

void LMainWindow::StartPlayback()
{
    m_pszFault = nullptr;
    m_strNote.clear();
    ApplyRememberedDevice();
    // The device chosen, numbered as the audio layer lists it now (the sound server it goes
    // through may have turned up since it was chosen).
    if (const UINT nDevice = DeviceIdOf(m_strOutputDevice); nDevice != 0)
        m_Player.SetDevice(nDevice);
    WaveOutSetMediaName(SoundTitle(m_Definition));
    LSourceRef source;
    MakeSource(&source, m_Definition);
    if (!m_Player.Play(source))
        MessageBoxW(m_hWnd, L"Unable to start playback.", L"Sound Play Error", MB_OK | MB_ICONWARNING);
}

void LMainWindow::OnCommand(UINT nId, UINT /*nNotifyCode*/)
{
    HWND hList = GetDlgItem(m_hWnd, IDC_PARAM_LIST);
    switch (nId) {
    case IDT_PLAY:
    case IDM_PLAY:
        StartPlayback();
        return;
    case IDT_STOP:
    case IDM_STOP:
        m_Player.Stop();
        return;
    case IDK_PLAY_OR_STOP:
        if (m_Player.IsPlaying())
            m_Player.Stop();
        else
            StartPlayback();
        return;
    case IDK_SELECT_ALL: {
        LVITEMW item{};
        item.state = LVIS_SELECTED;
        item.stateMask = LVIS_SELECTED;
        SendMessageW(hList, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        return;
    }
    case IDT_INCREASE:
    case IDM_INCREASE: {
        const ToneDefinition before = m_Definition;
        IncreaseSelected(hList, m_Definition);
        RestartIfChanged(before);
        return;
    }
    case IDT_DECREASE:
    case IDM_DECREASE: {
        const ToneDefinition before = m_Definition;
        DecreaseSelected(hList, m_Definition);
        RestartIfChanged(before);
        return;
    }
    case IDM_EDIT_VALUE:
    case IDK_EDIT_SELECTED: {
        const ToneDefinition before = m_Definition;
        if (EditSelected(hList, m_Definition))
            RestartIfChanged(before);
        return;
    }
    case IDM_ABOUT:
        MessageBoxW(m_hWnd, AboutText().c_str(), L"About Varnel Tone Generator", MB_OK);
        return;
    case IDM_EXIT:
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return;
    case IDM_OPEN:
        OpenWithDialog();
        return;
    case IDM_SAVE_AS:
        SaveWithDialog();
        return;
    default:
        break;
    }
    if (m_Monitor.OnCommand(nId)) {
        OnUpdateUI();
        return;
    }
    if (nId >= IDM_OUTPUT_DEFAULT && nId <= IDM_OUTPUT_LAST) {
        ChooseOutputDevice(nId);
        return;
    }
    if (nId >= IDM_RECENT_FIRST && nId - IDM_RECENT_FIRST < m_RecentFiles.size()) {
        // A copy: a box shown while opening lets the menu refill the list.
        OpenSettingsFile(std::wstring(m_RecentFiles[nId - IDM_RECENT_FIRST]));
        return;
    }
    if (nId >= IDM_PRESET_FIRST && nId - IDM_PRESET_FIRST < m_PresetFiles.size()) {
        OpenSettingsFile(std::wstring(m_PresetFiles[nId - IDM_PRESET_FIRST]));
        return;
    }
    // The Tone menu's settings: applied even when they change nothing, then the list is rebuilt.
    if (ApplyToneMenuCommand(m_Definition, nId)) {
        FillParamList(hList, m_Definition);
        RestartIfPlaying();
    }
}

bool LMainWindow::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_OUTPUT_NOTICE) {
        LOutputNotice notice;
        {
            std::lock_guard<std::mutex> lock(g_noticeMutex);
            std::swap(notice, g_notice);
        }
        if (!notice.bPending)
            return true;
        // Where the sound really plays is the device in use from now on: the menu marks it and
        // the next Play plays there (the remembered choice stays as the user made it).
        m_bDeviceApplied = true;
        m_strOutputDevice = notice.strDevice;
        m_Player.SetDevice(DeviceIdOf(m_strOutputDevice));
        std::string& text = notice.strText;
        if (!text.empty() && m_Player.IsPlaying()) {
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            ShowStatusNote((QString::fromStdString(text) + '.').toStdWString().c_str());
        }
        return true;
    }
    if (uMsg == WM_INITMENUPOPUP) {
        FillOutputDeviceMenu(reinterpret_cast<HMENU>(wParam));
        FillRecentMenu(reinterpret_cast<HMENU>(wParam));
        FillPresetMenu(reinterpret_cast<HMENU>(wParam));
        return LFrameWindow::OnMessage(uMsg, wParam, lParam);
    }
    if (uMsg == WM_DROPFILES) {
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return true;
    }
    if (uMsg != WM_NOTIFY)
        return LFrameWindow::OnMessage(uMsg, wParam, lParam);
    if (wParam != static_cast<WPARAM>(IDC_PARAM_LIST))
        return true;
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader == nullptr)
        return true;
    if (pHeader->code == LVN_ITEMCHANGED) {
        const auto* pChange = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((pChange->uChanged & LVIF_STATE) != 0)
            OnUpdateUI();
    } else if (pHeader->code == NM_DBLCLK) {
        const ToneDefinition before = m_Definition;
        if (EditSelected(GetDlgItem(m_hWnd, IDC_PARAM_LIST), m_Definition))
            RestartIfChanged(before);
    }
    return true;
}

void LMainWindow::OnDestroy()
{
    // The sound ends first, before any file is written. The player's stop report reaches
    // OnUpdateUI while the menu bar still exists.
    m_Player.Stop();
    m_Player.SetListener(nullptr, 0);
    LWindowSettings settings;
    settings.HoldChanges();
    if (QWidget* pFrame = GetWindowWidget(m_hWnd))
        settings.SetWindowGeometry(pFrame->saveGeometry());
    m_Monitor.Save(settings);
    settings.SaveChanges();
    if (m_pSettingsWatch != nullptr)
        m_pSettingsWatch->Save(m_Definition, m_hWnd);
}

void LMainWindow::OnPlayStarted(DWORD /*nCookie*/)
{
    m_nHeardTime = 0;
    m_Monitor.OnPlayStarted();
    OnUpdateUI();
    UpdateStatusLine();
}

void LMainWindow::OnPlayStopped(DWORD /*nCookie*/)
{
    m_Monitor.OnPlayStopped();
    OnUpdateUI();
    UpdateStatusLine();
}

// About ten times a second while playing (once per block the output has played): the time heard
// since the start.
void LMainWindow::OnPlayPosition(const std::int32_t& nTime, DWORD /*nCookie*/)
{
    m_nHeardTime = nTime;
    m_Monitor.OnPlayPosition(nTime);
    UpdateStatusLine();
}

void LMainWindow::OnPlayFault(PlayFault eFault, DWORD /*nCookie*/)
{
    m_pszFault = eFault == PF_LOST ? L"the audio output was lost" : L"the audio output stopped responding";
}

void LMainWindow::ShowStatusNote(const wchar_t* pszNote)
{
    m_strNote = pszNote != nullptr ? pszNote : L"";
    UpdateStatusLine();
}

void LMainWindow::UpdateStatusLine()
{
    if (m_hStatusLine == nullptr)
        return;
    std::wstring text;
    if (m_Player.IsPlaying())
        text = FormatPlayStatus(m_Definition, m_nHeardTime);
    else
        text = m_pszFault != nullptr ? std::wstring(L"Stopped: ") + m_pszFault : L"Stopped";
    if (!m_strNote.empty())
        text += L" \u2014 " + m_strNote;
    // Ten reports a second, and the text mostly changes once a second: the line is left alone
    // until it does.
    if (text == m_strStatus)
        return;
    m_strStatus = text;
    SetWindowTextW(m_hStatusLine, text.c_str());
}

// ---- the output device

void LMainWindow::FillOutputDeviceMenu(HMENU hPopup)
{
    if (GetMenuItemID(hPopup, 0) != IDM_OUTPUT_DEFAULT)
        return;  // another popup
    while (GetMenuItemCount(hPopup) > 1)
        DeleteMenu(hPopup, 1, MF_BYPOSITION);
    std::vector<WAVEOUTDEVICEINFO> devices;
    WaveOutListDevices(&devices, kMenuListWaitMs);
    m_OutputDeviceNames.clear();
    UINT nChecked = IDM_OUTPUT_DEFAULT;
    for (const WAVEOUTDEVICEINFO& d : devices) {
        const UINT nId = IDM_OUTPUT_FIRST + static_cast<UINT>(m_OutputDeviceNames.size());
        if (nId > IDM_OUTPUT_LAST)
            break;
        // The system's default is marked beside its name: "Default Output" plays there.
        AppendMenuW(hPopup, 0, nId, MenuItemText(d.bDefault ? d.strName + " (default)" : d.strName).c_str());
        if (d.strId == m_strOutputDevice)
            nChecked = nId;
        m_OutputDeviceNames.push_back(d.strId);
    }
    const UINT nLast = IDM_OUTPUT_DEFAULT + static_cast<UINT>(m_OutputDeviceNames.size());
    CheckMenuRadioItem(hPopup, IDM_OUTPUT_DEFAULT, nLast, nChecked, MF_BYCOMMAND);
}

void LMainWindow::ChooseOutputDevice(UINT nId)
{
    const std::size_t nItem = nId - IDM_OUTPUT_FIRST;
    if (nId != IDM_OUTPUT_DEFAULT && nItem >= m_OutputDeviceNames.size())
        return;
    m_strOutputDevice = nId == IDM_OUTPUT_DEFAULT ? std::string() : m_OutputDeviceNames[nItem];
    m_bDeviceApplied = true;
    m_Player.SetDevice(DeviceIdOf(m_strOutputDevice));
    LWindowSettings().SetOutputDevice(QString::fromStdString(m_strOutputDevice));
    RestartIfPlaying();
}

UINT LMainWindow::DeviceIdOf(const std::string& strId)
{
    // The device's index as the list the audio layer keeps has it.
    std::vector<WAVEOUTDEVICEINFO> devices;
    if (!strId.empty() && WaveOutListDevices(&devices, 0)) {
        for (const WAVEOUTDEVICEINFO& d : devices) {
            if (d.strId == strId)
                return WaveOutDeviceId(d.nIndex);
        }
    }
    return 0;
}

void LMainWindow::ApplyRememberedDevice()
{
    if (m_bDeviceApplied)
        return;
    m_bDeviceApplied = true;
    m_strOutputDevice = LWindowSettings().OutputDevice().toStdString();
    if (m_strOutputDevice.empty())
        return;
    std::vector<WAVEOUTDEVICEINFO> devices;
    WaveOutListDevices(&devices);
    for (const WAVEOUTDEVICEINFO& d : devices) {
        if (d.strId == m_strOutputDevice) {
            m_Player.SetDevice(WaveOutDeviceId(d.nIndex));
            return;
        }
    }
    // Kept in the settings: the device may be plugged in again later.
    const std::wstring text = L"The output device \"" + QString::fromStdString(m_strOutputDevice).toStdWString()
                              + L"\" is not available. The default output is used.";
    m_strOutputDevice.clear();
    ShowStatusNote(text.c_str());
}

// ---- settings files under the user's names

bool LMainWindow::OpenSettingsFile(const std::wstring& name)
{
    ToneDefinition def;
    std::string errorText;
    if (name.empty() || name[0] != L'/')
        errorText = "not an absolute file name";
    else
        ReadNamedSettingsFile(name.c_str(), def, errorText);
    if (!errorText.empty()) {
        const std::wstring text = L"Cannot open " + name + L":\r\n" + WideFromUtf8(errorText);
        MessageBoxW(m_hWnd, text.c_str(), kProgramTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    m_Definition = def;
    FillParamList(GetDlgItem(m_hWnd, IDC_PARAM_LIST), m_Definition);
    SetDocument(name);
    OnUpdateUI();
    RestartIfPlaying();
    return true;
}

void LMainWindow::SetDocument(const std::wstring& name)
{
    m_strDocument = name;
    const std::wstring title = BaseName(name) + L" - " + kProgramTitle;
    SetWindowTextW(m_hWnd, title.c_str());

    // One entry a file, under its canonical name: the same file named another way replaces it.
    LWindowSettings settings;
    QList<QByteArray> files = settings.RecentFiles();
    const QByteArray bytes = CanonicalFileName(QByteArray::fromStdString(FileNameFromWide(name)));
    files.removeIf([&bytes](const QByteArray& kept) { return CanonicalFileName(kept) == bytes; });
    files.prepend(bytes);
    settings.SetRecentFiles(files);
}

void LMainWindow::OpenWithDialog()
{
    std::wstring name;
    if (AskSettingsFileName(m_hWnd, false, name))
        OpenSettingsFile(name);
}

void LMainWindow::SaveWithDialog()
{
    std::wstring name = m_strDocument;
    if (!AskSettingsFileName(m_hWnd, true, name))
        return;
    if (!WriteFileData(name.c_str(), &m_Definition, TONE_DEFINITION_SIZE)) {
        const std::wstring text = L"Cannot save " + name + L":\r\n" + WideFromUtf8(GetLastFileErrorText());
        MessageBoxW(m_hWnd, text.c_str(), kProgramTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    SetDocument(name);
}

void LMainWindow::FillRecentMenu(HMENU hPopup)
{
    if (!IsFileMenu(hPopup, IDM_RECENT_FIRST, IDM_RECENT_LAST))
        return;
    m_RecentFiles.clear();
    std::vector<std::wstring> texts;
    for (const QByteArray& bytes : LWindowSettings().RecentFiles()) {
        m_RecentFiles.push_back(WideFromFileName(bytes.toStdString()));
        texts.push_back(L"&" + std::to_wstring(m_RecentFiles.size()) + L" " + MenuText(m_RecentFiles.back()));
    }
    FillFileMenu(hPopup, IDM_RECENT_NONE, IDM_RECENT_FIRST, texts);
}

void LMainWindow::FillPresetMenu(HMENU hPopup)
{
    if (!IsFileMenu(hPopup, IDM_PRESET_FIRST, IDM_PRESET_LAST))
        return;
    m_PresetFiles.clear();
    std::vector<std::wstring> texts;
    const QDir folder(PresetFolder());
    for (const QString& entry : folder.entryList({QStringLiteral("*.tdf")}, QDir::Files, QDir::Name)) {
        if (m_PresetFiles.size() > IDM_PRESET_LAST - IDM_PRESET_FIRST)
            break;
        m_PresetFiles.push_back(WideFromFileName(QFile::encodeName(folder.filePath(entry)).toStdString()));
        texts.push_back(MenuText(entry.chopped(4).toStdWString()));
    }
    FillFileMenu(hPopup, IDM_PRESET_NONE, IDM_PRESET_FIRST, texts);
}

void LMainWindow::OnDropFiles(HDROP hDrop)
{
    std::wstring name;
    if (DragQueryFileW(hDrop, 0xFFFFFFFFu, nullptr, 0) > 0) {
        name.resize(DragQueryFileW(hDrop, 0, nullptr, 0));
        DragQueryFileW(hDrop, 0, name.data(), static_cast<UINT>(name.size() + 1));
    }
    DragFinish(hDrop);
    if (!name.empty())
        OpenSettingsFile(name);
}

bool LMainWindow::OnCopyData(const COPYDATASTRUCT& data)
{
    constexpr DWORD kCharSize = sizeof(wchar_t);
    if (data.dwData != kCopyDataOpenFile || data.lpData == nullptr || data.cbData < kCharSize
        || data.cbData % kCharSize != 0)
        return false;
    // A name ends at its zero, which must be the last character sent.
    const auto* pszName = static_cast<const wchar_t*>(data.lpData);
    const std::size_t nLength = data.cbData / kCharSize - 1;
    if (pszName[nLength] != L'\0' || std::wstring_view(pszName, nLength).find(L'\0') != std::wstring_view::npos)
        return false;
    SetForegroundWindow(m_hWnd);
    return OpenSettingsFile(std::wstring(pszName, nLength));
}
