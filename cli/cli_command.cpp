#include "cli/cli_command.h"

void PrintCommandHelp(const LCliCommand& command, std::FILE* pOut)
{
    std::fprintf(pOut, "usage: varnel-tone %s\n\n%s", command.pszUsage, command.pszDetails);
}

std::string UsageHint(const LCliCommand& command)
{
    return std::string("(usage: varnel-tone ") + command.pszUsage + ")";
}
