// Renders a source to 16-bit PCM exactly as the player queues it on the device: wrapped in the
// peak limiter when its declared peak exceeds full scale, then converted sample by sample. Used
// by the render command and the benchmarks; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/tone_definition.h"
#include "synth/sound_source.h"

class LPcmRenderer {
public:
    // Frames per block handed to the sink: a tenth of a second, the player's buffer size.
    static constexpr std::int32_t kBlockFrames = 4410;

    // Holds source, wrapped as the player wraps it (LLimiterFactory with threshold 524272).
    explicit LPcmRenderer(const LSourceRef& source);

    const LSourceRef& Chain() const { return m_chain; }
    bool IsValid() const { return m_chain->IsValid(); }
    int Channels() const { return m_chain->m_bChannels; }
    std::int32_t SampleRate() const { return m_chain->m_nSampleRate; }
    // Frames a timed sound has left (its length less the position of the next frame output).
    std::int32_t RemainingFrames() const;

    // The next nFrames frames as interleaved 16-bit samples (nFrames x channels).
    void Render(std::int16_t* pOut, std::int32_t nFrames);

    // Renders nFrames frames in blocks of at most kBlockFrames, giving each to sink(samples,
    // frames). Stops and returns false as soon as the sink does.
    bool RenderTo(std::int64_t nFrames, const std::function<bool(const std::int16_t*, std::int32_t)>& sink);

private:
    LSourceRef m_chain;
    std::vector<std::int32_t> m_internal;  // one block of internal samples
    std::vector<std::int16_t> m_pcm;       // the same block as 16-bit PCM
};

// True when def describes a sound that ends by itself: a duration is set and gives at least one
// frame (0 ms plays until stopped).
bool IsTimedDefinition(const ToneDefinition& def);
