// Helpers of the window tests: a private runtime folder (so that parallel test processes never
// find each other's windows) and the program's resources; the modal dialogs the code under test
// opens are driven by LDialogScript (tests/support/dialog_script.h). User-interface thread.
#pragma once

#include <QTemporaryDir>

#include "app/program_resources.h"
#include "platform/qt/qt_platform.h"
#include "tests/support/dialog_script.h"

inline void PrepareWindowTests()
{
    // A child test process inherits its parent's folder through the environment. The folder
    // goes away when the process ends.
    if (qEnvironmentVariableIsEmpty("VT_TEST_RUNTIME_DIR")) {
        static QTemporaryDir s_Runtime;
        qputenv("XDG_RUNTIME_DIR", s_Runtime.path().toUtf8());
        qputenv("VT_TEST_RUNTIME_DIR", s_Runtime.path().toUtf8());
    }
    EnsureQtPlatform();
    RegisterProgramResources(g_hInstance);
}
