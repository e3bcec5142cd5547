// LLevelStage: multiplies internal samples by the output level's gain, moving to a new level
// along a short linear ramp so that a change makes no click. At 0 dB with no ramp running it
// leaves the samples untouched. One thread at a time: the player's worker, or a render.
#pragma once

#include <cstdint>

#include "output/output_level.h"

class LLevelStage {
public:
    // The ramp's length at nRate frames a second: 10 ms (nRate / 100 frames, at least 1).
    static std::int32_t RampFrames(std::int32_t nRate);

    // Stands at the gain of nHalfDb at once, with no ramp; later changes ramp over nRampFrames.
    void Reset(int nHalfDb, std::int32_t nRampFrames);

    // Applies the level to nFrames frames of nChannels interleaved internal samples, in place.
    // A level other than the last one given starts a ramp from the gain the last frame had:
    // frame k of the ramp (1 to RampFrames) gets from + (to - from) x k / RampFrames.
    void Apply(std::int32_t* pSamples, std::int32_t nFrames, int nChannels, int nHalfDb);

    // The gain the last frame got, Q8.24.
    std::uint32_t Gain() const { return m_nGain; }
    bool IsRamping() const { return m_nRampDone < m_nRampFrames; }

private:
    int m_nLevel = kOutputLevelMax;             // half-decibels, the level ramped to
    std::uint32_t m_nGain = kOutputGainUnity;   // Q8.24
    std::uint32_t m_nFrom = kOutputGainUnity;   // Q8.24, where the running ramp started
    std::int32_t m_nRampFrames = 1;
    std::int32_t m_nRampDone = 1;               // frames of the ramp done; m_nRampFrames: none runs
};
