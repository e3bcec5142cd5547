#include "synth/brown_noise_source.h"

#include <cmath>
#include <numbers>

#include "clock/clock.h"
#include "model/tone_definition.h"
#include "synth/sample_math.h"

namespace {

constexpr double kCornerHz = 5.0;  // where the integrator stops integrating
// The correction (1 + kTilt z^-1) / (1 + kTilt): nothing at low frequencies, up to -3.4 dB near
// half the rate, where 1 / (1 - z^-1) rises above the 1/f of a true integrator by as much.
constexpr double kTilt = 0.2;
// The RMS level, as a fraction of full scale (about -16.5 dBFS): the peaks of a Gaussian noise
// (four to five times the RMS) then stay mostly below full scale, and the limiter takes the rest.
constexpr double kRmsOfFullScale = 0.15;

// A uniform draw in [-1, 1) from the top 53 bits of xorshift64*.
double NextWhite(std::uint64_t& x)
{
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    const std::uint64_t r = x * 0x2545F4914F6CDD1DULL;
    return static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

} // namespace

LBrownNoiseSource::LBrownNoiseSource(DWORD dwDurationMs)
    : LBrownNoiseSource(dwDurationMs, static_cast<std::uint64_t>(SecondsSince1970()))
{
}

LBrownNoiseSource::LBrownNoiseSource(DWORD dwDurationMs, std::uint64_t nSeed)
    : LSoundSource(kSampleRate, 1, kDeclaredPeak),
      m_nPosition(0),
      m_nDurationSamples(DurationToFrames(dwDurationMs)),
      m_nRandom(nSeed * 0x9E3779B97F4A7C15ULL | 1),
      m_dLeak(std::exp(-2.0 * std::numbers::pi * kCornerHz / kSampleRate)),
      m_dScale(0.0),
      m_dSum(0.0),
      m_dLastSum(0.0)
{
    // White draws in [-1, 1) have a variance of 1/3; the leaky integrator's output that of
    // 1/3 / (1 - leak^2) (the correction hardly changes it: its gain is 1 where the power is).
    const double dRms = std::sqrt(1.0 / 3.0 / (1.0 - m_dLeak * m_dLeak));
    m_dScale = kRmsOfFullScale * kFullScale / dRms;
}

std::int32_t LBrownNoiseSource::GetLength()
{
    return m_nDurationSamples > 0 ? m_nDurationSamples : m_nSampleRate * 60;
}

void LBrownNoiseSource::Render(std::int32_t* pOut, std::int32_t nFrames)
{
    if (nFrames <= 0)
        return;
    if (m_nDurationSamples > 0)  // wraps rather than overflows after 2^31 frames past the end
        m_nPosition = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nPosition) + static_cast<std::uint32_t>(nFrames));
    std::uint64_t x = m_nRandom;
    double dSum = m_dSum;
    double dLast = m_dLastSum;
    const double dGain = m_dScale / (1.0 + kTilt);
    for (std::int32_t i = 0; i < nFrames; ++i) {
        dSum = m_dLeak * dSum + NextWhite(x);
        // |dSum| <= 1 / (1 - leak), about 1400: far inside the 32-bit range once scaled.
        pOut[i] = static_cast<std::int32_t>((dSum + kTilt * dLast) * dGain);
        dLast = dSum;
    }
    m_nRandom = x;
    m_dSum = dSum;
    m_dLastSum = dLast;
}
