/*
 * Builds the chain the player uses, wrapping a source whose declared peak exceeds full scale in a
 * limiter, then renders it in blocks of at most kBlockFrames frames, each made as internal samples
 * and converted to interleaved 16-bit PCM. RenderTo feeds those blocks to a sink through Render,
 * reusing the two block buffers sized in the constructor.
 */
#include "cli/pcm_renderer.h"

#include <algorithm>

#include "output/limiter_factory.h"
#include "output/pcm_conversion.h"
#include "synth/sample_math.h"

LPcmRenderer::LPcmRenderer(const LSourceRef& source) : m_chain(source)
{
    if (source->m_nPeak > kFullScale) {
        LSoundSource* pWrapped = nullptr;
        LLimiterFactory(kFullScale).Wrap(&pWrapped, source);
        m_chain.Assign(pWrapped);
        pWrapped->Release();  // m_chain holds its own count now
    }
    // One block for every channel; Render never asks for more than kBlockFrames frames at once, so
    // these buffers always suffice.
    m_internal.resize(static_cast<std::size_t>(kBlockFrames) * m_chain->m_bChannels);
    m_pcm.resize(m_internal.size());
}

std::int32_t LPcmRenderer::RemainingFrames() const
{
    const std::int64_t nLeft = static_cast<std::int64_t>(m_chain->GetLength()) - m_chain->GetPosition();
    // A position past the length gives 0, not a negative count.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(nLeft, 0, kMaxDurationFrames));
}

void LPcmRenderer::Render(std::int16_t* pOut, std::int32_t nFrames)
{
    const int nChannels = m_chain->m_bChannels;
    while (nFrames > 0) {
        const std::int32_t n = std::min(nFrames, kBlockFrames);
        m_chain->Render(m_internal.data(), n);
        ConvertToPcm16(m_internal.data(), pOut, n * nChannels);
        pOut += static_cast<std::ptrdiff_t>(n) * nChannels;
        nFrames -= n;
    }
}

bool LPcmRenderer::RenderTo(std::int64_t nFrames, const std::function<bool(const std::int16_t*, std::int32_t)>& sink)
{
    while (nFrames > 0) {
        // Taking the minimum before narrowing keeps a 64-bit count within int32.
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(nFrames, kBlockFrames));
        Render(m_pcm.data(), n);
        if (!sink(m_pcm.data(), n))
            return false;
        nFrames -= n;
    }
    return true;
}

bool IsTimedDefinition(const ToneDefinition& def)
{
    // A duration that rounds to no frames counts as continuous.
    return (def.wFlags & TDF_DURATION) != 0 && DurationToFrames(def.dwDurationMs) > 0;
}
