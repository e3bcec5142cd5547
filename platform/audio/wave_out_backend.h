// The seam between the wave-out front (wave_out_api.cpp, wave_out_device.cpp) and what really
// plays: a backend makes unopened devices, lists the outputs and waits for its devices to let go
// of the sound system at a program's end. The programs use the system's backend; tests install one
// of their own. Any thread.
#pragma once

#include <vector>

#include "platform/audio/wave_out_api.h"

class LWaveOutDevice;

class LWaveOutBackend {
public:
    virtual ~LWaveOutBackend() = default;
    // waveOutOpen is about to look for a device (kept or new): the backend may choose again.
    virtual void BeforeOpen() {}
    // A new, unopened device for waveOutOpen.
    virtual LWaveOutDevice* NewDevice(const WAVEFORMATEX& format, HANDLE hEvent) = 0;
    // The outputs into *pDevices (empty first); waits at most dwWaitMs for the sound system and
    // otherwise gives the last list it had. False when it has none.
    virtual bool ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs) = 0;
    // Waits up to dwMilliseconds until every closed device has let go of the sound system.
    virtual bool WaitIdle(DWORD dwMilliseconds) = 0;
    // WaveOutServerError.
    virtual MMRESULT ServerError() { return MMSYSERR_NOERROR; }
};

// Installs pBackend for every later call of the front (null: the system's backend again). It must
// outlive every device it made.
void SetWaveOutBackend(LWaveOutBackend* pBackend);
// The installed backend, or the system's.
LWaveOutBackend& CurrentWaveOutBackend();
// The system's backend (system_wave_out_backend.cpp): the one VARNEL_TONE_AUDIO names, or else the
// native sound server's when one answers (looked for again at each open and listing until one
// does), or else PortAudio's.
LWaveOutBackend& SystemWaveOutBackend();
