// White noise: 32768 random samples drawn once at construction, then played over and over in a
// scrambled order, each pass starting at a place and flipping bits with a mask that the table's
// own entries choose. Built and released on the user-interface thread; Render, GetPosition and
// GetLength run on the player's worker thread (one thread at a time). Render allocates nothing.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "synth/sound_source.h"

inline constexpr std::int32_t kNoiseTableSize = 32768;

class LWhiteNoiseSource final : public LSoundSource {
public:
    // dwDurationMs 0 gives a continuous sound. The generator is seeded with SecondsSince1970, so
    // two sources made within the same second sound the same.
    explicit LWhiteNoiseSource(DWORD dwDurationMs);
    // The same with an explicit seed of the generator (tests, benchmarks).
    LWhiteNoiseSource(DWORD dwDurationMs, unsigned int nSeed);
    ~LWhiteNoiseSource() override;

    void Render(std::int32_t* pOut, std::int32_t nFrames) override;
    std::int32_t GetPosition() override { return m_nPosition; }
    // The frame count of a timed sound; 2646000 (a minute) for a continuous one.
    std::int32_t GetLength() override;

    std::int32_t* m_pNoiseTable;      // kNoiseTableSize entries, -262144 to 262144 (internal units);
                                      // null when it could not be allocated (the source is invalid)
    std::int32_t m_nPosition;         // frames produced; stays 0 without a duration
    std::int32_t m_nDurationSamples;  // frames; 0 means continuous
    std::int32_t m_nCursor;           // next entry to play, 0 to kNoiseTableSize
    std::int32_t m_nPick;             // entry that chooses the next pass
    std::int32_t m_nMask;             // exclusive-or mask of the current pass
};
