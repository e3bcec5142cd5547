// Internal samples (16 x the 16-bit scale) to the 16-bit PCM that goes to the audio device or a
// sound file. Called by the output chain (the player's worker, the render command); pure, any
// thread.
#pragma once

#include <cstdint>

// Each sample x becomes the low 16 bits of (x + 8) >> 4, an arithmetic shift: rounded to the
// nearest 16-bit step. Nothing saturates; the limiter keeps samples within +-524272, which gives
// -32767 to 32767. nSamples counts samples (frames x channels), interleaved as they come.
void ConvertToPcm16(const std::int32_t* pIn, std::int16_t* pOut, std::int32_t nSamples);
