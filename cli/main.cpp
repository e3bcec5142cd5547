// varnel-tone: the command-line companion of the tone generator. The table below is the one
// list of its commands. Main thread only.
#include <cstdio>
#include <cstring>

#include "cli/cli_command.h"
#include "platform/audio/wave_out_api.h"
#include "synth/cpu_features.h"

#ifndef VT_VERSION
#error "VT_VERSION (the project's version) comes from the build"
#endif

namespace {

// Every sub-command, in the order the command list shows them. A new command is one row here
// and one file *_command.cpp that defines the row's constant.
const LCliCommand* const kCommands[] = {
    &kShowCommand,
    &kSetCommand,
    &kStepCommand,
    &kMenuCommand,
    &kRenderCommand,
    &kPlayCommand,
    &kDevicesCommand,
};

const LCliCommand* FindCommand(const char* pszName)
{
    for (const LCliCommand* pCommand : kCommands) {
        if (std::strcmp(pCommand->pszName, pszName) == 0)
            return pCommand;
    }
    return nullptr;
}

bool IsHelpOption(const char* pszArg)
{
    return std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-h") == 0;
}

void PrintUsage(std::FILE* out)
{
    std::fprintf(out, "usage: varnel-tone COMMAND [ARGS]\n\ncommands:\n");
    for (const LCliCommand* pCommand : kCommands)
        std::fprintf(out, "  varnel-tone %s\n      %s\n", pCommand->pszUsage, pCommand->pszSummary);
    std::fprintf(out, "\n  varnel-tone help COMMAND   (or COMMAND --help) the usage of one command\n"
                      "  varnel-tone --version      the name and version\n"
                      "\nRelative FILE names are taken from the current folder. The window program keeps its\n"
                      "settings in $XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf. See man varnel-tone.\n");
}

int UnknownCommand(const char* pszName)
{
    std::fprintf(stderr, "varnel-tone: unknown command '%s' (try --help)\n", pszName);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ApplyCpuLevelVariable() || !ApplyAudioBackendVariable())
        return kExitUsage;
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("varnel-tone %s\n", VT_VERSION);
        return kExitOk;
    }
    if (IsHelpOption(argv[1]) || std::strcmp(argv[1], "help") == 0) {
        if (argc == 2) {
            PrintUsage(stdout);
            return kExitOk;
        }
        const LCliCommand* pCommand = FindCommand(argv[2]);
        if (pCommand == nullptr)
            return UnknownCommand(argv[2]);
        PrintCommandHelp(*pCommand, stdout);
        return kExitOk;
    }
    const LCliCommand* pCommand = FindCommand(argv[1]);
    if (pCommand == nullptr)
        return UnknownCommand(argv[1]);
    for (int i = 2; i < argc; ++i) {
        if (IsHelpOption(argv[i])) {
            PrintCommandHelp(*pCommand, stdout);
            return kExitOk;
        }
    }
    return pCommand->pfnRun(argc - 1, argv + 1);
}
