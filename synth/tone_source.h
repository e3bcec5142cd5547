// The tone bank: up to 16 table-lookup oscillators per channel for the periodic waveforms (sine,
// square, triangular, saw tooth, impulse), constant or swept, mono or stereo. Built and released
// on the user-interface thread; Render, GetPosition and GetLength run on the player's worker
// thread (or any one thread at a time). Render is integer-only and allocates nothing.
#pragma once

#include <cstdint>

#include "model/tone_definition.h"
#include "synth/sound_source.h"

inline constexpr int WAVETABLE_SIZE = 32768;         // entries per cycle; indexed by phase >> 17
inline constexpr int SWEEP_UPDATE_INTERVAL = 32;     // frames between sweep updates
inline constexpr double kPhaseIncPerHz = 97391.54866213152;  // 2^32 / 44100
inline constexpr std::int32_t kImpulseHeight = 185364;       // internal units, gain never applied

// One oscillator of one channel. A full phase cycle is 2^32.
struct ToneOscillator {
    bool bImpulse;           // produces an impulse on each phase wrap instead of reading the table
    DWORD dwStartInc;        // phase increment per frame at the start frequency
    DWORD dwInc;             // phase increment per frame now in use
    double dDelta;           // increment at the end frequency minus dwStartInc (may be negative)
    DWORD dwPhase;           // phase accumulator
    std::int32_t nGain;      // Q24 gain applied to table samples
};

class LToneSource final : public LSoundSource {
public:
    // Copies what it needs from def; keeps no reference to it. When memory for the tables cannot
    // be had the source is marked SRC_INVALID (and renders silence if asked anyway).
    explicit LToneSource(const ToneDefinition& def);
    ~LToneSource() override;

    void Render(std::int32_t* pOut, std::int32_t nFrames) override;
    std::int32_t GetPosition() override { return m_nPosition; }
    // The frame count of a timed sound; 2646000 (a minute) for a continuous one.
    std::int32_t GetLength() override;
    void Seek(std::int32_t /*nPosition*/) override {}

    std::int32_t* m_pWaveTable;      // WAVETABLE_SIZE entries, internal units; one cycle
    std::int32_t m_nPosition;        // frames rendered so far; stays 0 without a duration
    std::int32_t m_nDurationSamples; // frames; 0 means continuous
    ToneOscillator m_aLeft[MAX_TONES];
    ToneOscillator m_aRight[MAX_TONES];  // used only in stereo
    std::int32_t m_nSweepCountdown;  // frames to the next sweep update; -1 without a sweep
    bool m_bLogSweep;
    std::int32_t m_nToneCount;       // oscillators per bank, never more than MAX_TONES
    bool m_bStereo;

private:
    void RenderBank(ToneOscillator* pBank, const std::int32_t* const* ppTables, std::int32_t* pSum, int nFrames);
    void UpdateSweep(std::int32_t nFrameIndex);

    // Per oscillator, the table it reads: m_pWaveTable already multiplied by the oscillator's
    // gain (MulQ24 per entry), shared by all oscillators of equal gain. Reading a pre-scaled
    // table gives the very same samples as scaling each read, at a fraction of the cost.
    const std::int32_t* m_apLeftTable[MAX_TONES];
    const std::int32_t* m_apRightTable[MAX_TONES];
    std::int32_t* m_apScaledTables[MAX_TONES];  // owned, one per distinct non-unity gain
    int m_nScaledTables;
};
