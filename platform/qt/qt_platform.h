// The Qt half of the platform layer: makes the application object on first use, installs the
// window backend for the calling thread and registers the built-in control classes ("EDIT",
// "BUTTON", "STATIC", "SysListView32", the dialog and menu-bar classes). Every visible-window
// operation calls EnsureQtPlatform itself; the program may call it early. Implemented in
// qt_window_backend.cpp. User-interface thread.
#pragma once

#include "platform/windows/gui_api.h"

class QObject;
class QWidget;

void EnsureQtPlatform();

// The toolkit objects behind windows, for the layer and for tests that drive real widgets.
// Null for a dead window or one without a widget (the menu bar's object is not a widget).
QObject* GetWindowObject(HWND hWnd);
QWidget* GetWindowWidget(HWND hWnd);
// The window a widget stands for, or null.
HWND GetWidgetWindow(const QWidget* pWidget);
