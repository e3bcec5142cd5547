/*
 * Builds the help and error lines every sub-command prints, reads option values out of argv, and
 * remembers why standard output first failed. g_nStdoutErrno is the one shared state:
 * FlushStandardOutput and NoteStandardOutputFailure set it only while it is still zero, so the
 * first reason wins, and StandardOutputError reads it back.
 */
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
    // Cleared so that an fflush failing without setting errno is recorded as EIO, not a stale
    // value.
    errno = 0;
    if (std::fflush(stdout) != 0 && g_nStdoutErrno == 0)
        g_nStdoutErrno = errno != 0 ? errno : EIO;
    // Catches a failed earlier write even when this flush itself succeeds.
    if (std::ferror(stdout) && g_nStdoutErrno == 0)
        g_nStdoutErrno = EIO;
    return g_nStdoutErrno == 0;
}

void NoteStandardOutputFailure(int nErrno)
{
    if (g_nStdoutErrno == 0)
        g_nStdoutErrno = nErrno != 0 ? nErrno : EIO;
}

std::string StandardOutputError()
{
    return g_nStdoutErrno == EBADF ? "it is closed" : std::strerror(g_nStdoutErrno);
}

int ReportCliError(const char* pszCommand, const std::string& subject, const std::string& reason, int nExit)
{
    // An empty subject comes back as '', which is never empty, so this recursion happens at most
    // once.
    if (subject.empty())
        return ReportCliError(pszCommand, QuotedArg(subject), reason, nExit);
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
        // NAME as the last argument is kMissing, with i left unchanged.
        if (i + 1 >= argc)
            return OptionValue::kMissing;
        pszValue = argv[++i];
        return OptionValue::kFound;
    }
    // Example: name "--seconds" and arg "--seconds=0.5" set pszValue to "0.5"; "--seconds=" gives
    // an empty value, and "--secondsX" is kNotThis.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        pszValue = argv[i] + name.size() + 1;
        return OptionValue::kFound;
    }
    return OptionValue::kNotThis;
}
