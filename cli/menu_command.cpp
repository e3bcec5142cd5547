// varnel-tone menu FILE ITEM...: applies Tone-menu settings to a settings file in order, exactly
// as the window's Tone menu does, saves, and prints the resulting rows. Main thread only.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"
#include "model/tone_menu_command.h"
#include "platform/base/wide_text.h"

namespace {

int RunMenu(int argc, char** argv)
{
    if (argc < 3)
        return ReportCliError("menu", "arguments", "FILE and at least one ITEM are wanted " + UsageHint(kMenuCommand));
    // Every item is checked before anything is changed, so a bad one leaves the file untouched.
    std::vector<UINT> commands;
    for (int i = 2; i < argc; ++i) {
        const UINT nId = FindToneMenuCommand(WideFromUtf8(argv[i]).c_str());
        if (nId == 0)
            return ReportCliError("menu", std::string("ITEM '") + argv[i] + "'", "is no setting of the Tone menu (see varnel-tone menu --help)");
        commands.push_back(nId);
    }
    ToneDefinition def;
    LSettingsFileEdit edit;
    if (!LoadForEdit("menu", argv[1], edit, def))
        return kExitUsage;
    for (UINT nId : commands)
        ApplyToneMenuCommand(def, nId);
    PrintParamRows(def);
    return SaveEdited("menu", argv[1], edit, def);
}

} // namespace

const LCliCommand kMenuCommand = {
    "menu", "menu FILE ITEM...", "apply Tone-menu settings to a settings file, as the window does",
    "Applies Tone-menu settings to the settings file FILE in the order given, prints\n"
    "its rows as 'show' does, then saves FILE. ITEM is an item's text as the Tone menu\n"
    "shows it, case ignored: Sine, Square, Triangular, \"Saw Tooth\", Impulse,\n"
    "\"White Noise\", \"Pink Noise\", \"Brown Noise\", \"Constant (Continuous)\",\n"
    "\"Constant (Specified Duration)\", \"Sweep (Linear)\", \"Sweep (Log)\", \"Sweep\n"
    "(Exponential)\", Mono, Stereo, \"Variable Amplitude\" (which toggles), or\n"
    "\"Number of Tones/N\" for N from 1 to 16. A missing\n"
    "FILE starts from the defaults and is created; its folder must exist.\n\n"
    "Exit codes: 0 done, 1 standard output cannot be written (nothing is saved), 2 bad\n"
    "arguments or a file that cannot be read or written.\n",
    RunMenu};
