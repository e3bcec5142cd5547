/*
 * Turns half-decibel levels into Q8.24 gains from a table built once, and decibels into
 * half-decibel levels.
 */
#include "output/output_level.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Gains of kOutputLevelFloor..kOutputLevelMax, made once before first use.
using LGainTable = std::array<std::uint32_t, kOutputLevelMax - kOutputLevelFloor + 1>;

LGainTable MakeGainTable()
{
    LGainTable table{};
    for (int n = kOutputLevelFloor; n <= kOutputLevelMax; ++n) {
        // n half-decibels is n / 2 dB, an amplitude of 10^(n / 40). For example, -12 gives 10^-0.3
        // x 16777216, which rounds to 8408526.
        const double dGain = std::pow(10.0, n / 40.0) * static_cast<double>(kPcmGainUnity);
        table[static_cast<std::size_t>(n - kOutputLevelFloor)] = static_cast<std::uint32_t>(std::lround(dGain));
    }
    return table;
}

} // namespace

int ClampOutputLevel(int nHalfDb)
{
    return std::clamp(nHalfDb, kOutputLevelMute, kOutputLevelMax);
}

std::uint32_t OutputLevelGain(int nHalfDb)
{
    const int n = ClampOutputLevel(nHalfDb);
    if (n == kOutputLevelMute)
        return 0;
    // A function-local static, built on the first call that is not Mute.
    static const LGainTable gains = MakeGainTable();
    return gains[static_cast<std::size_t>(n - kOutputLevelFloor)];
}

int OutputLevelFromDb(double dDb)
{
    if (dDb >= 0.0)
        return kOutputLevelMax;
    // This check comes before the conversion to int, so a huge value such as -DBL_MAX never
    // reaches static_cast<int>; -90 dB doubles to -180 and is Mute.
    if (dDb * 2.0 < kOutputLevelMute)
        return kOutputLevelMute;
    return ClampOutputLevel(static_cast<int>(std::lround(dDb * 2.0)));
}
