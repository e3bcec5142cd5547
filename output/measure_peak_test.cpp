/*
 * Checks MeasurePeak on hand-picked runs and on the rule that it reads nCount x bMultiplier
 * samples, including the INT32_MIN run whose magnitude saturates.
 */
#include "output/measure_peak.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MeasurePeak, LargestMagnitude)
{
    const struct {
        std::vector<std::int32_t> samples;
        std::int32_t nPeak;
    } cases[] = {
        {{}, 0},
        {{5}, 5},
        {{-5}, 5},
        {{-3, -7, -1}, 7},
        {{3, -7, 9, -2, 1}, 9},
        {{1, 2, 3, 4, 5, 6, 7, -8, 0}, 8},    // the extreme in the tail after the groups of four
        {{-6, 6}, 6},
        {{0, 0, 0, 0, 0, 0}, 0},
        {{INT32_MAX, 1}, INT32_MAX},
        {{2, INT32_MIN, 3}, INT32_MAX},      // 2^31 does not fit; the largest value stands in
    };
    // Each case passes multiplier 1, so the vector's size alone sets the length; the empty vector
    // gives count 0 and so the result 0.
    for (const auto& c : cases) {
        EXPECT_EQ(MeasurePeak(c.samples.data(), static_cast<std::int32_t>(c.samples.size()), 1), c.nPeak)
            << ::testing::PrintToString(c.samples);
    }
}

TEST(MeasurePeak, CountTimesMultiplier)
{
    const std::int32_t samples[] = {1, -2, 3, -4, 50, 60};
    // 2 x 2 reads only {1, -2, 3, -4}, so the 50 and 60 after them are never seen.
    EXPECT_EQ(MeasurePeak(samples, 2, 2), 4);
    EXPECT_EQ(MeasurePeak(samples, 3, 2), 60);
    EXPECT_EQ(MeasurePeak(samples, 0, 2), 0);
    // A negative count makes the product negative, and 0 comes back without any sample being read.
    EXPECT_EQ(MeasurePeak(samples, -4, 1), 0);
    EXPECT_EQ(MeasurePeak(samples, 4, 0), 0);
}

} // namespace
