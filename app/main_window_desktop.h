// What the main window does for the desktop around it: the toolbar's pictures from the icon
// theme, a smallest frame that still shows the toolbar, three rows and the status line, and the
// names a screen reader gives the list. Called once from LMainWindow::OnCreate; user-interface
// thread only.
#pragma once

#include "platform/windows/gui_api.h"

// The toolbar's four pictures (Play, Stop, Increase, Decrease from nFirstImage on) become the
// icon theme's where it has them.
void UseThemeToolbarIcons(HWND hMenuBar, int nFirstImage);
// The frame's smallest size: the bars, three rows of hList and the status line.
void SetMinimumFrameSize(HWND hFrame, HWND hList);
// The list's accessible name and description.
void NameParamList(HWND hList);
