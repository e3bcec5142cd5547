// varnel-tone show FILE: the rows the window's list shows for a settings file, one per line.
// Main thread only.
#include <cstdio>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"

namespace {

int RunShow(int argc, char** argv)
{
    if (argc != 2)
        return ReportEditError("show", "arguments", "exactly one FILE is wanted " + UsageHint(kShowCommand));
    ToneDefinition def;
    if (!LoadForShow("show", argv[1], def))
        return kExitUsage;
    PrintParamRows(def);
    return kExitOk;
}

} // namespace

const LCliCommand kShowCommand = {
    "show", "show FILE", "list a settings file's values as the window's list shows them",
    "Prints the rows that the window's list shows for the settings file FILE, in list\n"
    "order: the label, a tab, the value text. A missing FILE shows the defaults; FILE\n"
    "is only read, never written or created.\n\n"
    "Exit codes: 0 done, 2 bad arguments or a file that cannot be read.\n",
    RunShow};
