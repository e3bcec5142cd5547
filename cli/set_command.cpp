// varnel-tone set FILE CODE TEXT [--as-typed]: stores a typed value and saves. Main thread only.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"
#include "cli/settings_edits.h"

namespace {

// Arguments are scanned once: --as-typed may stand anywhere after the command, any other word
// starting with -- is refused, and the first three others are FILE, CODE and TEXT.
int RunSet(int argc, char** argv)
{
    // TEXT may start with "-" (a level, "-6dB"): only "--" starts an option.
    const char* apszArgs[3] = {};
    int nArgs = 0;
    bool bAsTyped = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--as-typed") == 0)
            bAsTyped = true;
        else if (std::strncmp(argv[i], "--", 2) == 0)
            return ReportCliError("set", QuotedArg(argv[i]), "unknown option " + UsageHint(kSetCommand));
        else if (nArgs < 3)
            apszArgs[nArgs++] = argv[i];
        else
            return ReportCliError("set", QuotedArg(argv[i]), "unexpected argument " + UsageHint(kSetCommand));
    }
    // Fewer than three plain arguments ends the command here, before CODE is parsed.
    if (nArgs != 3)
        return ReportCliError("set", "arguments", "FILE CODE TEXT are wanted " + UsageHint(kSetCommand));
    const char* pszFile = apszArgs[0];
    ParamCode code = 0;
    // CODE is read before TEXT, so a bad code is reported even when the text is bad too.
    if (!ParseParamCodeArg(apszArgs[1], code))
        return ReportCliError("set", std::string("CODE ") + QuotedArg(apszArgs[1]), "names no value (" VT_PARAM_CODES ")");
    // The text is checked before the file is touched: a refused one leaves it as it was.
    ToneDefinition def;
    const std::string subject = std::string("TEXT ") + QuotedArg(apszArgs[2]);
    // The first store goes into a default record only to check TEXT, so a refusal returns before
    // FILE is opened.
    if (!StoreTypedValue("set", subject, def, code, apszArgs[2], bAsTyped))
        return kExitUsage;
    // The help text below says a missing FILE starts from the defaults and is created.
    LSettingsFileEdit edit;
    if (!LoadForEdit("set", pszFile, edit, def))
        return kExitUsage;
    // The same text is then stored into the loaded settings.
    StoreTypedValue("set", subject, def, code, apszArgs[2], bAsTyped);
    // The row is printed before saving, so a failed save reports after it.
    std::printf("%s\n", ParamRowLine(def, code).c_str());
    // The exit code is SaveEdited's.
    return SaveEdited("set", pszFile, edit, def);
}

} // namespace

// The command's table entry holds its name, usage, one-line summary, help text and the function
// run for it.
const LCliCommand kSetCommand = {
    "set", "set FILE CODE TEXT [--as-typed]", "store a value in a settings file",
    "Stores TEXT as the value of parameter CODE in the settings file FILE, prints the\n"
    "row as 'show' does, then saves FILE. TEXT is a number, optionally followed by the\n"
    "value's unit (\"440\", \"440Hz\", \"1e3\", \"-6dB\", \"2500ms\"; a decimal point\n"
    "whatever the locale; whole numbers for levels and durations); anything else is\n"
    "refused and FILE left as it was. --as-typed reads TEXT as the value edit dialog\n"
    "does instead: the number it starts with (\"1kHz\" is 1 Hz, \"abc\" 0 Hz).\n"
    "Either way a frequency must lie above 0 Hz and below half the sample rate: the\n"
    "output carries nothing else.\n"
    "CODE is " VT_FREQUENCY_CODES ",\n" VT_OTHER_CODES " (tone i adds i - 1). A missing FILE\n"
    "starts from the defaults and is created; its folder must exist.\n\n"
    "Exit codes: 0 done, 1 standard output cannot be written (nothing is saved), 2 bad\n"
    "arguments or a file that cannot be read or written.\n",
    RunSet};
