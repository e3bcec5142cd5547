// LPlayerListener: how the sound player reports playback to its owner. Every call is made on the
// user-interface thread, from inside Play, Stop or the player's notification handling; the cookie
// is the value given to SetListener, handed back untouched. The base versions do nothing.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class LPlayerListener {
public:
    virtual ~LPlayerListener() = default;
    // Once at the end of every successful Play.
    virtual void OnPlayStarted(DWORD /*nCookie*/) {}
    // At the end of every Stop that found the player playing.
    virtual void OnPlayStopped(DWORD /*nCookie*/) {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    // nTime: ten-thousandths of a second. After OnPlayStarted, for each position heard, and once at
    // the end of a timed sound with the source's whole length.
    virtual void OnPlayPosition(const std::int32_t& /*nTime*/, DWORD /*nCookie*/) {}
    virtual void Reserved5() {}
};
