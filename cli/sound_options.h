// The options render and play share beside --level: --channels ROUTE (where the sound goes,
// output/channel_routing.h) and --fade MS (a soft start and end). Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

// The reason a --channels value was refused, for the one line on stderr.
inline constexpr const char* kChannelsOptionRule = "is not a routing: give both, left, right or inverted";

// The longest fade, ms.
inline constexpr std::int32_t kMaxFadeMs = 1000;
// The milliseconds of a --fade value: a number as typed, 0 to kMaxFadeMs, rounded to the nearest
// millisecond. False for anything else.
bool ParseFadeOption(std::string_view text, std::int32_t& nFadeMs);
inline constexpr const char* kFadeOptionRule = "is not a fade: give a number of milliseconds from 0 to 1000";

// The options' lines in a command's --help.
#define VT_SOUND_OPTIONS_HELP                                                                \
    "  --channels ROUTE  both (the default: as the settings make it), left or right\n"     \
    "               (that loudspeaker alone, the other silent) or inverted (the right\n"    \
    "               channel's polarity turned); a mono sound then has two channels\n"       \
    "  --fade MS    fade in over the first MS milliseconds and a timed sound out over\n"    \
    "               its last ones, along a raised cosine (0, the default, to 1000)\n"
