/*
 * Switches every locale category to a named locale, and when the system lacks it, compiles it with
 * localedef into a per-user folder under /tmp and points LOCPATH there before retrying.
 */
#include "tests/support/test_locale.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <unistd.h>

bool UseTestLocale(const char* pszName)
{
    if (std::setlocale(LC_ALL, pszName) != nullptr)
        return true;
    // "tr_TR.UTF-8": the source tr_TR, the character map UTF-8.
    const std::string name = pszName;
    const std::size_t nDot = name.find('.');
    if (nDot == std::string::npos)
        return false;
    const std::string dir = "/tmp/vt-locales-" + std::to_string(::getuid());
    const std::string command = "mkdir -p " + dir + " && localedef -i " + name.substr(0, nDot) + " -f "
                                + name.substr(nDot + 1) + " " + dir + "/" + name + " >/dev/null 2>&1";
    // A build already in the folder is reused; a failing localedef is caught only by the final
    // setlocale, since system returns -1 just when no shell could run.
    if (::access((dir + "/" + name + "/LC_CTYPE").c_str(), R_OK) != 0 && std::system(command.c_str()) == -1)
        return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, pszName) != nullptr;
}
