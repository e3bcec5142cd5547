/*
 * Reads a number as it is typed. It trims ASCII blanks from both ends, then requires
 * std::from_chars to use up every character that remains.
 */
#include "cli/typed_number.h"

#include <charconv>
#include <cmath>

bool ParseTypedNumber(std::string_view text, double& dValue)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    const char* pEnd = text.data() + text.size();
    const auto result = std::from_chars(text.data(), pEnd, dValue, std::chars_format::general);
    // Returns false for empty or blank-only text, for trailing text such as "2s", for a leading
    // '+', for a value out of range, and for "inf" or "nan", which from_chars accepts but isfinite
    // rejects.
    return !text.empty() && result.ec == std::errc() && result.ptr == pEnd && std::isfinite(dValue);
}
