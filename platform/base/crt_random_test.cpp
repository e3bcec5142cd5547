/*
 * Checks that the process-wide generator repeats its sequence after the same seed, reaches both
 * ends of its range, spreads its draws evenly and depends on its seed.
 */
#include "platform/base/crt_random.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CrtRandom, SameSeedSameSequenceAndFullRange)
{
    CrtSeedRandom(20021027u);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i)
        first.push_back(CrtRandom());
    CrtSeedRandom(20021027u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(CrtRandom(), first[i]) << i;

    // Over many draws every value stays in range, both ends are reached and the spread is even.
    std::array<int, 8> buckets{};
    bool bSawZero = false;
    bool bSawMax = false;
    CrtSeedRandom(7u);
    for (int i = 0; i < 1 << 22; ++i) {
        const int r = CrtRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, CRT_RAND_MAX);
        bSawZero |= r == 0;
        bSawMax |= r == CRT_RAND_MAX;
        // Shifting right by 12 splits 0 to 32767 into 8 buckets of 4096 values each; for example,
        // 32767 >> 12 = 7.
        ++buckets[static_cast<std::size_t>(r >> 12)];
    }
    EXPECT_TRUE(bSawZero);
    EXPECT_TRUE(bSawMax);
    // Each bucket should get 4194304 / 8 = 524288 draws, give or take 41943, which is 1% of all
    // the draws.
    for (int n : buckets)
        EXPECT_NEAR(n, (1 << 22) / 8, (1 << 22) / 100);
}

TEST(CrtRandom, DifferentSeedsDiffer)
{
    CrtSeedRandom(1u);
    const int a = CrtRandom();
    const int b = CrtRandom();
    CrtSeedRandom(2u);
    // Reseeding first matters because the state is shared with the other test. The first two draws
    // after seed 2 must differ as a pair from those after seed 1.
    EXPECT_NE(std::make_pair(CrtRandom(), CrtRandom()), std::make_pair(a, b));
}

} // namespace
