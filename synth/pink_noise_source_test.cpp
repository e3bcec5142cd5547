/*
 * Checks the pink noise source against a separate model of it. ExpectedTable rebuilds the white
 * table from a seed with the same generator calls, and PinkReference replays the segment rule and
 * the filter one frame at a time from a copy of the source's table. The tests compare Render's
 * output with the model across mixed block sizes and hand-set segment entries, and they also check
 * the first frame's arithmetic and the position and length reports.
 */
#include "synth/pink_noise_source.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/crt_random.h"

namespace {

std::vector<double> ExpectedTable(unsigned int nSeed)
{
    CrtSeedRandom(nSeed);
    std::vector<double> table(kNoiseTableSize);
    for (double& e : table) {
        // Each entry takes two draws in this order: the low bit of the first picks the sign and
        // the second gives the magnitude. Swapping them would change every entry.
        const int s = CrtRandom();
        const int m = CrtRandom();
        e = (s & 1) != 0 ? m * 0.5600170903653066 : m * -0.5600170903653066;
    }
    return table;
}

// Frame-by-frame model of the segment rule and the filter.
struct PinkReference {
    explicit PinkReference(std::vector<double> t) : table(std::move(t)) {}

    // Truncates toward zero, then keeps the low 14 bits of the two's complement value, so negative
    // inputs still land in 0 to 16383. For example, -1 gives 16383 and -16384 gives 0.
    static std::int32_t Low14(double d)
    {
        const double tr = std::trunc(d);
        const auto n = static_cast<std::int64_t>(tr);  // small here: |d| < 200000
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) & 0x3fff);
    }

    std::int32_t Next()
    {
        // A segment starts in 0 to 16383 and ends in 16384 to 32767, so it lasts 1 to 32767 frames
        // and never reads past the table. pick advances by two on each new segment, which keeps it
        // even.
        if (cursor >= end) {
            // pick is even and the table size is even, so pick reaches the size exactly rather
            // than stepping past it.
            if (pick >= kNoiseTableSize)
                pick = 0;
            cursor = Low14(table[static_cast<std::size_t>(pick++)] * 10.0);
            end = Low14(table[static_cast<std::size_t>(pick++)] * 10.0) + 0x4000;
        }
        const double w = table[static_cast<std::size_t>(cursor++)];
        b[0] = 0.99886 * b[0] + 0.0555179 * w;
        b[1] = 0.99332 * b[1] + 0.0750759 * w;
        b[2] = 0.969 * b[2] + 0.153852 * w;
        b[3] = 0.8665 * b[3] + 0.3104856 * w;
        b[4] = 0.55 * b[4] + 0.5329522 * w;
        b[5] = -0.7616 * b[5] - 0.016898 * w;
        // b[6] still holds the previous frame's 0.115926 x w here, because it is updated only
        // after the sum; this gives a one-frame delay. The cast truncates toward zero.
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * w;
        b[6] = 0.115926 * w;
        return static_cast<std::int32_t>(pink);
    }

    std::vector<double> table;
    // The first segment is the whole table from entry 0, so the first 32768 frames are played
    // before any entry is picked.
    std::int32_t cursor = 0, end = kNoiseTableSize, pick = 0;
    double b[7] = {};
};

TEST(PinkNoiseSource, TableFromASeed)
{
    // Besides the table, this checks the stream description that the base class receives: 44100
    // Hz, one channel and the declared peak.
    LPinkNoiseSource source(0, 777u);
    EXPECT_TRUE(source.IsValid());
    EXPECT_EQ(source.m_nSampleRate, 44100);
    EXPECT_EQ(source.m_bChannels, 1);
    EXPECT_EQ(source.m_nPeak, 0x200000);
    const std::vector<double> expected = ExpectedTable(777u);
    ASSERT_EQ(std::vector<double>(source.m_pNoiseTable, source.m_pNoiseTable + kNoiseTableSize), expected);
    for (double e : expected)
        ASSERT_LE(std::fabs(e), 18350.08);
}

TEST(PinkNoiseSource, SegmentsAndFilterWhateverTheBlockSizes)
{
    LPinkNoiseSource source(0, 31337u);
    PinkReference reference(std::vector<double>(source.m_pNoiseTable, source.m_pNoiseTable + kNoiseTableSize));
    // The sizes include single frames, a whole table's worth and sizes that straddle it, so
    // segment changes fall both inside a block and at its edges.
    const int chunks[] = {1, 1260, 3, 32768, 17000, 511};
    std::vector<std::int32_t> out(40000);
    std::size_t nDone = 0;
    // One cycle of sizes is 51543 frames. The loop stops after 35 blocks, at 308747 frames, which
    // is well past the first 32768-frame segment.
    for (int round = 0; nDone < 300000; ++round) {
        const int n = chunks[round % 6];
        // out holds 40000 frames, which is more than the largest block of 32768.
        source.Render(out.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(i)], reference.Next()) << "frame " << nDone + static_cast<std::size_t>(i);
        nDone += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(source.m_nPick % 2, 0);
}

TEST(PinkNoiseSource, FirstFrameAndTruncationTowardZero)
{
    LPinkNoiseSource source(0, 3u);
    // All filter states start at zero, so after the first frame each of b0 to b5 is its
    // coefficient times w, and b6 adds nothing.
    const double w = source.m_pNoiseTable[0];
    const double b0 = 0.0555179 * w, b1 = 0.0750759 * w, b2 = 0.153852 * w, b3 = 0.3104856 * w, b4 = 0.5329522 * w;
    const double b5 = -0.016898 * w;
    std::int32_t first = 0;
    source.Render(&first, 1);
    EXPECT_EQ(first, static_cast<std::int32_t>(b0 + b1 + b2 + b3 + b4 + b5 + 0.0 + 0.5362 * w));

    // A first value of -0.5 gives a sum of about -0.86: truncated to 0, not rounded down to -1.
    LPinkNoiseSource small(0, 3u);
    small.m_pNoiseTable[0] = -0.5;
    small.m_pNoiseTable[1] = -1.0;
    std::int32_t out[2];
    small.Render(out, 2);
    EXPECT_EQ(out[0], 0);
    // Entry 1 adds about 1.65 x -1.0 to the states carried over from the first frame, so the
    // result is truncated to -1 or lower.
    EXPECT_LT(out[1], 0);
}

TEST(PinkNoiseSource, SegmentBoundsIncludingNegativeEntries)
{
    LPinkNoiseSource source(0, 8u);
    double* t = source.m_pNoiseTable;
    // Entries 0 and 1 choose the second segment: -0.1 x 10 truncates to -1, whose low 14 bits
    // are 16383; -1638.4 x 10 is -16384, whose low bits are 0: the end is 16384, one frame.
    t[0] = -0.1;
    t[1] = -1638.4;
    // Entries 2 and 3 choose the third: start 0, end 16383 + 16384 = 32767 (the longest).
    t[2] = 0.05;
    t[3] = 1638.39;
    PinkReference reference(std::vector<double>(t, t + kNoiseTableSize));
    // The frames are the first whole-table segment, the one-frame segment, the 32767-frame segment
    // and one frame of the fourth segment.
    std::vector<std::int32_t> out(kNoiseTableSize + 1 + 32767 + 1);
    source.Render(out.data(), static_cast<std::int32_t>(out.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], reference.Next()) << i;
    EXPECT_EQ(source.m_nPick, 6);  // the last frame began the fourth segment
}

TEST(PinkNoiseSource, PositionAndLength)
{
    // The same seed is used for both, so only the duration differs.
    LPinkNoiseSource continuous(0, 1u);
    LPinkNoiseSource timed(1000, 1u);
    std::vector<std::int32_t> out(50000);
    continuous.Render(out.data(), 50000);
    timed.Render(out.data(), 50000);
    EXPECT_EQ(continuous.GetLength(), 2646000);
    EXPECT_EQ(continuous.GetPosition(), 0);
    EXPECT_EQ(timed.GetLength(), 44100);
    // The position counts every frame rendered, including the 5900 frames past the one-second
    // length.
    EXPECT_EQ(timed.GetPosition(), 50000);
}

} // namespace
