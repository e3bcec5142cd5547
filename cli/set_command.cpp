// varnel-tone set FILE CODE TEXT: stores a typed value as the value edit dialog does and saves.
// Main thread only.
#include <cstdio>
#include <string>

#include "cli/command_registry.h"
#include "cli/settings_edit.h"
#include "model/param_stepping.h"
#include "platform/base/wide_text.h"

namespace {

constexpr const char* kCodes = "frequencies 256-271, 512-527, 768-783, 1024-1039, levels 1280-1295, duration 1536";

int RunSet(int argc, char** argv)
{
    if (IsHelpRequest(argc, argv)) {
        std::printf("usage: varnel-tone set FILE CODE TEXT\n\n"
                    "Stores TEXT as the value of parameter CODE in the settings file FILE, read as the\n"
                    "value edit dialog reads it (\"440Hz\", \"1e3\", \"-6dB\", \"2500ms\"; a decimal point\n"
                    "whatever the locale), saves FILE and prints the row as 'show' does. CODE is %s\n"
                    "(tone i adds i - 1). A missing FILE starts from the defaults and is created; its\n"
                    "folder must exist.\n\n"
                    "Exit codes: 0 done, 2 bad arguments or a file that cannot be read or written.\n",
                    kCodes);
        return kExitOk;
    }
    if (argc != 4)
        return ReportEditError("set", "arguments", "FILE CODE TEXT are wanted (usage: varnel-tone set FILE CODE TEXT)");
    ParamCode code = 0;
    if (!ParseParamCodeArg(argv[2], code))
        return ReportEditError("set", std::string("CODE '") + argv[2] + "'", std::string("names no value (") + kCodes + ")");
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

VT_REGISTER_COMMAND(set, {"set", "set FILE CODE TEXT", "store a typed value in a settings file, as the edit dialog does",
                          RunSet});
