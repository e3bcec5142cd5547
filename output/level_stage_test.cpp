// The output level: its gain table and the conversion from decibels, and the level stage's
// bypass, ramp and mute on known samples.
#include "output/level_stage.h"

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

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
    for (int n = kOutputLevelFloor; n < kOutputLevelMax; ++n)
        EXPECT_LT(OutputLevelGain(n), OutputLevelGain(n + 1)) << "every step its own gain: " << n;
}

TEST(OutputLevel, FromDecibels)
{
    const struct {
        double dDb;
        int nHalfDb;
    } cases[] = {{0.0, 0},      {3.0, 0},        {-0.2, 0},   {-0.25, -1}, {-6.0, -12},  {-12.74, -25},
                 {-60.0, -120}, {-60.24, -120}, {-60.25, kOutputLevelMute}, {-90.0, kOutputLevelMute},
                 {-std::numeric_limits<double>::max(), kOutputLevelMute}};
    for (const auto& c : cases)
        EXPECT_EQ(OutputLevelFromDb(c.dDb), c.nHalfDb) << c.dDb;
}

// Stereo frames of one constant sample each: the output shows the gain each frame got.
std::vector<std::int32_t> Constant(std::int32_t nFrames, std::int32_t x)
{
    return std::vector<std::int32_t>(static_cast<std::size_t>(nFrames) * 2, x);
}

std::int32_t Scaled(std::int32_t x, std::uint32_t nGain)
{
    return static_cast<std::int32_t>((static_cast<std::int64_t>(x) * nGain + (1 << 23)) >> 24);
}

TEST(LevelStage, BypassedAtZeroDecibels)
{
    std::mt19937 rng(7);
    std::vector<std::int32_t> samples(2000);
    for (std::int32_t& x : samples)
        x = static_cast<std::int32_t>(rng());
    samples[0] = std::numeric_limits<std::int32_t>::min();
    samples[1] = std::numeric_limits<std::int32_t>::max();
    const std::vector<std::int32_t> original = samples;
    LLevelStage stage;
    stage.Reset(kOutputLevelMax, 441);
    stage.Apply(samples.data(), 1000, 2, kOutputLevelMax);
    EXPECT_TRUE(samples == original);
    // Back at 0 dB after a ramp down and up, the stage passes samples through untouched again.
    stage.Apply(samples.data(), 1000, 2, -12);
    stage.Apply(samples.data(), 1000, 2, kOutputLevelMax);
    samples = original;
    stage.Apply(samples.data(), 1000, 2, kOutputLevelMax);
    EXPECT_TRUE(samples == original);
}

TEST(LevelStage, RampLengthFollowsTheRate)
{
    const struct {
        std::int32_t nRate, nFrames;
    } cases[] = {{44100, 441}, {48000, 480}, {96000, 960}, {8000, 80}, {99, 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(LLevelStage::RampFrames(c.nRate), c.nFrames) << c.nRate;
}

// A change ramps linearly over exactly RampFrames frames, whatever the request sizes, both
// channels alike, and then holds the new gain; a change in the middle of a ramp starts from where
// the gain stands; mute ends at exact silence.
TEST(LevelStage, RampsToANewLevel)
{
    constexpr std::int32_t kX = 500000;
    constexpr std::int32_t kRamp = 441;
    for (std::int32_t nPiece : {1, 7, 441, 1000}) {
        SCOPED_TRACE(nPiece);
        LLevelStage stage;
        stage.Reset(kOutputLevelMax, kRamp);
        std::vector<std::int32_t> samples = Constant(1000, kX);
        for (std::int32_t f = 0; f < 1000; f += nPiece)
            stage.Apply(samples.data() + 2 * f, std::min(nPiece, 1000 - f), 2, -12);
        const std::uint32_t nTo = OutputLevelGain(-12);
        for (std::int32_t k = 1; k <= kRamp; ++k) {
            const auto nGain = static_cast<std::uint32_t>(kOutputGainUnity - (std::int64_t{kOutputGainUnity} - nTo) * k / kRamp);
            ASSERT_EQ(samples[2 * (k - 1)], Scaled(kX, nGain)) << "ramp frame " << k;
            ASSERT_EQ(samples[2 * (k - 1) + 1], samples[2 * (k - 1)]);
        }
        for (std::int32_t f = kRamp; f < 1000; ++f)
            ASSERT_EQ(samples[2 * f], Scaled(kX, nTo)) << "after the ramp, frame " << f;
        EXPECT_FALSE(stage.IsRamping());
    }

    LLevelStage stage;
    stage.Reset(kOutputLevelMax, kRamp);
    std::vector<std::int32_t> samples = Constant(100, kX);
    stage.Apply(samples.data(), 100, 2, kOutputLevelMute);  // 100 frames into the ramp down
    const std::uint32_t nMid = stage.Gain();
    EXPECT_EQ(nMid, kOutputGainUnity - static_cast<std::uint32_t>(std::int64_t{kOutputGainUnity} * 100 / kRamp));
    samples = Constant(kRamp + 10, kX);
    stage.Apply(samples.data(), kRamp + 10, 2, -12);  // turned back: from nMid to -6 dB
    EXPECT_EQ(samples[0], Scaled(kX, static_cast<std::uint32_t>(nMid + (std::int64_t{OutputLevelGain(-12)} - nMid) / kRamp)));
    EXPECT_EQ(samples[2 * kRamp], Scaled(kX, OutputLevelGain(-12)));

    samples = Constant(kRamp + 10, -kX);
    stage.Apply(samples.data(), kRamp + 10, 2, kOutputLevelMute);
    EXPECT_LT(samples[2 * (kRamp - 2)], 0) << "still sounding one frame before the ramp's end";
    for (std::int32_t f = kRamp - 1; f < kRamp + 10; ++f)
        ASSERT_EQ(samples[2 * f], 0) << "muted from the ramp's last frame on, frame " << f;
}

} // namespace
