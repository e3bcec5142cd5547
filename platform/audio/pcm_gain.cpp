/*
 * Multiplies interleaved 16-bit samples in place by a Q8.24 gain. A new target is reached along a
 * linear ramp that Apply advances one frame at a time, and the ramp's progress is kept between
 * calls. Reset stands at a gain with no ramp; SetTarget starts a ramp from the gain the last frame
 * got.
 */
#include "platform/audio/pcm_gain.h"

#include <algorithm>
#include <cstring>

std::int32_t LPcmGain::RampFrames(std::int32_t nRate)
{
    // For example, 44100 gives 441 frames, and any rate under 200 gives 1.
    return std::max<std::int32_t>(1, nRate / 100);
}

std::int32_t LPcmGain::Scale(std::int32_t x, std::uint32_t nGain)
{
    // The product fits 64 bits for every 32-bit x and a gain of at most unity.
    const std::int64_t nProduct = static_cast<std::int64_t>(x) * nGain + (std::int64_t{1} << (kPcmGainShift - 1));
    // Adding half of 2^24 before the shift rounds the result: x = 3 at half gain gives (3 + 1) x
    // 2^23 >> 24 = 2, and x = -3 gives -1.
    return static_cast<std::int32_t>(nProduct >> kPcmGainShift);
}

void LPcmGain::Reset(std::uint32_t nGain, std::int32_t nRampFrames)
{
    m_nTarget = m_nGain = m_nFrom = std::min(nGain, kPcmGainUnity);
    // A done count equal to the length means no ramp runs.
    m_nRampFrames = m_nRampDone = std::max<std::int32_t>(1, nRampFrames);
}

void LPcmGain::SetTarget(std::uint32_t nGain)
{
    nGain = std::min(nGain, kPcmGainUnity);
    if (nGain == m_nTarget)
        return;
    m_nTarget = nGain;
    // Starting from the current gain lets a turn in the middle of a ramp go on with no jump.
    m_nFrom = m_nGain;
    m_nRampDone = 0;
}

void LPcmGain::Apply(std::int16_t* pSamples, std::int32_t nFrames, int nChannels)
{
    std::int32_t f = 0;
    for (; f < nFrames && IsRamping(); ++f) {
        ++m_nRampDone;
        // From unity to 0 over 441 frames, frame 100 gets 16777216 - 16777216 x 100 / 441 =
        // 12972859. Frame 441 gets the target exactly.
        const std::int64_t nStep = (static_cast<std::int64_t>(m_nTarget) - m_nFrom) * m_nRampDone / m_nRampFrames;
        m_nGain = static_cast<std::uint32_t>(m_nFrom + nStep);
        for (int c = 0; c < nChannels; ++c) {
            std::int16_t& x = pSamples[f * nChannels + c];
            x = static_cast<std::int16_t>(Scale(x, m_nGain));
        }
    }
    // Frames left after the ramp all get the target.
    if (f == nFrames || m_nTarget == kPcmGainUnity)
        return;  // at unity the samples stay bit for bit as they came
    std::int16_t* pRest = pSamples + static_cast<std::ptrdiff_t>(f) * nChannels;
    const std::int32_t nRest = (nFrames - f) * nChannels;
    if (m_nTarget == 0) {
        std::memset(pRest, 0, static_cast<std::size_t>(nRest) * sizeof(std::int16_t));
        return;
    }
    for (std::int32_t i = 0; i < nRest; ++i)
        pRest[i] = static_cast<std::int16_t>(Scale(pRest[i], m_nTarget));
}
