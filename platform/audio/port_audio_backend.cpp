/*
 * Forwards each backend call to LPortAudioWaveOut: making a device for a format and event, listing
 * devices within a wait, and waiting until the live device threads have ended.
 */
#include "platform/audio/port_audio_backend.h"

#include "platform/audio/port_audio_wave_out.h"

LWaveOutDevice* LPortAudioBackend::NewDevice(const WAVEFORMATEX& format, HANDLE hEvent)
{
    return new LPortAudioWaveOut(format, hEvent);
}

bool LPortAudioBackend::ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs)
{
    return LPortAudioWaveOut::ListDevices(pDevices, dwWaitMs);
}

bool LPortAudioBackend::WaitIdle(DWORD dwMilliseconds)
{
    return LPortAudioWaveOut::WaitIdle(dwMilliseconds);
}
