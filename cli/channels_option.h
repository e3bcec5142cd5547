// The --channels ROUTE option of render and play: where the sound goes (output/channel_routing.h).
// Main thread only.
#pragma once

// The reason a --channels value was refused, for the one line on stderr.
inline constexpr const char* kChannelsOptionRule = "is not a routing: give both, left, right or inverted";

// The option's lines in a command's --help.
#define VT_CHANNELS_OPTION_HELP                                                            \
    "  --channels ROUTE  both (the default: as the settings make it), left or right\n"   \
    "               (that loudspeaker alone, the other silent) or inverted (the right\n"  \
    "               channel's polarity turned); a mono sound then has two channels\n"
