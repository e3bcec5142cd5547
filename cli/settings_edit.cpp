/*
 * Turns a tone definition's visible parameters into tab-separated UTF-8 lines, checks numeric
 * command arguments, and wraps settings-file load and save with error reports. Parameter codes and
 * counts share one strict decimal parser with an upper bound. When that parser refuses a count,
 * ParseCount looks at the text again to tell an oversize number from a malformed one.
 */
#include "cli/settings_edit.h"

#include <cstdio>
#include <string_view>

#include "cli/cli_command.h"
#include "cli/settings_file.h"
#include "platform/base/wide_text.h"

std::string ParamRowLine(const ToneDefinition& def, ParamCode code)
{
    // Both buffers are filled as wide text of kParamTextSize characters, then converted to UTF-8
    // when the line is built.
    wchar_t szLabel[kParamTextSize];
    wchar_t szValue[kParamTextSize];
    FormatParamLabel(def, code, szLabel);
    FormatParamValue(def, code, szValue);
    return Utf8FromWide(szLabel) + "\t" + Utf8FromWide(szValue);
}

void PrintParamRows(const ToneDefinition& def)
{
    for (ParamCode code : VisibleParams(def)) {
        const std::string line = ParamRowLine(def, code) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

namespace {

// Decimal digits only, no sign or space, value at most nMax.
bool ParseDecimal(const char* pszText, unsigned long long nMax, unsigned long long& n)
{
    if (pszText == nullptr || *pszText == '\0')
        return false;
    n = 0;
    for (const char* p = pszText; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // The bound is checked after each digit, so n stays at most nMax times ten plus nine and
        // never wraps. For example, "4294967296" against 0xFFFFFFFF is refused at its last digit.
        n = n * 10 + static_cast<unsigned long long>(*p - '0');
        if (n > nMax)
            return false;
    }
    return true;
}

} // namespace

bool ParseParamCodeArg(const char* pszText, ParamCode& code)
{
    unsigned long long n = 0;
    if (!ParseDecimal(pszText, 0xFFFFFFFFull, n))
        return false;
    // Any 32-bit number parses, and only ClassifyParam decides whether the code names a value.
    code = static_cast<ParamCode>(n);
    return ClassifyParam(code) != PFK_NONE;
}

CountText ParseCount(const char* pszText, int nMost, int& nCount)
{
    unsigned long long n = 0;
    if (ParseDecimal(pszText, static_cast<unsigned long long>(nMost), n)) {
        if (n == 0)
            return CountText::kCountNotPositive;
        nCount = static_cast<int>(n);
        return CountText::kCountOk;
    }
    // Refused for its size or for a character: digits alone, not all zeros, are too large.
    const std::string_view text = pszText != nullptr ? pszText : "";
    const bool bDigits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    // For example, with nMost 8, "12" is all digits and not all zeros, so it gives kCountTooLarge,
    // while "-3" or "1x" gives kCountNotPositive.
    return bDigits && text.find_first_not_of('0') != std::string_view::npos ? CountText::kCountTooLarge
                                                                            : CountText::kCountNotPositive;
}

bool LoadForEdit(const char* pszCommand, const char* pszPath, LSettingsFileEdit& edit, ToneDefinition& def)
{
    std::string errorText;
    if (!edit.Load(pszPath, def, errorText)) {
        ReportCliError(pszCommand, pszPath, errorText);
        return false;
    }
    return true;
}

int SaveEdited(const char* pszCommand, const char* pszPath, LSettingsFileEdit& edit, const ToneDefinition& def)
{
    if (!FlushStandardOutput())
        return kExitFailure;
    std::string errorText;
    if (!edit.Save(def, errorText))
        return ReportCliError(pszCommand, pszPath, "cannot save settings: " + errorText);
    return kExitOk;
}
