/*
 * Checks ConvertToPcm16's rounding and its 16-bit wrap on chosen samples, and that it writes
 * exactly the count it is given, on both sides of its groups of eight.
 */
#include "output/pcm_conversion.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PcmConversion, RoundsToTheNearestStepAndKeepsTheLow16Bits)
{
    const struct {
        std::int32_t x;
        std::int16_t pcm;
    } cases[] = {
        {0, 0},          {7, 0},           {8, 1},          {-8, 0},
        {-9, -1},        {16, 1},          {-16, -1},       {524272, 32767},
        {-524272, -32767}, {524279, 32767}, {524280, -32768}, // one step past full scale wraps
        {-524296, -32768}, {-524297, 32767},
        {INT32_MAX, 0},                     // the + 8 wraps to INT32_MIN + 7 instead of overflowing
        {INT32_MIN, 0},
    };
    std::vector<std::int32_t> in;
    std::vector<std::int16_t> want;
    for (const auto& c : cases) {
        in.push_back(c.x);
        want.push_back(c.pcm);
    }
    std::vector<std::int16_t> got(in.size());
    // All 15 cases go in a single call: the first eight take the grouped loop and the last seven
    // the tail.
    ConvertToPcm16(in.data(), got.data(), static_cast<std::int32_t>(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << in[i];
}

// Runs of every length around the groups of eight convert every sample and nothing beyond.
TEST(PcmConversion, ConvertsExactlyTheCountGiven)
{
    for (std::int32_t n : {0, 1, 7, 8, 9, 15, 16, 17, 100}) {
        std::vector<std::int32_t> in(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            in[i] = (i - 50) * 16 + 8;
        // One extra sample holds 0x1234, which must survive to show that nothing was written past
        // n.
        std::vector<std::int16_t> out(static_cast<std::size_t>(n) + 1, 0x1234);
        ConvertToPcm16(in.data(), out.data(), n);
        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], i - 50 + 1) << "sample " << i << " of " << n;
        EXPECT_EQ(out[n], 0x1234) << n;
    }
}

} // namespace
