// The program's resource table: menu 101, the menu-bar description 101, strings 201-203,
// bitmap 1 (toolbar pictures), icon 1 and the value dialog template, with the ids the windows
// use. RegisterProgramResources is called once on the user-interface thread before any window.
#pragma once

#include "model/tone_menu_command.h"
#include "platform/windows/gui_api.h"

// Menu commands.
inline constexpr UINT IDM_PLAY = 1001;
inline constexpr UINT IDM_STOP = 1002;
inline constexpr UINT IDM_EXIT = 1099;
// File > Output Device: "Default Output", then one item per output device listed when it opens.
inline constexpr UINT IDM_OUTPUT_DEFAULT = 1100;
inline constexpr UINT IDM_OUTPUT_FIRST = 1101;
inline constexpr UINT IDM_OUTPUT_LAST = 1164;  // at most 64 devices are offered
inline constexpr UINT IDM_INCREASE = 2011;
inline constexpr UINT IDM_DECREASE = 2012;
inline constexpr UINT IDM_EDIT_VALUE = 2013;
inline constexpr UINT IDM_TONES_FIRST = 2101;  // "1" to "16": 2100 + tone count
inline constexpr UINT IDM_TONES_LAST = 2116;
// Timing mode, channels and variable amplitude: the Tone-menu settings of model/tone_menu_command.h
// (IDM_CONSTANT_DURATION, IDM_SWEEP_LINEAR, IDM_SWEEP_LOG, IDM_MONO, IDM_STEREO,
// IDM_VARIABLE_AMPLITUDE), shared with the command handler so the ids are defined once.
inline constexpr UINT IDM_CONSTANT = 3021;
inline constexpr UINT IDM_WAVEFORM_FIRST = 3041;  // 3041 + waveform kind, Sine to Pink Noise
inline constexpr UINT IDM_WAVEFORM_LAST = 3047;
inline constexpr UINT IDM_QUICK_START = 9;
inline constexpr UINT IDM_ABOUT = 903;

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
inline constexpr WORD IDB_TOOLBAR = 1;         // 64 x 16, four 16 x 16 pictures
inline constexpr WORD IDI_PROGRAM_ICON = 1;
inline constexpr int kToolbarImageCount = 4;
inline constexpr int kToolbarImageSize = 16;   // pixels
inline constexpr DWORD kMenuBarDescriptionSize = 46;  // bytes

// Registers the table for hInstance (the pictures come from the compiled-in Qt resources).
void RegisterProgramResources(HINSTANCE hInstance);
