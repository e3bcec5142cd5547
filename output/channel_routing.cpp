/*
 * Maps routing names to ChannelRouting values and copies interleaved 16-bit frames into the routed
 * layout. Both copies the block as it is; the other routings build a stereo frame from the
 * source's first and last channel, silencing or sign-turning one side.
 */
#include "output/channel_routing.h"

#include <cstring>

namespace {

// Ordered as the enum, so an index is the routing value.
constexpr const char* kNames[] = {"both", "left", "right", "inverted"};

std::int16_t Inverted(std::int16_t x)
{
    // -INT16_MIN does not fit in 16 bits, so -32768 becomes 32767, while 100 becomes -100.
    return x == INT16_MIN ? INT16_MAX : static_cast<std::int16_t>(-x);
}

} // namespace

bool ParseChannelRouting(std::string_view text, ChannelRouting& eRouting)
{
    for (int i = 0; i < 4; ++i) {
        if (text == kNames[i]) {
            eRouting = static_cast<ChannelRouting>(i);
            return true;
        }
    }
    return false;
}

const char* ChannelRoutingName(ChannelRouting eRouting)
{
    // eRouting must be one of the four values, as it indexes kNames directly.
    return kNames[eRouting];
}

int RoutedChannels(int nSourceChannels, ChannelRouting eRouting)
{
    return eRouting == CR_BOTH ? nSourceChannels : 2;
}

void RouteChannels(const std::int16_t* pIn, int nSourceChannels, std::int16_t* pOut, std::int32_t nFrames,
                   ChannelRouting eRouting)
{
    if (eRouting == CR_BOTH) {
        // memmove lets pIn and pOut overlap in this case.
        std::memmove(pOut, pIn, static_cast<std::size_t>(nFrames) * nSourceChannels * sizeof(std::int16_t));
        return;
    }
    // In mono both sides read sample 0, so a sample of 500 under CR_INVERTED gives 500 on the left
    // and -500 on the right.
    const int nRight = nSourceChannels - 1;  // the source's right channel: its only one in mono
    for (std::int32_t f = 0; f < nFrames; ++f) {
        const std::int16_t* pFrame = pIn + static_cast<std::ptrdiff_t>(f) * nSourceChannels;
        std::int16_t nLeft = pFrame[0];
        std::int16_t nRightOut = pFrame[nRight];
        switch (eRouting) {
        case CR_LEFT: nRightOut = 0; break;
        case CR_RIGHT: nLeft = 0; break;
        case CR_INVERTED: nRightOut = Inverted(nRightOut); break;
        case CR_BOTH: break;
        }
        pOut[2 * f] = nLeft;
        pOut[2 * f + 1] = nRightOut;
    }
}
