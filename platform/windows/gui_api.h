// Visible windows of the platform layer, all in one include: windows, dialogs, message boxes,
// menus, the shell's menu bar and toolbar, the list view control, the file dialogs and dropped
// files. Each header names the file of platform/qt/ that implements it (platform/README.md has
// the map). User-interface thread only.
#pragma once

#include "platform/windows/dialog_api.h"
#include "platform/windows/list_view_api.h"
#include "platform/windows/menu_api.h"
#include "platform/windows/menu_bar_api.h"
#include "platform/windows/resource_table.h"
#include "platform/windows/shell_file_api.h"
#include "platform/windows/visible_window_api.h"
#include "platform/windows/window_api.h"
