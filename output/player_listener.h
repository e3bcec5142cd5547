// LPlayerListener: how the sound player reports playback to its owner. Every call is made on the
// user-interface thread, from inside Play, Stop or the player's notification handling; the cookie
// is the value given to SetListener, handed back untouched. The base versions do nothing.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// Why playback ended when nobody asked it to.
enum PlayFault {
    PF_NOT_RESPONDING,  // the audio output stopped taking samples (a frozen sound server)
    PF_LOST,            // the audio output reported an error and is gone (a sound server that died)
};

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
    // Once when playback ends on its own because of eFault, before the OnPlayStopped of that end.
    virtual void OnPlayFault(PlayFault /*eFault*/, DWORD /*nCookie*/) {}
};
