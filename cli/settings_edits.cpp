/*
 * Turns the options --set, --menu and --as-typed into a list of edits, then applies that list in
 * order to settings read from a file or to the defaults. While the arguments are parsed,
 * TakeOption is called for each one. It records each edit and the as-typed flag, but it does not
 * check a --set text. Load checks every --set text against a throwaway definition, then reads the
 * file, then applies all edits to the result. StoreTypedValue is the one step that checks and
 * stores a typed text, and it reports each refusal through ReportCliError.
 */
#include "cli/settings_edits.h"

#include <cstring>
#include <string_view>

#include "cli/cli_command.h"
#include "cli/settings_edit.h"
#include "cli/settings_file.h"
#include "model/param_stepping.h"
#include "model/tone_menu_command.h"
#include "platform/base/wide_text.h"

namespace {

// The frequencies a typed value may take, for error lines.
std::string CarriedFrequencies()
{
    // The upper bound is half of kSampleRate, worked out at each call, so the message follows the
    // rate the program uses.
    return "above 0 Hz and below " + std::to_string(kSampleRate / 2) + " Hz";
}

} // namespace

bool StoreTypedValue(const char* pszCommand, const std::string& subject, ToneDefinition& def, ParamCode code,
                     const char* pszText, bool bAsTyped)
{
    const std::wstring text = WideFromUtf8(pszText);
    // Without --as-typed the text must first pass CheckParamText. With it, the text goes straight
    // to StoreTypedParam, which reads it as the edit dialog does.
    if (!bAsTyped) {
        const std::string unit = Utf8FromWide(ParamUnit(code));
        std::string reason;
        switch (CheckParamText(code, text.c_str())) {
        case PTC_OK:
            break;
        case PTC_NOT_A_NUMBER:
            reason = "is not a number (optionally followed by " + unit + "); --as-typed reads it as the edit dialog does";
            break;
        case PTC_NOT_WHOLE:
            reason = "is not a whole number of " + unit;
            break;
        case PTC_OUT_OF_RANGE:
            // The unit text chooses the range message: dB and ms have bounds of their own, and any
            // other unit is worded as a frequency.
            reason = unit == "dB"   ? "is outside -127 to 0 dB"
                : unit == "ms"      ? "is outside 1 to 2147483647 ms"
                                    : "is not a frequency " + CarriedFrequencies();
            break;
        }
        // An empty reason means the check passed, and only then is the value stored.
        if (!reason.empty()) {
            ReportCliError(pszCommand, subject, reason);
            return false;
        }
    }
    // StoreTypedParam can still refuse a text that passed the check, and with --as-typed it is the
    // only check; its refusal is always worded as a frequency limit.
    if (!StoreTypedParam(def, code, text.c_str())) {
        ReportCliError(pszCommand, subject, "is not a frequency " + CarriedFrequencies() + " as the edit dialog reads it");
        return false;
    }
    return true;
}

// m_bAsTyped is read only in Load, so --as-typed affects every --set, whether it comes before or
// after them.
LSettingsEdits::Take LSettingsEdits::TakeOption(const char* pszCommand, int argc, char** argv, int& i)
{
    const auto refuse = [pszCommand](const std::string& subject, const std::string& reason) {
        ReportCliError(pszCommand, subject, reason);
        return Take::kRefused;
    };
    if (std::strcmp(argv[i], "--as-typed") == 0) {
        m_bAsTyped = true;
        return Take::kTaken;
    }
    const char* pszValue = nullptr;
    // kMissing means --set was given with no value after it. Any result other than kMissing or
    // kFound means argv[i] is not --set, so the --menu check follows.
    const OptionValue eSet = TakeOptionValue(argc, argv, i, "--set", pszValue);
    if (eSet == OptionValue::kMissing)
        return refuse("--set", "CODE=TEXT must follow");
    if (eSet == OptionValue::kFound) {
        const std::string_view value = pszValue;
        // The split is at the first '=', so "256=440Hz" gives the code text "256" and the text
        // "440Hz"; any later '=' stays in the text.
        const std::size_t nEquals = value.find('=');
        const std::string codeText(value.substr(0, nEquals));
        ParamCode code = 0;
        if (nEquals == std::string_view::npos)
            return refuse("--set " + QuotedArg(value), "CODE=TEXT is wanted");
        if (!ParseParamCodeArg(codeText.c_str(), code))
            return refuse("--set " + QuotedArg(value), "CODE names no value (" VT_PARAM_CODES ")");
        // The text is only stored here and is checked in Load. An nMenuId of 0 marks the entry as
        // a --set edit.
        m_edits.push_back({"--set " + QuotedArg(value), code, std::string(value.substr(nEquals + 1)), 0});
        return Take::kTaken;
    }
    const OptionValue eMenu = TakeOptionValue(argc, argv, i, "--menu", pszValue);
    if (eMenu == OptionValue::kMissing)
        return refuse("--menu", "an ITEM must follow");
    if (eMenu == OptionValue::kFound) {
        const UINT nId = FindToneMenuCommand(WideFromUtf8(pszValue).c_str());
        // FindToneMenuCommand gives 0 for an item it does not know, which is why 0 can mark --set
        // edits.
        if (nId == 0)
            return refuse("--menu " + QuotedArg(pszValue), "is no setting of the Tone menu (see varnel-tone menu --help)");
        m_edits.push_back({"--menu " + QuotedArg(pszValue), 0, std::string(), nId});
        return Take::kTaken;
    }
    // kNotMine leaves argv[i] and i untouched, for the caller to handle.
    return Take::kNotMine;
}

bool LSettingsEdits::Load(const char* pszCommand, const char* pszFile, ToneDefinition& def) const
{
    // The edits start from the defaults, so a call without FILE gives the defaults with the edits
    // applied.
    def = ToneDefinition{};
    // Every text is checked before FILE is read, so an error names the edit, not the file.
    for (const Edit& edit : m_edits) {
        // Each text is stored into a throwaway definition, so this pass only checks and leaves def
        // as it was.
        ToneDefinition scratch;
        if (edit.nMenuId == 0 && !StoreTypedValue(pszCommand, edit.arg, scratch, edit.code, edit.text.c_str(), m_bAsTyped))
            return false;
    }
    if (pszFile != nullptr) {
        std::string errorText;
        bool bExisted = false;
        // LoadSettingsFile returns true for a missing file, with bExisted false, so a missing FILE
        // is caught by the separate check below.
        if (!LoadSettingsFile(pszFile, def, errorText, &bExisted)) {
            ReportCliError(pszCommand, pszFile, "cannot read settings: " + errorText);
            return false;
        }
        if (!bExisted) {
            ReportCliError(pszCommand, pszFile, "no such settings file (leave FILE out to start from the defaults)");
            return false;
        }
    }
    // The edits apply in the order given, so a later --set of the same code overrides an earlier
    // one.
    for (const Edit& edit : m_edits) {
        // The result of the second StoreTypedValue is not checked, because each text already
        // passed the same call in the first loop.
        if (edit.nMenuId != 0)
            ApplyToneMenuCommand(def, edit.nMenuId);
        else
            StoreTypedValue(pszCommand, edit.arg, def, edit.code, edit.text.c_str(), m_bAsTyped);
    }
    return true;
}
