/*
 * Checks the Q24 decibel table against worked entries, and checks that it rises strictly until it
 * saturates from +43 dB up.
 */
#include "synth/gain_table.h"

#include <gtest/gtest.h>

namespace {

TEST(GainTable, Entries)
{
    const struct {
        int nDb;
        std::int32_t nGain;
    } cases[] = {
        {0, 16777216}, {-1, 14952709}, {-6, 8408526}, {-20, 1677722}, {-60, 16777},
        {-90, 531},    {-126, 8},      {-127, 0},     {-128, 0},      {43, 2147483647},
        {127, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_GainTable.GainQ24(static_cast<signed char>(c.nDb)), c.nGain) << c.nDb << " dB";
}

TEST(GainTable, RisesStrictlyUpToSaturation)
{
    for (int nDb = -126; nDb < 42; ++nDb)
        EXPECT_LT(g_GainTable.GainQ24(static_cast<signed char>(nDb)), g_GainTable.GainQ24(static_cast<signed char>(nDb + 1)));
    // 42 dB gives 16777216 × 10^(42/20), about 2.11e9, which is still below 2147483647, while 43
    // dB would give about 2.37e9.
    EXPECT_LT(g_GainTable.GainQ24(42), 2147483647);
    for (int nDb = 43; nDb <= 127; ++nDb)
        EXPECT_EQ(g_GainTable.GainQ24(static_cast<signed char>(nDb)), 2147483647);
}

} // namespace
