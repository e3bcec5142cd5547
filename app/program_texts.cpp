// The About box's and the Quick Start Guide's texts. The version comes from the build
// (VT_VERSION), so that it reads as --version does; the manual's folder from where the program is
// installed (VT_DOC_FROM_BIN, the doc folder relative to the programs' folder, and VT_DOC_DIR, the
// build's own install folder).
#include "app/main_window.h"

#include <QString>
#include <filesystem>
#include <system_error>

#ifndef VT_VERSION
#error "VT_VERSION must name the program's version"
#endif
#if !defined(VT_DOC_DIR) || !defined(VT_DOC_FROM_BIN)
#error "VT_DOC_DIR and VT_DOC_FROM_BIN must name the installed documentation folder"
#endif

std::wstring InstalledDocFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path folder = (program.parent_path() / VT_DOC_FROM_BIN).lexically_normal();
        if (std::filesystem::is_regular_file(folder / "README.md", error))
            return QString::fromStdString(folder.string()).toStdWString();
    }
    return QString::fromUtf8(VT_DOC_DIR).toStdWString();
}

// Command names, options and the manual's path stand at the start of short lines, which a message
// box never wraps (a long line is wrapped at any slash or hyphen, inside a path or an option).
std::wstring AboutText()
{
    return L"Varnel Tone Generator\r\n"
           L"Version: " VT_VERSION L"\r\n"
           L"A free tone generator for the desktop, written as an open project.\r\n"
           L"\r\n"
           L"Manual: " + InstalledDocFolder() + L"/README.md\r\n"
           L"Manual pages: man varnel-tone-generator, man varnel-tone\r\n"
           L"E-mail: none";
}

std::wstring HelpText()
{
    return L"Step 1. Select the tone type using the Tone menu.\r\n"
           L"Step 2. Edit the details (frequency or duration) of the tone(s) by double-clicking on the main list.\r\n"
           L"Step 3. Click play.\r\n"
           L"\r\n"
           L"The full manual is installed with this program at\r\n"
           + InstalledDocFolder() + L"/README.md.\r\n"
           L"Manual pages: man varnel-tone-generator, man varnel-tone";
}
