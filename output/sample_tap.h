// LSampleTap: a fixed ring of the most recent output frames (16-bit, interleaved, as sent to the
// device), for views of what is heard: readers get them at the gain the device plays them at. The
// player's worker writes it with neither lock nor allocation; the user-interface thread reads it.
// Reset and Release belong to the user-interface thread while no worker writes; SetGain, any.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/pcm_gain.h"

class LSampleTap {
public:
    LSampleTap() = default;
    LSampleTap(const LSampleTap&) = delete;
    LSampleTap& operator=(const LSampleTap&) = delete;

    // Makes the ring hold at least nMinFrames frames of nChannels channels (keeping the memory it
    // has when that is enough) and empties it; the next frame written is at play position
    // nStartPosition. False when memory runs out: the tap then has no channels and gives nothing.
    bool Reset(int nChannels, std::int32_t nMinFrames, std::int32_t nStartPosition);
    // Gives the memory back; the tap then has no channels.
    void Release();

    // The worker: appends nFrames frames (nFrames x Channels() samples), the frames that follow
    // the last ones written. Never blocks, never allocates; nothing when the tap has no channels.
    void Write(const std::int16_t* pFrames, std::int32_t nFrames);

    // The gain (Q8.24, at most kPcmGainUnity) the device gives what was written: the readers below
    // scale by it (the ramp of a change is not followed: within 10 ms it makes no difference).
    void SetGain(std::uint32_t nGain) { m_nGain.store(nGain, std::memory_order_relaxed); }

    // Channels per frame: 1 or 2, or 0 while the tap holds nothing.
    int Channels() const { return m_nChannels; }
    // Frames the ring holds at most.
    std::int32_t Capacity() const { return m_nCapacity; }
    // The play position after the last frame written (frames since the source's start, wrapping
    // to 0 at 2^31 as the player's positions do).
    std::int32_t WrittenEnd() const;

    // Copies to pDest (nFrames x Channels() samples of room) the frames of the nFrames that end at
    // play position nEndPosition which the ring holds, in order from the start of pDest, and
    // returns how many it gave: fewer when the newest are not written yet or the oldest were
    // already overwritten (also while this call copied: a torn copy is never returned), 0 when
    // none are there.
    std::int32_t ReadFrames(std::int16_t* pDest, std::int32_t nFrames, std::int32_t nEndPosition) const;

    // The largest magnitude (0 to 32768, every channel) among the frames ReadFrames would give
    // for the same nFrames and nEndPosition, in *pPeak; returns how many frames it looked at
    // (0, with *pPeak 0, when none are there or some were overwritten while it looked).
    std::int32_t ReadPeak(int* pPeak, std::int32_t nFrames, std::int32_t nEndPosition) const;

private:
    // The frames [*pFirst, *pFirst + return) the ring holds of the nFrames ending at nEndPosition,
    // as counts of frames written since Reset.
    std::int64_t Available(std::uint64_t* pFirst, std::int32_t nFrames, std::int32_t nEndPosition) const;
    // Of frames [nFirst, nFirst + nCount) just read, how many at the start may have been
    // overwritten while they were read.
    std::int64_t TornLead(std::uint64_t nFirst, std::int64_t nCount) const;
    // Reads frames [nFirst, nFirst + nCount) from the ring, giving visit(sample index from 0,
    // sample) for each sample in order; returns TornLead of them.
    template <class Visit>
    std::int64_t Walk(std::uint64_t nFirst, std::int64_t nCount, Visit visit) const;

    std::unique_ptr<std::atomic<std::int16_t>[]> m_pRing;  // m_nCapacity x m_nChannels samples
    std::int32_t m_nAllocated = 0;   // samples m_pRing holds
    std::int32_t m_nCapacity = 0;    // frames, a power of two
    int m_nChannels = 0;
    std::uint32_t m_nStart = 0;      // play position of the first frame written since Reset
    std::atomic<std::uint64_t> m_nClaimed{0};  // frames written or being written since Reset
    std::atomic<std::uint64_t> m_nWritten{0};  // frames whose samples are all in the ring
    std::atomic<std::uint32_t> m_nGain{kPcmGainUnity};  // Q8.24, see SetGain
};
