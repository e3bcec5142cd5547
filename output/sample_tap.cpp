#include "output/sample_tap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

// The ring works like a sequence lock. The writer first raises m_nClaimed past the frames it is
// about to overwrite, then stores the samples (release), then publishes m_nWritten. A reader takes
// m_nWritten (acquire), copies the samples (acquire), and then looks at m_nClaimed: a sample the
// reader saw overwritten was stored after its claim, so the reader sees that claim too. Any frame
// it copied that lies more than a ring's length behind the claim may have been overwritten while
// it was copied, and is dropped. Every sample is an atomic, so nothing is a data race; on x86 the
// release stores and acquire loads are plain moves.

namespace {

constexpr std::uint32_t kPositionMask = 0x7FFFFFFFu;        // positions wrap to 0 at 2^31
constexpr std::uint32_t kHalfPositions = 0x40000000u;        // further than this ahead reads as behind
constexpr std::int32_t kMaxCapacity = 1 << 24;                // frames

} // namespace

bool LSampleTap::Reset(int nChannels, std::int32_t nMinFrames, std::int32_t nStartPosition)
{
    const std::int32_t nCapacity = static_cast<std::int32_t>(
        std::bit_ceil(static_cast<std::uint32_t>(std::clamp<std::int32_t>(nMinFrames, 1, kMaxCapacity))));
    const std::int32_t nSamples = nCapacity * nChannels;
    m_nClaimed.store(0, std::memory_order_relaxed);
    m_nWritten.store(0, std::memory_order_relaxed);
    m_nStart = static_cast<std::uint32_t>(nStartPosition) & kPositionMask;
    if (nChannels < 1 || nChannels > 2) {
        Release();
        return false;
    }
    if (nSamples > m_nAllocated) {
        Release();
        m_pRing.reset(new (std::nothrow) std::atomic<std::int16_t>[static_cast<std::size_t>(nSamples)]);
        if (m_pRing == nullptr)
            return false;
        m_nAllocated = nSamples;
    }
    m_nCapacity = nCapacity;
    m_nChannels = nChannels;
    return true;
}

void LSampleTap::Release()
{
    m_pRing.reset();
    m_nAllocated = 0;
    m_nCapacity = 0;
    m_nChannels = 0;
}

void LSampleTap::Write(const std::int16_t* pFrames, std::int32_t nFrames)
{
    if (m_nChannels == 0 || nFrames <= 0)
        return;
    const std::uint64_t nFirst = m_nWritten.load(std::memory_order_relaxed);  // only this thread writes it
    const std::uint64_t nEnd = nFirst + static_cast<std::uint64_t>(nFrames);
    m_nClaimed.store(nEnd, std::memory_order_relaxed);
    // Frames older than a ring's length before the end would be overwritten within this call.
    const std::int32_t nSkip = std::max<std::int32_t>(0, nFrames - m_nCapacity);
    const std::uint32_t nMask = static_cast<std::uint32_t>(m_nCapacity) - 1;
    for (std::int32_t f = nSkip; f < nFrames; ++f) {
        const std::size_t nAt = ((nFirst + static_cast<std::uint64_t>(f)) & nMask) * static_cast<std::size_t>(m_nChannels);
        const std::int16_t* pFrame = pFrames + static_cast<std::ptrdiff_t>(f) * m_nChannels;
        for (int c = 0; c < m_nChannels; ++c)
            m_pRing[nAt + static_cast<std::size_t>(c)].store(pFrame[c], std::memory_order_release);
    }
    m_nWritten.store(nEnd, std::memory_order_release);
}

std::int32_t LSampleTap::WrittenEnd() const
{
    return static_cast<std::int32_t>((m_nStart + static_cast<std::uint32_t>(m_nWritten.load(std::memory_order_acquire)))
                                     & kPositionMask);
}

std::int64_t LSampleTap::Available(std::uint64_t* pFirst, std::int32_t nFrames, std::int32_t nEndPosition) const
{
    if (m_nChannels == 0 || nFrames <= 0)
        return 0;
    const std::uint64_t nWritten = m_nWritten.load(std::memory_order_acquire);
    // How far nEndPosition lies behind the written end, modulo the positions' wrap.
    const std::uint32_t nBehind =
        (m_nStart + static_cast<std::uint32_t>(nWritten) - static_cast<std::uint32_t>(nEndPosition)) & kPositionMask;
    std::int64_t nEnd;  // nEndPosition as a count of frames written since Reset
    if (nBehind >= kHalfPositions)
        nEnd = static_cast<std::int64_t>(nWritten) + (kPositionMask + 1 - nBehind);
    else
        nEnd = static_cast<std::int64_t>(nWritten) - nBehind;
    const std::int64_t nClaimed = static_cast<std::int64_t>(m_nClaimed.load(std::memory_order_relaxed));
    const std::int64_t nOldest = std::max<std::int64_t>(0, nClaimed - m_nCapacity);
    const std::int64_t nFirst = std::max(nEnd - nFrames, nOldest);
    const std::int64_t nLast = std::min(nEnd, static_cast<std::int64_t>(nWritten));
    if (nFirst >= nLast)
        return 0;
    *pFirst = static_cast<std::uint64_t>(nFirst);
    return nLast - nFirst;
}

std::int64_t LSampleTap::TornLead(std::uint64_t nFirst, std::int64_t nCount) const
{
    const std::uint64_t nClaimed = m_nClaimed.load(std::memory_order_relaxed);
    const std::uint64_t nCapacity = static_cast<std::uint64_t>(m_nCapacity);
    if (nClaimed <= nCapacity + nFirst)
        return 0;
    return std::min<std::int64_t>(nCount, static_cast<std::int64_t>(nClaimed - nCapacity - nFirst));
}

template <class Visit>
std::int64_t LSampleTap::Walk(std::uint64_t nFirst, std::int64_t nCount, Visit visit) const
{
    const std::uint64_t nMask = static_cast<std::uint64_t>(m_nCapacity) - 1;
    const auto nChannels = static_cast<std::size_t>(m_nChannels);
    for (std::int64_t f = 0; f < nCount; ++f) {
        const std::size_t nAt = ((nFirst + static_cast<std::uint64_t>(f)) & nMask) * nChannels;
        for (std::size_t c = 0; c < nChannels; ++c)
            visit(static_cast<std::size_t>(f) * nChannels + c, m_pRing[nAt + c].load(std::memory_order_acquire));
    }
    return TornLead(nFirst, nCount);
}

std::int32_t LSampleTap::ReadFrames(std::int16_t* pDest, std::int32_t nFrames, std::int32_t nEndPosition) const
{
    std::uint64_t nFirst = 0;
    const std::int64_t nCount = Available(&nFirst, nFrames, nEndPosition);
    if (nCount == 0)
        return 0;
    const auto nChannels = static_cast<std::size_t>(m_nChannels);
    const std::int64_t nTorn = Walk(nFirst, nCount, [pDest](std::size_t i, std::int16_t x) { pDest[i] = x; });
    if (nTorn > 0)
        std::memmove(pDest, pDest + nTorn * m_nChannels,
                     static_cast<std::size_t>(nCount - nTorn) * nChannels * sizeof(std::int16_t));
    const std::uint32_t nGain = m_nGain.load(std::memory_order_relaxed);
    if (nGain != kPcmGainUnity) {
        const std::size_t nSamples = static_cast<std::size_t>(nCount - nTorn) * nChannels;
        for (std::size_t i = 0; i < nSamples; ++i)
            pDest[i] = static_cast<std::int16_t>(LPcmGain::Scale(pDest[i], nGain));
    }
    return static_cast<std::int32_t>(nCount - nTorn);
}

std::int32_t LSampleTap::ReadPeak(int* pPeak, std::int32_t nFrames, std::int32_t nEndPosition) const
{
    *pPeak = 0;
    std::uint64_t nFirst = 0;
    const std::int64_t nCount = Available(&nFirst, nFrames, nEndPosition);
    if (nCount == 0)
        return 0;
    int nPeak = 0;
    const std::int64_t nTorn = Walk(nFirst, nCount, [&nPeak](std::size_t, std::int16_t x) {
        nPeak = std::max(nPeak, x < 0 ? -x : static_cast<int>(x));
    });
    if (nTorn > 0)
        return 0;  // some were overwritten while it looked: which ones made the peak is unknown
    *pPeak = LPcmGain::Scale(nPeak, m_nGain.load(std::memory_order_relaxed));
    return static_cast<std::int32_t>(nCount);
}
