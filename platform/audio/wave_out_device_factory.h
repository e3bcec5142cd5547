// The hook by which the test library (platform/testing/) puts a device of its own behind
// waveOutOpen. The programs install none, so waveOutOpen always opens the PortAudio device.
// Any thread.
#pragma once

#include "platform/audio/wave_out_device.h"

// Makes an unopened device for format; null declines (the PortAudio device is made instead).
using LPFN_WAVE_OUT_FACTORY = LWaveOutDevice* (*)(const WAVEFORMATEX& format, HANDLE hEvent);

// Installs pfnFactory for every later waveOutOpen (null: PortAudio only).
void SetWaveOutDeviceFactory(LPFN_WAVE_OUT_FACTORY pfnFactory);
// A new, unopened device for waveOutOpen: the installed factory's, or else PortAudio's.
LWaveOutDevice* NewWaveOutDevice(const WAVEFORMATEX& format, HANDLE hEvent);
