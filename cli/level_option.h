// The --level DB option of render and play: a number of decibels, 0 or below, as a user types
// it. Main thread only.
#pragma once

#include <string_view>

// The output level (half-decibels, see output/output_level.h) of text, a number as typed
// (ParseTypedNumber): rounded to the nearest half decibel, Mute below -60 dB. False for anything
// else: above 0, not a number, not finite.
bool ParseLevelOption(std::string_view text, int& nHalfDb);

// The reason a --level value was refused, for the one line on stderr.
inline constexpr const char* kLevelOptionRule = "is not a level: give a number of decibels, 0 or below (below -60: mute)";
