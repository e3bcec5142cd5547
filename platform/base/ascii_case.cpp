/*
 * Folds only A-Z to a-z, one character at a time, and builds the case-insensitive comparisons on
 * that fold.
 */
#include "platform/base/ascii_case.h"

wchar_t AsciiToLower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::wstring AsciiToLower(std::wstring_view text)
{
    std::wstring folded(text);
    for (wchar_t& c : folded)
        c = AsciiToLower(c);
    return folded;
}

bool AsciiStartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiToLower(text[i]) != AsciiToLower(prefix[i]))
            return false;
    }
    return true;
}

bool AsciiEqualNoCase(std::wstring_view a, std::wstring_view b)
{
    // Equal lengths plus a full case-insensitive prefix match means equality: "EDIT" and "edit"
    // both have length 4, and each pair of characters folds to the same letter.
    return a.size() == b.size() && AsciiStartsWithNoCase(a, b);
}
