#include "app/main_window.h"

#include <cstdio>

#include "app/param_list_rows.h"
#include "app/program_resources.h"
#include "app/text_edit_dlg.h"
#include "model/param_code.h"
#include "model/param_stepping.h"
#include "model/tone_menu_command.h"
#include "platform/files/file_api.h"
#include "synth/source_factory.h"

const wchar_t kAboutText[] =
    L"Varnel Tone Generator\r\n"
    L"Version: 2.00\r\n"
    L"A free tone generator for the desktop, written as an open project.\r\n"
    L"\r\n"
    L"Web: see README.md in the project's source folder\r\n"
    L"E-mail: none; please use the project's issue tracker";

const wchar_t kHelpText[] =
    L"Step 1. Select the tone type using the Tone menu.\r\n"
    L"Step 2. Edit the details (frequency or duration) of the tone(s) by double-clicking on the main list.\r\n"
    L"Step 3. Click play.\r\n"
    L"\r\n"
    L"The full manual is available with the download of the Windows version of this software at "
    L"README.md in the project's source folder.";

namespace {

// Six buttons after the bar's three menu buttons: a gap, Play, Stop, Increase, Decrease and a
// closing separator. Picture numbers are those of bitmap 1, the first bitmap added to the bar.
const TBBUTTON g_ToolbarButtons[] = {
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0, 0}, 0, -1},
    {0, static_cast<int>(IDT_PLAY), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0, -1},
    {1, static_cast<int>(IDT_STOP), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0, -1},
    {2, static_cast<int>(IDT_INCREASE), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0, -1},
    {3, static_cast<int>(IDT_DECREASE), TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0, -1},
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0, 0}, 0, 0},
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

}  // namespace

// ---- the parameter list

void InitParamList(HWND hList, const ToneDefinition& def)
{
    RECT rc{};
    GetClientRect(hList, &rc);
    const int nWidth = rc.right - rc.left;
    const int nLabelWidth = nWidth * kLabelColumnPercent / 100;
    InsertColumn(hList, 0, nLabelWidth);
    InsertColumn(hList, 1, nWidth - nLabelWidth);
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

LMainWindow::~LMainWindow() = default;

void LMainWindow::OnCreate()
{
    // A missing or short file is no fault. Anything else (a device, FIFO or socket, which is never
    // waited on; a file that cannot be read) leaves the defaults, and the user is told why.
    if (!ReadFileData(kSettingsFileName, &m_Definition, TONE_DEFINITION_SIZE) && GetLastError() != ERROR_SUCCESS
        && GetLastError() != ERROR_FILE_NOT_FOUND) {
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

    CommandBar_AddBitmap(m_hMenuBar, g_hInstance, IDB_TOOLBAR, kToolbarImageCount, kToolbarImageSize,
                         kToolbarImageSize);
    SendMessageW(m_hMenuBar, TB_ADDBUTTONS, static_cast<WPARAM>(std::size(g_ToolbarButtons)),
                 reinterpret_cast<LPARAM>(g_ToolbarButtons));

    m_Player.SetListener(this, 0);
}

void LMainWindow::OnHelp()
{
    MessageBoxW(m_hWnd, kHelpText, L"Varnel Tone Generator Help", MB_OK);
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
    CheckMenuRadioItem(GetMenuBarMenu(), IDM_TONES_FIRST, IDM_TONES_LAST, 2100u + m_Definition.bToneCount,
                       MF_BYCOMMAND);

    const WORD wFlags = m_Definition.wFlags;
    UINT nTiming = IDM_SWEEP_LINEAR;
    if ((wFlags & TDF_DURATION) == 0)
        nTiming = IDM_CONSTANT;
    else if ((wFlags & TDF_SWEEP) == 0)
        nTiming = IDM_CONSTANT_DURATION;
    else if ((wFlags & TDF_LOG_SWEEP) != 0)
        nTiming = IDM_SWEEP_LOG;
    CheckMenuRadioItem(GetMenuBarMenu(), IDM_CONSTANT, IDM_SWEEP_LOG, nTiming, MF_BYCOMMAND);

    CheckMenuRadioItem(GetMenuBarMenu(), IDM_MONO, IDM_STEREO, (wFlags & TDF_STEREO) != 0 ? IDM_STEREO : IDM_MONO,
                       MF_BYCOMMAND);
    CheckMenuRadioItem(GetMenuBarMenu(), IDM_WAVEFORM_FIRST, IDM_WAVEFORM_LAST,
                       IDM_WAVEFORM_FIRST + m_Definition.bWaveform, MF_BYCOMMAND);
    CheckMenuItem(GetMenuBarMenu(), IDM_VARIABLE_AMPLITUDE,
                  MF_BYCOMMAND | ((wFlags & TDF_VARIABLE_AMPLITUDE) != 0 ? MF_CHECKED : MF_UNCHECKED));
}

void LMainWindow::RestartIfPlaying()
{
    if (m_Player.IsPlaying())
        StartPlayback();
}

void LMainWindow::StartPlayback()
{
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
    case IDT_INCREASE:
    case IDM_INCREASE:
        IncreaseSelected(hList, m_Definition);
        RestartIfPlaying();
        return;
    case IDT_DECREASE:
    case IDM_DECREASE:
        DecreaseSelected(hList, m_Definition);
        RestartIfPlaying();
        return;
    case IDM_EDIT_VALUE:
        if (EditSelected(hList, m_Definition))
            RestartIfPlaying();
        return;
    case IDM_ABOUT:
        MessageBoxW(m_hWnd, kAboutText, L"About Varnel Tone Generator", MB_OK);
        return;
    case IDM_EXIT:
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return;
    default:
        break;
    }
    // The Tone menu's settings: applied even when they change nothing, then the list is rebuilt.
    if (ApplyToneMenuCommand(m_Definition, nId)) {
        FillParamList(hList, m_Definition);
        RestartIfPlaying();
    }
}

bool LMainWindow::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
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
        if (EditSelected(GetDlgItem(m_hWnd, IDC_PARAM_LIST), m_Definition))
            RestartIfPlaying();
    }
    return true;
}

void LMainWindow::OnDestroy()
{
    // The player's stop report reaches OnUpdateUI while the menu bar still exists.
    m_Player.Stop();
    m_Player.SetListener(nullptr, 0);
    if (!WriteFileData(kSettingsFileName, &m_Definition, TONE_DEFINITION_SIZE))
        std::fprintf(stderr, "varnel-tone-generator: %s: cannot save settings: %s\n",
                     ResolveFilePath(kSettingsFileName).c_str(), GetLastFileErrorText().c_str());
}

void LMainWindow::OnPlayStarted(DWORD /*nCookie*/)
{
    OnUpdateUI();
}

void LMainWindow::OnPlayStopped(DWORD /*nCookie*/)
{
    OnUpdateUI();
}
