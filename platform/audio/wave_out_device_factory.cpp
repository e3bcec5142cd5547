/*
 * Decides which wave-out device and device list the program gets: a function installed through a
 * setter is asked first, and PortAudio's implementation is the fallback. Both hooks sit in
 * atomics, so they can be installed and read from any thread.
 */
#include "platform/audio/wave_out_device_factory.h"

#include <atomic>

#include "platform/audio/port_audio_wave_out.h"

namespace {
std::atomic<LPFN_WAVE_OUT_FACTORY> g_pfnFactory{nullptr};
std::atomic<LPFN_WAVE_OUT_LISTER> g_pfnLister{nullptr};
}

void SetWaveOutDeviceFactory(LPFN_WAVE_OUT_FACTORY pfnFactory)
{
    g_pfnFactory.store(pfnFactory);
}

LWaveOutDevice* NewWaveOutDevice(const WAVEFORMATEX& format, HANDLE hEvent)
{
    if (const LPFN_WAVE_OUT_FACTORY pfnFactory = g_pfnFactory.load()) {
        // A factory that returns null declines, and PortAudio's device is made instead.
        if (LWaveOutDevice* pDevice = pfnFactory(format, hEvent))
            return pDevice;
    }
    return new LPortAudioWaveOut(format, hEvent);
}

void SetWaveOutDeviceLister(LPFN_WAVE_OUT_LISTER pfnLister)
{
    g_pfnLister.store(pfnLister);
}

bool ListWaveOutDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices)
{
    // The lister's false is returned as is, with no fall back to PortAudio's list.
    if (const LPFN_WAVE_OUT_LISTER pfnLister = g_pfnLister.load())
        return pfnLister(pDevices);
    return LPortAudioWaveOut::ListDevices(pDevices);
}
