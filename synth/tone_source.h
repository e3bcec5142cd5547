// The tone bank: up to 16 table-lookup oscillators per channel for the periodic waveforms (sine,
// square, triangular, saw tooth, impulse), constant or swept, mono or stereo. Built and released
// on the user-interface thread; Render, GetPosition and GetLength run on the player's worker
// thread (or any one thread at a time). Render is integer-only and allocates nothing.
#pragma once

#include <cmath>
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
    // Exponential sweeps: the start increment before truncation, and ln(end / start); NaN when
    // either frequency is not a positive number, and the oscillator then sweeps linearly.
    double dStartIncExact;
    double dLogRatio;
};

// How far a linear or log sweep has gone from its start increment towards its end increment
// once dFraction of the sound has been played (frames played / frames of the sound): 0 at the
// start, 1 at the end, beyond that on along the same line (linear) or curve (log). An exponential
// sweep has no such shared curve (each tone's depends on its own ratio): it is given the fraction
// itself.
inline double SweepCurve(double dFraction, SweepKind eSweep)
{
    return eSweep == SWEEP_LOG ? (std::exp(dFraction) - 1.0) / 1.718281828459045 : dFraction;
}

// The frequency in Hz of the increment the bank gives an oscillator swept from dStartFreq to
// dEndFreq at a sweep update after dFraction of the sound, for showing what is heard. Any thread.
double SweptFrequency(double dStartFreq, double dEndFreq, SweepKind eSweep, double dFraction);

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
    SweepKind m_eSweep;
    std::int32_t m_nToneCount;       // oscillators per bank, never more than MAX_TONES
    bool m_bStereo;

private:
    // Adds one wavetable oscillator's output over a chunk of frames to pAcc, the frames falling
    // into runs of constant increment, the increment after run r < nUpdates being
    // pRunIncs[r x MAX_TONES].
    // Reads pTable scaled by the gain (vector kernels) or a table already scaled (plain kernel).
    using AccumulateFn = void (*)(const std::int32_t* pTable, ToneOscillator& osc, std::uint32_t* pAcc,
                                  const int* pnRunFrames, int nRuns, const std::uint32_t* pRunIncs, int nUpdates);

    void RenderBank(ToneOscillator* pBank, std::int32_t* pSum, int nFrames, const int* pnRunFrames, int nRuns,
                    const double* pdFractions, int nUpdates);
    double SweepFraction(std::int32_t nFrameIndex) const;

    AccumulateFn m_pfnAccumulate;  // chosen at construction for the level then in use (GetCpuLevel)
    // Per tone, the table its oscillators read: m_pWaveTable, or for the plain kernel a copy
    // multiplied by the tone's gain (MulQ24 per entry), shared by the tones of equal gain.
    // Reading a pre-scaled table gives the very same samples as scaling each read.
    const std::int32_t* m_apToneTable[MAX_TONES];
    std::int32_t* m_apScaledTables[MAX_TONES];  // owned, one per distinct non-unity gain
    int m_nScaledTables;
};
