// The gain stage on known 16-bit samples: bypass at unity, the ramp's length and shape whatever
// the request sizes, a turn in the middle of a ramp, mute.
#include "platform/audio/pcm_gain.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kHalf = 8408526;  // -6 dB in Q8.24

// Stereo frames of one constant sample each: the output shows the gain each frame got.
std::vector<std::int16_t> Constant(std::int32_t nFrames, std::int16_t x)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(nFrames) * 2, x);
}

std::int16_t Scaled(std::int32_t x, std::uint32_t nGain)
{
    return static_cast<std::int16_t>((static_cast<std::int64_t>(x) * nGain + (1 << 23)) >> 24);
}

TEST(PcmGain, BypassedAtUnity)
{
    std::mt19937 rng(7);
    std::vector<std::int16_t> samples(2000);
    for (std::int16_t& x : samples)
        x = static_cast<std::int16_t>(rng());
    samples[0] = std::numeric_limits<std::int16_t>::min();
    samples[1] = std::numeric_limits<std::int16_t>::max();
    const std::vector<std::int16_t> original = samples;
    LPcmGain gain;
    gain.Reset(kPcmGainUnity, 441);
    gain.Apply(samples.data(), 1000, 2);
    EXPECT_TRUE(samples == original);
    // Back at unity after a ramp down and up, the stage passes samples through untouched again.
    gain.SetTarget(kHalf);
    gain.Apply(samples.data(), 1000, 2);
    gain.SetTarget(kPcmGainUnity);
    gain.Apply(samples.data(), 1000, 2);
    samples = original;
    gain.Apply(samples.data(), 1000, 2);
    EXPECT_TRUE(samples == original);
    // Above unity is unity: the stage never amplifies.
    gain.SetTarget(2 * kPcmGainUnity);
    gain.Apply(samples.data(), 1000, 2);
    EXPECT_TRUE(samples == original);
}

TEST(PcmGain, RampLengthFollowsTheRate)
{
    const struct {
        std::int32_t nRate, nFrames;
    } cases[] = {{44100, 441}, {48000, 480}, {96000, 960}, {8000, 80}, {99, 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(LPcmGain::RampFrames(c.nRate), c.nFrames) << c.nRate;
}

// A change ramps linearly over exactly the ramp's frames, whatever the request sizes, both
// channels alike, and then holds the new gain; a change in the middle of a ramp starts from where
// the gain stands; mute ends at exact silence.
TEST(PcmGain, RampsToANewGain)
{
    constexpr std::int16_t kX = 30000;
    constexpr std::int32_t kRamp = 441;
    for (std::int32_t nPiece : {1, 7, 441, 1000}) {
        SCOPED_TRACE(nPiece);
        LPcmGain gain;
        gain.Reset(kPcmGainUnity, kRamp);
        gain.SetTarget(kHalf);
        std::vector<std::int16_t> samples = Constant(1000, kX);
        for (std::int32_t f = 0; f < 1000; f += nPiece)
            gain.Apply(samples.data() + 2 * f, std::min(nPiece, 1000 - f), 2);
        for (std::int32_t k = 1; k <= kRamp; ++k) {
            const auto nGain = static_cast<std::uint32_t>(kPcmGainUnity - (std::int64_t{kPcmGainUnity} - kHalf) * k / kRamp);
            ASSERT_EQ(samples[2 * (k - 1)], Scaled(kX, nGain)) << "ramp frame " << k;
            ASSERT_EQ(samples[2 * (k - 1) + 1], samples[2 * (k - 1)]);
        }
        for (std::int32_t f = kRamp; f < 1000; ++f)
            ASSERT_EQ(samples[2 * f], Scaled(kX, kHalf)) << "after the ramp, frame " << f;
        EXPECT_FALSE(gain.IsRamping());
    }

    LPcmGain gain;
    gain.Reset(kPcmGainUnity, kRamp);
    gain.SetTarget(0);
    std::vector<std::int16_t> samples = Constant(100, kX);
    gain.Apply(samples.data(), 100, 2);  // 100 frames into the ramp down
    const std::uint32_t nMid = gain.Gain();
    EXPECT_EQ(nMid, kPcmGainUnity - static_cast<std::uint32_t>(std::int64_t{kPcmGainUnity} * 100 / kRamp));
    gain.SetTarget(kHalf);  // turned back: from nMid to -6 dB
    samples = Constant(kRamp + 10, kX);
    gain.Apply(samples.data(), kRamp + 10, 2);
    EXPECT_EQ(samples[0], Scaled(kX, static_cast<std::uint32_t>(nMid + (std::int64_t{kHalf} - nMid) / kRamp)));
    EXPECT_EQ(samples[2 * kRamp], Scaled(kX, kHalf));

    gain.SetTarget(0);
    samples = Constant(kRamp + 10, -kX);
    gain.Apply(samples.data(), kRamp + 10, 2);
    EXPECT_LT(samples[2 * (kRamp - 2)], 0) << "still sounding one frame before the ramp's end";
    for (std::int32_t f = kRamp - 1; f < kRamp + 10; ++f)
        ASSERT_EQ(samples[2 * f], 0) << "muted from the ramp's last frame on, frame " << f;
}

} // namespace
