// varnel-tone set FILE CODE TEXT: stores a typed value as the value edit dialog does and saves.
// Main thread only.
#include <cstdio>
#include <string>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"
#include "model/param_stepping.h"
#include "platform/base/wide_text.h"

// The codes that name a value, for the help text and the error line alike.
#define VT_PARAM_CODES "frequencies 256-271, 512-527, 768-783, 1024-1039, levels 1280-1295, duration 1536"

namespace {

int RunSet(int argc, char** argv)
{
    if (argc != 4)
        return ReportEditError("set", "arguments", "FILE CODE TEXT are wanted " + UsageHint(kSetCommand));
    ParamCode code = 0;
    if (!ParseParamCodeArg(argv[2], code))
        return ReportEditError("set", std::string("CODE '") + argv[2] + "'", "names no value (" VT_PARAM_CODES ")");
    ToneDefinition def;
    LSettingsFileEdit edit;
    if (!LoadForEdit("set", argv[1], edit, def))
        return kExitUsage;
    const std::wstring text = WideFromUtf8(argv[3]);
    ParseParam(def, code, text.c_str());
    if (!SaveEdited("set", argv[1], edit, def))
        return kExitUsage;
    std::printf("%s\n", ParamRowLine(def, code).c_str());
    return kExitOk;
}

} // namespace

const LCliCommand kSetCommand = {
    "set", "set FILE CODE TEXT", "store a typed value in a settings file, as the edit dialog does",
    "Stores TEXT as the value of parameter CODE in the settings file FILE, read as the\n"
    "value edit dialog reads it (\"440Hz\", \"1e3\", \"-6dB\", \"2500ms\"; a decimal point\n"
    "whatever the locale), saves FILE and prints the row as 'show' does. CODE is " VT_PARAM_CODES "\n"
    "(tone i adds i - 1). A missing FILE starts from the defaults and is\n"
    "created; its folder must exist.\n\n"
    "Exit codes: 0 done, 2 bad arguments or a file that cannot be read or written.\n",
    RunSet};
