// Pink noise: 32768 random white values drawn once at construction, read in segments whose start
// and end the table's own entries choose, through a seven-state pink filter in double precision.
// Built and released on the user-interface thread; Render, GetPosition and GetLength run on the
// player's worker thread (one thread at a time). Render allocates nothing.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "synth/sound_source.h"
#include "synth/white_noise_source.h"

class LPinkNoiseSource final : public LSoundSource {
public:
    // dwDurationMs 0 gives a continuous sound. Seeded with SecondsSince1970.
    explicit LPinkNoiseSource(DWORD dwDurationMs);
    // The same with an explicit seed of the generator (tests, benchmarks).
    LPinkNoiseSource(DWORD dwDurationMs, unsigned int nSeed);
    ~LPinkNoiseSource() override;

    void Render(std::int32_t* pOut, std::int32_t nFrames) override;
    std::int32_t GetPosition() override { return m_nPosition; }
    // The frame count of a timed sound; 2646000 (a minute) for a continuous one.
    std::int32_t GetLength() override;

    double* m_pNoiseTable;            // kNoiseTableSize white values, -18350.08 to 18350.08;
                                      // null when it could not be allocated (the source is invalid)
    std::int32_t m_nPosition;         // frames produced; stays 0 without a duration
    std::int32_t m_nDurationSamples;  // frames; 0 means continuous
    std::int32_t m_nCursor;           // next entry to play
    std::int32_t m_nSegmentEnd;       // end of the current segment, exclusive
    std::int32_t m_nPick;             // entry that chooses the next segment; always even
    double m_adFilter[7];             // filter states b0 to b6
};
