// Edits given as options (--set CODE=TEXT, --menu ITEM, --as-typed) to the settings that render,
// play and show work on, applied in order in memory and never saved; and the one place a typed
// value is checked and stored, for set and --set alike. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "model/param_code.h"
#include "model/tone_definition.h"
#include "platform/win_types.h"

// The codes that name a value, for help texts and error lines.
#define VT_FREQUENCY_CODES "frequencies 256-271, 512-527, 768-783, 1024-1039"
#define VT_OTHER_CODES "levels 1280-1295, duration 1536"
#define VT_PARAM_CODES VT_FREQUENCY_CODES ", " VT_OTHER_CODES

// The help lines of the three options, for the commands that take them.
#define VT_EDIT_OPTIONS_HELP                                                                  \
    "  --set CODE=TEXT  store TEXT as the value of CODE, as 'set' does\n"                    \
    "  --menu ITEM      apply a Tone-menu setting, as 'menu' does\n"                          \
    "  --as-typed       read every --set TEXT as the edit dialog does (a number\n"           \
    "                   prefix: \"1kHz\" as 1) instead of refusing what is not a number\n"

// Stores text as the value of code: a number with at most the value's own unit, or with
// bAsTyped whatever the edit dialog makes of it; a frequency only above 0 Hz and below half the
// rate, either way. False, reported with subject, when refused.
bool StoreTypedValue(const char* pszCommand, const std::string& subject, ToneDefinition& def, ParamCode code,
                     const char* pszText, bool bAsTyped);

class LSettingsEdits {
public:
    enum class Take { kNotMine, kTaken, kRefused };
    // Takes argv[i] (and its value) when it is --set, --menu or --as-typed, moving i past what it
    // took; a code or item that names nothing is refused (reported) at once.
    Take TakeOption(const char* pszCommand, int argc, char** argv, int& i);
    // The settings to work on: FILE (nullptr for the defaults) with the edits applied in order.
    // False (reported) when FILE does not exist or cannot be read, or an edit's text is refused;
    // nothing is written either way.
    bool Load(const char* pszCommand, const char* pszFile, ToneDefinition& def) const;

private:
    struct Edit {
        std::string arg;  // the option as given, for errors
        ParamCode code;   // --set
        std::string text;
        UINT nMenuId;     // --menu, else 0
    };
    std::vector<Edit> m_edits;
    bool m_bAsTyped = false;
};
