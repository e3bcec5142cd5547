// The backend on PortAudio (its ALSA and JACK hosts): for systems without a native sound server.
// Any thread.
#pragma once

#include "platform/audio/wave_out_backend.h"

class LPortAudioBackend final : public LWaveOutBackend {
public:
    LWaveOutDevice* NewDevice(const WAVEFORMATEX& format, HANDLE hEvent) override;
    bool ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs) override;
    bool WaitIdle(DWORD dwMilliseconds) override;
};
