#include "output/limiter.h"

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "output/limiter_factory.h"
#include "synth/sample_math.h"
#include "synth/tone_source.h"
#include "tests/support/failing_nothrow_new.h"

namespace {

using SampleFn = std::function<std::int32_t(std::int64_t nFrame, int nChannel)>;

// A source whose samples are a function of the absolute frame index; it counts what it was
// asked to render.
class LFunctionSource final : public LSoundSource {
public:
    LFunctionSource(SampleFn fn, BYTE bChannels = 1, std::int32_t nPeak = kDeclaredPeak, bool bTimed = false,
                    std::int32_t nRate = 44100)
        : LSoundSource(nRate, bChannels, nPeak), m_fn(std::move(fn)), m_bTimed(bTimed) {}

    void Render(std::int32_t* pOut, std::int32_t nFrames) override
    {
        for (std::int32_t f = 0; f < nFrames; ++f, ++m_nFramesRendered)
            for (int c = 0; c < m_bChannels; ++c)
                *pOut++ = m_fn(m_nFramesRendered, c);
        ++m_nRenderCalls;
    }
    std::int32_t GetPosition() override { return m_bTimed ? static_cast<std::int32_t>(m_nFramesRendered) : 0; }
    std::int32_t GetLength() override { return m_bTimed ? 100000 : m_nSampleRate * 60; }
    void Seek(std::int32_t nPosition) override { m_nSeekedTo = nPosition; }

    SampleFn m_fn;
    bool m_bTimed;
    std::int64_t m_nFramesRendered = 0;
    int m_nRenderCalls = 0;
    std::int32_t m_nSeekedTo = -1;
};

constexpr std::int32_t T = 0x7fff0;
constexpr std::int32_t B = 1260;

LFunctionSource* NewSource(SampleFn fn, BYTE bChannels = 1, bool bTimed = false)
{
    return new LFunctionSource(std::move(fn), bChannels, kDeclaredPeak, bTimed);
}

// Renders nFrames in requests of the given sizes (cycled).
std::vector<std::int32_t> RenderInPieces(LSoundSource& source, std::int32_t nFrames, const std::vector<int>& sizes)
{
    std::vector<std::int32_t> out(static_cast<std::size_t>(nFrames) * source.m_bChannels);
    std::int32_t nDone = 0;
    for (std::size_t k = 0; nDone < nFrames; ++k) {
        const std::int32_t n = std::min<std::int32_t>(sizes[k % sizes.size()], nFrames - nDone);
        source.Render(out.data() + static_cast<std::size_t>(nDone) * source.m_bChannels, n);
        nDone += n;
    }
    return out;
}

TEST(Limiter, BlockGain)
{
    const struct {
        std::int32_t nThreshold;
        std::int32_t nPeak;
        std::int32_t nGain;
    } cases[] = {
        {T, 0, 0x1000000},        {T, T, 0x1000000},        {T, T + 1, 16776704},
        {T, 0xfffe0, 8388096},    {T, 0x200000, 0x3ffe00},  {T, INT32_MAX, 3584},
        {0x3fffff, INT32_MAX, 32256},  // the largest threshold and peak: no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(LLimiter::BlockGain(c.nThreshold, c.nPeak), c.nGain) << c.nThreshold << " / " << c.nPeak;
}

TEST(LimiterFactory, WrapsOnlyLouderSources)
{
    for (std::int32_t nPeak : {T - 1, T}) {
        LSourceRef source(new LFunctionSource([](std::int64_t, int) { return 0; }, 1, nPeak));
        LSoundSource* pResult = nullptr;
        LLimiterFactory factory(T);
        EXPECT_EQ(factory.Wrap(&pResult, source), &pResult);
        EXPECT_EQ(pResult, source.Get()) << nPeak;
        EXPECT_EQ(source->m_wRefCount, 2);
        pResult->Release();
    }
    LSourceRef source(new LFunctionSource([](std::int64_t, int) { return 0; }, 1, T + 1));
    LSoundSource* pResult = nullptr;
    LLimiterFactory(T).Wrap(&pResult, source);
    ASSERT_NE(dynamic_cast<LLimiter*>(pResult), nullptr);
    EXPECT_EQ(pResult->m_wRefCount, 1);
    EXPECT_EQ(source->m_wRefCount, 2);  // the limiter's own reference
    pResult->Release();
    EXPECT_EQ(source->m_wRefCount, 1);
}

TEST(LimiterFactory, WithoutMemoryTheResultIsInvalidAndTheSourceKeepsItsCount)
{
    // 0: the limiter object itself; 1 to 3: its three blocks.
    for (int nFailAt = 0; nFailAt <= 3; ++nFailAt) {
        LSourceRef source(new LFunctionSource([](std::int64_t, int) { return 0; }, 1, T + 1));
        LSoundSource* pResult = nullptr;
        {
            const LFailNothrowAllocations fail(nFailAt);
            LLimiterFactory(T).Wrap(&pResult, source);
        }
        ASSERT_NE(pResult, nullptr) << nFailAt;
        EXPECT_FALSE(pResult->IsValid()) << nFailAt;
        EXPECT_EQ(pResult->m_wRefCount, 1) << nFailAt;
        pResult->Release();
        EXPECT_EQ(source->m_wRefCount, 1) << nFailAt;
    }
}

TEST(Limiter, DescribesItsStream)
{
    const struct {
        std::int32_t nRate;
        std::int32_t nBlock;
    } rates[] = {{44100, 1260}, {11025, 315}, {8000, 228}, {500, 20}, {286720, 8192}, {1000000, 8192}};
    for (const auto& r : rates) {
        LSourceRef source(new LFunctionSource([](std::int64_t, int) { return 1; }, 2, kDeclaredPeak, false, r.nRate));
        LLimiter limiter(source, T);
        EXPECT_EQ(limiter.m_nBlockFrames, r.nBlock) << r.nRate;
        EXPECT_EQ(limiter.m_nSampleRate, r.nRate);
        EXPECT_EQ(limiter.m_bChannels, 2);
        EXPECT_EQ(limiter.m_nPeak, T);
        EXPECT_TRUE(limiter.IsValid());
    }
    LSourceRef loud(new LFunctionSource([](std::int64_t, int) { return 1; }, 1, 0x400000));
    EXPECT_EQ(LLimiter(loud, T).m_nPeak, 0x3fffff);

    LSourceRef invalid(new LFunctionSource([](std::int64_t, int) { return 1; }, 0));
    EXPECT_FALSE(LLimiter(invalid, T).IsValid());
    LSourceRef silence;
    EXPECT_FALSE(LLimiter(silence, T).IsValid());
}

// Below the threshold the limiter is a pure delay: bit for bit, whatever the request sizes.
TEST(Limiter, PassesQuietSourcesThroughUnchanged)
{
    auto fn = [](std::int64_t n, int c) {
        return static_cast<std::int32_t>((n * 7919 + c * 104729) % (2 * T + 1)) - T;  // covers -T to T
    };
    const std::vector<std::vector<int>> patterns = {{1}, {B}, {B - 1, 1}, {1, 2, 3, 5000}, {441, 4410, 37}, {7 * B}};
    for (BYTE bChannels : {BYTE(1), BYTE(2), BYTE(3)}) {
        for (const auto& sizes : patterns) {
            LSourceRef source(NewSource(fn, bChannels));
            LLimiter limiter(source, T);
            const std::vector<std::int32_t> out = RenderInPieces(limiter, 9 * B + 17, sizes);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], fn(static_cast<std::int64_t>(i / bChannels), static_cast<int>(i % bChannels)))
                    << "sample " << i << ", channels " << int(bChannels) << ", first size " << sizes[0];
        }
    }
}

// Loud material of every kind never leaves the limiter more than 2 units above the threshold,
// from the first frame of a loud block on.
TEST(Limiter, NeverExceedsTheThresholdByMoreThanTwo)
{
    std::mt19937 rng(7);
    for (int nCase = 0; nCase < 40; ++nCase) {
        // Bursts of random level, each a random number of frames long, some starting abruptly.
        const int nSeed = static_cast<int>(rng());
        auto fn = [nSeed](std::int64_t n, int c) {
            const std::int64_t nBurst = (n + nSeed % 997) / (300 + nSeed % 2000);
            const std::uint32_t h = static_cast<std::uint32_t>((nBurst * 2654435761u) ^ static_cast<std::uint32_t>(nSeed));
            const std::int32_t nLevel = static_cast<std::int32_t>(h % 4) == 0 ? 1000 : static_cast<std::int32_t>(h % 0x800000);
            const std::int32_t nSign = ((n + c) % 3 == 0) ? -1 : 1;
            return nSign * static_cast<std::int32_t>((static_cast<std::int64_t>(nLevel) * ((n * 31 + c) % 1001)) / 1000);
        };
        const BYTE bChannels = static_cast<BYTE>(1 + nCase % 2);
        LSourceRef source(NewSource(fn, bChannels));
        LLimiter limiter(source, T);
        std::vector<int> sizes;
        for (int k = 0; k < 8; ++k)
            sizes.push_back(1 + static_cast<int>(rng() % 3000));
        const std::vector<std::int32_t> out = RenderInPieces(limiter, 40 * B, sizes);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_LE(std::abs(out[i]), T + 2) << "case " << nCase << ", sample " << i;
    }
    // Full-scale 32-bit input, both signs.
    LSourceRef extreme(NewSource([](std::int64_t n, int) { return n % 2 ? INT32_MAX : INT32_MIN; }));
    LLimiter limiter(extreme, T);
    for (std::int32_t v : RenderInPieces(limiter, 5 * B, {333}))
        ASSERT_LE(std::abs(static_cast<std::int64_t>(v)), T + 2);
}

TEST(Limiter, ConstantLoudSourceIsScaledByItsBlockGain)
{
    LSourceRef source(NewSource([](std::int64_t, int) { return 0x200000; }));
    LLimiter limiter(source, T);
    EXPECT_EQ(limiter.m_nGain, 0x3ffe00);
    EXPECT_EQ(limiter.m_nGainStep, 0);
    for (std::int32_t v : RenderInPieces(limiter, 3 * B, {500}))
        ASSERT_EQ(v, 524224);  // MulQ24(0x200000, 0x3ffe00)
}

// Two loud blocks (peak 2T, gain about 1/2), then quiet material: blocks 0 and 1 are halved,
// block 2 ramps towards the average of the four gains, block 3 ramps to unity, and only from
// block 4 on do the samples come through untouched.
TEST(Limiter, GainClimbsBackOneBlockAtATime)
{
    auto fn = [](std::int64_t n, int) { return n < 2 * B ? 2 * T : T / 2; };
    LSourceRef source(NewSource(fn));
    LLimiter limiter(source, T);
    const std::vector<std::int32_t> out = RenderInPieces(limiter, 8 * B, {97});
    const std::int32_t nHalf = MulQ24(2 * T, LLimiter::BlockGain(T, 2 * T));
    for (int f = 0; f < 2 * B; ++f)
        ASSERT_EQ(out[f], nHalf) << f;
    for (int f = 2 * B; f < 4 * B; ++f)
        ASSERT_LT(out[f], T / 2) << f;
    EXPECT_LT(out[3 * B - 1], out[3 * B]);   // still climbing across the boundary
    for (int f = 4 * B; f < 8 * B; ++f)
        ASSERT_EQ(out[f], T / 2) << f;
}

TEST(Limiter, ReadsAheadWholeBlocks)
{
    LSourceRef source(NewSource([](std::int64_t n, int) { return static_cast<std::int32_t>(n); }));
    auto* pInner = static_cast<LFunctionSource*>(source.Get());
    LLimiter limiter(source, T);
    EXPECT_EQ(pInner->m_nFramesRendered, 3 * B);
    std::vector<std::int32_t> buffer(10 * B);

    limiter.Render(buffer.data(), B - 1);
    EXPECT_EQ(pInner->m_nFramesRendered, 3 * B);
    limiter.Render(buffer.data(), 1);  // ends exactly on the block boundary: the next block is read
    EXPECT_EQ(pInner->m_nFramesRendered, 4 * B);
    EXPECT_EQ(limiter.m_nReadIndex, 0);

    const int nCalls = pInner->m_nRenderCalls;
    limiter.Render(buffer.data(), 5 * B);  // one block of the source per block crossed
    EXPECT_EQ(pInner->m_nFramesRendered, 9 * B);
    EXPECT_EQ(pInner->m_nRenderCalls, nCalls + 5);

    limiter.Render(buffer.data(), 0);
    limiter.Render(buffer.data(), -7);
    EXPECT_EQ(pInner->m_nFramesRendered, 9 * B);
    EXPECT_EQ(limiter.m_nReadIndex, 0);
}

TEST(Limiter, PositionOnTheWrappedSourcesScale)
{
    LSourceRef timed(NewSource([](std::int64_t, int) { return 0; }, 1, true));
    LLimiter onTimed(timed, T);
    EXPECT_EQ(onTimed.GetPosition(), 0);
    EXPECT_EQ(onTimed.GetLength(), 100000);
    RenderInPieces(onTimed, 4000, {123});
    EXPECT_EQ(onTimed.GetPosition(), 4000);

    LSourceRef continuous(NewSource([](std::int64_t, int) { return 0; }));
    LLimiter onContinuous(continuous, T);
    EXPECT_EQ(onContinuous.GetPosition(), -3780);
    std::int32_t buffer[B];
    for (int k = 0; k < 30; ++k) {
        onContinuous.Render(buffer, 1 + (k * 173) % B);
        EXPECT_GE(onContinuous.GetPosition(), -3780);
        EXPECT_LE(onContinuous.GetPosition(), -2521);
    }
    EXPECT_EQ(onContinuous.GetLength(), 2646000);
}

// At the longest duration, 2^31 - 1 frames, the look-ahead reads past the last frame a signed
// count can hold: the counts wrap instead of overflowing, the limiter still arrives exactly at
// the length, and the sweep goes on past its end frequency instead of jumping back.
TEST(Limiter, ReachesTheEndOfTheLongestSound)
{
    ToneDefinition def;
    def.wFlags = TDF_DURATION | TDF_SWEEP;
    def.dwDurationMs = 0xFFFFFFFFu;
    def.dEndFreq[0] = 2000.0;
    auto* pTone = new LToneSource(def);
    ASSERT_EQ(pTone->GetLength(), INT32_MAX);
    pTone->m_nPosition = INT32_MAX - 10000;  // as if all but the last 10000 frames had played
    LSourceRef tone(pTone);
    LLimiter limiter(tone, T);
    EXPECT_EQ(limiter.GetPosition(), INT32_MAX - 10000);
    std::vector<std::int32_t> buffer(10000);
    limiter.Render(buffer.data(), 10000);
    EXPECT_EQ(limiter.GetPosition(), limiter.GetLength());  // where the player ends the sound
    EXPECT_LT(pTone->GetPosition(), 0);                     // the source's own count has wrapped
    EXPECT_GT(pTone->m_aLeft[0].dwInc, 194783097u);          // beyond 2000 Hz, still rising
}

TEST(Limiter, SeekPassesOnAndPrimesAgain)
{
    LSourceRef source(NewSource([](std::int64_t n, int) { return static_cast<std::int32_t>(n); }, 1, true));
    auto* pInner = static_cast<LFunctionSource*>(source.Get());
    LLimiter limiter(source, T);
    std::int32_t buffer[100];
    limiter.Render(buffer, 100);
    limiter.Seek(5);
    EXPECT_EQ(pInner->m_nSeekedTo, 5);
    EXPECT_EQ(pInner->m_nFramesRendered, 6 * B);
    EXPECT_EQ(limiter.m_nReadIndex, 0);
    limiter.Render(buffer, 1);
    EXPECT_EQ(buffer[0], 3 * B);  // continues from wherever the source stands
}

} // namespace
