#include "output/level_stage.h"

#include <algorithm>
#include <cstring>

namespace {

// x times a Q8.24 gain of at most 1, rounded to nearest (halves upward); the product fits 64
// bits for every 32-bit x.
inline std::int32_t Scale(std::int32_t x, std::uint32_t nGain)
{
    const std::int64_t nProduct = static_cast<std::int64_t>(x) * nGain + (std::int64_t{1} << (kOutputGainShift - 1));
    return static_cast<std::int32_t>(nProduct >> kOutputGainShift);
}

} // namespace

std::int32_t LLevelStage::RampFrames(std::int32_t nRate)
{
    return std::max<std::int32_t>(1, nRate / 100);
}

void LLevelStage::Reset(int nHalfDb, std::int32_t nRampFrames)
{
    m_nLevel = ClampOutputLevel(nHalfDb);
    m_nGain = m_nFrom = OutputLevelGain(m_nLevel);
    m_nRampFrames = m_nRampDone = std::max<std::int32_t>(1, nRampFrames);
}

void LLevelStage::Apply(std::int32_t* pSamples, std::int32_t nFrames, int nChannels, int nHalfDb)
{
    const int nLevel = ClampOutputLevel(nHalfDb);
    if (nLevel != m_nLevel) {
        m_nLevel = nLevel;
        m_nFrom = m_nGain;
        m_nRampDone = 0;
    }
    const std::uint32_t nTarget = OutputLevelGain(m_nLevel);
    std::int32_t f = 0;
    for (; f < nFrames && IsRamping(); ++f) {
        ++m_nRampDone;
        const std::int64_t nStep = (static_cast<std::int64_t>(nTarget) - m_nFrom) * m_nRampDone / m_nRampFrames;
        m_nGain = static_cast<std::uint32_t>(m_nFrom + nStep);
        for (int c = 0; c < nChannels; ++c)
            pSamples[f * nChannels + c] = Scale(pSamples[f * nChannels + c], m_nGain);
    }
    if (f == nFrames || nTarget == kOutputGainUnity)
        return;  // at 0 dB the stage is bypassed: the samples stay bit for bit as they came
    std::int32_t* pRest = pSamples + static_cast<std::ptrdiff_t>(f) * nChannels;
    const std::int32_t nRest = (nFrames - f) * nChannels;
    if (nTarget == 0) {
        std::memset(pRest, 0, static_cast<std::size_t>(nRest) * sizeof(std::int32_t));
        return;
    }
    for (std::int32_t i = 0; i < nRest; ++i)
        pRest[i] = Scale(pRest[i], nTarget);
}
