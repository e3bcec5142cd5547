#include "synth/gain_table.h"

#include <cmath>

const LGainTable g_GainTable;

LGainTable::LGainTable()
{
    m_anGain[0] = 0;  // -128 dB
    m_anGain[1] = 0;  // -127 dB
    for (int nDb = -126; nDb <= 127; ++nDb) {
        // Rounded to nearest by adding one half before truncating; the exponent is a division
        // (not a multiplication by 0.05) so that every entry comes out the same on every build.
        const double v = 16777216.0 * std::pow(10.0, static_cast<double>(nDb) / 20.0) + 0.5;
        m_anGain[nDb + 128] = v < 2147483647.0 ? static_cast<std::int32_t>(v) : 2147483647;
    }
}
