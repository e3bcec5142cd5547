// The output level: its gain table and the conversion from decibels.
#include "output/output_level.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(OutputLevel, GainTable)
{
    const struct {
        int nHalfDb;
        std::uint32_t nGain;
    } cases[] = {{0, 16777216}, {-1, 15838713}, {-2, 14952709}, {-12, 8408526}, {-40, 1677722},
                 {-120, 16777}, {kOutputLevelMute, 0}, {7, 16777216}, {-500, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(OutputLevelGain(c.nHalfDb), c.nGain) << c.nHalfDb;
    // Each half-decibel step from the floor up to 0 dB must round to a gain strictly above the
    // step below, so no two levels share a gain.
    for (int n = kOutputLevelFloor; n < kOutputLevelMax; ++n)
        EXPECT_LT(OutputLevelGain(n), OutputLevelGain(n + 1)) << "every step its own gain: " << n;
}

TEST(OutputLevel, FromDecibels)
{
    // -0.25 doubles to -0.5 and rounds away from zero to -1. -60.25 doubles to -120.5, rounds to
    // -121 and is Mute, while -60.24 still gives -120.
    const struct {
        double dDb;
        int nHalfDb;
    } cases[] = {{0.0, 0},      {3.0, 0},        {-0.2, 0},   {-0.25, -1}, {-6.0, -12},  {-12.74, -25},
                 {-60.0, -120}, {-60.24, -120}, {-60.25, kOutputLevelMute}, {-90.0, kOutputLevelMute},
                 {-std::numeric_limits<double>::max(), kOutputLevelMute}};
    for (const auto& c : cases)
        EXPECT_EQ(OutputLevelFromDb(c.dDb), c.nHalfDb) << c.dDb;
}

} // namespace
