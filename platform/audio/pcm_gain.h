// LPcmGain: multiplies interleaved 16-bit samples by a gain, moving to a new gain along a short
// linear ramp so that a change makes no click; at unity with no ramp running the samples are left
// untouched. One thread at a time: a device under its lock, or a render.
#pragma once

#include <cstdint>

// Gains are unsigned Q8.24, at most unity: kPcmGainUnity (1 << 24) is x1, 0 is silence.
inline constexpr int kPcmGainShift = 24;
inline constexpr std::uint32_t kPcmGainUnity = 1u << kPcmGainShift;

class LPcmGain {
public:
    // The ramp's length at nRate frames a second: 10 ms (nRate / 100 frames, at least 1).
    static std::int32_t RampFrames(std::int32_t nRate);
    // x times the Q8.24 gain nGain (at most unity), rounded to nearest, halves upward.
    static std::int32_t Scale(std::int32_t x, std::uint32_t nGain);

    // Stands at nGain (clamped to unity) at once, with no ramp; later changes ramp over
    // nRampFrames frames.
    void Reset(std::uint32_t nGain, std::int32_t nRampFrames);
    // The gain to move to (clamped to unity): a value other than the current target starts a ramp
    // from the gain the last frame had.
    void SetTarget(std::uint32_t nGain);

    // Applies the gain to nFrames frames of nChannels interleaved samples, in place: frame k of a
    // ramp (1 to its length) gets from + (to - from) x k / length.
    void Apply(std::int16_t* pSamples, std::int32_t nFrames, int nChannels);

    // The gain the last frame got, and the one ramped to; Q8.24.
    std::uint32_t Gain() const { return m_nGain; }
    std::uint32_t Target() const { return m_nTarget; }
    bool IsRamping() const { return m_nRampDone < m_nRampFrames; }

private:
    std::uint32_t m_nTarget = kPcmGainUnity;  // Q8.24
    std::uint32_t m_nGain = kPcmGainUnity;    // Q8.24, what the last frame got
    std::uint32_t m_nFrom = kPcmGainUnity;    // Q8.24, where the running ramp started
    std::int32_t m_nRampFrames = 1;
    std::int32_t m_nRampDone = 1;             // frames of the ramp done; m_nRampFrames: none runs
};
