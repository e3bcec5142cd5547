#include "cli/cli_command.h"

void PrintCommandHelp(const LCliCommand& command, std::FILE* pOut)
{
    std::fprintf(pOut, "usage: varnel-tone %s\n\n%s", command.pszUsage, command.pszDetails);
}

std::string UsageHint(const LCliCommand& command)
{
    return std::string("(usage: varnel-tone ") + command.pszUsage + ")";
}

int ReportCliError(const char* pszCommand, const std::string& subject, const std::string& reason, int nExit)
{
    if (pszCommand != nullptr)
        std::fprintf(stderr, "varnel-tone %s: %s: %s\n", pszCommand, subject.c_str(), reason.c_str());
    else
        std::fprintf(stderr, "varnel-tone: %s: %s\n", subject.c_str(), reason.c_str());
    return nExit;
}

std::string QuotedArg(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

OptionValue TakeOptionValue(int argc, char** argv, int& i, std::string_view name, const char*& pszValue)
{
    const std::string_view arg = argv[i];
    if (arg == name) {
        if (i + 1 >= argc)
            return OptionValue::kMissing;
        pszValue = argv[++i];
        return OptionValue::kFound;
    }
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        pszValue = argv[i] + name.size() + 1;
        return OptionValue::kFound;
    }
    return OptionValue::kNotThis;
}
