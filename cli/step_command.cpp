// varnel-tone step FILE CODE up|down [COUNT] [--by 1Hz|1%]: steps a value as the Increase and
// Decrease commands do, or a frequency by a fine step, and saves. Main thread only.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"
#include "model/param_code.h"
#include "model/param_stepping.h"

namespace {

// The fine step a --by value names, in any case: "1Hz" or "1%".
bool ParseFineStep(std::string_view text, FrequencyStep& eStep)
{
    // Accepts "1Hz" with the letters in any case, such as "1hz" or "1HZ". "1%" has no letters, so
    // it is compared exactly.
    if (text.size() == 3 && text[0] == '1' && (text[1] == 'h' || text[1] == 'H') && (text[2] == 'z' || text[2] == 'Z')) {
        eStep = FS_ONE_HERTZ;
        return true;
    }
    if (text == "1%") {
        eStep = FS_ONE_PERCENT;
        return true;
    }
    return false;
}

// The first loop takes out every --by, wherever it stands, and keeps all other arguments after
// args[0] in order. The later checks can then read argv as command, FILE, CODE, direction and
// COUNT. If --by is given more than once, the last one wins.
int RunStep(int nArgs, char** args)
{
    // --by may stand anywhere after the command; the rest are FILE CODE up|down [COUNT].
    std::vector<char*> positional = {args[0]};
    // FS_SEMITONE stands for no --by given, and StepParam then steps as Increase and Decrease do.
    FrequencyStep eStep = FS_SEMITONE;
    for (int i = 1; i < nArgs; ++i) {
        const char* pszBy = nullptr;
        const OptionValue eBy = TakeOptionValue(nArgs, args, i, "--by", pszBy);
        if (eBy == OptionValue::kMissing)
            return ReportCliError("step", "--by", "a step must follow (1Hz or 1%)");
        // kNotThis means args[i] is not --by, so it is kept as a positional argument, even when it
        // looks like an option.
        if (eBy == OptionValue::kNotThis) {
            positional.push_back(args[i]);
            continue;
        }
        if (!ParseFineStep(pszBy, eStep))
            return ReportCliError("step", "--by", std::string("'") + pszBy + "' is no step: give 1Hz or 1%");
    }
    // argc counts the command as argv[0], so 4 means FILE, CODE and direction, and 5 adds COUNT.
    const int argc = static_cast<int>(positional.size());
    char** argv = positional.data();
    if (argc != 4 && argc != 5)
        return ReportCliError("step", "arguments", "FILE CODE up|down [COUNT] are wanted " + UsageHint(kStepCommand));
    ParamCode code = 0;
    if (!ParseParamCodeArg(argv[2], code))
        return ReportCliError("step", std::string("CODE '") + argv[2] + "'", "names no value (see varnel-tone set --help)");
    const ParamFieldKind eKind = ClassifyParam(code);
    // A fine step is refused for level and duration codes. Without --by, any code that parses is
    // accepted.
    if (eStep != FS_SEMITONE && (eKind == PFK_RELATIVE_AMP || eKind == PFK_DURATION))
        return ReportCliError("step", "--by", std::string("steps frequencies only, and CODE ") + argv[2] + " is not one");
    const bool bUp = std::strcmp(argv[3], "up") == 0;
    if (!bUp && std::strcmp(argv[3], "down") != 0)
        return ReportCliError("step", std::string("'") + argv[3] + "'", "the direction is up or down");
    int nCount = 1;
    // Without COUNT the switch takes kCountOk and nCount stays 1. ParseCount handles COUNT only
    // when it is given, and caps it at kMaxStepCount.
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
    // LoadForEdit reports its own errors. Once it succeeds, edit holds the file's update lock
    // until SaveEdited is done and edit is destroyed.
    if (!LoadForEdit("step", argv[1], edit, def))
        return kExitUsage;
    StepParam(def, code, bUp, nCount, eStep);
    // The row shows the stepped value and is printed before SaveEdited runs.
    std::printf("%s\n", ParamRowLine(def, code).c_str());
    // The exit code comes from SaveEdited, which saves def through the lock taken when the file
    // was loaded.
    return SaveEdited("step", argv[1], edit, def);
}

} // namespace

const LCliCommand kStepCommand = {
    "step", "step FILE CODE up|down [COUNT] [--by 1Hz|1%]", "step a value of a settings file up or down, as Increase and Decrease do",
    "Steps parameter CODE of the settings file FILE up or down COUNT times (default\n"
    "1) as the Increase and Decrease commands do: a semitone, 1 dB (down to -90 dB),\n"
    "or 100 ms below 1000 ms and 1000 ms above. --by 1Hz or --by 1% steps a\n"
    "frequency finely instead: by 1 Hz (down only while above 1 Hz), or by 1 % (up:\n"
    "times 1.01, down: divided by 1.01). COUNT is at most 100000; stepping\n"
    "stops early once the value no longer changes (a level at its limit, a frequency\n"
    "at 0 or at the highest below half the sample rate, where stepping up stops).\n"
    "Prints the row as 'show' does, then saves FILE. A missing FILE starts from the\n"
    "defaults and is created; its folder must exist.\n\n"
    "Exit codes: 0 done, 1 standard output cannot be written (nothing is saved), 2 bad\n"
    "arguments or a file that cannot be read or written.\n",
    RunStep};
