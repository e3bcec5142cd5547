// Decides whether a source needs the peak limiter before it is played, and builds the limiter.
// Used by the output chain as it is built, as a short-lived local object.
#pragma once

#include <cstdint>

#include "synth/sound_source.h"

class LLimiterFactory {
public:
    // nThreshold: the largest sample magnitude wanted at the output, internal units.
    explicit LLimiterFactory(std::int32_t nThreshold) : m_nThreshold(nThreshold) {}

    // Stores in *ppResult a new limiter over source when the source's declared peak exceeds the
    // threshold, otherwise the source itself. The stored source gets one more reference, which
    // the caller owns and must release. Returns ppResult.
    virtual LSoundSource** Wrap(LSoundSource** ppResult, const LSourceRef& source);

    std::int32_t m_nThreshold;
};
