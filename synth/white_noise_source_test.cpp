/*
 * Checks the white-noise source against models built from the same random generator. ExpectedTable
 * rebuilds the table a seed must give, ReferenceOutput replays the pass rule one frame at a time,
 * and RenderChunked feeds the source uneven block sizes, so the block renderer's output can be
 * compared frame for frame with that model. Some tests write entries of m_pNoiseTable directly to
 * force chosen pass starts and lengths. Others check the stream description, position and length,
 * and seeding by the clock.
 */
#include "synth/white_noise_source.h"

#include <vector>

#include <gtest/gtest.h>

#include "clock/clock.h"
#include "platform/base/crt_random.h"

namespace {

// The table a seed must give: r x (262144 / 32767) truncated, negated when bit 9 is set.
std::vector<std::int32_t> ExpectedTable(unsigned int nSeed)
{
    // Seeding the shared generator with the same seed replays the constructor's draws, so this
    // gives the source's table only when no other draw comes between the seeding and the fill.
    CrtSeedRandom(nSeed);
    std::vector<std::int32_t> table(kNoiseTableSize);
    for (std::int32_t& e : table) {
        const auto v = static_cast<std::int32_t>(CrtRandom() * 8.000244148075808);
        e = (v & 0x200) != 0 ? -v : v;
    }
    return table;
}

// Frame-by-frame model of the pass rule, for comparison with the block renderer.
std::vector<std::int32_t> ReferenceOutput(const std::vector<std::int32_t>& table, std::size_t nFrames)
{
    std::vector<std::int32_t> out;
    std::int32_t cursor = 0, pick = 0, mask = 0;
    for (std::size_t f = 0; f < nFrames; ++f) {
        if (cursor >= kNoiseTableSize) {
            if (pick >= kNoiseTableSize)
                pick = 0;
            // Start and mask come from one entry: -32768 gives start 0 from its low 15 bits and,
            // as a mask, flips bits 15 and up of each sample.
            cursor = table[static_cast<std::size_t>(pick)] & 0x7fff;
            mask = table[static_cast<std::size_t>(pick)];
            ++pick;
        }
        out.push_back(table[static_cast<std::size_t>(cursor++)] ^ mask);
    }
    return out;
}

// Renders in chunks of the given sizes, repeated until nFrames are done.
std::vector<std::int32_t> RenderChunked(LSoundSource& source, std::size_t nFrames, std::vector<int> chunks)
{
    std::vector<std::int32_t> out(nFrames);
    std::size_t done = 0;
    for (std::size_t i = 0; done < nFrames; ++i) {
        // Chunk sizes repeat in a cycle; the last chunk is cut so exactly nFrames are rendered and
        // nothing is written past the buffer.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(chunks[i % chunks.size()]), nFrames - done);
        source.Render(out.data() + done, static_cast<std::int32_t>(n));
        done += n;
    }
    return out;
}

TEST(WhiteNoiseSource, StreamAndTableFromASeed)
{
    LWhiteNoiseSource source(0, 4242u);
    EXPECT_TRUE(source.IsValid());
    EXPECT_EQ(source.m_nSampleRate, 44100);
    EXPECT_EQ(source.m_bChannels, 1);
    EXPECT_EQ(source.m_nPeak, 0x200000);
    const std::vector<std::int32_t> expected = ExpectedTable(4242u);
    ASSERT_EQ(std::vector<std::int32_t>(source.m_pNoiseTable, source.m_pNoiseTable + kNoiseTableSize), expected);
    for (std::int32_t e : expected) {
        ASSERT_GE(e, -262144);
        ASSERT_LE(e, 262144);
        ASSERT_EQ(e < 0, ((e < 0 ? -e : e) & 0x200) != 0) << e;
    }
}

TEST(WhiteNoiseSource, PassesFollowTheTableWhateverTheBlockSizes)
{
    LWhiteNoiseSource source(0, 99u);
    const std::vector<std::int32_t> table(source.m_pNoiseTable, source.m_pNoiseTable + kNoiseTableSize);
    const std::size_t nFrames = 8 * kNoiseTableSize;
    // Blocks of 1, 7 and 333 end inside passes, while 40000 spans a whole pass boundary, so runs
    // split at every kind of place.
    const std::vector<std::int32_t> out = RenderChunked(source, nFrames, {1, 1260, 7, 32768, 40000, 333});
    const std::vector<std::int32_t> reference = ReferenceOutput(table, nFrames);
    ASSERT_EQ(out, reference);
    // The first pass is the table itself; the second starts at e0's low 15 bits, masked with e0.
    EXPECT_EQ(std::vector<std::int32_t>(out.begin(), out.begin() + kNoiseTableSize), table);
    EXPECT_EQ(out[kNoiseTableSize], table[static_cast<std::size_t>(table[0] & 0x7fff)] ^ table[0]);
    for (std::int32_t s : out) {
        // Entries and masks both lie within plus or minus 262144, which fits 20 signed bits, so
        // their exclusive-or stays within -524288 to 524287.
        ASSERT_GE(s, -524288);
        ASSERT_LE(s, 524287);
    }
}

TEST(WhiteNoiseSource, PassLengthsAndTheReturnOfTheChoosingEntry)
{
    LWhiteNoiseSource source(0, 1u);
    std::int32_t* t = source.m_pNoiseTable;
    // Pass one plays all 32768 entries, pass two the single entry 32767, pass three again all
    // 32768 from 0; the final frame opens pass four, chosen by t[2], which leaves m_nPick at 3.
    t[0] = 32767;        // second pass: one frame (entry 32767), mask 32767
    t[1] = -32768;       // third pass: start 0 (low bits of the two's complement), whole table
    std::vector<std::int32_t> out(kNoiseTableSize + 1 + kNoiseTableSize + 1);
    source.Render(out.data(), static_cast<std::int32_t>(out.size()));
    EXPECT_EQ(out[kNoiseTableSize], t[32767] ^ 32767);
    EXPECT_EQ(out[kNoiseTableSize + 1], t[0] ^ -32768);
    EXPECT_EQ(out[kNoiseTableSize + kNoiseTableSize], t[32767] ^ -32768);
    EXPECT_EQ(out.back(), t[t[2] & 0x7fff] ^ t[2]);
    EXPECT_EQ(source.m_nPick, 3);

    // After 32768 passes the choosing entry wraps to entry 0 again.
    LWhiteNoiseSource wrap(0, 1u);
    // Frames: 32768 in the first pass, then 32768 one-frame passes using picks 0 to 32767; the
    // last frame needs pick 32768, which wraps to 0 and then becomes 1.
    for (std::int32_t i = 0; i < kNoiseTableSize; ++i)
        wrap.m_pNoiseTable[i] = 32767;  // every pass lasts one frame
    std::vector<std::int32_t> block(kNoiseTableSize + kNoiseTableSize + 1);
    wrap.Render(block.data(), static_cast<std::int32_t>(block.size()));
    EXPECT_EQ(wrap.m_nPick, 1);
}

TEST(WhiteNoiseSource, PositionAndLength)
{
    struct Case {
        DWORD ms;
        std::int32_t length;
    };
    // A continuous sound reports 60 x 44100 = 2646000 frames; the longest millisecond count is
    // held at the largest int32 frame count.
    for (const Case& c : {Case{0, 2646000}, Case{1, 44}, Case{1000, 44100}, Case{1500, 66150},
                          Case{4294967295u, 0x7fffffff} /* longest count, not wrapped */}) {
        LWhiteNoiseSource source(c.ms, 5u);
        EXPECT_EQ(source.GetLength(), c.length) << c.ms;
        std::vector<std::int32_t> out(50000);
        source.Render(out.data(), 50000);
        // A zero-frame render must leave the position where it was.
        source.Render(out.data(), 0);
        EXPECT_EQ(source.GetPosition(), c.ms == 0 ? 0 : 50000) << "advances past the length too";
    }
}

TEST(WhiteNoiseSource, SameSecondSameSound)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The seed is this second count, so an attempt where the clock ticks during construction
        // is skipped, up to five times, since the two sources may then differ.
        const std::int32_t before = SecondsSince1970();
        LWhiteNoiseSource a(0);
        LWhiteNoiseSource b(0);
        if (SecondsSince1970() != before)
            continue;
        std::vector<std::int32_t> outA(70000), outB(70000);
        a.Render(outA.data(), 70000);
        b.Render(outB.data(), 70000);
        EXPECT_EQ(outA, outB);
        EXPECT_EQ(std::vector<std::int32_t>(a.m_pNoiseTable, a.m_pNoiseTable + kNoiseTableSize),
                  ExpectedTable(static_cast<unsigned int>(before)));
        return;
    }
    FAIL() << "the clock kept changing seconds";
}

} // namespace
