// varnel-tone: the command-line companion of the tone generator. The table below is the one
// list of its commands. Main thread only.
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "cli/cli_command.h"
#include "platform/audio/wave_out_api.h"
#include "synth/cpu_features.h"

#ifndef VT_VERSION
#error "VT_VERSION (the project's version) comes from the build"
#endif

namespace {

int RunHelp(int argc, char** argv);

const LCliCommand kHelpCommand = {
    "help", "help [COMMAND]", "the usage of one command (also COMMAND --help), or without one this list",
    "Prints the usage of COMMAND, as COMMAND --help does, or without COMMAND the list of\n"
    "commands, as --help does.\n\n"
    "Exit codes: 0 done, 2 an unknown command.\n",
    RunHelp};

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
    &kHelpCommand,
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
    std::fprintf(out, "  varnel-tone --version\n      the name and version\n"
                      "\nRelative FILE names are taken from the current folder. The window program keeps\n"
                      "its settings in $XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf.\n"
                      "See man varnel-tone.\n");
}

// A standard descriptor the caller closed is held by /dev/null opened for reading, so that no
// file the command opens takes its number: writes to a closed standard output still fail.
void HoldClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            continue;
        const int nHeld = ::open("/dev/null", O_RDONLY);
        if (nHeld >= 0 && nHeld != fd) {
            ::dup2(nHeld, fd);
            ::close(nHeld);
        }
    }
}

int UnknownCommand(const char* pszCommand, const char* pszName)
{
    return ReportCliError(pszCommand, QuotedArg(pszName), "no such command (varnel-tone --help lists them)");
}

int RunHelp(int argc, char** argv)
{
    if (argc == 1) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (argc > 2)
        return ReportCliError("help", QuotedArg(argv[2]), "unexpected argument " + UsageHint(kHelpCommand));
    const LCliCommand* pCommand = FindCommand(argv[1]);
    if (pCommand == nullptr)
        return UnknownCommand("help", argv[1]);
    PrintCommandHelp(*pCommand, stdout);
    return kExitOk;
}

int Dispatch(int argc, char** argv)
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
    if (IsHelpOption(argv[1]))
        return RunHelp(argc - 1, argv + 1);
    const LCliCommand* pCommand = FindCommand(argv[1]);
    if (pCommand == nullptr)
        return UnknownCommand(nullptr, argv[1]);
    for (int i = 2; i < argc; ++i) {
        if (IsHelpOption(argv[i])) {
            PrintCommandHelp(*pCommand, stdout);
            return kExitOk;
        }
    }
    return pCommand->pfnRun(argc - 1, argv + 1);
}

} // namespace

// Whatever a command printed must have reached standard output: a full disk or a closed output is
// an error, said once (SIGPIPE keeps its default and ends the program first).
int main(int argc, char** argv)
{
    HoldClosedStandardDescriptors();
    const int nExit = Dispatch(argc, argv);
    if (FlushStandardOutput())
        return nExit;
    const char* pszCommand = argc > 1 && FindCommand(argv[1]) != nullptr ? argv[1] : nullptr;
    return ReportCliError(pszCommand, "standard output", "cannot write: " + StandardOutputError(), kExitFailure);
}
