// Where the sound goes: both channels as the settings make them (the default), the left or the
// right loudspeaker alone, or both with the right one's polarity inverted. Applied to the 16-bit
// samples at the end of the output chain, after the limiter and before the output level, so that
// a render holds what the device plays. A mono sound routed anywhere but Both becomes stereo.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

enum ChannelRouting {
    CR_BOTH,      // as the settings make it: mono stays mono
    CR_LEFT,      // the left channel (a mono sound's only one) on the left, silence on the right
    CR_RIGHT,     // silence on the left, the right channel (a mono sound's only one) on the right
    CR_INVERTED,  // left as it is, the right channel (a mono sound's only one) with its sign turned
};

// The names the command line takes, "both", "left", "right" and "inverted"; false for any other.
bool ParseChannelRouting(std::string_view text, ChannelRouting& eRouting);
// The name of a routing, as ParseChannelRouting reads it.
const char* ChannelRoutingName(ChannelRouting eRouting);

// Channels of the routed sound: nSourceChannels (1 or 2) for CR_BOTH, 2 otherwise.
int RoutedChannels(int nSourceChannels, ChannelRouting eRouting);

// Routes nFrames frames of nSourceChannels interleaved samples from pIn into pOut, which has room
// for RoutedChannels(...) samples a frame. The inverted side saturates: -32768 becomes 32767.
void RouteChannels(const std::int16_t* pIn, int nSourceChannels, std::int16_t* pOut, std::int32_t nFrames,
                   ChannelRouting eRouting);
