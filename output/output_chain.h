// LOutputChain: turns a source into the 16-bit PCM the device plays and a render writes: the
// peak limiter when the source declares a peak above full scale, then the level stage, then the
// conversion. Both the player and the render command use it, so what is heard and what is
// written are the same samples. Built and released on one thread (the player's user-interface
// thread, or the render's); Render then runs on one thread at a time (the player's worker under
// the player's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "output/level_stage.h"
#include "synth/sound_source.h"

class LOutputChain {
public:
    // Frames per block at nRate frames a second: a tenth of a second, 20 to 8192.
    static std::int32_t BlockFrames(std::int32_t nRate);

    LOutputChain() = default;
    LOutputChain(const LOutputChain&) = delete;
    LOutputChain& operator=(const LOutputChain&) = delete;

    // Builds the chain over source, standing at level nHalfDb (no ramp to it). False, with the
    // chain released, when the source or its limiter is invalid or memory runs out.
    bool Build(const LSourceRef& source, int nHalfDb);
    // Lets go of the source and the block buffer.
    void Release();
    bool IsBuilt() const { return m_pMix != nullptr; }

    // The source the chain renders: the limiter over the source when one was needed; the silent
    // source while the chain is released.
    const LSourceRef& Source() const { return m_source; }
    int Channels() const { return m_source->m_bChannels; }
    std::int32_t SampleRate() const { return m_source->m_nSampleRate; }
    std::int32_t BlockFrames() const { return m_nBlockFrames; }
    // Frames a timed sound has left (its length less the position of the next frame), 0 to the
    // longest duration.
    std::int32_t RemainingFrames() const;

    // The level later blocks are rendered at, in half-decibels: a change ramps over about 10 ms
    // from the next frame rendered.
    void SetLevel(int nHalfDb) { m_nLevel = nHalfDb; }
    int Level() const { return m_nLevel; }

    // The next nFrames frames as interleaved 16-bit samples (nFrames x channels); nothing while
    // the chain is released. Rendered in blocks of BlockFrames().
    void Render(std::int16_t* pOut, std::int32_t nFrames);

    // Renders nFrames frames a block at a time, giving each to sink(samples, frames); stops and
    // returns false as soon as the sink does.
    bool RenderTo(std::int64_t nFrames, const std::function<bool(const std::int16_t*, std::int32_t)>& sink);

private:
    LSourceRef m_source;
    LLevelStage m_level;
    std::unique_ptr<std::int32_t[]> m_pMix;  // one block of internal samples
    std::int32_t m_nBlockFrames = 0;
    int m_nLevel = kOutputLevelMax;  // half-decibels
};
