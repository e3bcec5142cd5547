// varnel-tone: the command-line companion of the tone generator.
#include <cstdio>
#include <cstring>

#include "cli/command_registry.h"
#include "synth/cpu_features.h"

namespace {

void PrintUsage(std::FILE* out)
{
    std::fprintf(out, "usage: varnel-tone COMMAND [ARGS]\n\ncommands:\n");
    for (const LCliCommand& c : LCommandRegistry::Instance().Commands())
        std::fprintf(out, "  varnel-tone %s\n      %s\n", c.pszUsage, c.pszSummary);
    std::fprintf(out, "\nRelative FILE names are taken from the current folder. The window program keeps its\n"
                      "settings in $XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (!ApplyCpuLevelVariable())
        return kExitUsage;
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        PrintUsage(stdout);
        return kExitOk;
    }
    const LCliCommand* pCommand = LCommandRegistry::Instance().Find(argv[1]);
    if (pCommand == nullptr) {
        std::fprintf(stderr, "varnel-tone: unknown command '%s' (try --help)\n", argv[1]);
        return kExitUsage;
    }
    return pCommand->pfnRun(argc - 1, argv + 1);
}
