// Choosing an output device by what a user types: a device index as `varnel-tone devices` shows
// it, the sound server's name of a device, one device's whole shown name or a part of one
// device's name, the names compared without regard to case (UTF-8). Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/audio/wave_out_api.h"

// The result of matching DEV against the output devices.
struct OutputDeviceMatch {
    int nIndex;   // the PortAudio index of the one device DEV names; -1 when not exactly one
    int nCount;   // devices DEV names: 0 none, 1 the one, more: ambiguous
};

OutputDeviceMatch MatchOutputDevice(const std::vector<WAVEOUTDEVICEINFO>& devices, std::string_view dev);
