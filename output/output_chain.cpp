/*
 * Wraps a source in a limiter and renders it into 16-bit PCM. Each block is rendered as internal
 * samples into m_pMix and faded when fades are set. It is then converted to 16 bits, through
 * m_pPcm when channels are routed, and scaled by the output level. m_nRendered counts frames since
 * Build; with m_nEnd it places each block on the fade curves, so EndAfter has to come before the
 * first Render. Release frees the buffers and puts back the silent source, which stops Render's
 * loop.
 */
#include "output/output_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <new>
#include <vector>

#include "output/limiter_factory.h"
#include "output/pcm_conversion.h"
#include "synth/sample_math.h"

std::int32_t LOutputChain::BlockFrames(std::int32_t nRate)
{
    // Example: 44100 gives 4410; 96000 gives 9600, capped to 8192; 100 gives 10, raised to 20.
    return std::clamp<std::int32_t>(nRate / 10, 20, 8192);
}

double LOutputChain::FadeGain(std::int64_t nIndex, std::int32_t nFadeFrames)
{
    if (nIndex >= nFadeFrames)
        return 1.0;
    if (nIndex < 0)
        return 0.0;  // past the end
    // Halfway through a fade of 4 frames, index 2 gives 0.5 - 0.5 x cos(pi / 2) = 0.5.
    return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(nIndex) / nFadeFrames);
}

bool LOutputChain::Build(const LSourceRef& source, int nHalfDb, ChannelRouting eRouting, std::int32_t nFadeFrames)
{
    // Released first, so every false return below leaves the chain released rather than half
    // built.
    Release();
    if (!source->IsValid())
        return false;
    LSoundSource* pWrapped = nullptr;
    LLimiterFactory(kFullScale).Wrap(&pWrapped, source);  // the source itself when it needs no limiter
    m_source.Assign(pWrapped);
    pWrapped->Release();  // m_source holds its own count now
    if (!m_source->IsValid()) {
        Release();
        return false;
    }
    m_nBlockFrames = BlockFrames(m_source->m_nSampleRate);
    // One block in the source's channel count; Render never asks the source for more than
    // m_nBlockFrames frames at once.
    m_pMix.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(m_nBlockFrames) * m_source->m_bChannels]);
    if (m_pMix == nullptr) {
        Release();
        return false;
    }
    m_eRouting = eRouting;
    // A negative fade length counts as no fade.
    m_nFadeFrames = std::max<std::int32_t>(nFadeFrames, 0);
    m_nRendered = 0;
    m_nEnd = -1;
    // Only routing needs the source's 16-bit samples apart from the output; CR_BOTH converts
    // straight into the caller's buffer.
    if (eRouting != CR_BOTH) {
        m_pPcm.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(m_nBlockFrames) * m_source->m_bChannels]);
        if (m_pPcm == nullptr) {
            Release();
            return false;
        }
    }
    m_level.Reset(OutputLevelGain(nHalfDb), LPcmGain::RampFrames(m_source->m_nSampleRate));
    return true;
}

void LOutputChain::Release()
{
    m_pMix.reset();
    m_pPcm.reset();
    m_eRouting = CR_BOTH;
    m_nFadeFrames = 0;
    m_source.ResetToSilence();
    m_nBlockFrames = 0;
}

std::int32_t LOutputChain::RemainingFrames() const
{
    const std::int64_t nLeft = static_cast<std::int64_t>(m_source->GetLength()) - m_source->GetPosition();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(nLeft, 0, kMaxDurationFrames));
}

void LOutputChain::Render(std::int16_t* pOut, std::int32_t nFrames)
{
    const int nSourceChannels = m_source->m_bChannels;
    const int nChannels = Channels();
    while (nFrames > 0 && IsBuilt()) {
        const std::int32_t n = std::min(nFrames, m_nBlockFrames);
        // Taken before this block's Render moves the position, so ApplyFades sees what was left at
        // the block's first frame.
        const std::int64_t nLeft = static_cast<std::int64_t>(m_source->GetLength()) - m_source->GetPosition();
        m_source->Render(m_pMix.get(), n);
        if (m_nFadeFrames > 0)
            ApplyFades(m_pMix.get(), n, nSourceChannels, nLeft);
        m_nRendered += n;
        if (m_eRouting == CR_BOTH) {
            ConvertToPcm16(m_pMix.get(), pOut, n * nSourceChannels);
        } else {
            ConvertToPcm16(m_pMix.get(), m_pPcm.get(), n * nSourceChannels);
            RouteChannels(m_pPcm.get(), nSourceChannels, pOut, n, m_eRouting);
        }
        // The level works on the 16-bit output, in the routed channel count.
        m_level.Apply(pOut, n, nChannels);
        pOut += static_cast<std::ptrdiff_t>(n) * nChannels;
        nFrames -= n;
    }
}

void LOutputChain::ApplyFades(std::int32_t* pMix, std::int32_t nFrames, int nChannels, std::int64_t nLeft) const
{
    // A continuous source's position stands still, so its nLeft (a minute and more) never comes
    // within a fade of its end: it fades out only at EndAfter's.
    const std::int64_t nSourceEnd = m_nRendered + nLeft;
    const std::int64_t nEnd = m_nEnd >= 0 ? std::min(m_nEnd, nSourceEnd) : nSourceEnd;
    // Example: with nFadeFrames 100 and nEnd 1000, a block of 256 frames at 500 passes both tests
    // (500 >= 100, 756 <= 900) and is left alone.
    if (m_nRendered >= m_nFadeFrames && m_nRendered + nFrames <= nEnd - m_nFadeFrames)
        return;  // neither fade reaches this block
    for (std::int32_t k = 0; k < nFrames; ++k) {
        const std::int64_t nIndex = m_nRendered + k;
        // The fade-out runs backwards from nEnd - 1, where its index is 0 and its gain 0; frames
        // at or past nEnd get a negative index and also gain 0.
        const double dGain = FadeGain(nIndex, m_nFadeFrames) * FadeGain(nEnd - 1 - nIndex, m_nFadeFrames);
        if (dGain == 1.0)
            continue;
        std::int32_t* pFrame = pMix + static_cast<std::ptrdiff_t>(k) * nChannels;
        for (int c = 0; c < nChannels; ++c)
            pFrame[c] = static_cast<std::int32_t>(std::lround(pFrame[c] * dGain));
    }
}

bool LOutputChain::RenderTo(std::int64_t nFrames, const std::function<bool(const std::int16_t*, std::int32_t)>& sink)
{
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(m_nBlockFrames) * Channels());
    while (nFrames > 0) {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(nFrames, m_nBlockFrames));
        Render(pcm.data(), n);
        if (!sink(pcm.data(), n))
            return false;
        nFrames -= n;
    }
    return true;
}
