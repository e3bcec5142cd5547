// The main window's status line text: whether a sound plays, the time heard, the whole length of
// a timed sound and, during a sweep, the frequency now heard of the first tone. Pure functions of
// the settings and the heard position; user-interface thread (any thread would do).
#pragma once

#include <cstdint>
#include <string>

#include "model/tone_definition.h"

// nTime: the position heard, in ten-thousandths of a second (as the player reports it).
std::wstring FormatPlayStatus(const ToneDefinition& def, std::int32_t nTime);
// Minutes and seconds, "m:ss", or with tenths, "m:ss.s", truncated; nTime as above.
std::wstring FormatPlayTime(std::int32_t nTime, bool bTenths);
