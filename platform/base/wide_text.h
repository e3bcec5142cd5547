// Conversions between the program's wide-character texts (UTF-32 on Linux) and UTF-8, the
// encoding of file names and of the terminal. Independent of the C locale. Any thread.
#pragma once

#include <string>
#include <string_view>

// Ill-formed input becomes U+FFFD; never fails.
std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);
