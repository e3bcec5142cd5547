#include "cli/cli_command.h"

#include <cerrno>
#include <cstring>

namespace {

int g_nStdoutErrno = 0;  // the reason of the first failed flush of standard output

} // namespace

void PrintCommandHelp(const LCliCommand& command, std::FILE* pOut)
{
    std::fprintf(pOut, "usage: varnel-tone %s\n\n%s", command.pszUsage, command.pszDetails);
}

std::string UsageHint(const LCliCommand& command)
{
    return std::string("(usage: varnel-tone ") + command.pszUsage + ")";
}

bool FlushStandardOutput()
{
    errno = 0;
    if (std::fflush(stdout) != 0 && g_nStdoutErrno == 0)
        g_nStdoutErrno = errno != 0 ? errno : EIO;
    if (std::ferror(stdout) && g_nStdoutErrno == 0)
        g_nStdoutErrno = EIO;
    return g_nStdoutErrno == 0;
}

std::string StandardOutputError()
{
    return g_nStdoutErrno == EBADF ? "it is closed" : std::strerror(g_nStdoutErrno);
}
