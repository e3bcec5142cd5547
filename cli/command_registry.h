// Sub-commands of varnel-tone. Each command file registers itself from a static initialiser;
// main() looks commands up by name. Main thread only.
#pragma once

#include <vector>

struct LCliCommand {
    const char* pszName;
    const char* pszUsage;    // one line, e.g. "render FILE OUT [--seconds S]"
    const char* pszSummary;  // one sentence for --help
    // argv[0] is the command name; returns the process exit code.
    int (*pfnRun)(int argc, char** argv);
};

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command ran but its work failed (e.g. no playback)
inline constexpr int kExitUsage = 2;    // bad arguments, unreadable or unwritable files

class LCommandRegistry {
public:
    static LCommandRegistry& Instance();
    bool Register(const LCliCommand& command);
    const LCliCommand* Find(const char* pszName) const;
    const std::vector<LCliCommand>& Commands() const { return m_commands; }

private:
    std::vector<LCliCommand> m_commands;
};

// Use at namespace scope in a command file: VT_REGISTER_COMMAND(render, {...});
#define VT_REGISTER_COMMAND(tag, ...) \
    static const bool s_bRegistered_##tag = LCommandRegistry::Instance().Register(__VA_ARGS__)
