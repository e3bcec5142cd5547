// The hooks by which the test library (platform/testing/) puts a device of its own behind
// waveOutOpen and a device list of its own behind WaveOutListDevices. The programs install none,
// so they always open and list PortAudio's devices.
// Any thread.
#pragma once

#include <vector>

#include "platform/audio/wave_out_device.h"

// Makes an unopened device for format; null declines (the PortAudio device is made instead).
using LPFN_WAVE_OUT_FACTORY = LWaveOutDevice* (*)(const WAVEFORMATEX& format, HANDLE hEvent);

// Installs pfnFactory for every later waveOutOpen (null: PortAudio only).
void SetWaveOutDeviceFactory(LPFN_WAVE_OUT_FACTORY pfnFactory);
// A new, unopened device for waveOutOpen: the installed factory's, or else PortAudio's.
LWaveOutDevice* NewWaveOutDevice(const WAVEFORMATEX& format, HANDLE hEvent);

// Fills *pDevices with the output devices; false when they cannot be listed.
using LPFN_WAVE_OUT_LISTER = bool (*)(std::vector<WAVEOUTDEVICEINFO>* pDevices);

// Installs pfnLister for every later WaveOutListDevices (null: PortAudio's list).
void SetWaveOutDeviceLister(LPFN_WAVE_OUT_LISTER pfnLister);
// The installed lister's list, or else PortAudio's.
bool ListWaveOutDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices);
