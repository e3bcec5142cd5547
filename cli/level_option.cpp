/*
 * Turns typed --level text into half-decibels and refuses any value above 0 dB.
 */
#include "cli/level_option.h"

#include "cli/typed_number.h"
#include "output/output_level.h"

bool ParseLevelOption(std::string_view text, int& nHalfDb)
{
    double dDb = 0.0;
    if (!ParseTypedNumber(text, dDb) || dDb > 0.0)
        return false;
    nHalfDb = OutputLevelFromDb(dDb);
    return true;
}
