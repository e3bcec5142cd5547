/*
 * Reads a --fade value as a typed number and rounds it to whole milliseconds, so "2.5" gives 3.
 */
#include "cli/sound_options.h"

#include <cmath>

#include "cli/typed_number.h"

bool ParseFadeOption(std::string_view text, std::int32_t& nFadeMs)
{
    double d = 0.0;
    if (!ParseTypedNumber(text, d) || d < 0.0 || d > kMaxFadeMs)
        return false;
    nFadeMs = static_cast<std::int32_t>(std::lround(d));
    return true;
}
