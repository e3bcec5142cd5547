// Brown noise: white noise through a leaky integrator, so that its level falls 6 dB per octave
// (within a fraction of a dB from 20 Hz to 20 kHz) and it never drifts away from zero: the
// integrator forgets with a corner at 5 Hz, below the audible range, and a first-order correction
// undoes the digital integrator's rise towards half the rate. Built and released on the
// user-interface thread; Render, GetPosition and GetLength run on the player's worker thread (one
// thread at a time). Render allocates nothing.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "synth/sound_source.h"

class LBrownNoiseSource final : public LSoundSource {
public:
    // dwDurationMs 0 gives a continuous sound. Seeded with SecondsSince1970.
    explicit LBrownNoiseSource(DWORD dwDurationMs);
    // The same with an explicit seed of the generator (tests, benchmarks).
    LBrownNoiseSource(DWORD dwDurationMs, std::uint64_t nSeed);

    void Render(std::int32_t* pOut, std::int32_t nFrames) override;
    std::int32_t GetPosition() override { return m_nPosition; }
    // The frame count of a timed sound; a minute's for a continuous one.
    std::int32_t GetLength() override;

    std::int32_t m_nPosition;         // frames produced; stays 0 without a duration
    std::int32_t m_nDurationSamples;  // frames; 0 means continuous

private:
    std::uint64_t m_nRandom;  // xorshift64* state, never 0
    double m_dLeak;           // the integrator's feedback, just below 1
    double m_dScale;          // internal units per unit of the corrected integrator's output
    double m_dSum;            // the integrator
    double m_dLastSum;        // its previous value, for the correction
};
