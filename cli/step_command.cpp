// varnel-tone step FILE CODE up|down [COUNT]: steps a value as the Increase and Decrease commands
// do and saves. Main thread only.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"
#include "model/param_stepping.h"

namespace {

int RunStep(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return ReportCliError("step", "arguments", "FILE CODE up|down [COUNT] are wanted " + UsageHint(kStepCommand));
    ParamCode code = 0;
    if (!ParseParamCodeArg(argv[2], code))
        return ReportCliError("step", std::string("CODE '") + argv[2] + "'", "names no value (see varnel-tone set --help)");
    const bool bUp = std::strcmp(argv[3], "up") == 0;
    if (!bUp && std::strcmp(argv[3], "down") != 0)
        return ReportCliError("step", std::string("'") + argv[3] + "'", "the direction is up or down");
    int nCount = 1;
    switch (argc == 5 ? ParseCount(argv[4], kMaxStepCount, nCount) : CountText::kCountOk) {
    case CountText::kCountOk:
        break;
    case CountText::kCountNotPositive:
        return ReportCliError("step", std::string("COUNT '") + argv[4] + "'", "is not a positive number");
    case CountText::kCountTooLarge:
        return ReportCliError("step", std::string("COUNT '") + argv[4] + "'",
                              "is more than " + std::to_string(kMaxStepCount));
    }
    ToneDefinition def;
    LSettingsFileEdit edit;
    if (!LoadForEdit("step", argv[1], edit, def))
        return kExitUsage;
    StepParam(def, code, bUp, nCount);
    std::printf("%s\n", ParamRowLine(def, code).c_str());
    return SaveEdited("step", argv[1], edit, def);
}

} // namespace

const LCliCommand kStepCommand = {
    "step", "step FILE CODE up|down [COUNT]", "step a value of a settings file up or down, as Increase and Decrease do",
    "Steps parameter CODE of the settings file FILE up or down COUNT times (default\n"
    "1) as the Increase and Decrease commands do: a semitone, 1 dB (down to -90 dB),\n"
    "or 100 ms below 1000 ms and 1000 ms above. COUNT is at most 100000; stepping\n"
    "stops early once the value no longer changes (a level at its limit, a frequency\n"
    "at 0 or at the highest below half the sample rate, where stepping up stops).\n"
    "Prints the row as 'show' does, then saves FILE. A missing FILE starts from the\n"
    "defaults and is created; its folder must exist.\n\n"
    "Exit codes: 0 done, 1 standard output cannot be written (nothing is saved), 2 bad\n"
    "arguments or a file that cannot be read or written.\n",
    RunStep};
