/*
 * The public wave-out calls. Each one finds the device from its handle, or asks the current
 * backend, and then hands the work on. waveOutOpen checks the pointer, device id, format and
 * callback type before any device is made. It first asks for a device kept open for reuse and only
 * then asks the backend for a new one. A failed open is stored per thread for
 * WaveOutLastOpenError. The backend is the one given to SetWaveOutBackend, or the system backend
 * while none is set. The media name and the notice hook are shared by every thread, behind a mutex
 * and an atomic.
 */
#include "platform/audio/wave_out_api.h"

#include <mutex>

#include "platform/kernel/kernel_api.h"
#include "platform/audio/wave_out_backend.h"
#include "platform/audio/wave_out_device.h"

namespace {

// Null until SetWaveOutBackend installs one; CurrentWaveOutBackend then falls back to
// SystemWaveOutBackend. Both pointers are atomic, so any thread may swap or read them without a
// lock.
std::atomic<LWaveOutBackend*> g_pBackend{nullptr};
std::atomic<LPFN_WAVE_OUT_NOTICE> g_pfnNotice{nullptr};

// PortAudio's device indices are small; anything far above is a mistake.
constexpr UINT kMaxDeviceId = 4096;

// Only 16-bit PCM, mono or stereo, with nBlockAlign equal to two bytes per channel: stereo needs
// 4, mono 2. nAvgBytesPerSec and cbSize are not looked at.
bool IsPlayableFormat(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) && f.wBitsPerSample == 16
        && f.nBlockAlign == f.nChannels * 2 && f.nSamplesPerSec > 0 && f.nSamplesPerSec <= 768000;
}

// The checks every call that hands over a header makes, then the device's operation.
MMRESULT WithHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh, MMRESULT (LWaveOutDevice::*pfnOperation)(WAVEHDR*))
{
    // The handle is checked before the size, so a bad handle gives MMSYSERR_INVALHANDLE even with
    // a short cbwh. A cbwh larger than WAVEHDR is accepted.
    LWaveOutDevice* pDevice = LWaveOutDevice::FromHandle(hwo);
    if (pDevice == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    return (pDevice->*pfnOperation)(pwh);
}

} // namespace

namespace {

// Per thread, so one thread's failed open never shows up in another thread's WaveOutLastOpenError.
thread_local MMRESULT t_lastOpenError = MMSYSERR_NOERROR;  // see WaveOutLastOpenError

// waveOutOpen's steps; the public function notes a failure.
MMRESULT OpenDevice(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD fdwOpen);

} // namespace

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR /*dwInstance*/, DWORD fdwOpen)
{
    const MMRESULT r = OpenDevice(phwo, uDeviceID, pwfx, dwCallback, fdwOpen);
    // A failed format query is not stored, because it only asked whether the format would play.
    if (r != MMSYSERR_NOERROR && (fdwOpen & WAVE_FORMAT_QUERY) == 0)
        t_lastOpenError = r;
    return r;
}

MMRESULT WaveOutLastOpenError() { return t_lastOpenError; }

// Any result not listed, such as MMSYSERR_INVALHANDLE or MMSYSERR_INVALPARAM, gets the general
// text.
const char* WaveOutErrorText(MMRESULT mmrError)
{
    switch (mmrError) {
    case MMSYSERR_NOERROR:
        return "no error";
    case MMSYSERR_BADDEVICEID:
        return "the output device chosen is not there (any more)";
    case MMSYSERR_ALLOCATED:
        return "the output device could not be opened (it is busy or missing, or does not play this format)";
    case MMSYSERR_NODRIVER:
        return "the audio system could not be reached (no sound server answered)";
    case WAVERR_SERVERREFUSED:
        return "the sound server refused the connection (access)";
    case MMSYSERR_NOMEM:
        return "out of memory";
    case WAVERR_BADFORMAT:
        return "the sound's format cannot be played";
    default:
        return "the audio output failed";
    }
}

namespace {

MMRESULT OpenDevice(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD fdwOpen)
{
    // The checks run in this order so that a WAVE_FORMAT_QUERY answers only for the format and the
    // device id. phwo is checked after the query returns, so a query may pass a null phwo.
    if (pwfx == nullptr)
        return MMSYSERR_INVALPARAM;
    // WAVE_MAPPER is UINT's largest value, above the cap, so it is let through by name. A plain
    // 5000 gives MMSYSERR_BADDEVICEID.
    if (uDeviceID > kMaxDeviceId && uDeviceID != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!IsPlayableFormat(*pwfx))
        return WAVERR_BADFORMAT;
    if ((fdwOpen & WAVE_FORMAT_QUERY) != 0)
        return MMSYSERR_NOERROR;
    if (phwo == nullptr)
        return MMSYSERR_INVALPARAM;
    HANDLE hEvent = nullptr;
    // Only no callback or an event callback is taken; any other type, such as 0x00010000, gives
    // MMSYSERR_INVALFLAG.
    switch (fdwOpen & CALLBACK_TYPEMASK) {
    case CALLBACK_NULL:
        break;
    case CALLBACK_EVENT:
        hEvent = reinterpret_cast<HANDLE>(dwCallback);
        // A zero-timeout wait tests the handle. WAIT_FAILED means dwCallback is not a usable
        // handle, for example 0 with CALLBACK_EVENT.
        if (WaitForSingleObject(hEvent, 0) == WAIT_FAILED)
            return MMSYSERR_INVALPARAM;
        break;
    default:
        return MMSYSERR_INVALFLAG;
    }
    // A device the user named plays there or fails; only the default output may fall back.
    const bool bMapped = ((fdwOpen & WAVE_MAPPED) != 0 && uDeviceID == 0) || uDeviceID == WAVE_MAPPER;

    // The system backend may first look for a sound server here. If one answers after PortAudio
    // was used, it closes the kept PortAudio device, so TakeKept cannot hand back a device of the
    // other backend.
    CurrentWaveOutBackend().BeforeOpen();
    // A kept device is asked for with this id, mapping, format and event. When one is found, no
    // new device is made and the open costs nothing.
    if (LWaveOutDevice* pKept = LWaveOutDevice::TakeKept(uDeviceID, bMapped, *pwfx, hEvent)) {
        *phwo = pKept->ToWaveHandle();
        return MMSYSERR_NOERROR;
    }
    LWaveOutDevice* pDevice = CurrentWaveOutBackend().NewDevice(*pwfx, hEvent);
    pDevice->SetOpenedAs(uDeviceID, bMapped);
    MMRESULT r = pDevice->Open(bMapped);
    if (r != MMSYSERR_NOERROR) {
        // The failed device is discarded and *phwo is left untouched.
        pDevice->Discard();
        // A device that could not be opened because the sound server it goes through is missing
        // (PortAudio's ALSA device of the server, or the native output's sink) says so: the
        // server is what the user has to look at.
        if (r == MMSYSERR_ALLOCATED || r == MMSYSERR_NODRIVER || r == MMSYSERR_BADDEVICEID) {
            if (const MMRESULT rServer = CurrentWaveOutBackend().ServerError(); rServer != MMSYSERR_NOERROR)
                r = rServer;
        }
        return r;
    }
    *phwo = pDevice->ToWaveHandle();
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WithHeader(hwo, pwh, cbwh, &LWaveOutDevice::Prepare);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WithHeader(hwo, pwh, cbwh, &LWaveOutDevice::Unprepare);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WithHeader(hwo, pwh, cbwh, &LWaveOutDevice::Write);
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    LWaveOutDevice* pDevice = LWaveOutDevice::FromHandle(hwo);
    return pDevice != nullptr ? pDevice->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutSetGain(HWAVEOUT hwo, DWORD dwGain)
{
    LWaveOutDevice* pDevice = LWaveOutDevice::FromHandle(hwo);
    return pDevice != nullptr ? pDevice->SetGain(dwGain) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    LWaveOutDevice* pDevice = LWaveOutDevice::FromHandle(hwo);
    return pDevice != nullptr ? pDevice->Close() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetStatus(HWAVEOUT hwo)
{
    LWaveOutDevice* pDevice = LWaveOutDevice::FromHandle(hwo);
    return pDevice != nullptr ? pDevice->Status() : MMSYSERR_INVALHANDLE;
}

void WaveOutSilenceKept()
{
    LWaveOutDevice::SilenceKept();
}

BOOL WaveOutWaitIdle(DWORD dwMilliseconds)
{
    // Kept devices are closed first, so that they are among the devices the backend waits for.
    LWaveOutDevice::CloseKept();
    return CurrentWaveOutBackend().WaitIdle(dwMilliseconds) ? TRUE : FALSE;
}

bool WaveOutListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs)
{
    if (pDevices == nullptr)
        return false;
    // Cleared first, so a backend that fails leaves an empty list.
    pDevices->clear();
    return CurrentWaveOutBackend().ListDevices(pDevices, dwWaitMs);
}

namespace {

std::mutex g_mediaNameMutex;
std::string g_strMediaName = "Test tone";  // guarded by g_mediaNameMutex

} // namespace

void WaveOutSetMediaName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mediaNameMutex);
    g_strMediaName = name;
}

std::string WaveOutMediaName()
{
    std::lock_guard<std::mutex> lock(g_mediaNameMutex);
    return g_strMediaName;
}

MMRESULT WaveOutServerError()
{
    return CurrentWaveOutBackend().ServerError();
}

void SetWaveOutNoticeHook(LPFN_WAVE_OUT_NOTICE pfnNotice)
{
    g_pfnNotice = pfnNotice;
}

void WaveOutNotice(const WAVEOUTNOTICE& notice)
{
    // The hook is loaded once into a local, so a concurrent SetWaveOutNoticeHook cannot null it
    // between the check and the call.
    if (const LPFN_WAVE_OUT_NOTICE pfnNotice = g_pfnNotice.load())
        pfnNotice(notice);
}

void SetWaveOutBackend(LWaveOutBackend* pBackend)
{
    g_pBackend = pBackend;
}

LWaveOutBackend& CurrentWaveOutBackend()
{
    LWaveOutBackend* pBackend = g_pBackend.load();
    return pBackend != nullptr ? *pBackend : SystemWaveOutBackend();
}

void GetWaveOutCounters(WAVEOUTCOUNTERS* pCounters)
{
    // A null pointer is ignored.
    if (pCounters != nullptr)
        *pCounters = LWaveOutDevice::Counters();
}
