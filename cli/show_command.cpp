// varnel-tone show [FILE] [edits]: the rows the window's list shows for a settings file, one per
// line. Main thread only.
#include <cstdio>
#include <string_view>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"
#include "cli/settings_edits.h"

namespace {

// TakeOption gets each argument first. Whatever it does not take is an unknown option when it
// starts with '-' and is longer than one character; otherwise it is FILE, and only one FILE is
// allowed.
int RunShow(int argc, char** argv)
{
    const char* pszFile = nullptr;
    LSettingsEdits edits;
    for (int i = 1; i < argc; ++i) {
        const LSettingsEdits::Take eTake = edits.TakeOption("show", argc, argv, i);
        // TakeOption has already reported the refusal, so only the exit code is left to return.
        if (eTake == LSettingsEdits::Take::kRefused)
            return kExitUsage;
        if (eTake == LSettingsEdits::Take::kTaken)
            continue;
        const std::string_view arg = argv[i];
        // A lone "-" is not treated as an option, so it is read as a file name.
        if (arg.size() > 1 && arg[0] == '-')
            return ReportCliError("show", QuotedArg(arg), "unknown option " + UsageHint(kShowCommand));
        if (pszFile != nullptr)
            return ReportCliError("show", QuotedArg(arg), "unexpected argument " + UsageHint(kShowCommand));
        pszFile = argv[i];
    }
    ToneDefinition def;
    // Load reports its own errors, whether the file is missing, cannot be read or an edit text is
    // refused, so only the exit code is returned here.
    if (!edits.Load("show", pszFile, def))
        return kExitUsage;
    PrintParamRows(def);
    return kExitOk;
}

} // namespace

// Ties the command name, the usage line, the summary and the full help text to RunShow.
const LCliCommand kShowCommand = {
    "show", "show [FILE] [--set CODE=TEXT]... [--menu ITEM]... [--as-typed]",
    "list a settings file's values (or the defaults) as the window lists them",
    "Prints the rows that the window's list shows for the settings file FILE, in list\n"
    "order: the label, a tab, the value text. Without FILE it shows the defaults; a\n"
    "FILE that does not exist is an error. The edits apply in order, in memory: FILE\n"
    "is only read, never written or created.\n\n" VT_EDIT_OPTIONS_HELP "\n"
    "Exit codes: 0 done, 2 bad arguments or a file that cannot be read.\n",
    RunShow};
