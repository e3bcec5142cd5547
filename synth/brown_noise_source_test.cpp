#include "synth/brown_noise_source.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "model/tone_definition.h"
#include "synth/sample_math.h"

namespace {

// In-place radix-2 transform; a.size() a power of two.
void Fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// Over a minute of noise: the power in a third of an octave around each octave from 20 Hz to
// 20 kHz, plus 6 dB per octave, lies within 1 dB of its mean (the level falls 6 dB an octave), and
// the mean of the samples stays near zero (no drift, as a plain integrator would have).
TEST(BrownNoiseSource, FallsSixDbPerOctaveWithoutDrift)
{
    constexpr std::size_t kSize = 65536;
    constexpr int kSegments = 40;
    LBrownNoiseSource source(0, 7);
    std::vector<std::int32_t> block(kSize);
    std::vector<double> power(kSize / 2, 0.0);
    double dSum = 0.0;
    double dSquares = 0.0;
    for (int s = 0; s < kSegments; ++s) {
        source.Render(block.data(), static_cast<std::int32_t>(kSize));
        std::vector<std::complex<double>> a(kSize);
        for (std::size_t i = 0; i < kSize; ++i) {
            dSum += block[i];
            dSquares += static_cast<double>(block[i]) * block[i];
            const double dHann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
            a[i] = block[i] * dHann;
        }
        Fft(a);
        for (std::size_t k = 0; k < kSize / 2; ++k)
            power[k] += std::norm(a[k]);
    }
    const double dBinHz = static_cast<double>(kSampleRate) / kSize;
    std::vector<double> levels;
    for (double dHz = 20.0; dHz <= 20480.0; dHz *= 2.0) {
        const double dCentre = std::min(dHz, 19500.0);
        double dBand = 0.0;
        int nBins = 0;
        for (auto k = static_cast<std::size_t>(dCentre * std::pow(2.0, -1.0 / 6.0) / dBinHz);
             static_cast<double>(k) * dBinHz <= dCentre * std::pow(2.0, 1.0 / 6.0); ++k) {
            dBand += power[k];
            ++nBins;
        }
        // Per bin, and with the 1/f^2 of brown noise taken out at the band's centre.
        levels.push_back(10.0 * std::log10(dBand / nBins) + 20.0 * std::log10(dCentre));
    }
    double dMean = 0.0;
    for (double d : levels)
        dMean += d / static_cast<double>(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], dMean, 1.0) << "octave " << i << " from 20 Hz";

    const double dFrames = static_cast<double>(kSize) * kSegments;
    const double dRms = std::sqrt(dSquares / dFrames);
    EXPECT_LT(std::abs(dSum / dFrames), 0.15 * dRms) << "the mean drifts";
    // About -16.5 dBFS RMS.
    EXPECT_NEAR(20.0 * std::log10(dRms / kFullScale), -16.5, 1.0);
}

// The same seed gives the same samples whatever the block sizes; the length follows the duration.
TEST(BrownNoiseSource, BlocksAndLength)
{
    LBrownNoiseSource whole(1500, 3);
    LBrownNoiseSource pieces(1500, 3);
    std::vector<std::int32_t> a(5000);
    std::vector<std::int32_t> b(5000);
    whole.Render(a.data(), 5000);
    for (std::int32_t nDone = 0, n = 1; nDone < 5000; nDone += n, n = std::min(5000 - nDone, n * 3))
        pieces.Render(b.data() + nDone, n);
    EXPECT_EQ(a, b);
    EXPECT_EQ(whole.GetLength(), 66150);
    EXPECT_EQ(whole.GetPosition(), 5000);
    EXPECT_EQ(LBrownNoiseSource(0, 3).GetLength(), 60 * kSampleRate);
}

} // namespace
