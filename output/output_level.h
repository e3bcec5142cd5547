// The output level: what the sound is multiplied by as it leaves the program, after the 16-bit
// conversion (LPcmGain: the device's gain while playing, the chain's for a render). Levels are
// whole half-decibels; the helpers are pure and any thread may call them.
#pragma once

#include <cstdint>

#include "platform/audio/pcm_gain.h"

inline constexpr int kOutputLevelMax = 0;        // 0 dB: the stage is bypassed, samples as without it
inline constexpr int kOutputLevelFloor = -120;   // -60 dB, the quietest level that still sounds
inline constexpr int kOutputLevelMute = -121;    // silence

// nHalfDb clamped to [kOutputLevelMute, kOutputLevelMax].
int ClampOutputLevel(int nHalfDb);

// The Q8.24 gain of a level (clamped first): 10^(nHalfDb / 40) rounded to the nearest step;
// kPcmGainUnity at 0 dB, 16777 at -60 dB, 0 for Mute.
std::uint32_t OutputLevelGain(int nHalfDb);

// A level in decibels to half-decibels: rounded to the nearest half (halves away from 0 dB),
// Mute below -60 dB; a value above 0 dB gives kOutputLevelMax. The caller rejects what is not a
// finite number.
int OutputLevelFromDb(double dDb);
