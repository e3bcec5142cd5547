// LOutputChain: turns a source into the 16-bit PCM the device plays and a render writes: the
// peak limiter when the source declares a peak above full scale, then the conversion, then the
// output level (the gain stage the wave-out device applies as it plays: the player builds its
// chain at 0 dB and gives the level to the device, a render gives it here). Both the player and
// the render command use it, so what is heard and what is written are the same samples. Built and released on one thread (the player's user-interface
// thread, or the render's); Render then runs on one thread at a time (the player's worker under
// the player's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "output/channel_routing.h"
#include "output/output_level.h"
#include "platform/audio/pcm_gain.h"
#include "synth/sound_source.h"

class LOutputChain {
public:
    // Frames per block at nRate frames a second: a tenth of a second, 20 to 8192.
    static std::int32_t BlockFrames(std::int32_t nRate);

    LOutputChain() = default;
    LOutputChain(const LOutputChain&) = delete;
    LOutputChain& operator=(const LOutputChain&) = delete;

    // Builds the chain over source, at the output level nHalfDb (half-decibels), its channels
    // routed by eRouting, faded in over its first nFadeFrames frames and out over the last ones
    // of a timed sound (see EndAfter) along a raised cosine. False, with the chain released,
    // when the source or its limiter is invalid or memory runs out.
    bool Build(const LSourceRef& source, int nHalfDb, ChannelRouting eRouting = CR_BOTH, std::int32_t nFadeFrames = 0);
    // The sound ends after nFrames frames from the start (a render's length), not only at a timed
    // source's own end: the fade-out ends there. Before the first Render.
    void EndAfter(std::int64_t nFrames) { m_nEnd = nFrames; }
    // The gain of frame nIndex (0 the first) of a fade-in of nFadeFrames frames: 0.5 - 0.5 x
    // cos(pi x nIndex / nFadeFrames), from 0 up towards 1; a fade-out is the same backwards from
    // the last frame (gain 0).
    static double FadeGain(std::int64_t nIndex, std::int32_t nFadeFrames);
    // Lets go of the source and the block buffer.
    void Release();
    bool IsBuilt() const { return m_pMix != nullptr; }

    // The source the chain renders: the limiter over the source when one was needed; the silent
    // source while the chain is released.
    const LSourceRef& Source() const { return m_source; }
    // Channels of the samples Render gives: the source's, or two when they are routed.
    int Channels() const { return RoutedChannels(m_source->m_bChannels, m_eRouting); }
    std::int32_t SampleRate() const { return m_source->m_nSampleRate; }
    std::int32_t BlockFrames() const { return m_nBlockFrames; }
    // Frames a timed sound has left (its length less the position of the next frame), 0 to the
    // longest duration.
    std::int32_t RemainingFrames() const;

    // The next nFrames frames as interleaved 16-bit samples (nFrames x channels); nothing while
    // the chain is released. Rendered in blocks of BlockFrames().
    void Render(std::int16_t* pOut, std::int32_t nFrames);

    // Renders nFrames frames a block at a time, giving each to sink(samples, frames); stops and
    // returns false as soon as the sink does.
    bool RenderTo(std::int64_t nFrames, const std::function<bool(const std::int16_t*, std::int32_t)>& sink);

private:
    LSourceRef m_source;
    LPcmGain m_level;
    std::unique_ptr<std::int32_t[]> m_pMix;  // one block of internal samples
    std::unique_ptr<std::int16_t[]> m_pPcm;  // one block of the source's 16-bit samples, when routed
    std::int32_t m_nBlockFrames = 0;
    ChannelRouting m_eRouting = CR_BOTH;
    std::int32_t m_nFadeFrames = 0;  // frames of each fade; 0: none
    std::int64_t m_nRendered = 0;    // frames rendered since Build
    std::int64_t m_nEnd = -1;        // EndAfter's frame count; -1: the source's own end only

    // Scales the internal samples of a block of nFrames frames that starts nRendered frames in,
    // with nLeft frames of a timed sound left before its first frame.
    void ApplyFades(std::int32_t* pMix, std::int32_t nFrames, int nChannels, std::int64_t nLeft) const;
};
