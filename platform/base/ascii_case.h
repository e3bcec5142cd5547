// The one case-insensitive comparison of names the program defines itself: window class names,
// resource names and menu item texts. Only A-Z and a-z are folded, whatever the user's locale, so
// "EDIT" and "edit" name the same class under every language (the Turkish dotted and dotless i
// included). Any thread.
#pragma once

#include <string>
#include <string_view>

// c with A-Z turned into a-z; every other character as it is.
wchar_t AsciiToLower(wchar_t c);
// The text with A-Z turned into a-z: one spelling for every case-insensitive name.
std::wstring AsciiToLower(std::wstring_view text);
bool AsciiEqualNoCase(std::wstring_view a, std::wstring_view b);
// True when text begins with prefix, compared as AsciiEqualNoCase does.
bool AsciiStartsWithNoCase(std::wstring_view text, std::wstring_view prefix);
