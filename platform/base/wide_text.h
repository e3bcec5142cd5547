// Conversions between the program's wide-character texts (UTF-32 on Linux) and UTF-8, the
// encoding of the terminal, and between wide texts and file names, which on Linux are bytes.
// Independent of the C locale. Any thread.
#pragma once

#include <string>
#include <string_view>

// Ill-formed input becomes U+FFFD; never fails.
std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);

// A file name's bytes as a wide text and back, exactly: valid UTF-8 decodes as usual, and each
// byte that is not part of a valid sequence becomes a lone surrogate U+DC80 to U+DCFF, which
// FileNameFromWide turns back into that byte. FileNameFromWide(WideFromFileName(b)) == b for
// any bytes b; other surrogates and values beyond U+10FFFF become U+FFFD.
std::wstring WideFromFileName(std::string_view name);
std::string FileNameFromWide(std::wstring_view name);
