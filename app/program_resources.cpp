#include "app/program_resources.h"

#include <QByteArray>
#include <QFile>

#include "app/text_edit_dlg.h"

namespace {

constexpr WORD P = MF_POPUP;
constexpr WORD S = MF_SEPARATOR;
constexpr WORD E = MF_END;

// Menu 101: File, Tone, View and Help; every item enabled and without a check mark. "&" marks an item's
// access letter and the text after a tab is its shortcut as the menu shows it, in the toolkit's
// portable key names ("PgDown", not "PgDn"; the keys themselves are the main window's). The Recent, Presets and Output Device submenus are filled by
// the window each time they open.
const MENUTEMPLATEITEM g_MainMenu[] = {
    {P, 0, L"&File"},
        {0, IDM_OPEN, L"Op&en...\tCtrl+O"},
        {0, IDM_SAVE_AS, L"Save &As...\tCtrl+Shift+S"},
        {P, 0, L"&Recent"},
            {E, IDM_RECENT_NONE, L"(none)"},
        {P, 0, L"Prese&ts"},
            {E, IDM_PRESET_NONE, L"(none)"},
        {S, 0, nullptr},
        {0, IDM_PLAY, L"&Play\tSpace"},
        {0, IDM_STOP, L"&Stop\tSpace"},
        {S, 0, nullptr},
        {P, 0, L"&Output Device"},
            {E, IDM_OUTPUT_DEFAULT, L"&Default Output"},
        {E, IDM_EXIT, L"E&xit\tCtrl+Q"},
    {P, 0, L"&Tone"},
        {0, IDM_INCREASE, L"&Increase Value\tCtrl+Up"},
        {0, IDM_DECREASE, L"&Decrease Value\tCtrl+Down"},
        {0, IDM_EDIT_VALUE, L"Edit V&alue...\tEnter"},
        {S, 0, nullptr},
        {P, 0, L"&Number of Tones"},
            {0, 2101, L"&1"}, {0, 2102, L"&2"}, {0, 2103, L"&3"}, {0, 2104, L"&4"},
            {0, 2105, L"&5"}, {0, 2106, L"&6"}, {0, 2107, L"&7"}, {0, 2108, L"&8"},
            {0, 2109, L"&9"}, {0, 2110, L"10"}, {0, 2111, L"11"}, {0, 2112, L"12"},
            {0, 2113, L"13"}, {0, 2114, L"14"}, {0, 2115, L"15"}, {E, 2116, L"16"},
        {S, 0, nullptr},
        {0, IDM_CONSTANT_CONTINUOUS, L"Constant (&Continuous)"},
        {0, IDM_CONSTANT_DURATION, L"Constant (Specified D&uration)"},
        {0, IDM_SWEEP_LINEAR, L"Sweep (&Linear)"},
        {0, IDM_SWEEP_LOG, L"Sweep (L&og)"},
        {S, 0, nullptr},
        {0, IDM_MONO, L"&Mono"},
        {0, IDM_STEREO, L"&Stereo"},
        {S, 0, nullptr},
        {0, IDM_VARIABLE_AMPLITUDE, L"&Variable Amplitude"},
        {S, 0, nullptr},
        {0, 3041, L"Sin&e"},
        {0, 3042, L"S&quare"},
        {0, 3043, L"&Triangular"},
        {0, 3044, L"Sa&w Tooth"},
        {0, 3045, L"Im&pulse"},
        {0, 3046, L"W&hite Noise"},
        {E, 3047, L"Pin&k Noise"},
    {P, 0, L"&View"},
        {0, IDM_LEVEL_UP, L"Output Level &Up\tCtrl+PgUp"},
        {0, IDM_LEVEL_DOWN, L"Output Level &Down\tCtrl+PgDown"},
        {0, IDM_MUTE, L"&Mute\tCtrl+M"},
        {S, 0, nullptr},
        {0, IDM_VIEW_SCOPE, L"&Oscilloscope"},
        {E, IDM_VIEW_SPECTRUM, L"&Spectrum"},
    {P | E, 0, L"&Help"},
        {0, IDM_HELP, L"&Quick Start Guide..\tF1"},
        {E, IDM_ABOUT, L"&About..."},
};

// Menu-bar description 101, 16-bit little-endian words: menu id, button count, then per button
// image, command, state, style, string, a zero word and the submenu it opens.
constexpr WORD kImageNone = 0xFFFE;
constexpr WORD kMenuButtonStyle = TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE;
const WORD g_MenuBarDescription[] = {
    IDR_MAIN_MENU, 4,
    kImageNone, 40000, TBSTATE_ENABLED, kMenuButtonStyle, IDS_MENU_FILE, 0, 0,
    kImageNone, 40001, TBSTATE_ENABLED, kMenuButtonStyle, IDS_MENU_TONE, 0, 1,
    kImageNone, 40003, TBSTATE_ENABLED, kMenuButtonStyle, IDS_MENU_VIEW, 0, 2,
    kImageNone, 40002, TBSTATE_ENABLED, kMenuButtonStyle, IDS_MENU_HELP, 0, 3,
};
static_assert(sizeof(g_MenuBarDescription) == kMenuBarDescriptionSize);

// The value dialog, in dialog units.
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CENTER | BS_PUSHBUTTON;
const DLGITEMTEMPLATEW g_TextEditItems[] = {
    {L"EDIT", IDC_VALUE_EDIT, L"", 2, 4, 104, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT, 0},
    {L"BUTTON", IDOK, L"OK", 2, 18, 50, 14, kButtonStyle, 0},
    {L"BUTTON", IDCANCEL, L"Cancel", 56, 18, 50, 14, kButtonStyle, 0},
};
const DLGTEMPLATEW g_TextEditDialog = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK,
    WS_EX_DLGMODALFRAME,
    10, 14, 108, 36,
    nullptr,
    nullptr,
    L"",
    8,
    L"MS Sans Serif",
    3,
    g_TextEditItems,
};

QByteArray ReadPicture(const char* pszPath)
{
    QFile file(QString::fromLatin1(pszPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

void RegisterProgramResources(HINSTANCE hInstance)
{
    Q_INIT_RESOURCE(program_resources);
    // Read once and kept for the whole run: the table points into these bytes.
    static const QByteArray s_Toolbar = ReadPicture(":/varnel/toolbar.bmp");
    static const QByteArray s_DenseToolbar = ReadPicture(":/varnel/toolbar@2x.bmp");
    static const QByteArray s_Icon = ReadPicture(":/varnel/program.ico");

    const RESOURCEENTRY entries[] = {
        {RT_MENU, MAKEINTRESOURCEW(IDR_MAIN_MENU), g_MainMenu, sizeof(g_MainMenu)},
        {RT_RCDATA, MAKEINTRESOURCEW(IDR_MAIN_MENU), g_MenuBarDescription, sizeof(g_MenuBarDescription)},
        {RT_STRING, MAKEINTRESOURCEW(IDS_MENU_FILE), L"&File", sizeof(L"&File")},
        {RT_STRING, MAKEINTRESOURCEW(IDS_MENU_TONE), L"&Tone", sizeof(L"&Tone")},
        {RT_STRING, MAKEINTRESOURCEW(IDS_MENU_HELP), L"&Help", sizeof(L"&Help")},
        {RT_STRING, MAKEINTRESOURCEW(IDS_MENU_VIEW), L"&View", sizeof(L"&View")},
        {RT_BITMAP, MAKEINTRESOURCEW(IDB_TOOLBAR), s_Toolbar.constData(), static_cast<DWORD>(s_Toolbar.size())},
        {RT_BITMAP, MAKEINTRESOURCEW(IDB_TOOLBAR_2X), s_DenseToolbar.constData(),
         static_cast<DWORD>(s_DenseToolbar.size())},
        {RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_PROGRAM_ICON), s_Icon.constData(), static_cast<DWORD>(s_Icon.size())},
        {RT_DIALOG, L"LTEXTEDITDLG", &g_TextEditDialog, sizeof(g_TextEditDialog)},
    };
    RegisterResourceTable(hInstance, entries, static_cast<UINT>(std::size(entries)));
}
