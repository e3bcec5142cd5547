// The program's resource table: menu 101, the menu-bar description 101, strings 201-204,
// bitmaps 1 and 2 (toolbar pictures at 1x and 2x), icon 1 and the value dialog template, with the ids the windows
// use. RegisterProgramResources is called once on the user-interface thread before any window.
#pragma once

#include "app/window.h"
#include "model/tone_menu_command.h"
#include "platform/windows/gui_api.h"

// Menu commands. The Tone menu's settings (tone count, timing, channels, variable amplitude,
// waveform) are the ids of model/tone_menu_command.h; the Quick Start Guide is IDM_HELP
// (app/window.h), which the window routes to OnHelp.
inline constexpr UINT IDM_PLAY = 1001;
inline constexpr UINT IDM_STOP = 1002;
inline constexpr UINT IDM_EXIT = 1099;
// File > Output Device: "Default Output", then one item per output device listed when it opens.
inline constexpr UINT IDM_OUTPUT_DEFAULT = 1100;
inline constexpr UINT IDM_OUTPUT_FIRST = 1101;
inline constexpr UINT IDM_OUTPUT_LAST = 1164;  // at most 64 devices are offered
// File > Open..., Save As..., and the Recent and Presets submenus, filled by the window each time
// they open ("(none)" when empty: the item is greyed).
inline constexpr UINT IDM_OPEN = 1200;
inline constexpr UINT IDM_SAVE_AS = 1201;
inline constexpr UINT IDM_RECENT_NONE = 1209;
inline constexpr UINT IDM_RECENT_FIRST = 1210;
inline constexpr UINT IDM_RECENT_LAST = 1214;   // the last five files opened or saved
inline constexpr UINT IDM_PRESET_NONE = 1219;
inline constexpr UINT IDM_PRESET_FIRST = 1220;
inline constexpr UINT IDM_PRESET_LAST = 1299;   // at most 80 presets are offered
inline constexpr UINT IDM_INCREASE = 2011;
inline constexpr UINT IDM_DECREASE = 2012;
inline constexpr UINT IDM_EDIT_VALUE = 2013;
inline constexpr UINT IDM_ABOUT = 903;
inline constexpr ULONG_PTR kCopyDataOpenFile = 0x56544446;  // WM_COPYDATA: open the settings file named (absolute, wide text, zero-terminated)
// The View menu: the output level (Ctrl+PgUp, Ctrl+PgDn, Ctrl+M) and the sound's pictures.
inline constexpr UINT IDM_LEVEL_UP = 5001;
inline constexpr UINT IDM_LEVEL_DOWN = 5002;
inline constexpr UINT IDM_MUTE = 5003;
inline constexpr UINT IDM_VIEW_SCOPE = 5010;
inline constexpr UINT IDM_VIEW_SPECTRUM = 5011;
// Commands that only keys give (no menu item).
inline constexpr UINT IDK_PLAY_OR_STOP = 4001;  // Space
inline constexpr UINT IDK_EDIT_SELECTED = 4002;  // Enter, F2: every selected row in turn
inline constexpr UINT IDK_SELECT_ALL = 4003;     // Ctrl+A
inline constexpr UINT IDK_MENU_BAR = 4004;       // F10: the first menu opens

// Toolbar buttons.
inline constexpr UINT IDT_PLAY = 301;
inline constexpr UINT IDT_STOP = 302;
inline constexpr UINT IDT_INCREASE = 303;
inline constexpr UINT IDT_DECREASE = 304;

// Resources.
inline constexpr WORD IDR_MAIN_MENU = 101;     // menu and menu-bar description
inline constexpr WORD IDS_MENU_FILE = 201;
inline constexpr WORD IDS_MENU_TONE = 202;
inline constexpr WORD IDS_MENU_HELP = 203;
inline constexpr WORD IDS_MENU_VIEW = 204;
inline constexpr WORD IDB_TOOLBAR = 1;         // 64 x 16, four 16 x 16 pictures
inline constexpr WORD IDB_TOOLBAR_2X = 2;      // 128 x 32: the same pictures for screens of twice the density
inline constexpr WORD IDI_PROGRAM_ICON = 1;
inline constexpr int kToolbarImageCount = 4;
inline constexpr int kToolbarImageSize = 16;   // pixels
inline constexpr DWORD kMenuBarDescriptionSize = 60;  // bytes

// Registers the table for hInstance (the pictures come from the compiled-in Qt resources).
void RegisterProgramResources(HINSTANCE hInstance);
