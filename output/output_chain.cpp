#include "output/output_chain.h"

#include <algorithm>
#include <new>
#include <vector>

#include "output/limiter_factory.h"
#include "output/pcm_conversion.h"
#include "synth/sample_math.h"

std::int32_t LOutputChain::BlockFrames(std::int32_t nRate)
{
    return std::clamp<std::int32_t>(nRate / 10, 20, 8192);
}

bool LOutputChain::Build(const LSourceRef& source, int nHalfDb, ChannelRouting eRouting)
{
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
    m_pMix.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(m_nBlockFrames) * m_source->m_bChannels]);
    if (m_pMix == nullptr) {
        Release();
        return false;
    }
    m_eRouting = eRouting;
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
        m_source->Render(m_pMix.get(), n);
        if (m_eRouting == CR_BOTH) {
            ConvertToPcm16(m_pMix.get(), pOut, n * nSourceChannels);
        } else {
            ConvertToPcm16(m_pMix.get(), m_pPcm.get(), n * nSourceChannels);
            RouteChannels(m_pPcm.get(), nSourceChannels, pOut, n, m_eRouting);
        }
        m_level.Apply(pOut, n, nChannels);
        pOut += static_cast<std::ptrdiff_t>(n) * nChannels;
        nFrames -= n;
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
