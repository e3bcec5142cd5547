/*
 * Keeps one process-wide list of sub-commands, sorted by name after each registration; a duplicate
 * name is refused.
 */
#include "cli/command_registry.h"

#include <algorithm>
#include <cstring>

LCommandRegistry& LCommandRegistry::Instance()
{
    static LCommandRegistry s_registry;
    return s_registry;
}

bool LCommandRegistry::Register(const LCliCommand& command)
{
    if (Find(command.pszName) != nullptr)
        return false;
    // The push_back and the sort move entries, so pointers returned by Find before this point are
    // invalidated.
    m_commands.push_back(command);
    std::sort(m_commands.begin(), m_commands.end(),
              [](const LCliCommand& a, const LCliCommand& b) { return std::strcmp(a.pszName, b.pszName) < 0; });
    return true;
}

const LCliCommand* LCommandRegistry::Find(const char* pszName) const
{
    for (const LCliCommand& c : m_commands) {
        if (std::strcmp(c.pszName, pszName) == 0)
            return &c;
    }
    return nullptr;
}
