#include "output/limiter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "output/measure_peak.h"
#include "synth/cpu_features.h"
#include "synth/sample_math.h"

namespace {

// out = MulQ24(in, gain) frame by frame, the gain growing by nStep after each frame; returns the
// gain after the last frame. Mono and stereo have loops of their own, written so that the
// compiler vectorises them.
__attribute__((always_inline)) inline std::int32_t ScaleFramesBody(const std::int32_t* pSrc, std::int32_t* pDst,
                                                                   std::int32_t nFrames, int nChannels,
                                                                   std::int32_t nGain, std::int32_t nStep)
{
    if (nChannels == 1) {
        for (std::int32_t k = 0; k < nFrames; ++k)
            pDst[k] = MulQ24(pSrc[k], nGain + k * nStep);
    } else if (nChannels == 2) {
        for (std::int32_t k = 0; k < nFrames; ++k) {
            const std::int32_t nFrameGain = nGain + k * nStep;
            pDst[2 * k] = MulQ24(pSrc[2 * k], nFrameGain);
            pDst[2 * k + 1] = MulQ24(pSrc[2 * k + 1], nFrameGain);
        }
    } else {
        for (std::int32_t k = 0; k < nFrames; ++k) {
            for (int c = 0; c < nChannels; ++c)
                pDst[k * nChannels + c] = MulQ24(pSrc[k * nChannels + c], nGain + k * nStep);
        }
    }
    return nGain + nFrames * nStep;
}

VT_CPU_BUILDS(std::int32_t, ScaleFrames,
              (const std::int32_t* pSrc, std::int32_t* pDst, std::int32_t nFrames, int nChannels, std::int32_t nGain,
               std::int32_t nStep),
              (pSrc, pDst, nFrames, nChannels, nGain, nStep))

} // namespace

LLimiter::LLimiter(const LSourceRef& inner, std::int32_t nThreshold)
    : LFilterSource(inner),
      m_nBlockFrames(0),
      m_nReadIndex(0),
      m_pCurBlock(nullptr),
      m_pNextBlock(nullptr),
      m_pFarBlock(nullptr),
      m_nPrevGain(kUnityGain),
      m_nCurGain(kUnityGain),
      m_nNextGain(kUnityGain),
      m_nFarGain(kUnityGain),
      m_nGain(kUnityGain),
      m_nGainStep(0)
{
    // T x 512 must fit 32 bits in the block gain, hence the ceiling for very loud sources.
    m_nPeak = inner->m_nPeak < 0x400000 ? nThreshold : 0x3fffff;
    m_nBlockFrames = std::clamp(m_nSampleRate / 35, 20, 8192);
    const std::size_t nSamples = static_cast<std::size_t>(m_nBlockFrames) * m_bChannels;
    m_pCurBlock = new (std::nothrow) std::int32_t[nSamples];
    m_pNextBlock = new (std::nothrow) std::int32_t[nSamples];
    m_pFarBlock = new (std::nothrow) std::int32_t[nSamples];
    if (m_pCurBlock == nullptr || m_pNextBlock == nullptr || m_pFarBlock == nullptr) {
        m_bStatus |= SRC_INVALID;
        return;
    }
    Prime();
}

LLimiter::~LLimiter()
{
    delete[] m_pCurBlock;
    delete[] m_pNextBlock;
    delete[] m_pFarBlock;
}

std::int32_t LLimiter::BlockGain(std::int32_t nThreshold, std::int32_t nPeak)
{
    if (nThreshold >= nPeak)
        return kUnityGain;
    // The 32-bit formula, evaluated wide so that thresholds from 0x400000 and peaks near 2^31
    // cannot overflow; wherever the 32-bit form is defined the results agree.
    const std::int64_t nDivisor = (static_cast<std::int64_t>(nPeak) + 64) >> 6;
    const std::int64_t nQuotient = (static_cast<std::int64_t>(nThreshold) * 512) / nDivisor;
    return static_cast<std::int32_t>(nQuotient * 512);
}

std::int32_t LLimiter::MeasureBlockGain(const std::int32_t* pBlock) const
{
    return BlockGain(m_nPeak, MeasurePeak(pBlock, m_nBlockFrames * m_bChannels, 1));
}

void LLimiter::UpdateRamp()
{
    const std::int32_t nAverage = (m_nPrevGain + m_nCurGain + m_nNextGain + m_nFarGain) >> 2;
    const std::int32_t nTarget = std::min({nAverage, m_nCurGain, m_nNextGain});
    const std::int32_t nDiff = nTarget - m_nGain;
    // The remainder is applied at once, so that B steps land exactly on the target.
    m_nGainStep = nDiff / m_nBlockFrames;
    m_nGain += nDiff % m_nBlockFrames;
}

void LLimiter::Prime()
{
    m_pInner->Render(m_pCurBlock, m_nBlockFrames);
    m_nCurGain = MeasureBlockGain(m_pCurBlock);
    m_nPrevGain = m_nCurGain;
    m_pInner->Render(m_pNextBlock, m_nBlockFrames);
    m_nNextGain = MeasureBlockGain(m_pNextBlock);
    m_pInner->Render(m_pFarBlock, m_nBlockFrames);
    m_nFarGain = MeasureBlockGain(m_pFarBlock);
    m_nGain = m_nCurGain;
    UpdateRamp();
    m_nReadIndex = 0;
}

void LLimiter::Rotate()
{
    std::int32_t* const pDone = m_pCurBlock;
    m_pCurBlock = m_pNextBlock;
    m_pNextBlock = m_pFarBlock;
    m_pFarBlock = pDone;
    m_nPrevGain = m_nCurGain;
    m_nCurGain = m_nNextGain;
    m_nNextGain = m_nFarGain;
    m_pInner->Render(m_pFarBlock, m_nBlockFrames);
    m_nFarGain = MeasureBlockGain(m_pFarBlock);
    m_nReadIndex = 0;
    UpdateRamp();
}

void LLimiter::Render(std::int32_t* pOut, std::int32_t nFrames)
{
    if (nFrames <= 0)
        return;
    const int nChannels = m_bChannels;
    if (m_pCurBlock == nullptr || m_pNextBlock == nullptr || m_pFarBlock == nullptr) {
        std::memset(pOut, 0, static_cast<std::size_t>(nFrames) * nChannels * sizeof(std::int32_t));
        return;
    }
    std::int32_t i = 0;
    while (i < nFrames) {
        // A segment runs to the end of the current block or of the request, whichever is first.
        const std::int32_t nSegment = std::min(m_nBlockFrames - m_nReadIndex, nFrames - i);
        const std::int32_t* pSrc = m_pCurBlock + static_cast<std::ptrdiff_t>(m_nReadIndex) * nChannels;
        std::int32_t* pDst = pOut + static_cast<std::ptrdiff_t>(i) * nChannels;
        if (m_nGain >= kUnityGain && m_nGainStep == 0) {
            std::memcpy(pDst, pSrc, static_cast<std::size_t>(nSegment) * nChannels * sizeof(std::int32_t));
        } else {
            m_nGain = ScaleFrames(pSrc, pDst, nSegment, nChannels, m_nGain, m_nGainStep);
        }
        m_nReadIndex += nSegment;
        i += nSegment;
        // Rotating as soon as a block is used up, even at the end of a request, keeps the
        // wrapped source read ahead before Render returns.
        if (m_nReadIndex >= m_nBlockFrames)
            Rotate();
    }
}

std::int32_t LLimiter::GetPosition()
{
    // Wrapping arithmetic: the wrapped source's own count wraps past 2^31 - 1 frames.
    const std::uint32_t dwInner = static_cast<std::uint32_t>(m_pInner->GetPosition());
    return static_cast<std::int32_t>(dwInner - 3u * static_cast<std::uint32_t>(m_nBlockFrames)
                                     + static_cast<std::uint32_t>(m_nReadIndex));
}

void LLimiter::Seek(std::int32_t nPosition)
{
    m_pInner->Seek(nPosition);
    if (m_pCurBlock != nullptr && m_pNextBlock != nullptr && m_pFarBlock != nullptr)
        Prime();
}
