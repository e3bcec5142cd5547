// Decibels to linear Q24 gain (16777216 = 1.0) for the per-tone relative levels. The one table,
// g_GainTable, is built by a static initialiser before main and never changes afterwards, so any
// thread may read it.
#pragma once

#include <cstdint>

class LGainTable {
public:
    LGainTable();

    // Q24 gain for a whole-decibel value from -128 to 127; -128 and -127 dB are silence, and
    // everything from +43 dB up saturates at 2147483647.
    std::int32_t GainQ24(signed char cDb) const { return m_anGain[cDb + 128]; }

private:
    std::int32_t m_anGain[256];  // Q24, indexed by dB + 128
};

extern const LGainTable g_GainTable;
