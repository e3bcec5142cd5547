// The About box's and the Quick Start Guide's texts. The version and the folder where the manual
// is installed come from the build (VT_VERSION, VT_DOC_DIR), so that they say what --version says
// and where this build puts its README.
#include "app/main_window.h"

#ifndef VT_VERSION
#error "VT_VERSION must name the program's version"
#endif
#ifndef VT_DOC_DIR
#error "VT_DOC_DIR must name the installed documentation folder"
#endif

// Command names and options stand on short lines, which a message box never wraps.
const wchar_t kAboutText[] =
    L"Varnel Tone Generator\r\n"
    L"Version: " VT_VERSION L"\r\n"
    L"A free tone generator for the desktop, written as an open project.\r\n"
    L"\r\n"
    L"Manual: " VT_DOC_DIR L"/README.md\r\n"
    L"Manual pages: man varnel-tone-generator, man varnel-tone\r\n"
    L"E-mail: none";

const wchar_t kHelpText[] =
    L"Step 1. Select the tone type using the Tone menu.\r\n"
    L"Step 2. Edit the details (frequency or duration) of the tone(s) by double-clicking on the main list.\r\n"
    L"Step 3. Click play.\r\n"
    L"\r\n"
    L"The full manual is available with the download of the Windows version of this software at "
    VT_DOC_DIR L"/README.md.\r\n"
    L"Manual pages: man varnel-tone-generator, man varnel-tone\r\n"
    L"Commands: varnel-tone --help";
