// The system's backend: VARNEL_TONE_AUDIO's, or the native sound server's when one answers, or
// PortAudio's. Without the variable, while no server has answered, each open and each listing
// looks for one again (a window started before its sound server plays through it once it runs);
// once one answered, the native backend stays (it connects again by itself after a server went).
#include <cerrno>  // program_invocation_short_name
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

#include "platform/audio/port_audio_backend.h"
#include "platform/audio/pulse_backend.h"
#include "platform/audio/wave_out_device.h"

namespace {

// How long the choice waits for a sound server to answer, ms.
constexpr DWORD kProbeMs = 900;

enum LChoice { kAuto, kPulse, kPortAudio, kBad };

LChoice ChoiceOfVariable()
{
    const char* const pszValue = std::getenv("VARNEL_TONE_AUDIO");
    if (pszValue == nullptr)
        return kAuto;
    if (std::strcmp(pszValue, "pulse") == 0)
        return kPulse;
    if (std::strcmp(pszValue, "portaudio") == 0)
        return kPortAudio;
    return kBad;
}

class LSystemBackend final : public LWaveOutBackend {
public:
    void BeforeOpen() override { Current(kProbeMs); }
    LWaveOutDevice* NewDevice(const WAVEFORMATEX& format, HANDLE hEvent) override
    {
        return Current(kProbeMs).NewDevice(format, hEvent);
    }
    bool ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs) override
    {
        return Current(dwWaitMs).ListDevices(pDevices, dwWaitMs);
    }
    bool WaitIdle(DWORD dwMilliseconds) override
    {
        // PortAudio's devices may still be closing after the native server turned up.
        const bool bPortAudioIdle = !m_bPortAudioUsed || m_portAudio.WaitIdle(dwMilliseconds);
        return (m_eChoice == kPortAudio || m_eChoice == kBad || LPulseBackend::Instance().WaitIdle(dwMilliseconds))
               && bPortAudioIdle;
    }
    MMRESULT ServerError() override
    {
        if (m_eChoice == kPortAudio || m_eChoice == kBad)
            return MMSYSERR_NOERROR;
        return LPulseBackend::Instance().ServerError();
    }

private:
    // The backend to use now; in the automatic choice, while no server has answered, one is
    // looked for again, waiting at most dwWaitMs.
    LWaveOutBackend& Current(DWORD dwWaitMs)
    {
        switch (m_eChoice) {
        case kPulse:
            return LPulseBackend::Instance();
        case kPortAudio:
        case kBad:
            m_bPortAudioUsed = true;
            return m_portAudio;
        case kAuto:
            break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bServerFound && LPulseBackend::Instance().Probe(dwWaitMs)) {
            m_bServerFound = true;
            // A device kept open for reuse is PortAudio's, numbered as PortAudio numbers them.
            if (m_bPortAudioUsed)
                LWaveOutDevice::CloseKept();
        }
        if (m_bServerFound)
            return LPulseBackend::Instance();
        m_bPortAudioUsed = true;
        return m_portAudio;
    }

    const LChoice m_eChoice = ChoiceOfVariable();
    LPortAudioBackend m_portAudio;
    std::mutex m_mutex;
    bool m_bServerFound = false;                 // guarded by m_mutex
    std::atomic<bool> m_bPortAudioUsed{false};
};

} // namespace

bool ApplyAudioBackendVariable()
{
    if (ChoiceOfVariable() != kBad)
        return true;
    std::fprintf(stderr,
                 "%s: VARNEL_TONE_AUDIO: must be pulse or portaudio (or unset for pulse where a sound server answers)\n",
                 program_invocation_short_name);
    return false;
}

LWaveOutBackend& SystemWaveOutBackend()
{
    // Never destroyed: device threads may use it while the program's static objects go.
    static auto* s_pBackend = new LSystemBackend();
    return *s_pBackend;
}
